#include "protocol/qt_serial_port.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <thread>

#include "protocol/frame_codec.h"
#include "protocol/lock_files.h"
#include "protocol/port_probe.h"
#include "protocol/qt_event_loop.h"
#include "protocol/serial_link.h"
#include "tests/support/bytes.h"
#include "tests/support/pty_pair.h"
#include "tests/support/unique_names.h"

namespace uartburn {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::PtyPair;

class QtSerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port.SetPortName(pty.path());
    port.Open();
  }
  // Pumps the real event loop until `done` holds or two seconds pass.
  template <typename Done>
  bool PumpUntil(Done done) {
    const auto deadline = Clock::now() + 2s;
    while (!done() && Clock::now() < deadline) events.PumpUntil(Clock::now() + 20ms);
    return done();
  }

  PtyPair pty;
  QtSerialPort port;
  QtEventLoop events;
};

TEST_F(QtSerialPortTest, CommandAndReplyCrossTheLine) {
  SerialLink link(port, events);
  const ByteString command = MakeFrame(Bytes({0x03, 0x0C}));
  const ByteString reply = MakeFrame(Bytes({0x00, 0x5A, 0xA5}));
  std::thread device([&] {
    if (pty.Read(command.size(), 2s) == command) {
      // In pieces, as a slow line delivers it.
      pty.Write({reply.begin(), reply.begin() + 2});
      std::this_thread::sleep_for(20ms);
      pty.Write({reply.begin() + 2, reply.begin() + 5});
      std::this_thread::sleep_for(20ms);
      pty.Write({reply.begin() + 5, reply.end()});
    }
  });
  const int result = link.SendCommand(command);
  device.join();
  EXPECT_EQ(result, ResultSuccess);
  EXPECT_EQ(std::string(link.RxBuffer.begin(), link.RxBuffer.end()), ToHexText(reply));
}

TEST_F(QtSerialPortTest, UntakenBytesAreCountedInTheNextNotification) {
  std::vector<std::size_t> counts;
  port.SetTriggerHandler([&](int message, std::size_t count) {
    EXPECT_EQ(message, DataAvailableMessage);
    counts.push_back(count);
    if (counts.size() == 2) {
      for (std::size_t i = 0; i < count; ++i) port.TakeByte();
    }
  });
  pty.Write(Bytes({1, 2, 3}));
  ASSERT_TRUE(PumpUntil([&] { return counts.size() == 1; }));
  pty.Write(Bytes({4}));
  ASSERT_TRUE(PumpUntil([&] { return counts.size() == 2; }));
  EXPECT_EQ(counts, (std::vector<std::size_t>{3, 4}));
  EXPECT_THROW(port.TakeByte(), PortError);
}

TEST_F(QtSerialPortTest, HangUpClosesThePortAndSaysSoOnce) {
  std::vector<std::string> lost;
  port.SetLostHandler([&](const std::string& reason) { lost.push_back(reason); });
  pty.HangUp();
  // The driver reports the hang-up on the next read; a send before that may still succeed.
  port.Send(Bytes({0x2B}));
  EXPECT_TRUE(PumpUntil([&] { return !port.IsOpen(); }));
  events.PumpUntil(Clock::now() + 30ms);
  EXPECT_EQ(lost.size(), 1u);
  EXPECT_NE(lost.front().find(pty.path()), std::string::npos) << lost.front();
  EXPECT_EQ(port.LastError(), lost.front());
  // Told as data too, for a window that words it in its own language.
  EXPECT_EQ(port.LastLoss(), SerialPort::Loss::HungUp) << lost.front();
  EXPECT_FALSE(port.Send(Bytes({0x2B})));
}

TEST_F(QtSerialPortTest, ClosingIsNoLoss) {
  bool lost = false;
  port.SetLostHandler([&](const std::string&) { lost = true; });
  port.Close();
  pty.HangUp();
  events.PumpUntil(Clock::now() + 30ms);
  EXPECT_FALSE(lost);
}

