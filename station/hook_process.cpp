#include "station/hook_process.h"
#include "common/text.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <memory>

#include "common/native_text.h"
#include "protocol/event_loop.h"
#include "station/hook_group.h"

namespace uartburn::station {
namespace {

// A killed hook is gone within moments; one that is not after this long (stuck in the kernel, on
// a network file system that stopped answering) is left behind, said, and the station goes on.
constexpr std::chrono::milliseconds KilledHookGrace{5000};

void KeepTail(std::string& tail, const QByteArray& more) {
  tail.append(more.constData(), static_cast<std::size_t>(more.size()));
  if (tail.size() > HookStderrTail) tail.erase(0, tail.size() - HookStderrTail);
}

}  // namespace

std::string HookProgramProblem(const std::vector<std::string>& words) {
  if (words.empty()) return "the result hook names no program";
  const QString program = QString::fromStdString(words[0]);
  const std::string said = "the result hook's program " + words[0];
  if (program.contains('/') || program.contains('\\')) {
    const QFileInfo file(program);
    if (!file.exists()) return said + " does not exist";
    if (!file.isFile()) return said + " is not a file";
    if (!file.isExecutable()) return said + " is not executable; chmod +x it";
    return "";
  }
  if (QStandardPaths::findExecutable(program).isEmpty()) {
    return said + " is not found on PATH (nor executable there); give its path";
  }
  return "";
}

HookOutcome RunHookProcess(const std::vector<std::string>& words, const HookJob& job,
                           std::chrono::milliseconds timeout, const std::atomic<bool>* cutShort) {
  HookOutcome outcome;
  const Clock::time_point begin = Clock::now();
  const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - begin).count(); };
  // On the heap: a killed hook that does not end is let go with it, since QProcess's destructor
  // would wait for it again.
  auto owned = std::make_unique<QProcess>();
  QProcess& process = *owned;
  QStringList arguments;
  for (std::size_t i = 1; i < words.size(); ++i) arguments << QString::fromStdString(words[i]);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("UARTBURN_RESULT", QString::fromStdString(job.result));
  environment.insert("UARTBURN_SERIAL", QString::fromStdString(job.serial));
  environment.insert("UARTBURN_PORT", QString::fromStdString(job.port));
  process.setProcessEnvironment(environment);
  // Its standard output never reaches this process; its standard error is read as it comes.
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setReadChannel(QProcess::StandardError);
  HookGroup group(process);
  process.start(QString::fromStdString(words[0]), arguments);
  if (!process.waitForStarted(static_cast<int>(timeout.count()))) {
    outcome.error = "cannot start " + words[0] + ": " + process.errorString().toStdString();
    outcome.fault = HookOutcome::Fault::CannotStart;
    outcome.program = words[0];
    outcome.seconds = elapsed();
    return outcome;
  }
  group.Started();
  const std::string line = job.recordJson + "\n";
  process.write(line.data(), static_cast<qint64>(line.size()));
  process.closeWriteChannel();
  const Clock::time_point deadline = begin + timeout;
  std::string tail;
  // Blocks in the process's own waits and takes its standard error a pipe's worth at a time,
  // keeping only the tail: a hook that writes without end holds no more memory than that.
  // Never negative: a negative wait would be a wait without end.
  const auto millisecondsLeft = [&](Clock::time_point until) {
    return std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
  };
  bool wasCut = false;
  bool leftBehind = false;
  while (process.state() != QProcess::NotRunning) {
    wasCut = cutShort && *cutShort;
    if (millisecondsLeft(deadline) <= 0 || wasCut) {
      outcome.timedOut = true;
      group.Kill();
      leftBehind = !process.waitForFinished(static_cast<int>(KilledHookGrace.count()));
      break;
    }
    const Clock::time_point sliceEnd =
        std::min(deadline, Clock::now() + std::chrono::milliseconds(100));
    if (!process.waitForReadyRead(static_cast<int>(millisecondsLeft(sliceEnd))) &&
        process.state() != QProcess::NotRunning && millisecondsLeft(sliceEnd) > 0) {
      // Its standard error is closed while it runs on: wait for its end instead.
      process.waitForFinished(static_cast<int>(millisecondsLeft(sliceEnd)));
    }
    KeepTail(tail, process.readAllStandardError());
  }
  KeepTail(tail, process.readAllStandardError());
  outcome.seconds = elapsed();
  outcome.stderrTail = Trimmed(Utf8FromProgramOutput(tail));
  if (outcome.timedOut) {
    outcome.error = wasCut ? "killed (the station was stopped again)" : "killed (timeout)";
    outcome.fault = HookOutcome::Fault::Killed;
    if (leftBehind) {
      outcome.error += ", but it did not end within " +
                       std::to_string(KilledHookGrace.count() / 1000) + " s: left running (pid " +
                       std::to_string(process.processId()) + ")";
      (void)owned.release();  // deliberately: its destructor would wait for it once more
    }
  } else if (process.exitStatus() == QProcess::CrashExit) {
    outcome.error = "ended by a signal";
    outcome.fault = HookOutcome::Fault::Signal;
  } else {
    outcome.exitCode = process.exitCode();
  }
  return outcome;
}

}  // namespace uartburn::station
