/*
 * Drives LoaderModel in memory, without a port or thread: a payload goes through MakeFrame into
 * Receive together with a time, and the answer is a list of Reply values holding bytes and a
 * delay. The time is supplied by the test, so silence is made by adding to it, and a delay is read
 * instead of waited for. Sync and Open bring the model to the state that several tests start from.
 * A full download runs as "+", 0x02, 0x05, 0x03, eight 0x06, 0x04, 0x07 and 0x08, and much of the
 * checking is about breaking that order.
 */
#include "sim/loader_model.h"

#include <gtest/gtest.h>

#include "protocol/frame_codec.h"
#include "protocol/loader_protocol.h"
#include "tests/support/bytes.h"

namespace uartburn::sim {
namespace {

using uartburn::testing::Bytes;

// The two bytes differ, so the same bytes swapped make a wrong key; the BadKey checks rely on
// that.
constexpr std::array<std::uint8_t, 2> TestStartKey{0x12, 0x34};
constexpr std::array<std::uint8_t, 2> TestFinishKey{0x56, 0x78};

LoaderConfig Config() {
  LoaderConfig c;
  c.startKey = TestStartKey;
  c.finishKey = TestFinishKey;
  return c;
}

// The resize keeps the opcode and chunk number and fills up to 130, which leaves 128 data bytes.
ByteString Chunk(int k, std::uint8_t fill) {
  ByteString p{0x06, static_cast<std::uint8_t>(k)};
  p.resize(130, fill);
  return p;
}

// GoogleTest builds a new fixture for each test, so no model state or clock value carries over
// from one to the next.
class LoaderModelTest : public ::testing::Test {
 protected:
  // Feeds one frame and returns the status byte of the single reply (-1 when none).
  int Status(const ByteString& payload) { return StatusOf(MakeFrame(payload)); }
  // Takes raw bytes, so damaged and partial frames can be sent as well. Byte 0 of a reply is its
  // length, which puts the status in byte 1. The count is checked with EXPECT because ASSERT needs
  // a function returning void. With no reply, last keeps the earlier one.
  int StatusOf(const ByteString& bytes) {
    const std::vector<Reply> replies = model.Receive(bytes, now);
    if (replies.empty()) return -1;
    EXPECT_EQ(replies.size(), 1u);
    last = replies.back().bytes;
    return last.size() >= 2 ? last[1] : -1;
  }
  void Sync() {
    const std::vector<Reply> r = model.Receive({0x2B}, now);
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].bytes, LoaderModel::Announcement());
  }
  // Leaves the model ready for a block select, with both start commands accepted.
  void Open() {
    Sync();
    ASSERT_EQ(Status({0x02, 0x12, 0x34}), status::Ok);
    ASSERT_EQ(Status({0x05}), status::Ok);
  }

  Clock::time_point now{};
  LoaderModel model{Config()};
  ByteString last;
};

TEST_F(LoaderModelTest, AnnouncementIsAnElevenByteFrame) {
  const ByteString a = LoaderModel::Announcement();
  EXPECT_EQ(a.size(), 11u);
  EXPECT_EQ(a[0], 0x0A);
  EXPECT_TRUE(IsFrameComplete(a) && IsFrameCrcValid(a));
}

TEST_F(LoaderModelTest, WholeDownloadCommitsBlocksAndAnswersCheckValue) {
  Open();
  ASSERT_EQ(Status({0x03, 12}), status::Ok);
  // Eight chunks of 128 bytes make up the 1024-byte block; the check is refused before the last
  // one.
  for (int k = 0; k < 8; ++k) ASSERT_EQ(Status(Chunk(k, 0x11)), status::Ok);
  ASSERT_EQ(Status({0x04}), status::Ok);
  // The check value is taken over the inverted data: 0x11 sent becomes 0xEE here, while the flash
  // below holds 0x11 itself.
  ByteString complemented(1024, 0xEE);
  const Crc16 check = CalcCrc16(complemented);
  EXPECT_EQ(last, MakeFrame({0x00, check.low, check.high}));
  EXPECT_EQ(model.Flash()[uartburn::FirstBlock * uartburn::BlockSize], 0x11);
  // This is the first byte after block 12, so it must still read as erased.
  EXPECT_EQ(model.Flash()[13 * 1024], 0xFF);
  EXPECT_EQ(Status({0x07, 0x56, 0x78}), status::Ok);
  EXPECT_EQ(Status({0x08}), status::Ok);
  EXPECT_EQ(model.EndsSeen(), 1);
  Sync();  // back to waiting for "+"
}

