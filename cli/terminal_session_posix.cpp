#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "cli/terminal_session.h"

namespace uartburn::cli {
namespace {

// What the signal handlers need, kept where a handler may read it without locks.
volatile sig_atomic_t echoFd = -1;  // the input whose echo is off; -1: none
termios savedInput{};
volatile sig_atomic_t resized = 1;
std::atomic<bool> sessionActive{false};

// Signals whose default action ends the program, and SIGWINCH.
constexpr int EndingSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGABRT,
                                 SIGSEGV, SIGBUS,  SIGFPE, SIGILL};
struct sigaction previous[NSIG];
struct sigaction previousWinch;

// Only async-signal-safe calls: a handler may run it.
void RestoreEcho() {
  const int fd = echoFd;
  if (fd < 0) return;
  tcsetattr(fd, TCSANOW, &savedInput);
  echoFd = -1;
}

void OnEndingSignal(int signal, siginfo_t* info, void* context) {
  struct sigaction& before = previous[signal];
  const bool hasHandler = (before.sa_flags & SA_SIGINFO) ? before.sa_sigaction != nullptr
                                                         : before.sa_handler != SIG_DFL;
  if (hasHandler) {
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) return;
    // Once only, as the kernel would have done for it: the next one takes the default below.
    const struct sigaction handler = before;
    if (before.sa_flags & SA_RESETHAND) {
      before.sa_flags = 0;
      before.sa_handler = SIG_DFL;
    }
    if (handler.sa_flags & SA_SIGINFO) {
      handler.sa_sigaction(signal, info, context);
    } else {
      handler.sa_handler(signal);
    }
    return;
  }
  // The program ends: the terminal first, then the signal with its default action (it is
  // blocked while this runs, so it lands as the handler returns).
  RestoreEcho();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

void OnResize(int) {
  resized = 1;
}

void RestoreAtExit() {
  RestoreEcho();
}

}  // namespace

TerminalSession::TerminalSession(int input, int output) : output_(output) {
  if (sessionActive.exchange(true)) throw std::logic_error("a terminal session is already active");
  // A terminal that says it cannot move the cursor (an editor's shell window) or says nothing.
  const char* term = std::getenv("TERM");
  movesCursor_ = term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
  static const bool atExit = std::atexit(RestoreAtExit) == 0;
  (void)atExit;

  termios settings{};
  // A program in the background must leave the terminal alone (changing it would stop it).
  const pid_t foreground = isatty(input) ? tcgetpgrp(input) : -1;
  if (isatty(input) && (foreground < 0 || foreground == getpgrp()) &&
      tcgetattr(input, &settings) == 0 && (settings.c_lflag & ECHO)) {
    savedInput = settings;
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    // Handlers first, so that no ending signal finds the echo off and nobody to restore it.
    for (int signal : EndingSignals) {
      struct sigaction wrapper {};
      sigaction(signal, nullptr, &previous[signal]);
      wrapper.sa_sigaction = OnEndingSignal;
      wrapper.sa_mask = previous[signal].sa_mask;
      wrapper.sa_flags = (previous[signal].sa_flags & SA_RESTART) | SA_SIGINFO;
      sigaction(signal, &wrapper, nullptr);
    }
    echoFd = input;
    if (tcsetattr(input, TCSANOW, &settings) == 0) {
      echoTurnedOff_ = true;
    } else {
      echoFd = -1;
      for (int signal : EndingSignals) sigaction(signal, &previous[signal], nullptr);
    }
  }
  struct sigaction winch {};
  winch.sa_handler = OnResize;
  sigemptyset(&winch.sa_mask);
  winch.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &winch, &previousWinch);
  resized = 1;
}

TerminalSession::~TerminalSession() {
  Restore();
}

void TerminalSession::Restore() {
  if (restored_) return;
  restored_ = true;
  if (echoTurnedOff_) {
    RestoreEcho();
    for (int signal : EndingSignals) sigaction(signal, &previous[signal], nullptr);
  }
  sigaction(SIGWINCH, &previousWinch, nullptr);
  sessionActive = false;
}

TerminalSize TerminalSession::Size() {
  if (resized) {
    resized = 0;
    winsize window{};
    if (ioctl(output_, TIOCGWINSZ, &window) == 0) {
      size_ = {window.ws_col, window.ws_row};
    } else {
      size_ = {};
    }
  }
  return size_;
}

}  // namespace uartburn::cli
