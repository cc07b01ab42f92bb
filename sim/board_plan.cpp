/*
 * Turns a seed and a board number into one kind of fault, written as settings that the loader
 * model and the fixture act on. DrawBoardPlan copies the base plan, picks the kind and fills in
 * the fields it needs; FramesBeforeLastCheck supplies the range for hang-ups and removals. All
 * draws come from one generator, so their order is part of the result: adding, removing or moving
 * one gives the same seed different plans.
 */
#include "sim/board_plan.h"

#include <algorithm>
#include <random>

#include "download/image_blocks.h"
#include "protocol/loader_protocol.h"

namespace uartburn::sim {
namespace {

// The count comes from the last enumerator, so a kind added behind RemovedMidDownload would not be
// drawn until this line names it.
constexpr int FaultKinds = static_cast<int>(BoardFault::RemovedMidDownload) + 1;
constexpr int FramesPerBlock = 1 + ChunksPerBlock + 1;  // select, chunks, check
// The start and second start commands, which the loader wants before the first block select.
constexpr int OpeningFrames = 2;

ReplyFault OnOne(std::uint8_t opcode, int occurrence, FaultKind kind) {
  ReplyFault f;
  f.opcode = opcode;
  f.occurrence = occurrence;
  f.kind = kind;
  return f;
}

}  // namespace

const char* BoardFaultName(BoardFault fault) {
  switch (fault) {
    case BoardFault::None:
      return "none";
    case BoardFault::Status:
      return "status";
    case BoardFault::CorruptCrc:
      return "corrupt crc";
    case BoardFault::SwapCheck:
      return "swapped check";
    case BoardFault::Delay:
      return "delay";
    case BoardFault::Drop:
      return "dropped reply";
    case BoardFault::BytesAround:
      return "bytes around reply";
    case BoardFault::BitFlips:
      return "line bit flips";
    case BoardFault::ByteDrops:
      return "line byte drops";
    case BoardFault::HangUpMidDownload:
      return "hang-up mid-download";
    case BoardFault::HangUpDuringSync:
      return "hang-up during sync";
    case BoardFault::RejectsStart:
      return "rejects start";
    case BoardFault::SilentReannounces:
      return "silent, re-announces";
    case BoardFault::RemovedMidDownload:
      return "removed mid-download";
  }
  return "?";
}

// The final 1 taken off is the last block check itself. For one block the sum is 2 + (1 +
// ChunksPerBlock + 1) - 1 = ChunksPerBlock + 3: the opening, the select and the chunks.
int FramesBeforeLastCheck(const ByteString& image) {
  // The blocks the tool sends, counted as the tool counts them.
  return OpeningFrames + CountSentBlocks(image) * FramesPerBlock - 1;
}

BoardPlan DrawBoardPlan(std::uint64_t seed, int board, const BoardPlan& base, int downloadFrames) {
  // seed_seq keeps 32 bits of each value, so the seed goes in as two halves to let its upper bits
  // count.
  std::seed_seq seeds{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                      static_cast<std::uint32_t>(board)};
  std::mt19937_64 random(seeds);
  // Gives 0 to n - 1; n must be above zero, which is why the frame range below is raised to at
  // least 1.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };
  BoardPlan plan = base;
  plan.fault = static_cast<BoardFault>(pick(FaultKinds));
  // Faults on the start reply whose outcome hangs on timing (a reply near the deadline, stray
  // bytes that may or may not arrive with it) are left out: whether the tool saw a loader there
  // must be certain. The end command's reply is left alone too: the tool does not look at it.
  static const std::uint8_t anyReply[] = {opcode::Start,       opcode::SecondStart,
                                          opcode::BlockSelect, opcode::ChunkWrite,
                                          opcode::BlockCheck,  opcode::Finish};
  static const std::uint8_t afterStart[] = {opcode::SecondStart, opcode::BlockSelect,
                                            opcode::ChunkWrite, opcode::BlockCheck, opcode::Finish};
  // This draw, the next and the one for `frames` are made for every kind, needed or not. The 6 and
  // 5 must follow the lengths of the arrays.
  const std::uint8_t anyOp = anyReply[pick(6)];
  const std::uint8_t laterOp = afterStart[pick(5)];
  // Occurrences count from 1, as the loader model counts them. If the board gets fewer commands of
  // that opcode than the number drawn, the fault does not show.
  auto occurrence = [&](std::uint8_t op) { return 1 + pick(op == opcode::ChunkWrite ? 40 : 5); };
  const int frames = 1 + pick(std::max(1, downloadFrames));
  std::vector<ReplyFault>& faults = plan.loader.faults;
  switch (plan.fault) {
    case BoardFault::None:
      break;
    case BoardFault::Status: {
      ReplyFault f = OnOne(anyOp, occurrence(anyOp), FaultKind::Status);
      f.status = static_cast<std::uint8_t>(1 + pick(254));
      faults.push_back(f);
      break;
    }
    case BoardFault::CorruptCrc:
      faults.push_back(OnOne(anyOp, occurrence(anyOp), FaultKind::CorruptCrc));
      break;
    case BoardFault::SwapCheck:
      faults.push_back(OnOne(opcode::BlockCheck, 1 + pick(5), FaultKind::SwapCheck));
      break;
    case BoardFault::Delay: {
      ReplyFault f = OnOne(laterOp, occurrence(laterOp), FaultKind::Delay);
      // 1300 to 1799 ms, which the model adds to its usual turnaround.
      f.delay = Milliseconds{1300 + pick(500)};
      faults.push_back(f);
      break;
    }
    case BoardFault::Drop:
      faults.push_back(OnOne(anyOp, occurrence(anyOp), FaultKind::Drop));
      break;
    case BoardFault::BytesAround: {
      ReplyFault f =
          OnOne(laterOp, occurrence(laterOp), pick(2) ? FaultKind::Prefix : FaultKind::Suffix);
      f.bytes = pick(2) ? ByteString{0x00} : ByteString{0x00, 0x00};
      faults.push_back(f);
      break;
    }
    case BoardFault::BitFlips:
      // Per byte, from 0.00002 (1 in 50000) to 0.0004 (1 in 2500).
      plan.flipRate = 0.00002 * (1 + pick(20));
      plan.noiseSeed = random();
      break;
    case BoardFault::ByteDrops:
      plan.dropRate = 0.00002 * (1 + pick(20));
      plan.noiseSeed = random();
      break;
    case BoardFault::HangUpMidDownload:
      plan.hangUpAfterFrames = frames;
      break;
    case BoardFault::HangUpDuringSync:
      plan.hangUpAfterSync = 1 + pick(20);
      // A silent loader does not announce itself, so it stays waiting for sync while the "+" add
      // up to the limit of 1 to 20.
      plan.loader.silent = true;
      break;
    case BoardFault::RejectsStart: {
      // Occurrence 0 matches every start command, so trying again does not get past the rejection.
      ReplyFault f = OnOne(opcode::Start, 0, FaultKind::Status);
      f.status = status::BadKey;
      faults.push_back(f);
      break;
    }
    case BoardFault::SilentReannounces:
      plan.reannounces = true;
      // Long enough for a station that takes it for a new board to flash it again.
      plan.staysFor = Milliseconds{3000};
      break;
    case BoardFault::RemovedMidDownload:
      plan.removedAfterFrames = frames;
      break;
  }
  return plan;
}

}  // namespace uartburn::sim
