// The Win32 port against the simulator on Linux, through a COM port that Wine maps to the
// simulator's pseudo-terminal (tests/windows/windows_end_to_end.sh sets it up and says which
// case the simulator plays).
#include "protocol/win32_serial_port.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <QCoreApplication>
#include <cstdlib>

#include "protocol/loader_protocol.h"
#include "protocol/qt_event_loop.h"
#include "sim/loader_model.h"

namespace uartburn {
namespace {

using namespace std::chrono_literals;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

class Win32PortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_name = Env("UARTBURN_TEST_PORT");
    if (port_name.empty()) GTEST_SKIP() << "UARTBURN_TEST_PORT names no mapped COM port";
    port.SetPortName(port_name);
    port.SetTriggerHandler([this](int message, std::size_t count) {
      EXPECT_EQ(message, DataAvailableMessage);
      for (std::size_t i = 0; i < count; ++i) received.push_back(port.TakeByte());
    });
    port.SetLostHandler([this](const std::string& why) { lost = why; });
  }
  void TearDown() override {
    port.SetTriggerHandler({});
    port.SetLostHandler({});
  }
  // Pumps the event loop until `done` or the deadline; true when done.
  template <typename Done>
  bool PumpUntil(Done done, Milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline) events.PumpUntil(deadline);
    return done();
  }

  std::string port_name;
  Win32SerialPort port;
  QtEventLoop events;
  ByteString received;
  std::string lost;
};

// The simulator as started: answers "+" with the loader's announcement.
TEST_F(Win32PortTest, SyncByteGetsTheAnnouncement) {
  port.Open();
  ASSERT_TRUE(port.IsOpen());
  const ByteString announcement = sim::LoaderModel::Announcement();
  ASSERT_TRUE(port.Send(ByteString{SyncByte}));
  EXPECT_TRUE(PumpUntil([&] { return received.size() >= announcement.size(); }, 3000ms));
  EXPECT_EQ(received, announcement);
  EXPECT_TRUE(lost.empty()) << lost;
  // Low latency was asked for at the open; Windows keeps it in the driver's settings.
  EXPECT_NE(port.Latency().lowLatencyNote.find("Device Manager"), std::string::npos)
      << port.Latency().lowLatencyNote;
  // Bytes come only with a trigger: none is waiting now.
  EXPECT_THROW(port.TakeByte(), PortError);
  port.Close();
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(port.Send(ByteString{SyncByte}));
}

// The simulator hangs up after the first "+": the pending read ends, the port closes and says
// why, at once.
TEST_F(Win32PortTest, HangUpIsALostLine) {
  port.Open();
  ASSERT_TRUE(port.Send(ByteString{SyncByte}));
  const Clock::time_point sent = Clock::now();
  EXPECT_TRUE(PumpUntil([&] { return !lost.empty(); }, 3000ms));
  EXPECT_LT(Clock::now() - sent, 2000ms);
  EXPECT_FALSE(port.IsOpen());
  // Wine reads a hung-up tty as the end of a file; Windows fails the read with its own error.
  EXPECT_EQ(lost.rfind(port_name + ": ", 0), 0u) << lost;
  EXPECT_EQ(port.LastError(), lost);
}

// The first byte wakes the pump that waits for it, not the pump's deadline.
TEST_F(Win32PortTest, ReplyEndsThePumpsWait) {
  port.Open();
  ASSERT_TRUE(port.Send(ByteString{SyncByte}));
  const Clock::time_point sent = Clock::now();
  const Clock::time_point deadline = sent + 3000ms;
  while (received.empty() && Clock::now() < deadline) events.PumpUntil(deadline);
  ASSERT_FALSE(received.empty());
  EXPECT_LT(Clock::now() - sent, 500ms);
}

// Windows opens a serial port for one program at a time and says "access denied" to the
// next (Wine does not refuse, so the held port itself is for a real Windows machine).
TEST(Win32OpenFailure, EachErrorReadsAsItsKind) {
  const struct {
    unsigned long error;
    PortError::Kind kind;
    const char* text;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, PortError::Kind::NotFound, "COM7: no such port"},
      {ERROR_PATH_NOT_FOUND, PortError::Kind::NotFound, "COM7: no such port"},
      {ERROR_ACCESS_DENIED, PortError::Kind::HeldByOther,
       "COM7: the port is held by another program (close the other terminal or flashing tool)"},
      {ERROR_SHARING_VIOLATION, PortError::Kind::HeldByOther,
       "COM7: the port is held by another program (close the other terminal or flashing tool)"},
      {ERROR_GEN_FAILURE, PortError::Kind::Other, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const PortError e = Win32OpenFailure("COM7", c.error);
    EXPECT_EQ(e.kind(), c.kind);
    if (c.text) {
      EXPECT_STREQ(e.what(), c.text);
    } else {
      // The system's own text, and the code to look up.
      EXPECT_NE(std::string(e.what()).find("(error 31)"), std::string::npos) << e.what();
    }
  }
}

TEST(Win32PortOpen, MissingPortIsNotFound) {
  Win32SerialPort port;
  port.SetPortName("COM199");
  try {
    port.Open();
    FAIL() << "COM199 opened";
  } catch (const PortError& e) {
    EXPECT_EQ(e.kind(), PortError::Kind::NotFound) << e.what();
    EXPECT_STREQ(e.what(), "COM199: no such port");
  }
  EXPECT_EQ(port.LastError(), "COM199: no such port");
}

TEST(Win32DevicePath, ReachesEveryNumber) {
  EXPECT_EQ(Win32DevicePath("COM3"), "\\\\.\\COM3");
  EXPECT_EQ(Win32DevicePath("COM42"), "\\\\.\\COM42");
  EXPECT_EQ(Win32DevicePath("\\\\.\\COM42"), "\\\\.\\COM42");
}

}  // namespace
}  // namespace uartburn

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