TEST_F(QtSerialPortTest, TheSameDeviceUnderASecondNameKeepsBothOpenWhileBytesRace) {
  // Two names for one device: each read may find its bytes taken by the other (EAGAIN).
  const std::string alias = "/tmp/uartburn-alias-" + std::to_string(getpid());
  ASSERT_EQ(symlink(pty.path().c_str(), alias.c_str()), 0);
  QtSerialPort second;
  second.SetPortName(alias);
  second.Open();
  for (int i = 0; i < 50; ++i) {
    pty.Write(Bytes({0x41, 0x42}));
    events.PumpUntil(Clock::now() + 2ms);
  }
  unlink(alias.c_str());
  EXPECT_TRUE(port.IsOpen()) << port.LastError();
  EXPECT_TRUE(second.IsOpen()) << second.LastError();
}

TEST_F(QtSerialPortTest, CloseDiscardsAndSendOnClosedPortSendsNothing) {
  pty.Write(Bytes({9, 9}));
  port.Close();
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(port.Send(Bytes({0x2B})));
  EXPECT_TRUE(pty.Read(1, 50ms).empty());
  port.Close();  // closing a closed port does nothing
}

TEST_F(QtSerialPortTest, OversizedSendIsAnError) {
  EXPECT_THROW(port.Send(ByteString(OutSize + 1)), PortError);
}

TEST_F(QtSerialPortTest, AReadThresholdHoldsTheReportUntilThatManyBytesWait) {
  std::vector<std::size_t> counts;
  port.SetTriggerHandler([&](int, std::size_t count) {
    counts.push_back(count);
    for (std::size_t i = 0; i < count; ++i) port.TakeByte();
  });
  port.ExpectBytes(5);
  pty.Write(Bytes({1, 2, 3}));
  events.PumpUntil(Clock::now() + 100ms);
  events.PumpUntil(Clock::now() + 100ms);
  EXPECT_TRUE(counts.empty()) << counts.size();
  pty.Write(Bytes({4, 5}));
  ASSERT_TRUE(PumpUntil([&] { return !counts.empty(); }));
  EXPECT_EQ(counts, std::vector<std::size_t>{5});
  // Back to every byte.
  port.ExpectBytes(0);
  pty.Write(Bytes({6}));
  ASSERT_TRUE(PumpUntil([&] { return counts.size() == 2; }));
  EXPECT_EQ(counts.back(), 1u);
}

TEST_F(QtSerialPortTest, AHangUpIsToldAtOnceUnderAReadThreshold) {
  bool lost = false;
  port.SetLostHandler([&](const std::string&) { lost = true; });
  port.SetTriggerHandler([](int, std::size_t) {});
  port.ExpectBytes(200);
  pty.Write(Bytes({1}));
  pty.HangUp();
  EXPECT_TRUE(PumpUntil([&] { return lost; }));
  EXPECT_FALSE(port.IsOpen());
}

// A pseudo-terminal's number is given again as soon as its last handle closes. A port that
// let go of the device before removing its lock file leaves, for a moment, a lock naming this
// process on a number that another program has just been given, and that program's open is
// refused as "held by another program". A second thread takes every number as soon as it is
// free and looks for such a lock.
TEST(QtSerialPortClose, NoLockOutlivesTheDeviceAfterAHangUp) {
  std::atomic<bool> done{false};
  std::atomic<int> lockedNumbers{0};
  std::string example;
  std::thread taker([&] {
    while (!done) {
      int master = -1;
      int slave = -1;
      char name[256] = {};
      if (openpty(&master, &slave, name, nullptr, nullptr) != 0) continue;
      for (const PortHolder& holder : FindLockHolders(name)) {
        if (holder.pid == getpid() && lockedNumbers++ == 0) example = name;
      }
      close(slave);
      close(master);
    }
  });
  for (int i = 0; i < 200; ++i) {
    PtyPair pty;
    QtSerialPort port;
    QtEventLoop events;
    bool lost = false;
    port.SetLostHandler([&](const std::string&) { lost = true; });
    port.SetPortName(pty.path());
    port.Open();
    pty.HangUp();
    const auto deadline = Clock::now() + 2s;
    while (!lost && Clock::now() < deadline) events.PumpUntil(Clock::now() + 20ms);
    ASSERT_TRUE(lost);
  }
  done = true;
  taker.join();
  EXPECT_EQ(lockedNumbers, 0) << "e.g. " << example << " was given while this process's lock "
                              << "on it remained";
}

