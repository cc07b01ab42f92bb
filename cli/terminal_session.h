#pragma once

#include "cli/live_layout.h"

namespace uartburn::cli {

// The terminal while the live display runs on it: keyboard echo is off on `input` (so Enter
// leaves no copies of the lines) and comes back as it was on every way out: destruction,
// exit(), an uncaught exception, and a signal that ends the program (Ctrl-C, SIGTERM, SIGHUP,
// a crash), also the second Ctrl-C after a handler that resets itself (the echo is restored
// before the signal is raised again). Handlers installed before the session keep working: the
// session calls them. The size is that of `output`, followed as the window changes.
// One session at a time.
class TerminalSession {
 public:
  TerminalSession(int input, int output);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // The output terminal's size now; zero when it cannot be told.
  TerminalSize Size();
  // Whether echo was on and this session turned it off (input is a terminal in the foreground).
  bool EchoTurnedOff() const { return echoTurnedOff_; }
  // Whether the output understands the cursor movements of the live lines; where it does not
  // (TERM unset or "dumb", a console before Windows 10) plain lines are the way.
  bool MovesCursor() const { return movesCursor_; }
  // Echo back as it was and the signal handlers as they were; again: nothing.
  void Restore();

 private:
  int output_;
  bool echoTurnedOff_ = false;
  bool movesCursor_ = true;
  bool restored_ = false;
  TerminalSize size_;
};

}  // namespace uartburn::cli
