#include <io.h>
#include <windows.h>

#include <QMetaObject>
#include <QPointer>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "frontend/operator_signals.h"

namespace uartburn::frontend {
namespace {

std::atomic<bool>* interruptedFlag = nullptr;
QPointer<QObject> stopContext;
OperatorActions* stopActions = nullptr;
std::atomic<int> stopRequests{0};
// Longer than Windows waits for a closed console's programs (5 s): they end first.
constexpr DWORD CloseGraceMs = 10000;
// As a shell reports a program ended by Ctrl-C (128 + SIGINT).
constexpr UINT InterruptedExitCode = 130;
UINT consoleOutputCodePage = 0;

// Runs on a thread of the system's own: the flag at once, the rest on the main thread.
BOOL WINAPI OnConsoleControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  const bool closing =
      type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT;
  const int request = ++stopRequests;
  if (request == 2 && stopActions && stopActions->cutShort) {
    // As on other systems: what still runs after the stop (result hooks) is killed, and their
    // lines written.
    *stopActions->cutShort = true;
    if (closing) Sleep(CloseGraceMs);
    return TRUE;
  }
  // Once more ends the program at once, and never as a success: the system's own default would
  // end it with whatever code Wine or Windows picks.
  if (request > 1) TerminateProcess(GetCurrentProcess(), InterruptedExitCode);
  if (interruptedFlag) *interruptedFlag = true;
  if (QObject* context = stopContext.data()) {
    QMetaObject::invokeMethod(
        context,
        [] {
          if (stopActions && stopActions->stop) stopActions->stop();
        },
        Qt::QueuedConnection);
  }
  // A closed console (log-off, shut-down) ends the process as soon as this returns, before
  // anything is recorded: wait here for the program's own end, which the system allows a few
  // seconds and which ends this thread with it.
  if (closing) Sleep(CloseGraceMs);
  return TRUE;
}

}  // namespace

void KeepStandardStreamsOpen() {
  // The programs write UTF-8; the console shows it as such while they run, and gets its own
  // code page back at their end.
  consoleOutputCodePage = GetConsoleOutputCP();
  if (consoleOutputCodePage != 0 && consoleOutputCodePage != CP_UTF8 &&
      SetConsoleOutputCP(CP_UTF8)) {
    std::atexit([] { SetConsoleOutputCP(consoleOutputCodePage); });
  }
}

void CatchOperatorSignals(QObject* context, std::atomic<bool>& interrupted,
                          OperatorActions actions) {
  interruptedFlag = &interrupted;
  stopContext = context;
  stopActions = new OperatorActions(std::move(actions));  // lives as long as the program
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void ResumeOnEnter(QObject* context, std::function<void()> resume) {
  if (!StdinIsTerminal()) return;
  // The console has no notifier to wait on: a reader thread posts each line to the main thread.
  QPointer<QObject> target = context;
  std::thread([target, resume] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!target) return;
      QMetaObject::invokeMethod(target.data(), resume, Qt::QueuedConnection);
    }
  }).detach();
}

bool StdinIsTerminal() {
  return _isatty(0) != 0;
}
bool StderrIsTerminal() {
  return _isatty(2) != 0;
}

bool StdoutIsStderrTerminal() {
  // A process has one console: both on a console are both on it.
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0 &&
         GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace uartburn::frontend
