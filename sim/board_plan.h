#pragma once

#include <cstdint>
#include <string>

#include "sim/loader_model.h"

namespace uartburn::sim {

// What one board of a fixture does wrong, if anything.
enum class BoardFault {
  None,
  Status,              // one command answered with an error status instead of carried out
  CorruptCrc,          // one reply with a broken CRC
  SwapCheck,           // one block check answered with its check bytes swapped
  Delay,               // one reply near or past the tool's deadline
  Drop,                // one reply never sent
  BytesAround,         // stray bytes before or behind one reply
  BitFlips,            // the line flips bits once the download is under way
  ByteDrops,           // the line loses bytes once the download is under way
  HangUpMidDownload,   // the port goes away, and the board with it, after some frames
  HangUpDuringSync,    // the port goes away after some "+", the loader never announced
  RejectsStart,        // every start command answered 0xE2 (wrong key)
  SilentReannounces,   // flashed, it prints nothing and its loader answers "+" again
  RemovedMidDownload,  // taken out of the fixture after some frames: silence
};

// The names in the board report; stable.
const char* BoardFaultName(BoardFault fault);

struct BoardPlan {
  BoardFault fault = BoardFault::None;
  LoaderConfig loader;
  int hangUpAfterFrames = -1;   // the port goes away once this many frames came in, unanswered
  int hangUpAfterSync = -1;     // the port goes away once this many "+" came in, unanswered
  int removedAfterFrames = -1;  // the board is taken away once this many frames came in
  double flipRate = 0;          // line damage, from the answer to the start command on
  double dropRate = 0;
  std::uint64_t noiseSeed = 1;
  bool reannounces = false;   // after its flash: no output, its loader answers "+" again
  Milliseconds staysFor{-1};  // how long it stays once flashed; negative: the fixture's talkFor
};

// Frames a download of `image` sends before its last block check: a hang-up or removal drawn
// within them always leaves the flash short of the image.
int FramesBeforeLastCheck(const ByteString& image);

// Board `board`'s own fault (counted from 1), drawn from `seed` alone: the same seed gives
// every board the same plan again. `base` is what a board without a fault does; hang-ups and
// removals fall within `downloadFrames` frames.
BoardPlan DrawBoardPlan(std::uint64_t seed, int board, const BoardPlan& base, int downloadFrames);

}  // namespace uartburn::sim
