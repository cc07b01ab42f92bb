/*
 * Checks the words a finished download is described with and the mapping from a command's result
 * code to a reason. DescribeOutcome joins the place (step, block, chunk) with the reason, while
 * DescribeReason gives the reason alone. Many of the outcomes in the first test get their reason
 * from ReasonForResult, which the second test checks by itself.
 */
#include "download/download_outcome.h"

#include <gtest/gtest.h>

#include "protocol/serial_link.h"

namespace uartburn {
namespace {

TEST(DescribeOutcome, NamesTheStepAndTheReason) {
  // Block and chunk are -1 where the step has none, as for the start and finish commands.
  auto outcome = [](DownloadStep step, int block, int chunk, DownloadReason reason) {
    DownloadOutcome o;
    o.step = step;
    o.block = block;
    o.chunk = chunk;
    o.reason = std::move(reason);
    return o;
  };
  using S = DownloadStep;
  using K = ReasonKind;
  struct Case {
    DownloadOutcome outcome;
    const char* text;
  };
  // The place is worded by step and reason together. Two rows stop at the selection of block 40:
  // with code 0 the text is "stopped before block 40", with ResultInterrupted it is "block 40
  // select: stopped", because there the command itself was broken off. A port error leaves the
  // place out, a lost line keeps it.
  const Case cases[] = {
      {outcome(S::ChunkWrite, 20, 3, ReasonForResult(0x01)),
       "block 20 chunk 3: device status 0x01"},
      {outcome(S::BlockCheck, 31, -1, {K::CheckMismatch, 0, ""}), "block 31: check value mismatch"},
      {outcome(S::BlockCheck, 31, -1, {K::ShortCheckReply, 0, ""}),
       "block 31: check reply too short to hold a value"},
      {outcome(S::Start, -1, -1, ReasonForResult(ResultTimeout)),
       "start command: no reply (timeout)"},
      {outcome(S::BlockCheck, 12, -1, ReasonForResult(ResultBadCrc)),
       "block 12 check: reply with a bad CRC"},
      {outcome(S::Finish, -1, -1, ReasonForResult(0xE2)), "finish command: device status 0xE2"},
      {outcome(S::ChunkWrite, 40, 3, {K::Stopped, 0, ""}), "block 40 chunk 3: stopped"},
      {outcome(S::BlockSelect, 40, -1, {K::Stopped, 0, ""}), "stopped before block 40"},
      {outcome(S::BlockSelect, 40, -1, ReasonForResult(ResultInterrupted)),
       "block 40 select: stopped"},
      {outcome(S::Synchronisation, -1, -1, {K::Stopped, 0, ""}), "stopped during synchronisation"},
      {outcome(S::BlockSelect, 13, -1, ReasonForResult(ResultPortClosed)),
       "block 13 select: port closed"},
      {outcome(S::ChunkWrite, 14, 6, {K::LineLost, ResultLineLost, "ttyUSB0: gone"}),
       "block 14 chunk 6: the port went away: ttyUSB0: gone"},
      {outcome(S::ChunkWrite, 14, 6, {K::PortError, 0, "ttyUSB0: Input/output error"}),
       "port error: ttyUSB0: Input/output error"},
      {outcome(S::End, -1, -1, {}), "ok"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DescribeOutcome(c.outcome), c.text);
    // The reason alone (a narrow terminal's words) is the one the whole text gives, without
    // where or a lower layer's words.
    const std::string why = DescribeReason(c.outcome);
    // Both texts must use the same words, so a change to a reason's wording in one function alone
    // fails here.
    EXPECT_NE(std::string(c.text).find(why), std::string::npos) << c.text << " / " << why;
    EXPECT_EQ(why.find("block"), std::string::npos) << why;
    EXPECT_EQ(why.find("ttyUSB0"), std::string::npos) << why;
  }
}

TEST(ReasonForResult, EveryLocalCodeHasItsKindAndAStatusIsADeviceStatus) {
  const std::pair<int, ReasonKind> cases[] = {
      {ResultSuccess, ReasonKind::None},          {ResultTimeout, ReasonKind::Timeout},
      {ResultBadCrc, ReasonKind::BadCrc},         {ResultBusy, ReasonKind::Busy},
      {ResultPortClosed, ReasonKind::PortClosed}, {ResultLineLost, ReasonKind::LineLost},
      {ResultInterrupted, ReasonKind::Stopped},   {0x01, ReasonKind::DeviceStatus},
      {0x34, ReasonKind::DeviceStatus},  // once taken for "port closed"
  };
  for (const auto& [result, kind] : cases) {
    EXPECT_EQ(ReasonForResult(result).kind, kind) << result;
    // The code is kept beside the kind, so a device status can still be shown as its number.
    EXPECT_EQ(ReasonForResult(result).resultCode, result);
  }
}

}  // namespace
}  // namespace uartburn
