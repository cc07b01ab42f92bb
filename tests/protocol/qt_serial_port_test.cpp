#include "protocol/qt_serial_port.h"

#include <gtest/gtest.h>

#include <thread>

#include "protocol/frame_codec.h"
#include "protocol/qt_event_loop.h"
#include "protocol/serial_link.h"
#include "tests/support/bytes.h"
#include "tests/support/pty_pair.h"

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

TEST_F(QtSerialPortTest, HangUpIsReportedAsClosed) {
  pty.HangUp();
  // The driver reports the hang-up on the next read; a send before that may still succeed.
  port.Send(Bytes({0x2B}));
  EXPECT_TRUE(PumpUntil([&] { return !port.IsOpen(); }));
  EXPECT_FALSE(port.LastError().empty());
  EXPECT_FALSE(port.Send(Bytes({0x2B})));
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

TEST(QtSerialPortOpen, MissingDeviceIsNotFound) {
  QtSerialPort port;
  port.SetPortName("/dev/uartburn-no-such-port");
  try {
    port.Open();
    FAIL() << "opened a missing port";
  } catch (const PortError& e) {
    EXPECT_EQ(e.kind(), PortError::Kind::NotFound);
    EXPECT_NE(std::string(e.what()).find("uartburn-no-such-port"), std::string::npos);
  }
  EXPECT_FALSE(port.IsOpen());
}

}  // namespace
}  // namespace uartburn
