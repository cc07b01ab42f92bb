#include "download/download_outcome.h"

#include <gtest/gtest.h>

#include "protocol/serial_link.h"

namespace uartburn {
namespace {

TEST(DescribeOutcome, NamesTheStepAndTheResult) {
  auto outcome = [](DownloadEnding ending, DownloadStep step, int block, int chunk, int result) {
    DownloadOutcome o;
    o.ending = ending;
    o.step = step;
    o.block = block;
    o.chunk = chunk;
    o.result = result;
    return o;
  };
  using E = DownloadEnding;
  using S = DownloadStep;
  struct Case {
    DownloadOutcome outcome;
    const char* text;
  };
  const Case cases[] = {
      {outcome(E::Failed, S::ChunkWrite, 20, 3, 0x01), "block 20 chunk 3: device status 0x01"},
      {outcome(E::Failed, S::CheckValue, 31, -1, 0), "block 31: check value mismatch"},
      {outcome(E::Failed, S::Start, -1, -1, ResultTimeout), "start command: no reply (timeout)"},
      {outcome(E::Failed, S::BlockCheck, 12, -1, ResultBadCrc),
       "block 12 check: reply with a bad CRC"},
      {outcome(E::FinishFailed, S::Finish, -1, -1, 0xE2), "finish command: device status 0xE2"},
      {outcome(E::Failed, S::StopAfterChunk, 40, 3, 0), "block 40 chunk 3: stopped"},
      {outcome(E::Stopped, S::BlockSelect, 40, -1, 0), "stopped before block 40"},
      {outcome(E::Stopped, S::Synchronisation, -1, -1, 0), "stopped during synchronisation"},
      {outcome(E::Failed, S::BlockSelect, 13, -1, ResultPortClosed),
       "block 13 select: port closed"},
      {outcome(E::Success, S::Done, -1, -1, 0), "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeOutcome(c.outcome), c.text);
  DownloadOutcome portError;
  portError.ending = E::PortError;
  portError.error = "ttyUSB0: Input/output error";
  EXPECT_EQ(DescribeOutcome(portError), "port error: ttyUSB0: Input/output error");
}

}  // namespace
}  // namespace uartburn
