#pragma once

#include <memory>
#include <vector>

#include "sim/loader_model.h"

namespace uartburn::sim {

// A production fixture as the tool sees it through one port: a board is placed (its loader
// answers), flashed, then runs its application and talks for a while as it stays in place, is
// taken away (silence), and the next board is placed. Pure: bytes and time in, bytes out.
struct FixtureConfig {
  int boards = 1;
  Milliseconds talkFor{2000};   // a flashed board stays and talks this long
  Milliseconds talkEvery{100};  // one line of application output this often
  Milliseconds away{3000};      // then the fixture is empty this long (longer than a station
                                // needs to tell a board is gone: twice its settle time)
  ByteString appOutput = {'a', 'p', 'p', ' ', 'r', 'u', 'n', 'n', 'i', 'n', 'g', '\r', '\n'};
};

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

  Phase CurrentPhase() const { return phase_; }
  int BoardsFlashed() const { return flashed_; }
  const LoaderModel& Board() const { return *board_; }

 private:
  LoaderConfig loaderConfig_;
  FixtureConfig config_;
  std::unique_ptr<LoaderModel> board_;
  Phase phase_ = Phase::Loader;
  int flashed_ = 0;
  Clock::time_point phaseEnds_{};
  Clock::time_point nextLine_{};
};

}  // namespace uartburn::sim
