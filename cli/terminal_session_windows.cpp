#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "cli/terminal_session.h"

namespace uartburn::cli {
namespace {

// The console input whose echo is off, for the exit paths that skip the destructor.
std::atomic<HANDLE> echoInput{nullptr};
DWORD savedInputMode = 0;
std::atomic<bool> sessionActive{false};

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

void RestoreEcho() {
  if (HANDLE input = echoInput.exchange(nullptr)) SetConsoleMode(input, savedInputMode);
}

// Any console event may end the process without exit() (the second Ctrl-C, closing the window,
// logging off), and which one will cannot be told here: the echo comes back at the first, a
// little early on the first Ctrl-C, never too late.
BOOL WINAPI OnConsoleEnd(DWORD) {
  RestoreEcho();
  return FALSE;  // the handlers before this one still run
}

}  // namespace

TerminalSession::TerminalSession(int input, int output) : output_(output) {
  if (sessionActive.exchange(true)) throw std::logic_error("a terminal session is already active");
  static const bool atExit = std::atexit(RestoreEcho) == 0;
  (void)atExit;
  HANDLE in = HandleOf(input);
  DWORD mode = 0;
  if (GetConsoleMode(in, &mode) && (mode & ENABLE_ECHO_INPUT)) {
    savedInputMode = mode;
    echoInput = in;
    if (SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) {
      echoTurnedOff_ = true;
      SetConsoleCtrlHandler(OnConsoleEnd, TRUE);
    } else {
      echoInput = nullptr;
    }
  }
  // The live lines move the cursor with ANSI sequences.
  HANDLE out = HandleOf(output);
  DWORD outMode = 0;
  movesCursor_ = GetConsoleMode(out, &outMode) &&
                 SetConsoleMode(out, outMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

TerminalSession::~TerminalSession() {
  Restore();
}

void TerminalSession::Restore() {
  if (restored_) return;
  restored_ = true;
  if (echoTurnedOff_) {
    RestoreEcho();
    SetConsoleCtrlHandler(OnConsoleEnd, FALSE);
  }
  sessionActive = false;
}

TerminalSize TerminalSession::Size() {
  // The console has no resize signal; asking is cheap.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(HandleOf(output_), &info)) {
    size_ = {info.srWindow.Right - info.srWindow.Left + 1,
             info.srWindow.Bottom - info.srWindow.Top + 1};
  } else {
    size_ = {};
  }
  return size_;
}

}  // namespace uartburn::cli
