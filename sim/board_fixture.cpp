#include "sim/board_fixture.h"

namespace uartburn::sim {

BoardFixture::BoardFixture(LoaderConfig loader, FixtureConfig fixture)
    : loaderConfig_(std::move(loader)),
      config_(std::move(fixture)),
      board_(std::make_unique<LoaderModel>(loaderConfig_)) {
  if (config_.boards <= 0) phase_ = Phase::Done;
}

std::vector<Reply> BoardFixture::Receive(const ByteString& bytes, Clock::time_point now) {
  if (phase_ != Phase::Loader) return {};
  const int endsBefore = board_->EndsSeen();
  std::vector<Reply> replies = board_->Receive(bytes, now);
  if (board_->EndsSeen() > endsBefore) {
    // Flashed: the board leaves its loader for the application it now holds.
    ++flashed_;
    phase_ = Phase::Talking;
    phaseEnds_ = now + config_.talkFor;
    nextLine_ = now + config_.talkEvery;
  }
  return replies;
}

ByteString BoardFixture::Tick(Clock::time_point now) {
  ByteString out;
  for (;;) {
    if (phase_ == Phase::Talking && nextLine_ <= now && nextLine_ < phaseEnds_) {
      out.insert(out.end(), config_.appOutput.begin(), config_.appOutput.end());
      nextLine_ += config_.talkEvery;
    } else if (phase_ == Phase::Talking && phaseEnds_ <= now) {
      phase_ = Phase::Away;
      phaseEnds_ += config_.away;
    } else if (phase_ == Phase::Away && phaseEnds_ <= now) {
      if (flashed_ >= config_.boards) {
        phase_ = Phase::Done;
      } else {
        board_ = std::make_unique<LoaderModel>(loaderConfig_);
        phase_ = Phase::Loader;
      }
    } else {
      return out;
    }
  }
}

Clock::time_point BoardFixture::NextTick() const {
  switch (phase_) {
    case Phase::Talking:
      return nextLine_ < phaseEnds_ ? nextLine_ : phaseEnds_;
    case Phase::Away:
      return phaseEnds_;
    case Phase::Loader:
    case Phase::Done:
      break;
  }
  return Clock::time_point::max();
}

}  // namespace uartburn::sim