// The transaction over a real line, waking per byte, with the driver told the bytes still due,
// and sleeping through a reply's rest: the same outcome, and no more wake-ups with the hint
// when a reply comes in pieces.
TEST(WholeReplyWaitOverAPty, OutcomesAreThoseOfTheWaitPerByte) {
  const ByteString command = MakeFrame(Bytes({0x04}));
  const ByteString reply = MakeFrame(Bytes({0x00, 0x5A, 0xA5}));
  ByteString badCrc = reply;
  badCrc.back() ^= 0xFF;
  ByteString extra = reply;
  extra.push_back(0x55);
  const ByteString missing(reply.begin(), reply.end() - 1);
  struct Case {
    const char* what;
    std::vector<ByteString> pieces;  // written 20 ms apart
    bool hangUp;                     // after the pieces
    int result;
    bool waitsOutTheDeadline;
  };
  const Case cases[] = {
      {"complete, in pieces",
       {{reply.begin(), reply.begin() + 2}, {reply[2]}, {reply.begin() + 3, reply.end()}},
       false,
       ResultSuccess,
       false},
      {"bad crc",
       {{badCrc.begin(), badCrc.begin() + 2}, {badCrc.begin() + 2, badCrc.end()}},
       false,
       ResultBadCrc,
       false},
      {"extra byte behind",
       {{extra.begin(), extra.begin() + 2}, {extra.begin() + 2, extra.end()}},
       false,
       ResultTimeout,
       true},
      {"last byte missing",
       {{missing.begin(), missing.begin() + 2}, {missing.begin() + 2, missing.end()}},
       false,
       ResultTimeout,
       true},
      {"line lost while the rest is due",
       {{reply.begin(), reply.begin() + 2}},
       true,
       ResultLineLost,
       false},
  };
  enum Wait { PerByte, Whole, Paced };
  const char* const waitNames[] = {", per byte", ", whole replies", ", paced"};
  for (const Case& c : cases) {
    std::uint64_t wakes[3] = {};
    for (const Wait wait : {PerByte, Whole, Paced}) {
      const std::string what = std::string(c.what) + waitNames[wait];
      PtyPair pty;
      QtSerialPort port;
      QtEventLoop events;
      SerialLink link(port, events);
      link.SetWaitForWholeReplies(wait == Whole);
      link.SetPaceReplyWaits(wait == Paced);
      link.Open(pty.path());
      std::thread device([&] {
        if (pty.Read(command.size(), 2s) != command) return;
        for (const ByteString& piece : c.pieces) {
          std::this_thread::sleep_for(20ms);
          pty.Write(piece);
        }
        if (c.hangUp) {
          std::this_thread::sleep_for(20ms);
          pty.HangUp();
        }
      });
      const Clock::time_point start = Clock::now();
      const int result = link.SendCommand(command);
      const auto elapsed = Clock::now() - start;
      device.join();
      EXPECT_EQ(result, c.result) << what;
      if (c.waitsOutTheDeadline) {
        EXPECT_GE(elapsed, ReplyWait) << what;
      } else {
        EXPECT_LT(elapsed, ReplyWait) << what;
      }
      wakes[wait] = link.WaitWakes();
      if (c.hangUp) continue;
      // The driver reports every byte again once the transaction is over.
      bool arrived = false;
      port.SetTriggerHandler([&](int, std::size_t) { arrived = true; });
      pty.Write(Bytes({0x2B}));
      const Clock::time_point by = Clock::now() + 2s;
      while (!arrived && Clock::now() < by) events.PumpUntil(by);
      EXPECT_TRUE(arrived) << what;
    }
    if (c.result == ResultSuccess) {
      // Woken by the length byte's piece and by the last one; the middle piece stays held.
      EXPECT_LE(wakes[Whole], 2u) << c.what;
      EXPECT_LE(wakes[Whole], wakes[PerByte]) << c.what;
    }
  }
}

