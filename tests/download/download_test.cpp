/*
 * Runs whole downloads against a model of the loader, on virtual time, and checks the frames sent,
 * the flash, the outcome and what the host was told. RunDownload sends through a SerialLink to a
 * ScriptedPort; the port's responder, installed by ModelDevice, answers through the event loop,
 * and RecordingHost keeps the warnings, errors, progress and button states. A test that wraps the
 * responder must therefore create the device first. Stops and faults are brought in during a run
 * by loop timers, host hooks or the port's own switches.
 */
#include "download/download.h"

#include <gtest/gtest.h>

#include "download/download_keys.h"
#include "protocol/frame_codec.h"
#include "tests/support/bytes.h"
#include "tests/support/image_fixture.h"
#include "tests/support/model_device.h"
#include "tests/support/recording_host.h"
#include "tests/support/rig.h"

namespace uartburn {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::ModelDevice;
using testing::RandomImage;
using testing::RecordingHost;
using testing::ScriptedPort;
using testing::VirtualEventLoop;

using testing::Loader;

// The occurrence counts from 1 among the replies to one opcode, over all blocks. Fault(0x06, 3 * 8
// + 4, ...) hits the 28th chunk write: three blocks of eight chunks pass, then the fourth chunk of
// the fourth block, block 15 chunk 3, fails.
sim::ReplyFault Fault(std::uint8_t opcode, int occurrence, sim::FaultKind kind,
                      std::uint8_t status = 0) {
  sim::ReplyFault f;
  f.opcode = opcode;
  f.occurrence = occurrence;
  f.kind = kind;
  f.status = status;
  return f;
}

class DownloadTest : public ::testing::Test {
 protected:
  void UseDevice(sim::LoaderConfig config) {
    device = std::make_unique<ModelDevice>(loop, port, std::move(config));
  }
  // A test that has chosen no device gets a loader without faults. The device stays for later
  // calls, so its flash and counters carry over from one run to the next.
  DownloadOutcome Run(const ByteString& image) {
    if (!device) UseDevice(Loader());
    return RunDownload(link, host, stopRequested, image);
  }
  // Opcodes of the framed commands sent, in order ("+" bytes left out).
  std::vector<int> Opcodes() const {
    std::vector<int> opcodes;
    for (const ByteString& s : port.sent) {
      // Byte 0 of a frame is its length and byte 1 the opcode; a synchronisation byte is sent
      // alone and has no byte 1.
      if (s.size() >= 2) opcodes.push_back(s[1]);
    }
    return opcodes;
  }
  int SyncBytesSent() const {
    int n = 0;
    // Compares the whole send, so a frame that happens to contain the same byte is not counted.
    for (const ByteString& s : port.sent) n += s == ByteString{SyncByte} ? 1 : 0;
    return n;
  }
  // After a run Stop is off, and Download is on only if the port is still open, since a closed
  // port has nothing to download to.
  void ExpectIdleButtons() const {
    EXPECT_EQ(host.downloadEnabled, port.IsOpen());
    EXPECT_FALSE(host.stopEnabled);
  }

