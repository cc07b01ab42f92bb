/*
 * Checks how RequestLowLatency asks a serial driver for low latency and lowers an FTDI adapter's
 * latency timer, without needing an adapter. FakeDriver answers the ioctl and the file writes,
 * while the fixture's fake root holds the sysfs timer files; a test scripts both, then compares
 * the returned LatencySetup with the requests recorded. The last test leaves the fakes aside and
 * opens a pseudo-terminal through QtSerialPort.
 */
#include "protocol/low_latency.h"

#include <gtest/gtest.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <vector>

#include "protocol/qt_serial_port.h"
#include "tests/support/fake_root.h"
#include "tests/support/pty_pair.h"

namespace uartburn {
namespace {

// A driver that answers from a script and records what it was asked.
struct FakeDriver {
  int getResult = 0;  // errno to fail TIOCGSERIAL with; 0: answer
  int setResult = 0;
  int flags = 0;
  std::vector<unsigned long> requests;
  // Stays -1 unless a set request succeeds, so a refused one records no flags.
  int setFlags = -1;
  // The latency timer file takes a write (root), or not.
  bool timerWritable = true;

  // Both callbacks capture this, so the driver must outlive the returned host and its copies.
  LatencyHost Host(const std::string& root) {
    LatencyHost host;
    host.root.path = root;
    host.ioctl = [this](int, unsigned long request, void* arg) {
      requests.push_back(request);
      auto* settings = static_cast<serial_struct*>(arg);
      if (request == TIOCGSERIAL) {
        if (getResult != 0) return errno = getResult, -1;
        settings->flags = flags;
        return 0;
      }
      // Any request other than TIOCGSERIAL is taken as the set.
      if (setResult != 0) return errno = setResult, -1;
      setFlags = settings->flags;
      return 0;
    };
    host.writeFile = [this](const std::string& path, const std::string& text) {
      if (!timerWritable) return false;
      std::ofstream(path) << text;
      return true;
    };
    return host;
  }
};

class LowLatencyTest : public ::testing::Test {
 protected:
  void FtdiTimer(const std::string& tty, int ms) {
    fake.Write("/sys/bus/usb-serial/devices/" + tty + "/latency_timer", std::to_string(ms) + "\n");
  }
  testing::FakeRoot fake;
  // Refers into fake, so it must stay declared after it: members are initialised in order of
  // declaration.
  const std::string& root = fake.root.path;
};

TEST_F(LowLatencyTest, AsksTheDriverAndReportsWhatItSaid) {
  struct Case {
    const char* what;
    int getResult, setResult, flags;
    bool lowLatency;
    bool setAsked;
  };
  const Case cases[] = {
      {"taken", 0, 0, 0, true, true},
      {"already on", 0, 0, ASYNC_LOW_LATENCY, true, false},
      {"no serial settings (a pty)", ENOTTY, 0, 0, false, false},
      {"refused", 0, EPERM, 0, false, true},
  };
  for (const Case& c : cases) {
    FakeDriver driver;
    driver.getResult = c.getResult;
    driver.setResult = c.setResult;
    // ASYNC_SPD_HI is on in every case as an unrelated flag. The set hands the driver a whole
    // flags word, so the low-latency bit has to be added to what was read.
    driver.flags = c.flags | ASYNC_SPD_HI;
    const LatencySetup setup = RequestLowLatency(3, "/dev/ttyUSB0", driver.Host(root));
    EXPECT_EQ(setup.lowLatency, c.lowLatency) << c.what;
    EXPECT_EQ(setup.lowLatencyNote.empty(), c.lowLatency) << c.what;
    // A single request is the read alone: no set follows when the flag is already on or when the
    // read fails with ENOTTY.
    EXPECT_EQ(driver.requests.size(), c.setAsked ? 2u : 1u) << c.what;
    if (c.setAsked && c.setResult == 0) {
      EXPECT_EQ(driver.setFlags, ASYNC_LOW_LATENCY | ASYNC_SPD_HI)
          << c.what << ": other flags kept";
    }
    EXPECT_EQ(setup.latencyTimerMs, -1) << c.what;  // not an FTDI adapter
  }
}

TEST_F(LowLatencyTest, AnFtdiTimerIsLoweredWhereItMayBeAndReportedWhereNot) {
  FakeDriver root_user;
  FtdiTimer("ttyUSB0", 16);
  const LatencySetup lowered = RequestLowLatency(3, "/dev/ttyUSB0", root_user.Host(root));
  EXPECT_EQ(lowered.latencyTimerMs, 1);
  EXPECT_FALSE(lowered.latencyTimerTooHigh);

  FakeDriver user;
  user.timerWritable = false;
  FtdiTimer("ttyUSB1", 16);
  const LatencySetup high = RequestLowLatency(3, "/dev/ttyUSB1", user.Host(root));
  EXPECT_EQ(high.latencyTimerMs, 16);
  EXPECT_TRUE(high.latencyTimerTooHigh);
  const std::string advice = LatencyTimerAdvice(high);
  EXPECT_NE(advice.find("16 ms"), std::string::npos) << advice;
  EXPECT_NE(advice.find("60-uartburn.rules"), std::string::npos) << advice;
}

TEST(LowLatencyOnAPty, TheRealDriverRefusesAndThePortStillOpens) {
  testing::PtyPair pty;
  QtSerialPort port;
  port.SetPortName(pty.path());
  port.Open();
  EXPECT_TRUE(port.IsOpen());
  // A pseudo-terminal has no serial settings to give, and that ends up as a note on an open port,
  // not as an error from Open.
  EXPECT_FALSE(port.Latency().lowLatency);
  EXPECT_NE(port.Latency().lowLatencyNote.find("no serial settings"), std::string::npos)
      << port.Latency().lowLatencyNote;
}

}  // namespace
}  // namespace uartburn
