#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include "cli/cli_options.h"
#include "cli/doctor.h"
#include "cli/operator_signals.h"
#include "cli/port_listing.h"
#include "cli/progress_display.h"
#include "cli/terminal_session.h"
#include "common/native_text.h"
#include "common/version.h"
#include "download/image_checks.h"
#include "protocol/port_list.h"
#include "station/attempt_record.h"
#include "station/broadcast.h"
#include "station/hook_process.h"
#include "station/port_download.h"
#include "station/reporter.h"
#include "station/result_hooks.h"
#include "station/station.h"
#include "station/station_summary.h"

namespace {

using namespace uartburn;
using namespace uartburn::cli;
using namespace uartburn::station;

std::atomic<bool> interrupted{false};
// The station in service, if any: what a stop request stops and a resume resumes.
std::atomic<Station*> stationInService{nullptr};

// Records the log could not take were said as they failed; the count is said once more at the
// end. True when there were any.
bool SaidUnsaved(const Reporter& reporter) {
  const std::size_t unsaved = reporter.UnsavedRecords().size();
  if (unsaved == 0) return false;
  std::cerr << "uartburn-cli: " << unsaved << (unsaved == 1 ? " record" : " records")
            << " could not be saved (shown above as 'unsaved record'): "
            << reporter.RecordsFailing() << "\n";
  return true;
}

int Usage(const std::string& message) {
  std::cerr << "uartburn-cli: " << message << "\n(see uartburn-cli --help)\n";
  return 2;
}

// Runs `work(i)` for every port on a thread of its own with its own event loop, so that one
// slow device holds up no other; the main thread waits in its event loop, where signals and
// Enter reach it.
template <typename Work>
void RunOnPortThreads(QCoreApplication& app, std::size_t count, Work work) {
  std::vector<std::unique_ptr<QThread>> threads;
  std::size_t running = count;
  for (std::size_t i = 0; i < count; ++i) {
    threads.emplace_back(QThread::create([&work, i] { work(i); }));
    QObject::connect(threads.back().get(), &QThread::finished, &app, [&running, &app] {
      if (--running == 0) app.quit();
    });
    threads.back()->start();
  }
  if (count > 0) app.exec();
  for (auto& thread : threads) thread->wait();
}

}  // namespace