// The kind and message of the error that opening `device` raises.
std::pair<PortError::Kind, std::string> OpenFailure(const std::string& device) {
  QtSerialPort port;
  port.SetPortName(device);
  try {
    port.Open();
  } catch (const PortError& e) {
    EXPECT_FALSE(port.IsOpen());
    return {e.kind(), e.what()};
  }
  ADD_FAILURE() << "opened " << device;
  return {PortError::Kind::Other, ""};
}

TEST(QtSerialPortOpen, MissingDeviceIsNotFound) {
  const std::string device = testing::UniqueMissingDevice();
  const auto [kind, text] = OpenFailure(device);
  EXPECT_EQ(kind, PortError::Kind::NotFound);
  EXPECT_NE(text.find(device), std::string::npos) << text;
}

TEST(QtSerialPortOpen, APortHeldByAnotherIsSaidSoWithItsHolder) {
  PtyPair pty;
  QtSerialPort holder;
  holder.SetPortName(pty.path());
  holder.Open();
  const auto [kind, text] = OpenFailure(pty.path());
  EXPECT_EQ(kind, PortError::Kind::HeldByOther);
  EXPECT_NE(text.find("held by another program (pid " + std::to_string(getpid())),
            std::string::npos)
      << text;
}

// A lock file naming this process's pid while this process has the device nowhere open was
// left by an earlier process given the same pid (after a kill, in a container): it holds
// nothing. One written on another host is not ours to judge.
TEST(QtSerialPortOpen, ALockUnderThisPidThatHoldsNothingHereIsCleared) {
  char host[HOST_NAME_MAX + 1] = {};
  gethostname(host, sizeof host - 1);
  const std::string pid = std::to_string(getpid());
  // Qt takes a lock whose program is not the one now running under its pid for stale itself.
  char exe[PATH_MAX] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  const std::string program = std::string(exe).substr(std::string(exe).rfind('/') + 1);
  struct Case {
    const char* what;
    std::string text;
    bool opens;
  };
  const Case cases[] = {
      {"Qt's kind", pid + "\n" + program + "\n" + host + "\n", true},
      {"Qt's kind without a host", pid + "\n" + program + "\n\n", true},
      {"the uucp kind", std::string(10 - pid.size(), ' ') + pid + "\n", true},
      {"the uucp kind with its program",
       std::string(10 - pid.size(), ' ') + pid + " " + program + " root\n", true},
      {"another host's", pid + "\n" + program + "\nanother-host\n", false},
  };
  for (const Case& c : cases) {
    PtyPair pty;
    std::vector<std::string> written;
    for (const std::string& directory : LockDirectories()) {
      const std::string path = directory + "/" + LockFileName(pty.path());
      if (std::FILE* file = std::fopen(path.c_str(), "wx")) {
        std::fputs(c.text.c_str(), file);
        std::fclose(file);
        written.push_back(path);
      }
    }
    ASSERT_FALSE(written.empty()) << "no lock directory can be written";
    QtSerialPort port;
    port.SetPortName(pty.path());
    try {
      port.Open();
    } catch (const PortError& e) {
      EXPECT_FALSE(c.opens) << c.what << ": " << e.what();
      EXPECT_EQ(e.kind(), PortError::Kind::HeldByOther) << c.what << ": " << e.what();
    }
    EXPECT_EQ(port.IsOpen(), c.opens) << c.what;
    port.Close();
    for (const std::string& path : written) unlink(path.c_str());
  }
}

}  // namespace
}  // namespace uartburn