TEST_F(LoaderModelTest, SequenceAndContentRules) {
  struct Case {
    const char* what;
    std::vector<ByteString> before;  // payloads accepted first, after opening
    ByteString payload;
    int status;
  };
  const Case cases[] = {
      {"second start again", {}, {0x05}, status::OutOfSequence},
      {"block below range", {}, {0x03, 11}, status::BadBlock},
      {"block above range", {}, {0x03, 126}, status::BadBlock},
      {"chunk without block", {}, Chunk(0, 1), status::OutOfSequence},
      {"chunk out of order", {{0x03, 20}}, Chunk(1, 1), status::OutOfSequence},
      {"short chunk", {{0x03, 20}}, {0x06, 0x00, 0x01}, status::BadLength},
      {"check before all chunks", {{0x03, 20}, Chunk(0, 1)}, {0x04}, status::OutOfSequence},
      {"finish inside a block", {{0x03, 20}}, {0x07, 0x56, 0x78}, status::OutOfSequence},
      {"wrong finish key", {}, {0x07, 0x78, 0x56}, status::BadKey},
      {"end before finish", {}, {0x08}, status::OutOfSequence},
      {"unknown opcode", {}, {0x09}, status::UnknownOpcode},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh model, because the one before leaves it somewhere inside a download.
    model = LoaderModel(Config());
    Open();
    for (const ByteString& p : c.before) ASSERT_EQ(Status(p), status::Ok) << c.what;
    EXPECT_EQ(Status(c.payload), c.status) << c.what;
  }
}

TEST_F(LoaderModelTest, StartNeedsTheKey) {
  Sync();
  EXPECT_EQ(Status({0x02, 0x34, 0x12}), status::BadKey);
  EXPECT_EQ(Status({0x02, 0x12}), status::BadLength);
  EXPECT_EQ(Status({0x05}), status::OutOfSequence);
  EXPECT_EQ(Status({0x02, 0x12, 0x34}), status::Ok);
}

TEST_F(LoaderModelTest, DamagedInputGetsADefinedAnswer) {
  Open();
  // One flipped bit in the last byte leaves the length intact, so the frame is complete and fails
  // on its CRC alone.
  ByteString bad = MakeFrame({0x03, 20});
  bad.back() ^= 0x01;
  EXPECT_EQ(StatusOf(bad), status::BadCrc);
  EXPECT_EQ(StatusOf({0x01}), status::BadLength);  // a length byte no frame can have
  // A partial frame is forgotten after 100 ms of silence.
  EXPECT_EQ(StatusOf({0x04, 0x03}), -1);
  // Without this step the next frame's bytes would be taken as the rest of the partial one, whose
  // length byte 0x04 promises three more. The accepted block select also shows that the damaged
  // input did not disturb the sequence.
  now += PartialFrameSilence;
  EXPECT_EQ(Status({0x03, 20}), status::Ok);
}

TEST_F(LoaderModelTest, PlusAfterCommandsStartsOverButStrayPlusIsIgnored) {
  Sync();
  EXPECT_TRUE(model.Receive({0x2B, 0x2B}, now).empty());  // the tool's "+" still in flight
  ASSERT_EQ(Status({0x02, 0x12, 0x34}), status::Ok);
  const std::vector<Reply> r = model.Receive({0x2B}, now);  // a new download after a failure
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].bytes, LoaderModel::Announcement());
  // A start is accepted again only because the "+" reset the sequence; otherwise it would be
  // OutOfSequence.
  EXPECT_EQ(Status({0x02, 0x12, 0x34}), status::Ok);
}

