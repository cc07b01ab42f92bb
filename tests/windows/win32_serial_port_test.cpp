// The Win32 port against the simulator on Linux, through a COM port that Wine maps to the
// simulator's pseudo-terminal (tests/windows/windows_end_to_end.sh sets it up and says which
// case the simulator plays).
#include "protocol/win32_serial_port.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <QCoreApplication>
#include <cstdlib>
#include <vector>

#include "common/wide_text_windows.h"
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
// next. Each refusal is typed (kind, the port as its user names it, the code) and says the
// system's own text with the code.
TEST(Win32OpenFailure, EachErrorReadsAsItsKindWithTheSystemsWords) {
  const struct {
    unsigned long error;
    PortError::Kind kind;
    const char* start;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, PortError::Kind::NotFound, "COM7: no such port: "},
      {ERROR_PATH_NOT_FOUND, PortError::Kind::NotFound, "COM7: no such port: "},
      {ERROR_ACCESS_DENIED, PortError::Kind::HeldByOther,
       "COM7: the port is held by another program: "},
      {ERROR_SHARING_VIOLATION, PortError::Kind::HeldByOther,
       "COM7: the port is held by another program: "},
      {ERROR_GEN_FAILURE, PortError::Kind::Other, "COM7: "},
  };
  for (const auto& c : cases) {
    for (const char* name : {"COM7", "\\\\.\\COM7", "\\\\.\\com7"}) {
      SCOPED_TRACE(std::to_string(c.error) + " " + name);
      const PortError e = Win32OpenFailure(name, c.error);
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(e.device, "COM7");
      EXPECT_EQ(e.systemCode, static_cast<int>(c.error));
      const std::string text = e.what();
      EXPECT_EQ(text.rfind(c.start, 0), 0u) << text;
      const std::string code = "(error " + std::to_string(c.error) + ")";
      EXPECT_EQ(text.substr(text.size() - code.size()), code) << text;
      // The system's words stand between the two.
      EXPECT_GT(text.size(), std::string(c.start).size() + code.size() + 2) << text;
    }
  }
}

// Through the open a user makes, under Wine: a port that is not there, and one held by another
// open (Wine shares a pseudo-terminal with every opener, so the held port is a COM name mapped
// to a file that this test holds open first; Wine then refuses as Windows does a held port).
TEST(Win32PortOpen, ARefusedOpenNamesThePortAndTheSystemsError) {
  const std::string held = Env("UARTBURN_TEST_HELD_PORT");
  struct Case {
    std::string name;
    PortError::Kind kind;
    const char* says;
    unsigned long code;
  };
  std::vector<Case> cases = {
      {"COM199", PortError::Kind::NotFound, "COM199: no such port: ", ERROR_FILE_NOT_FOUND},
      {"\\\\.\\COM199", PortError::Kind::NotFound, "COM199: no such port: ", ERROR_FILE_NOT_FOUND},
  };
  HANDLE holder = INVALID_HANDLE_VALUE;
  if (!held.empty()) {
    holder = CreateFileW(WideFromUtf8(Win32DevicePath(held)).c_str(), GENERIC_READ, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE) << "cannot hold " << held << " first";
    cases.push_back({held, PortError::Kind::HeldByOther,
                     "the port is held by another program: ", ERROR_SHARING_VIOLATION});
  } else {
    ADD_FAILURE() << "UARTBURN_TEST_HELD_PORT names no COM port mapped to a file";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Win32SerialPort port;
    port.SetPortName(c.name);
    try {
      port.Open();
      ADD_FAILURE() << c.name << " opened";
    } catch (const PortError& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.what();
      EXPECT_EQ(e.device, Win32PortKey(c.name));
      EXPECT_EQ(e.systemCode, static_cast<int>(c.code));
      const std::string text = e.what();
      EXPECT_EQ(text.rfind(Win32PortKey(c.name) + ": ", 0), 0u) << text;
      EXPECT_NE(text.find(c.says), std::string::npos) << text;
      EXPECT_NE(text.find(Win32ErrorText(c.code)), std::string::npos) << text;
      EXPECT_EQ(port.LastError(), text);
    }
    EXPECT_FALSE(port.IsOpen());
  }
  if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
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
