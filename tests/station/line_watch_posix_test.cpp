#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "protocol/loader_protocol.h"
#include "station/line_watch.h"
#include "tests/support/pty_pair.h"

namespace uartburn::station {
namespace {

using namespace std::chrono_literals;

// The system's watch on a real pseudo-terminal, opened as a port is (non-blocking).
class LineWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fd = open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
  }
  void TearDown() override {
    if (fd >= 0) close(fd);
  }
  bool Speaks() { return watch->Speaking({fd})[0]; }

  testing::PtyPair pty;
  int fd = -1;
  std::unique_ptr<LineWatch> watch = MakeSystemLineWatch();
};

TEST_F(LineWatchTest, SendsPlusAndTellsALineWithBytesWaiting) {
  ASSERT_TRUE(watch);
  EXPECT_FALSE(Speaks());
  watch->SendSync(fd);
  EXPECT_EQ(pty.Read(1, 1s), ByteString{SyncByte});
  EXPECT_FALSE(Speaks());
  pty.Write({0x0A});
  // The bytes are left for the port's own thread to read: asked again, the line still speaks.
  for (int i = 0; i < 100 && !Speaks(); ++i) usleep(1000);
  EXPECT_TRUE(Speaks());
  EXPECT_TRUE(Speaks());
}

TEST_F(LineWatchTest, TellsALineThatHungUp) {
  pty.HangUp();
  EXPECT_TRUE(Speaks());
  watch->SendSync(fd);  // a gone line takes no "+" and the send says nothing of it
}

}  // namespace
}  // namespace uartburn::station