  // The order of these members matters: the port, link and host take references to the ones above
  // them, and the device, declared last, is destroyed before the loop and port it was given.
  VirtualEventLoop loop;
  ScriptedPort port{loop};
  SerialLink link{port, loop};
  RecordingHost host{loop};
  bool stopRequested = true;  // a stale request from before must not stop the next download
  std::unique_ptr<ModelDevice> device;
};

TEST_F(DownloadTest, FullImageReachesTheFlash) {
  const ByteString image = RandomImage(1);
  const DownloadOutcome outcome = Run(image);
  ASSERT_TRUE(outcome.ok()) << DescribeOutcome(outcome);
  EXPECT_TRUE(testing::FlashHoldsImage(device->model.Flash(), image));
  EXPECT_EQ(outcome.blocksSent, 114);
  // Two opening commands, then ten for each of the 114 blocks (one select, eight chunks, one
  // check), then two closing ones: 1144 frames.
  EXPECT_EQ(Opcodes().size(), 2u + 10u * 114u + 2u);
  EXPECT_EQ(device->model.EndsSeen(), 1);
  EXPECT_TRUE(host.warnings.empty());
  EXPECT_TRUE(host.errors.empty());
  EXPECT_FALSE(host.progressVisible);
  EXPECT_EQ(host.progress, ProgressMaximum);
  // A block that is sent moves the bar ten steps and an empty one a single step, with three steps
  // outside the blocks. That makes 1143 steps here and 117 for an image of zeros.
  EXPECT_EQ(host.stepped, ProgressStep * (3 + 10 * 114));
  EXPECT_GT(host.progressResets, 1);  // the bar fills and restarts over a long download
  ExpectIdleButtons();
  EXPECT_TRUE(host.downloadEnabled);
}

TEST_F(DownloadTest, CommandsAreFramedAsTheLoaderExpects) {
  ByteString image(ImageSize, 0x00);
  // One byte in the first chunk is enough to send block 13 with all eight chunks, so 14 frames are
  // expected: 0 and 1 open, 2 selects, 3 to 10 are the chunks, 11 checks, 12 and 13 close.
  image[13 * BlockSize + 5] = 0x77;
  ASSERT_TRUE(Run(image).ok());
  std::vector<ByteString> frames;
  for (const ByteString& s : port.sent) {
    if (s.size() > 1) frames.push_back(s);
  }
  ASSERT_EQ(frames.size(), 14u);
  EXPECT_EQ(frames[0], MakeFrame({0x02, StartKey[0], StartKey[1]}));
  EXPECT_EQ(frames[1], MakeFrame({0x05}));
  EXPECT_EQ(frames[2], MakeFrame({0x03, 13}));
  ByteString chunk0{0x06, 0x00};
  chunk0.insert(chunk0.end(), image.begin() + 13 * BlockSize, image.begin() + 13 * BlockSize + 128);
  EXPECT_EQ(frames[3], MakeFrame(chunk0));
  EXPECT_EQ(frames[10][2], 7);  // chunk index of the eighth chunk
  EXPECT_EQ(frames[11], MakeFrame({0x04}));
  EXPECT_EQ(frames[12], MakeFrame({0x07, FinishKey[0], FinishKey[1]}));
  EXPECT_EQ(frames[13], MakeFrame({0x08}));
}

TEST_F(DownloadTest, AllZeroImageSendsOnlyTheOpeningAndClosingCommands) {
  ASSERT_TRUE(Run(ByteString(ImageSize, 0x00)).ok());
  EXPECT_EQ(Opcodes(), (std::vector<int>{0x02, 0x05, 0x07, 0x08}));
  EXPECT_EQ(host.stepped, ProgressStep * (3 + 114));
}

TEST_F(DownloadTest, ShortImageReadsAsZerosBeyondItsEnd) {
  // The image ends one byte into the first block, so the rest of that block has to be filled with
  // zeros and the blocks after it count as empty.
  ByteString image(FirstBlock * BlockSize + 1, 0x00);
  image.back() = 0x01;
  ASSERT_TRUE(Run(image).ok());
  EXPECT_EQ(Opcodes().size(), 2u + 10u + 2u);
  EXPECT_EQ(device->model.Flash()[FirstBlock * BlockSize], 0x01);
  EXPECT_EQ(device->model.Flash()[FirstBlock * BlockSize + 1], 0x00);
}

// The test for an empty block has to reach the block's last byte. If it ended one byte early,
// block 20 would be skipped and four commands sent instead of 14.
TEST_F(DownloadTest, BlockWhoseOnlyNonZeroByteIsItsLastIsSentWhole) {
  ByteString image(ImageSize, 0x00);
  image[21 * BlockSize - 1] = 0x5A;  // last byte of block 20
  ASSERT_TRUE(Run(image).ok());
  EXPECT_EQ(Opcodes().size(), 2u + 10u + 2u);
  EXPECT_EQ(host.blocksSent, std::vector<int>{20});
  EXPECT_EQ(device->model.Flash()[21 * BlockSize - 1], 0x5A);
}

TEST_F(DownloadTest, SilentDeviceGetsPlusEveryTenMillisecondsUntilStop) {
  sim::LoaderConfig config = Loader();
  config.silent = true;
  UseDevice(config);
  loop.After(1000ms, [&] { stopRequested = true; });
  const DownloadOutcome outcome = Run(RandomImage(2));
  EXPECT_EQ(outcome.reason.kind, ReasonKind::Stopped);
  EXPECT_EQ(outcome.step, DownloadStep::Synchronisation);
  // One byte every 10 ms for 1000 ms makes 100; the margin of 2 covers the first byte and the
  // moment the stop is noticed.
  EXPECT_NEAR(SyncBytesSent(), 100, 2);
  EXPECT_TRUE(Opcodes().empty());
  EXPECT_TRUE(host.warnings.empty());
  EXPECT_FALSE(host.progressVisible);
  ExpectIdleButtons();
}

TEST_F(DownloadTest, AnnouncementInPiecesSynchronisesAfterItsLastByte) {
  // The 11-byte announcement arrives 4 + 4 + 3 bytes, one piece per "+".
  const ByteString announcement = sim::LoaderModel::Announcement();
  ASSERT_EQ(announcement[0], 0x0A);
  int plus = 0;
  port.responder = [&](const ByteString& sent) {
    if (sent == ByteString{SyncByte}) {
      // Each synchronisation byte releases the next four bytes: 0 to 3, 4 to 7, then 8 to 10, as
      // the end is cut to the announcement's 11 bytes.
      const std::size_t from = static_cast<std::size_t>(plus) * 4;
      if (from < announcement.size()) {
        const auto to = std::min(from + 4, announcement.size());
        port.ArriveAfter(0ms, ByteString(announcement.begin() + from, announcement.begin() + to));
      }
      ++plus;
      return;
    }
    // Framed commands get a bare success status, enough to get past the start command.
    port.ArriveAfter(1ms, MakeFrame({0x00}));
  };
  stopRequested = false;
  loop.After(100ms, [&] { stopRequested = true; });
  // Called directly because Run would create a ModelDevice, which puts its own responder in place
  // of the one above.
  RunDownload(link, host, stopRequested, ByteString(ImageSize, 0x00));
  // No fourth byte goes out: the search succeeds as soon as the third piece completes the
  // announcement.
  EXPECT_EQ(SyncBytesSent(), 3);
  EXPECT_EQ(Opcodes().front(), 0x02);
}

TEST_F(DownloadTest, FailuresEndWithOneWarningAndNothingMoreSent) {
  using K = sim::FaultKind;
  struct Case {
    const char* what;
    sim::ReplyFault fault;
    DownloadStep step;
    int block;
    int chunk;
    ReasonKind kind;
    int result;
    bool progressVisible;
  };
  const Case cases[] = {
      {"start refused", Fault(0x02, 1, K::Status, 0xE2), DownloadStep::Start, -1, -1,
       ReasonKind::DeviceStatus, 0xE2, false},
      {"second start timeout", Fault(0x05, 1, K::Drop), DownloadStep::SecondStart, -1, -1,
       ReasonKind::Timeout, ResultTimeout, false},
      {"chunk status", Fault(0x06, 3 * 8 + 4, K::Status, 0x01), DownloadStep::ChunkWrite, 15, 3,
       ReasonKind::DeviceStatus, 0x01, false},
      {"select bad crc", Fault(0x03, 2, K::CorruptCrc), DownloadStep::BlockSelect, 13, -1,
       ReasonKind::BadCrc, ResultBadCrc, false},
      {"swapped check bytes", Fault(0x04, 1, K::SwapCheck), DownloadStep::BlockCheck, 12, -1,
       ReasonKind::CheckMismatch, 0, false},
      {"finish refused", Fault(0x07, 1, K::Status, 0xE2), DownloadStep::Finish, -1, -1,
       ReasonKind::DeviceStatus, 0xE2, true},
  };
  for (const Case& c : cases) {
    // Each case gets a loop, port and host of its own, so that the warnings and the sent frames
    // belong to that case alone.
    testing::Rig rig;
    ModelDevice device{rig.loop, rig.port, Loader({c.fault})};
    bool stop = false;
    const DownloadOutcome o = RunDownload(rig.link, rig.host, stop, RandomImage(3));
    EXPECT_EQ(o.reason.kind, c.kind) << c.what;
    EXPECT_EQ(o.step, c.step) << c.what;
    EXPECT_EQ(o.block, c.block) << c.what;
    EXPECT_EQ(o.chunk, c.chunk) << c.what;
    EXPECT_EQ(o.reason.resultCode, c.result) << c.what;
    EXPECT_EQ(rig.host.warnings, std::vector<std::string>{"下载失败"}) << c.what;
    // The bar is hidden after a failure up to the last block, but a refused finish command leaves
    // it showing.
    EXPECT_EQ(rig.host.progressVisible, c.progressVisible) << c.what;
    EXPECT_TRUE(rig.host.downloadEnabled && !rig.host.stopEnabled) << c.what;
    // The failing command was the last one sent.
    ASSERT_FALSE(rig.port.sent.empty());
    // With a mismatch the device did answer, and the comparison on this side failed; the check
    // command must still be the last frame, with no finish command after it.
    if (c.kind != ReasonKind::CheckMismatch) {
      EXPECT_EQ(rig.port.sent.back()[1], c.fault.opcode) << c.what;
    } else {
      EXPECT_EQ(rig.port.sent.back(), MakeFrame({0x04})) << c.what;
    }
  }
}

TEST_F(DownloadTest, EndCommandResultIsNotLookedAt) {
  // The device refuses the very last command, when every block is written and checked and the
  // finish command has been accepted, so the download still counts as passed.
  UseDevice(Loader({Fault(0x08, 1, sim::FaultKind::Status, 0xE5)}));
  const DownloadOutcome outcome = Run(RandomImage(4));
  EXPECT_TRUE(outcome.ok());
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(DownloadTest, CheckReplyTooShortForCheckBytesFails) {
  // A valid 4-byte "ok" frame: its only bytes behind the status are its own CRC.
  UseDevice(Loader({Fault(0x04, 1, sim::FaultKind::Status, 0x00)}));
  const DownloadOutcome outcome = Run(RandomImage(5));
  EXPECT_EQ(outcome.reason.kind, ReasonKind::ShortCheckReply);
  EXPECT_EQ(outcome.step, DownloadStep::BlockCheck);
  EXPECT_EQ(host.warnings.size(), 1u);
}

TEST_F(DownloadTest, StopDuringChunkThreeCompletesItThenFails) {
  int chunkWrites = 0;
  port.responder = nullptr;
  UseDevice(Loader());
  // Taken after UseDevice, which installs the model's responder; the wrapper below counts chunk
  // writes and passes every frame on to it.
  auto modelResponder = port.responder;
  port.responder = [&](const ByteString& sent) {
    // The counter comes last in the condition, so only chunk writes raise it. The fourth one is
    // chunk 3 of the first block.
    if (sent.size() > 2 && sent[1] == 0x06 && ++chunkWrites == 4) {
      loop.Post([&] { stopRequested = true; });  // pressed while chunk 3 is in transit
    }
    modelResponder(sent);
  };
  const DownloadOutcome outcome = Run(RandomImage(6));
  EXPECT_EQ(outcome.reason.kind, ReasonKind::Stopped);
  EXPECT_EQ(outcome.step, DownloadStep::ChunkWrite);
  EXPECT_EQ(outcome.chunk, 3);
  // Chunk 3 still got its answer and chunk 4 was never sent. Unlike a stop between blocks, a stop
  // inside a block gives the failure warning, as the block is left incomplete.
  EXPECT_EQ(chunkWrites, 4);
  EXPECT_EQ(host.warnings, std::vector<std::string>{"下载失败"});
}

TEST_F(DownloadTest, StopBetweenBlocksEndsSilently) {
  UseDevice(Loader());
  host.onBlockSent = [&] {
    // Blocks 12 and 13 are out by then, so the stop is noticed before block 14 is selected.
    if (host.blocksSent.size() == 2) stopRequested = true;
  };
  const DownloadOutcome outcome = Run(RandomImage(7));
  EXPECT_EQ(outcome.reason.kind, ReasonKind::Stopped);
  EXPECT_EQ(outcome.block, 14);
  EXPECT_TRUE(host.warnings.empty());
  EXPECT_TRUE(host.progressVisible);  // a stop leaves the bar as it was
  ExpectIdleButtons();
}

// Blocks 12, 13 and 40 hold data; every other block is empty.
ByteString SparseImage() {
  // The three blocks leave two kinds of gap to test: none between 12 and 13, and the empty blocks
  // 14 to 39 before 40.
  const ByteString random = RandomImage(8);
  ByteString image(FlashSize, 0x00);
  for (const int b : {12, 13, 40}) {
    const auto at = static_cast<std::ptrdiff_t>(b * BlockSize);
    std::copy(random.begin() + at, random.begin() + at + BlockSize, image.begin() + at);
  }
  return image;
}

// A stop seen at the start of a skipped block is placed at the next block the image sends, or
// before the finish when none is left: never at a block the image does not have.
TEST(DownloadStopPlace, AStopNamesTheNextBlockTheImageSends) {
  struct Case {
    std::size_t sentBeforeStop;
    DownloadStep step;
    int block;
    const char* said;
  };
  const Case cases[] = {
      {1, DownloadStep::BlockSelect, 13, "stopped before block 13"},
      {2, DownloadStep::BlockSelect, 40, "stopped before block 40"},
      {3, DownloadStep::Finish, -1, "stopped before the finish command"},
  };
  for (const Case& c : cases) {
    // The place named must be the same whether or not the host waits at the empty blocks, because
    // only a waiting host can see the stop while passing them.
    for (const bool pauses : {true, false}) {
      const std::string what = "stop after " + std::to_string(c.sentBeforeStop) + " blocks" +
                               (pauses ? ", window" : ", no window");
      testing::Rig rig;
      ModelDevice device{rig.loop, rig.port, Loader()};
      bool stop = false;
      rig.host.pausesAtSkippedBlocks = pauses;
      rig.host.onBlockSent = [&] {
        if (rig.host.blocksSent.size() == c.sentBeforeStop) stop = true;
      };
      const DownloadOutcome outcome = RunDownload(rig.link, rig.host, stop, SparseImage());
      EXPECT_EQ(outcome.reason.kind, ReasonKind::Stopped) << what;
      EXPECT_EQ(outcome.step, c.step) << what;
      EXPECT_EQ(outcome.block, c.block) << what;
      EXPECT_EQ(outcome.blocksSent, static_cast<int>(c.sentBeforeStop)) << what;
      EXPECT_EQ(DescribeOutcome(outcome), c.said) << what;
      EXPECT_TRUE(rig.host.warnings.empty()) << what;
      const auto finish = [](const ByteString& sent) {
        return sent.size() > 2 && sent[1] == opcode::Finish;
      };
      // The stop after the third block comes when all data is already sent, and even then the
      // finish command must not go out.
      EXPECT_EQ(std::count_if(rig.port.sent.begin(), rig.port.sent.end(), finish), 0) << what;
    }
  }
}

// Once every block is sent only the closing commands are left: a host without a window waits
// at none of the empty blocks behind the last one, so its progress of every block sent is true.
TEST(DownloadPauses, OnlyTheWindowPausesAtTheSkippedBlocks) {
  for (const bool pauses : {true, false}) {
    testing::Rig rig;
    ModelDevice device{rig.loop, rig.port, Loader()};
    rig.host.pausesAtSkippedBlocks = pauses;
    int sleepsAtLastBlock = 0;
    Clock::time_point lastBlockAt{};
    // Both values are overwritten at each block sent, so after the run they belong to block 40,
    // the last one with data.
    rig.host.onBlockSent = [&] {
      sleepsAtLastBlock = rig.host.sleeps;
      lastBlockAt = rig.loop.Now();
    };
    bool stop = false;
    const DownloadOutcome outcome = RunDownload(rig.link, rig.host, stop, SparseImage());
    ASSERT_TRUE(outcome.ok()) << DescribeOutcome(outcome);
    EXPECT_EQ(rig.host.blocksSent, (std::vector<int>{12, 13, 40}));
    // The window: one pause per block behind block 40, then the one before the bar is hidden.
    EXPECT_EQ(rig.host.sleeps - sleepsAtLastBlock, pauses ? LastBlock - 40 + 1 : 1) << pauses;
    // The number of sleeps would not show time lost in some other way, so the virtual time from
    // block 40 to the end is bounded as well.
    if (!pauses) {
      EXPECT_LT(rig.loop.Now() - lastBlockAt, 5 * StepSleep);
    }
  }
}

TEST_F(DownloadTest, PortClosedUnderTheDownloadLeavesDownloadDisabled) {
  UseDevice(Loader());
  // The hook runs whenever the host pumps events, so the port closes at a pump after the first
  // block is reported, under a download that expects to go on.
  host.onPump = [&] {
    if (host.blocksSent.size() == 1) port.Close();
  };
  const DownloadOutcome outcome = Run(RandomImage(8));
  EXPECT_EQ(outcome.reason.kind, ReasonKind::PortClosed);
  EXPECT_EQ(outcome.reason.resultCode, ResultPortClosed);
  EXPECT_EQ(host.warnings, std::vector<std::string>{"下载失败"});
  EXPECT_FALSE(port.IsOpen());  // never reopened by a send
  EXPECT_FALSE(host.downloadEnabled);
  EXPECT_FALSE(host.stopEnabled);
}

TEST_F(DownloadTest, PortErrorShowsItsTextOnceAndEndsLikeAFailure) {
  UseDevice(Loader());
  host.onPump = [&] {
    // From here on a send fails while the port itself stays open. That is why ExpectIdleButtons
    // expects Download to be enabled at the end, unlike after a closed port.
    if (host.blocksSent.size() == 3) port.sendError = true;
  };
  const DownloadOutcome outcome = Run(RandomImage(9));
  EXPECT_EQ(outcome.reason.kind, ReasonKind::PortError);
  EXPECT_EQ(host.errors, std::vector<std::string>{"write failed: device unplugged"});
  EXPECT_TRUE(host.warnings.empty());
  EXPECT_FALSE(host.progressVisible);
  // The failed send breaks off a command under way; the link has to be free again for the next
  // download.
  EXPECT_FALSE(link.Busy);
  ExpectIdleButtons();
}

// Where the line goes away or the port fails under a send: the frame it picks out.
struct LossPoint {
  const char* what;
  DownloadStep step;
  // Tells whether a sent frame is the one at which the loss happens.
  std::function<bool(const ByteString&)> picks;
};

TEST(DownloadLineLoss, EveryStepEndsPromptlyWithOnePortErrorAndSendsNothingMore) {
  // A chunk of -1 accepts every frame with the opcode. The size test leaves out the single
  // synchronisation bytes and makes reading byte 2 valid.
  const auto framed = [](std::uint8_t op, int chunk = -1) {
    return [op, chunk](const ByteString& s) {
      return s.size() > 2 && s[1] == op && (chunk < 0 || s[2] == chunk);
    };
  };
  const LossPoint points[] = {
      {"synchronisation", DownloadStep::Synchronisation,
       [](const ByteString& s) { return s == ByteString{SyncByte}; }},
      {"start", DownloadStep::Start, framed(opcode::Start)},
      {"chunk 3", DownloadStep::ChunkWrite, framed(opcode::ChunkWrite, 3)},
      {"block check", DownloadStep::BlockCheck, framed(opcode::BlockCheck)},
  };
  for (const LossPoint& point : points) {
    for (const bool lineLost : {true, false}) {
      const std::string what =
          std::string(point.what) + (lineLost ? ", line lost" : ", send error");
      testing::Rig rig;
      VirtualEventLoop& loop = rig.loop;
      ScriptedPort& port = rig.port;
      RecordingHost& host = rig.host;
      ModelDevice device{loop, port, Loader()};
      // A copy of the model's responder, taken before the port gets the wrapper, which would
      // otherwise call itself.
      const auto answer = port.responder;
      // The maximum stands for "not lost yet", so only the first frame picked makes the line hang
      // up; later matches would be answered as usual.
      Clock::time_point lostAt = Clock::time_point::max();
      if (lineLost) {
        // The device takes the picked frame and goes away before it answers; during
        // synchronisation it goes away before announcing.
        port.responder = [&](const ByteString& sent) {
          // The device keeps silent here, so the download is still sending synchronisation bytes
          // when the line hangs up at 30 ms.
          if (point.step == DownloadStep::Synchronisation) return;
          if (lostAt == Clock::time_point::max() && point.picks(sent)) {
            lostAt = loop.Now() + 5ms;
            port.HangUpAfter(5ms);
            return;
          }
          answer(sent);
        };
        if (point.step == DownloadStep::Synchronisation) {
          lostAt = loop.Now() + 30ms;
          port.HangUpAfter(30ms);
        }
      } else {
        port.failSendWhen = [&](const ByteString& sent) {
          if (!point.picks(sent)) return false;
          lostAt = loop.Now();
          return true;
        };
      }
      bool stop = false;
      const DownloadOutcome o = RunDownload(rig.link, host, stop, RandomImage(11));

      EXPECT_EQ(o.reason.kind, lineLost ? ReasonKind::LineLost : ReasonKind::PortError) << what;
      EXPECT_EQ(o.step, point.step) << what;

      ASSERT_EQ(host.errors.size(), 1u) << what;
      if (lineLost) {
        EXPECT_EQ(host.errors.front(), "ttyTEST0: the line was hung up") << what;
        EXPECT_TRUE(point.picks(port.sent.back())) << what << ": something was sent after it";
      }
      EXPECT_TRUE(host.warnings.empty()) << what;
      EXPECT_FALSE(host.progressVisible) << what;
      // A hang-up leaves the port closed and Download disabled; a failed send leaves it open, so
      // another download can be started.
      EXPECT_EQ(host.downloadEnabled, !lineLost) << what;
      EXPECT_FALSE(host.stopEnabled) << what;
      EXPECT_EQ(port.closedSends, 0) << what << ": sent to the closed port";
      // Measured in virtual time from the loss, so that a download which keeps waiting for an
      // answer from a lost line fails the test.
      EXPECT_LT(loop.Now() - lostAt, std::chrono::seconds(2)) << what;
    }
  }
}

TEST_F(DownloadTest, AFaultOfTheToolIsNotReportedAsAPortError) {
  UseDevice(Loader());
  // Thrown from a host callback inside RunDownload, which must catch it and still clean up: the
  // bar hidden, the buttons reset, the message shown once and without the words "port error".
  host.onBlockSent = [] { throw std::logic_error("block counter out of range"); };
  const DownloadOutcome outcome = Run(RandomImage(12));
  EXPECT_EQ(outcome.reason.kind, ReasonKind::Other);
  EXPECT_EQ(host.errors, std::vector<std::string>{"block counter out of range"});
  EXPECT_TRUE(host.warnings.empty());
  EXPECT_FALSE(host.progressVisible);
  ExpectIdleButtons();
  EXPECT_EQ(DescribeOutcome(outcome), "error: block counter out of range");
}

TEST_F(DownloadTest, NoImageForTheBoardEndsAsAnErrorWithItsMessageBeforeAnyBlock) {
  UseDevice(Loader());
  host.imageForBoard = [](ByteString&) { return false; };
  const DownloadOutcome outcome = Run(RandomImage(13));
  EXPECT_EQ(outcome.reason.kind, ReasonKind::Other);
  EXPECT_EQ(host.errors, std::vector<std::string>{"no image for the board"});
  EXPECT_TRUE(host.warnings.empty());
  EXPECT_FALSE(host.progressVisible);
  ExpectIdleButtons();
  // The board's image is asked for after the start command is answered and before the second
  // start. With none to send, the outcome keeps the step Start and no block is selected.
  EXPECT_EQ(Opcodes(), std::vector<int>{opcode::Start});
  EXPECT_EQ(outcome.step, DownloadStep::Start);
  EXPECT_EQ(DescribeOutcome(outcome), "error: no image for the board");
}

TEST_F(DownloadTest, RepeatedDownloadsStartAgainWithSynchronisation) {
  const ByteString image = RandomImage(10);
  ASSERT_TRUE(Run(image).ok());
  // The port's list of sends goes on growing over both runs, so this is the index of the second
  // run's first send.
  const std::size_t firstSent = port.sent.size();
  ASSERT_TRUE(Run(image).ok());
  EXPECT_EQ(port.sent[firstSent], ByteString{SyncByte});
  EXPECT_EQ(device->model.EndsSeen(), 2);
}

}  // namespace
}  // namespace uartburn
