/*
 * Runs PtyDevice on its own thread and talks to it through its path with LineHost, so the bytes
 * cross a real pseudo-terminal and the time limits are real time. RunningDevice starts the device
 * when built and stops and joins it when destroyed. Each test declares the host after the device,
 * so the host goes first. Reads that expect bytes get a generous limit, while reads that expect
 * silence use a short one, because that one is waited out in full.
 */
#include "sim/pty_device.h"

#include <gtest/gtest.h>

#include <thread>

#include "download/download_keys.h"
#include "protocol/frame_codec.h"
#include "tests/support/bytes.h"
#include "tests/support/line_host.h"

namespace uartburn::sim {
namespace {

using namespace std::chrono_literals;
using uartburn::testing::Bytes;
using uartburn::testing::LineHost;

// A simulator on its own thread, stopped and joined at the end of the test.
class RunningDevice {
 public:
  // The thread starts in the body, when stop_ and exit are already initialised; it captures this,
  // so the object has to stay where it is.
  explicit RunningDevice(PtyDeviceConfig config) : device(std::move(config)) {
    thread_ = std::thread([this] { exit = device.Run(stop_); });
  }
  ~RunningDevice() { Join(); }
  // May be called early and again by the destructor: after the first join the thread is no longer
  // joinable.
  void Join() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  PtyDevice device;
  // Written by the device thread, so read it only after Join.
  PtyDevice::Exit exit = PtyDevice::Exit::Stopped;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Uses the download tool's own keys, so the frames built below are accepted.
PtyDeviceConfig Config() {
  PtyDeviceConfig c;
  c.loader.startKey = StartKey;
  c.loader.finishKey = FinishKey;
  return c;
}

// Four bytes on the line: the length 0x03, the status and two CRC bytes.
const ByteString Ok = MakeFrame({0x00});

TEST(PtyDevice, AnswersPlusAndCommandsOverThePty) {
  RunningDevice sim(Config());
  LineHost host(sim.device.Path());
  host.Write({0x2B});
  EXPECT_EQ(host.Read(11, 2s), LoaderModel::Announcement());
  EXPECT_EQ(host.Transact(MakeFrame({0x02, StartKey[0], StartKey[1]})), Ok);
  // Another start is out of sequence once one has been accepted, which shows that state is kept
  // between writes.
  EXPECT_EQ(host.Transact(MakeFrame({0x02, 0x00, 0x00})), MakeFrame({status::OutOfSequence}));
}

TEST(PtyDevice, ToolClosingItsEndIsAHangUpNotACrash) {
  RunningDevice sim(Config());
  {
    LineHost first(sim.device.Path());
    first.Write({0x2B});
    ASSERT_EQ(first.Read(11, 2s).size(), 11u);
    ASSERT_EQ(first.Transact(MakeFrame({0x02, StartKey[0], StartKey[1]})), Ok);
  }
  std::this_thread::sleep_for(50ms);  // let the device see the hang-up
  // The new host gets the announcement and an accepted start, so the "+" starts over even though
  // the first host left in the middle of a download.
  LineHost second(sim.device.Path());
  second.Write({0x2B});
  EXPECT_EQ(second.Read(11, 2s), LoaderModel::Announcement());
  EXPECT_EQ(second.Transact(MakeFrame({0x02, StartKey[0], StartKey[1]})), Ok);
}

TEST(PtyDevice, HangsUpAfterTheGivenNumberOfFrames) {
  PtyDeviceConfig c = Config();
  // The "+" is not counted as a frame: the start is frame 1 and gets its reply, 0x05 is frame 2
  // and gets the hang-up instead.
  c.hangUpAfterFrames = 2;
  RunningDevice sim(c);
  LineHost host(sim.device.Path());
  host.Write({0x2B});
  ASSERT_EQ(host.Read(11, 2s).size(), 11u);
  EXPECT_EQ(host.Transact(MakeFrame({0x02, StartKey[0], StartKey[1]})), Ok);
  EXPECT_TRUE(host.Transact(MakeFrame({0x05})).empty());
  EXPECT_TRUE(host.hungUp);
  // Joining first makes exit readable here. Its initial value is Stopped, so HungUp must have come
  // from Run.
  sim.Join();
  EXPECT_EQ(sim.exit, PtyDevice::Exit::HungUp);
}

TEST(PtyDevice, LineNoiseIsRepeatableForASeed) {
  auto noisyAnnouncement = [](std::uint64_t seed) {
    PtyDeviceConfig c = Config();
    c.flipRate = 0.5;
    c.seed = seed;
    RunningDevice sim(c);
    LineHost host(sim.device.Path());
    ByteString got;
    // Flips can hit the "+" too; keep asking until something comes back.
    for (int i = 0; i < 20 && got.empty(); ++i) {
      host.Write({0x2B});
      // A round in which the "+" was damaged ends after 100 ms, so twenty rounds take about two
      // seconds at most.
      got = host.Read(11, 100ms);
    }
    return got;
  };
  const ByteString a = noisyAnnouncement(42);
  EXPECT_FALSE(a.empty());
  // An intact announcement would mean that no noise was applied at all.
  EXPECT_NE(a, LoaderModel::Announcement());
  // The second run builds a new device with the same seed and sends the same bytes, so the same
  // flips must come out.
  EXPECT_EQ(a, noisyAnnouncement(42));
}

TEST(PtyDevice, DropRateOneLosesEverything) {
  PtyDeviceConfig c = Config();
  c.dropRate = 1.0;
  RunningDevice sim(c);
  LineHost host(sim.device.Path());
  host.Write({0x2B, 0x2B, 0x2B});
  EXPECT_TRUE(host.Read(1, 200ms).empty());
}

TEST(PtyDevice, DelayedReplyComesLate) {
  PtyDeviceConfig c = Config();
  ReplyFault delay;
  delay.opcode = 0x02;
  delay.kind = FaultKind::Delay;
  delay.delay = 300ms;
  c.loader.faults = {delay};
  RunningDevice sim(c);
  LineHost host(sim.device.Path());
  host.Write({0x2B});
  ASSERT_EQ(host.Read(11, 2s).size(), 11u);
  // Sends with Write and reads separately, so the silence before 300 ms and the reply after it can
  // be checked one by one.
  host.Write(MakeFrame({0x02, StartKey[0], StartKey[1]}));
  EXPECT_TRUE(host.Read(4, 100ms).empty());
  EXPECT_EQ(host.Read(4, 2s), Ok);
}

TEST(PtyDevice, ReplyFaultsReachTheLine) {
  auto fault = [](std::uint8_t opcode, FaultKind kind) {
    ReplyFault f;
    f.opcode = opcode;
    f.occurrence = 1;
    f.kind = kind;
    return f;
  };
  ReplyFault status = fault(0x02, FaultKind::Status);
  status.status = 0x42;
  ReplyFault prefix = fault(0x02, FaultKind::Prefix);
  prefix.bytes = {0x00};
  ReplyFault suffix = fault(0x02, FaultKind::Suffix);
  suffix.bytes = {0x77};
  // Inverting the last CRC byte keeps the length at four, so the damage does not show in the size.
  ByteString corrupt = Ok;
  corrupt.back() ^= 0xFF;
  ByteString withPrefix{0x00};
  withPrefix.insert(withPrefix.end(), Ok.begin(), Ok.end());
  ByteString withSuffix = Ok;
  withSuffix.push_back(0x77);
  struct Case {
    const char* what;
    ReplyFault fault;
    ByteString reply;  // to the start command
  };
  const Case cases[] = {
      {"status", status, MakeFrame({0x42})},
      {"corrupt crc", fault(0x02, FaultKind::CorruptCrc), corrupt},
      {"prefix", prefix, withPrefix},
      {"suffix", suffix, withSuffix},
      {"drop", fault(0x02, FaultKind::Drop), {}},
  };
  for (const Case& c : cases) {
    // A new device for each case, because each fault is tied to the first start that device
    // receives.
    PtyDeviceConfig config = Config();
    config.loader.faults = {c.fault};
    RunningDevice sim(config);
    LineHost host(sim.device.Path());
    host.Write({0x2B});
    ASSERT_EQ(host.Read(11, 2s).size(), 11u) << c.what;
    host.Write(MakeFrame({0x02, StartKey[0], StartKey[1]}));
    // A dropped reply has no size to wait for, so one byte is asked for and must not come within
    // 200 ms. The others are read to their exact size, five bytes with a prefix or suffix.
    EXPECT_EQ(host.Read(c.reply.empty() ? 1 : c.reply.size(), c.reply.empty() ? 200ms : 2s),
              c.reply)
        << c.what;
  }
}

TEST(PtyDevice, SwappedCheckAndSilence) {
  PtyDeviceConfig config = Config();
  ReplyFault swap;
  swap.opcode = 0x04;
  swap.occurrence = 1;
  swap.kind = FaultKind::SwapCheck;
  config.loader.faults = {swap};
  RunningDevice sim(config);
  LineHost host(sim.device.Path());
  host.Write({0x2B});
  ASSERT_EQ(host.Read(11, 2s).size(), 11u);
  ASSERT_EQ(host.Transact(MakeFrame({0x02, StartKey[0], StartKey[1]})), Ok);
  ASSERT_EQ(host.Transact(MakeFrame({0x05})), Ok);
  ASSERT_EQ(host.Transact(MakeFrame({0x03, 12})), Ok);
  // The counter is a std::uint8_t so that it fits the braces below without a narrowing conversion.
  for (std::uint8_t k = 0; k < 8; ++k) {
    ByteString chunk{0x06, k};
    chunk.resize(130, 0x00);
    ASSERT_EQ(host.Transact(MakeFrame(chunk)), Ok);
  }
  const Crc16 check = CalcCrc16(ByteString(1024, 0xFF));
  // The check reply is six bytes: length, status, two check bytes and two CRC bytes. The fault
  // puts the high check byte first.
  EXPECT_EQ(host.Transact(MakeFrame({0x04}), 6), MakeFrame({0x00, check.high, check.low}));

  PtyDeviceConfig quiet = Config();
  quiet.loader.silent = true;
  RunningDevice silent(quiet);
  LineHost tool(silent.device.Path());
  tool.Write(ByteString(20, 0x2B));
  EXPECT_TRUE(tool.Read(1, 200ms).empty());
}

}  // namespace
}  // namespace uartburn::sim
