#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "cli/terminal_session.h"

namespace uartburn::cli {
namespace {

// A pseudo-terminal with echo on, as a user's shell leaves it; the session runs on its slave
// end, and the test reads the settings back after each way out.
class EchoingTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios settings{};
    ASSERT_EQ(tcgetattr(slave_, &settings), 0);
    settings.c_lflag |= ECHO | ICANON;
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &settings), 0);
  }
  void TearDown() override {
    close(slave_);
    close(master_);
  }
  bool Echo() const {
    termios settings{};
    return tcgetattr(slave_, &settings) == 0 && (settings.c_lflag & ECHO);
  }
  int master_ = -1;
  int slave_ = -1;
};

TEST_F(EchoingTerminal, EchoIsOffWhileTheSessionRunsAndBackAfterIt) {
  {
    TerminalSession session(slave_, slave_);
    EXPECT_TRUE(session.EchoTurnedOff());
    EXPECT_FALSE(Echo());
    termios settings{};
    tcgetattr(slave_, &settings);
    EXPECT_TRUE(settings.c_lflag & ICANON);  // Enter still ends a line
  }
  EXPECT_TRUE(Echo());
  // An exception through the session's scope.
  try {
    TerminalSession session(slave_, slave_);
    EXPECT_FALSE(Echo());
    throw std::runtime_error("the station failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(Echo());
  // Restored once; the destructor after it changes nothing the program set since.
  {
    TerminalSession session(slave_, slave_);
    session.Restore();
    EXPECT_TRUE(Echo());
    termios settings{};
    tcgetattr(slave_, &settings);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(slave_, TCSANOW, &settings);
  }
  EXPECT_FALSE(Echo());
}

TEST_F(EchoingTerminal, OneSessionAtATime) {
  TerminalSession session(slave_, slave_);
  EXPECT_THROW(TerminalSession(slave_, slave_), std::logic_error);
}

TEST_F(EchoingTerminal, InputThatIsNoTerminalIsLeftAlone) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  {
    TerminalSession session(pipeFds[0], pipeFds[1]);
    EXPECT_FALSE(session.EchoTurnedOff());
    EXPECT_EQ(session.Size(), TerminalSize{});
  }
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST_F(EchoingTerminal, ATerminalThatCannotMoveTheCursorIsSaidSo) {
  const char* before = std::getenv("TERM");
  const std::string saved = before ? before : "";
  for (const char* term : {"xterm-256color", "dumb", ""}) {
    setenv("TERM", term, 1);
    TerminalSession session(slave_, slave_);
    EXPECT_EQ(session.MovesCursor(), std::string(term) == "xterm-256color") << term;
  }
  unsetenv("TERM");
  EXPECT_FALSE(TerminalSession(slave_, slave_).MovesCursor());
  if (before) {
    setenv("TERM", saved.c_str(), 1);
  }
}

TEST_F(EchoingTerminal, FollowsTheWindowSize) {
  winsize window{};
  window.ws_col = 100;
  window.ws_row = 30;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &window), 0);
  TerminalSession session(slave_, slave_);
  EXPECT_EQ(session.Size(), (TerminalSize{100, 30}));
  window.ws_col = 60;
  window.ws_row = 20;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &window), 0);
  // Not this process's controlling terminal: the signal is sent here by hand.
  EXPECT_EQ(session.Size(), (TerminalSize{100, 30}));
  raise(SIGWINCH);
  EXPECT_EQ(session.Size(), (TerminalSize{60, 20}));
}

// Ways out that end the process: each runs in a child, and the terminal is read afterwards.
using EchoingTerminalDeathTest = EchoingTerminal;

int handledInterrupts = 0;
void CountInterrupt(int) {
  ++handledInterrupts;
}

TEST_F(EchoingTerminalDeathTest, EchoComesBackWhenASignalEndsTheProgram) {
  ::testing::FLAGS_gtest_death_test_style = "fast";
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    EXPECT_EXIT(
        {
          TerminalSession session(slave_, slave_);
          raise(signal);
          _exit(0);
        },
        ::testing::KilledBySignal(signal), "");
    EXPECT_TRUE(Echo());
  }
}

TEST_F(EchoingTerminalDeathTest, TheSecondCtrlCRestoresEchoBeforeItEndsTheProgram) {
  ::testing::FLAGS_gtest_death_test_style = "fast";
  EXPECT_EXIT(
      {
        // As the program's own handler: the first Ctrl-C asks for a stop, the second one ends
        // the program with the default action.
        struct sigaction action {};
        action.sa_handler = CountInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        TerminalSession session(slave_, slave_);
        raise(SIGINT);
        termios settings{};
        tcgetattr(slave_, &settings);
        // The program's handler ran, and the display goes on without echo.
        if (handledInterrupts != 1 || (settings.c_lflag & ECHO)) _exit(3);
        raise(SIGINT);
        _exit(4);
      },
      ::testing::KilledBySignal(SIGINT), "");
  EXPECT_TRUE(Echo());
}

void ThrowUncaught() {
  throw std::runtime_error("nobody catches this");
}
void CallWithoutExceptions(void (*function)()) noexcept {
  function();
}

TEST_F(EchoingTerminalDeathTest, EchoComesBackOnExitAndOnAnUncaughtException) {
  ::testing::FLAGS_gtest_death_test_style = "fast";
  EXPECT_EXIT(
      {
        static TerminalSession* leaked = new TerminalSession(slave_, slave_);
        (void)leaked;
        std::exit(5);
      },
      ::testing::ExitedWithCode(5), "");
  EXPECT_TRUE(Echo());
  EXPECT_EXIT(
      {
        TerminalSession session(slave_, slave_);
        // Out of a function that may not throw: std::terminate, as for an uncaught exception.
        CallWithoutExceptions(ThrowUncaught);
      },
      ::testing::KilledBySignal(SIGABRT), "nobody catches this");
  EXPECT_TRUE(Echo());
}

TEST_F(EchoingTerminal, SignalsIgnoredBeforeStayIgnored) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before {};
  sigaction(SIGHUP, &ignore, &before);
  {
    TerminalSession session(slave_, slave_);
    raise(SIGHUP);  // as under nohup: nothing happens
    EXPECT_FALSE(Echo());
  }
  EXPECT_TRUE(Echo());
  struct sigaction after {};
  sigaction(SIGHUP, &before, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace uartburn::cli
