#pragma once

#include <QObject>
#include <atomic>
#include <functional>

namespace uartburn::frontend {

// What the operator and the system can ask of a running tool, carried out on the main thread's
// event loop (one implementation per system).
struct OperatorActions {
  std::function<void()> stop;    // Ctrl-C, SIGTERM, SIGHUP, a console closing
  std::function<void()> resume;  // SIGUSR1, Enter on the terminal (station)
  // Set by a second stop request (from the signal handler): what still runs after the stop
  // (result hooks) is cut short. Without it, or at a third request, the program ends at once.
  std::atomic<bool>* cutShort = nullptr;
};

// Before anything else opens a file: standard input, output and error exist (on the null
// device where they were closed), so that no file opened later takes their numbers.
void KeepStandardStreamsOpen();

// Installs the handlers. A stop request sets `interrupted` at once (a waiting transaction sees
// it) and then runs `actions.stop`; the same request again sets `actions.cutShort`, or ends the
// program where there is none (and at a third). A write to a
// reader that went away fails instead of ending the program.
void CatchOperatorSignals(QObject* context, std::atomic<bool>& interrupted,
                          OperatorActions actions);

// Enter on a terminal runs `resume`; nothing where standard input is no terminal.
void ResumeOnEnter(QObject* context, std::function<void()> resume);

bool StdinIsTerminal();
bool StderrIsTerminal();
// Standard output and standard error are one terminal: what the live lines said there needs no
// second line.
bool StdoutIsStderrTerminal();

}  // namespace uartburn::frontend