TEST_F(LoaderModelTest, SyncAfterAndSilent) {
  LoaderConfig c = Config();
  c.syncAfter = 3;
  LoaderModel third{c};
  // The count carries over between calls: two here and one in the next call reach three.
  EXPECT_TRUE(third.Receive({0x2B, 0x2B}, now).empty());
  EXPECT_EQ(third.Receive({0x2B}, now).size(), 1u);
  c.silent = true;
  LoaderModel silent{c};
  EXPECT_TRUE(silent.Receive(ByteString(50, 0x2B), now).empty());
}

TEST_F(LoaderModelTest, ReplyFaults) {
  auto fault = [](std::uint8_t opcode, int occurrence, FaultKind kind) {
    ReplyFault f;
    f.opcode = opcode;
    f.occurrence = occurrence;
    f.kind = kind;
    return f;
  };
  LoaderConfig c = Config();
  // The variable does not hide status::OutOfSequence further down, since a name before :: is
  // looked up among namespaces and types.
  ReplyFault status = fault(0x05, 1, FaultKind::Status);
  status.status = 0x07;
  // Occurrences count from 1 for each opcode; with 0 the fault still applies to the first block
  // select.
  ReplyFault delay = fault(0x03, 0, FaultKind::Delay);
  delay.delay = Milliseconds{1600};
  ReplyFault prefix = fault(0x02, 2, FaultKind::Prefix);
  prefix.bytes = {0x00};
  ReplyFault suffix = fault(0x02, 3, FaultKind::Suffix);
  suffix.bytes = {0x99, 0x98};
  c.faults = {status,
              delay,
              prefix,
              suffix,
              fault(0x02, 4, FaultKind::CorruptCrc),
              fault(0x02, 5, FaultKind::Drop),
              fault(0x04, 1, FaultKind::SwapCheck)};
  LoaderModel m{c};
  auto reply = [&](const ByteString& payload) {
    const std::vector<Reply> r = m.Receive(MakeFrame(payload), now);
    return r.empty() ? Reply{{}, Milliseconds{-1}} : r[0];
  };
  m.Receive({0x2B}, now);
  const ByteString ok = MakeFrame({0x00});
  EXPECT_EQ(reply({0x02, 0x12, 0x34}).bytes, ok);
  EXPECT_EQ(reply({0x05}).bytes, MakeFrame({0x07}));  // not carried out
  // Had the first 0x05 been carried out, this one would be refused as a repeat.
  EXPECT_EQ(reply({0x05}).bytes, ok);
  const Reply delayed = reply({0x03, 12});
  EXPECT_EQ(delayed.bytes, ok);
  EXPECT_EQ(delayed.delay, Milliseconds{1600});
  for (int k = 0; k < 8; ++k) reply(Chunk(k, 0x00));
  const Crc16 check = CalcCrc16(ByteString(1024, 0xFF));
  EXPECT_EQ(reply({0x04}).bytes, MakeFrame({0x00, check.high, check.low}));
  // Start frames 2..5, each out of sequence now, carry the other faults.
  const ByteString refused = MakeFrame({status::OutOfSequence});
  // The start accepted earlier was occurrence 1, so this is 2. The fault is put on whatever reply
  // the model gives, here a refusal.
  EXPECT_EQ(reply({0x02, 0x12, 0x34}).bytes,
            (ByteString{0x00, 0x03, refused[1], refused[2], refused[3]}));
  ByteString withSuffix = refused;
  withSuffix.insert(withSuffix.end(), {0x99, 0x98});
  EXPECT_EQ(reply({0x02, 0x12, 0x34}).bytes, withSuffix);
  ByteString corrupt = refused;
  corrupt.back() ^= 0xFF;
  EXPECT_EQ(reply({0x02, 0x12, 0x34}).bytes, corrupt);
  EXPECT_EQ(reply({0x02, 0x12, 0x34}).delay, Milliseconds{-1});  // dropped
}

}  // namespace
}  // namespace uartburn::sim
