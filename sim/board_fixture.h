#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/board_plan.h"
#include "sim/line_noise.h"
#include "sim/loader_model.h"

namespace uartburn::sim {

// A production fixture as the tool sees it through one port: a board is placed (its loader
// answers), flashed, then runs its application and talks for a while as it stays in place, is
// taken away (silence), and the next board is placed. A board may also leave unflashed: with
// the port (a hang-up), pulled out mid-download, or given up on. Pure: bytes and time in,
// bytes out.
struct FixtureConfig {
  int boards = 1;               // boards placed, one after another
  Milliseconds talkFor{2000};   // a flashed board stays and talks this long
  Milliseconds talkEvery{100};  // one line of application output this often
  Milliseconds away{3000};      // then the fixture is empty this long (longer than a station
                                // needs to tell a board is gone: twice its settle time)
  Milliseconds giveUp{0};       // an unflashed board is taken away after this long; 0: never
  ByteString appOutput = {'a', 'p', 'p', ' ', 'r', 'u', 'n', 'n', 'i', 'n', 'g', '\r', '\n'};
  int hangUpAfterFrames = -1;  // every board: the port goes away once this many frames came in
  int hangUpAfterSync = -1;    // every board: the port goes away once this many "+" came in
  std::optional<std::uint64_t> faultSeed;  // every board draws its own fault from this seed
  ByteString expectImage;         // the reports say whether each flash holds it; empty: not asked
  std::size_t reportBytesAt = 0;  // the reports show each flash's bytes from here (a serial)
  std::size_t reportBytesCount = 0;  // this many; 0: none
};

// How one board fared, for a soak to check the tool's records against.
struct BoardReport {
  int board = 0;  // from 1, in the order the boards were placed
  BoardFault fault = BoardFault::None;
  bool startAnswered = false;  // a valid reply to a start command went out within the wait
  int finishes = 0;  // finish commands carried out whose ok went out as a valid reply in time:
                     // every block checked, what a tool may record as flashed
  int ends = 0;      // end commands its loader carried out (a tool sends it, unanswered, last)
  std::optional<bool> flashHoldsImage;    // when an image was given
  bool hungUp = false;                    // it left with the port
  Clock::time_point placed{};             // when it was placed (the first event, for the first)
  std::optional<Clock::time_point> left;  // when it was taken away; none while in place
  ByteString flashBytes;                  // the flash's bytes FixtureConfig::reportBytes* asks for
};

// Blocks 12..125 of the flash equal those of the image.
bool FlashHoldsImage(const ByteString& flash, const ByteString& image);

class BoardFixture {
 public:
  enum class Phase { Loader, Talking, Away, Done };

  BoardFixture(LoaderConfig loader, FixtureConfig fixture);

  // Bytes from the tool at `now`: only a board's loader answers.
  std::vector<Reply> Receive(const ByteString& bytes, Clock::time_point now);
  // What the board sends of itself by `now` (its application's lines), moving through the
  // phases as their times run out.
  ByteString Tick(Clock::time_point now);
  // When Tick has something to do next; time_point::max() when nothing is due.
  Clock::time_point NextTick() const;
  // The tool closed the port: the board's loader forgets a session in progress.
  void LinkLost();

  Phase CurrentPhase() const { return phase_; }
  // False from a board's hang-up until the next board is placed: the port is gone.
  bool LineUp() const { return lineUp_; }
  int BoardsFlashed() const { return flashed_; }
  int BoardsPlaced() const { return placed_; }
  // Blocks every board's loader committed.
  int BlocksCommitted() const;
  const LoaderModel& Board() const { return *board_; }
  const BoardPlan& Plan() const { return plan_; }
  // Every board placed so far, the one in place included.
  std::vector<BoardReport> Reports() const;

 private:
  void Place(Clock::time_point now);
  void Leave(Clock::time_point now, bool hungUp);
  // Moves through the phases whose times ran out by `now`; the talk goes to talk_.
  void Advance(Clock::time_point now);
  BoardReport CurrentReport() const;
  bool Listening() const;

  LoaderConfig loaderConfig_;
  FixtureConfig config_;
  int downloadFrames_;
  BoardPlan plan_;
  std::unique_ptr<LoaderModel> board_;
  std::optional<LineNoise> noise_;
  BoardReport report_;
  std::vector<BoardReport> gone_;
  Phase phase_ = Phase::Loader;
  bool lineUp_ = true;
  int placed_ = 0;
  int flashed_ = 0;
  int blocksOfGone_ = 0;
  std::optional<Clock::time_point> placedAt_;
  Clock::time_point phaseEnds_{};
  Clock::time_point nextLine_{};
  ByteString talk_;  // application lines due, not yet taken by Tick
};

}  // namespace uartburn::sim
