#include <io.h>
#include <windows.h>

#include <QMetaObject>
#include <QPointer>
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
  // The same request again ends the program at once, as on other systems.
  if (++stopRequests > 1) return FALSE;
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
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
    Sleep(CloseGraceMs);
  }
  return TRUE;
}

}  // namespace

void KeepStandardStreamsOpen() {}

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