int main(int argc, char** argv) {
  KeepStandardStreamsOpen();
  CliOptions options;
  try {
    options = ParseCliOptions(uartburn::ProgramArguments(argc, argv));
  } catch (const UsageError& e) {
    return Usage(e.what());
  }
  if (options.help) {
    std::cout << CliUsage << "\nuartburn-cli " << ToolVersion << "\n";
    return 0;
  }
  if (options.version) {
    std::cout << "uartburn-cli " << ToolVersion << "\n";
    return 0;
  }
  // Qt's own event dispatcher wakes faster than the GLib one, and nothing here needs GLib.
  qputenv("QT_NO_GLIB", "1");
  QCoreApplication app(argc, argv);
  if (options.doctor) {
    return RunDoctor(ResolvePorts(options.ports), std::cout,
                     options.json ? DoctorFormat::JsonLines : DoctorFormat::Text);
  }
  if (options.list) {
    PrintPortList(std::cout, options.json);
    return 0;
  }

  // Everything that can be wrong with the image is said before any port is opened.
  FirmwareImage image;
  try {
    image = LoadFirmwareImage(options.image, options.allowEmpty);
  } catch (const ImageError& e) {
    std::cerr << "uartburn-cli: " << e.what() << "\n";
    return 2;
  }
  for (const std::string& warning : image.warnings) {
    std::cerr << "uartburn-cli: warning: " << options.image << ": " << warning << "\n";
  }
  const std::vector<std::string> devices = ResolvePorts(options.ports);
  if (const auto same = FindSameDevice(devices)) {
    return Usage("--port " + options.ports[same->first] + " and --port " +
                 options.ports[same->second] + " are the same device (" + devices[same->first] +
                 "); give each port once");
  }
  std::unique_ptr<RecordLog> log;
  if (!options.logPath.empty()) {
    if (const std::string problem = LogPathProblem(options.logPath, options.image);
        !problem.empty()) {
      return Usage(problem);
    }
    try {
      log = std::make_unique<RecordLog>(options.logPath);
    } catch (const std::exception& e) {
      return Usage(e.what());
    }
  }

  std::unique_ptr<SerialSource> serials;
  if (options.serial) {
    try {
      serials = std::make_unique<SerialSource>(*options.serial);
      // One-shot: every port gets a value, or none is sent anything; a station needs one to
      // begin with (one that runs out later pauses its slots).
      const std::size_t needed = options.station ? 1 : options.ports.size();
      if (serials->Remaining() < needed) {
        throw SerialError(serials->UsedUpReason() +
                          (options.station
                               ? std::string()
                               : " (" + std::to_string(needed) + " ports need a value each)"));
      }
    } catch (const std::exception& e) {
      std::cerr << "uartburn-cli: " << e.what() << "\n";
      return 2;
    }
  }

  Broadcast stops;  // Ctrl-C interrupts every one-shot port's waiting transaction
  const auto stopAll = [&stops] {
    interrupted = true;
    if (Station* station = stationInService) station->Stop();
    stops.CallAll();
  };
  OperatorActions actions;
  actions.stop = stopAll;
  actions.resume = [] {
    if (Station* station = stationInService) station->ResumeAll();
  };
  CatchOperatorSignals(&app, interrupted, actions);
  if (options.station) ResumeOnEnter(&app, actions.resume);
  const Clock::time_point start = Clock::now();
  bool live = !options.trace && StderrIsTerminal();
  // After CatchOperatorSignals: the session calls the handlers installed before it.
  std::unique_ptr<TerminalSession> terminal;
  if (live) {
    terminal = std::make_unique<TerminalSession>(0, 2);
    live = terminal->MovesCursor();
    if (!live) terminal.reset();
  }
  DisplaySettings displaySettings;
  displaySettings.resumeHint =
      ResumeHint(StdinIsTerminal(), static_cast<long>(QCoreApplication::applicationPid()));
  displaySettings.totals = options.station;
  if (terminal) displaySettings.size = [&terminal] { return terminal->Size(); };
  ProgressDisplay display(options.ports, live, stderr, displaySettings);
  QTimer redraw;
  QObject::connect(&redraw, &QTimer::timeout, &app, [&display] { display.Tick(); });
  redraw.start(ProgressDisplay::RedrawSpacing);
  Reporter reporter(options.ports, display, log.get(), options.json, image);
  // Without --station-id the reporter names the host.
  if (!options.stationId.empty()) reporter.SetStationId(options.stationId);
  reporter.SetProduction({options.operatorName, options.lot, options.workOrder});
  // Nobody reads the events any more: the run stops as on Ctrl-C, its records still logged.
  reporter.onOutputFailed = stopAll;
  // Declared after the reporter: hooks still queued at the end run before it goes.
  std::unique_ptr<ResultHooks> resultHooks;
  if (!options.onResultWords.empty()) {
    const auto timeout =
        std::chrono::milliseconds(static_cast<long long>(options.onResultTimeoutSeconds * 1000));
    resultHooks = std::make_unique<ResultHooks>(
        options.ports.size(),
        [words = options.onResultWords, timeout](const HookJob& job) {
          return RunHookProcess(words, job, timeout);
        },
        [&reporter, &options](const HookJob& job, const HookOutcome& outcome) {
          reporter.HookEnded(job, outcome, options.onResult);
        });
    resultHooks->onSettled = [](std::size_t slot) {
      if (Station* station = stationInService) station->Wake(slot);
    };
    reporter.SetResultHooks(resultHooks.get());
  }
  // With --on-result-required a failed hook fails the run; a board's own result stays.
  const auto hooksFailed = [&] {
    if (!resultHooks) return false;
    resultHooks->WaitIdle();
    return options.onResultRequired && resultHooks->Failures() > 0;
  };
  std::optional<Clock::duration> syncTimeout;
  if (options.syncTimeoutSeconds) {
    syncTimeout = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(*options.syncTimeoutSeconds));
  }

  const std::size_t count = options.ports.size();
  std::vector<PortJob> jobs(count);
  for (std::size_t i = 0; i < count; ++i) {
    PortJob& job = jobs[i];
    job.index = i;
    job.label = options.ports[i];
    job.device = devices[i];
    job.image = &image;
    job.reporter = &reporter;
    job.syncTimeout = syncTimeout;
    job.interrupted = &interrupted;
    job.stops = &stops;
    job.start = start;
    job.retries = options.retries;
    job.serials = serials.get();
    if (options.trace) job.trace = [&display](const std::string& line) { display.Print(line); };
    job.note = [&display](const std::string& line) { display.Print(line); };
  }
  // With --json, standard output holds JSON lines only.
  std::ostream& lines = options.json ? std::cerr : std::cout;

  if (options.station) {
    StationConfig config;
    config.labels = options.ports;
    config.devices = devices;
    config.settings.settle = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(options.settleSeconds));
    config.settings.maxAttempts = options.maxAttempts;
    config.syncTimeout = syncTimeout;
    config.count = options.count;
    config.serials = serials.get();
    config.resultHooks = resultHooks.get();
    config.hookRequired = options.onResultRequired;
    if (options.trace) config.trace = jobs[0].trace;
    Station station(config, image, reporter);
    station.onFinished = [&app] { QMetaObject::invokeMethod(&app, "quit", Qt::QueuedConnection); };
    stationInService = &station;
    station.Start();
    if (count > 0) app.exec();
    station.Wait();
    stationInService = nullptr;
    const bool hookFailed = hooksFailed();  // their lines go out with the display's last
    display.Finish();
    terminal.reset();
    const std::vector<SlotCounts> counts = station.Counts();
    const double seconds = station.Seconds();
    lines << FormatStationSummary(options.ports, counts, seconds, options.count) << std::flush;
    reporter.Emit(StationSummaryEvent(options.ports, counts, seconds, options.count));
    bool clean = !SaidUnsaved(reporter) && !hookFailed;
    for (const SlotCounts& c : counts) clean = clean && c.rejected == 0 && c.stopped == 0;
    return clean ? 0 : 1;
  }

  std::vector<PortResult> results(count);
  RunOnPortThreads(app, count, [&](std::size_t i) { results[i] = RunPortDownload(jobs[i]); });
  const bool hookFailed = hooksFailed();
  display.Finish();
  terminal.reset();
  bool allOk = true;
  for (std::size_t i = 0; i < count; ++i) {
    // With --json the display has said it on standard error already.
    if (!options.json) lines << FormatResultLine(options.ports[i], results[i]) << "\n";
    allOk = allOk && results[i].ok;
  }
  return allOk && !SaidUnsaved(reporter) && !hookFailed ? 0 : 1;
}
