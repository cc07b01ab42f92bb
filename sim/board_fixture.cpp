/*
 * Plays a row of boards on one port, driven by nothing but the bytes and times its caller passes
 * in. Receive gives the tool's bytes to the loader model of the board in place and notes in its
 * report which replies got through; Tick collects the application's lines. Both call Advance
 * first, so whatever ran out since the last call is settled before anything new happens. Leave
 * files a board's report and starts the empty time, after which Place sets up the next plan and
 * model.
 */
#include "sim/board_fixture.h"

#include <algorithm>

#include "protocol/frame_codec.h"
#include "protocol/loader_protocol.h"
#include "protocol/serial_link.h"

namespace uartburn::sim {
namespace {

constexpr int UnknownImageFrames = 60;  // hang-ups and removals fall within these without an image

// A reply that is cut short, damaged or late does not count in the report, whatever the loader did
// for it. A delay of exactly ReplyWait is already too late.
bool ReachesToolAsAReply(const Reply& reply) {
  return IsFrameComplete(reply.bytes) && IsFrameCrcValid(reply.bytes) && reply.delay < ReplyWait;
}

}  // namespace

// Flash outside FirstBlock..LastBlock is not compared, and an image reaching past LastBlock is
// compared up to there. An image that ends before FirstBlock begins gives false, even on an erased
// flash.
bool FlashHoldsImage(const ByteString& flash, const ByteString& image) {
  const std::size_t begin = FirstBlock * BlockSize;
  const std::size_t end = (LastBlock + 1) * BlockSize;
  if (flash.size() < end || image.size() <= begin) return false;
  // An image shorter than the flash leaves what lies past it erased: a download writes none of it.
  const std::size_t imageEnd = std::min(image.size(), end);
  return std::equal(image.begin() + begin, image.begin() + imageEnd, flash.begin() + begin) &&
         std::all_of(flash.begin() + imageEnd, flash.begin() + end,
                     [](std::uint8_t byte) { return byte == 0xFF; });
}

// downloadFrames_ reads config_, not `fixture`, which has been moved from by then; config_ must
// therefore stay declared before it.
BoardFixture::BoardFixture(LoaderConfig loader, FixtureConfig fixture)
    : loaderConfig_(std::move(loader)),
      config_(std::move(fixture)),
      downloadFrames_(config_.expectImage.empty() ? UnknownImageFrames
                                                  : FramesBeforeLastCheck(config_.expectImage)) {
  if (config_.boards <= 0) {
    phase_ = Phase::Done;
    // Board() dereferences board_, so a fixture without boards needs a model too.
    board_ = std::make_unique<LoaderModel>(loaderConfig_);
    return;
  }
  Place(Clock::time_point{});
  placedAt_.reset();  // the first board's time starts with the first event
}

void BoardFixture::Place(Clock::time_point now) {
  ++placed_;
  BoardPlan base;
  base.loader = loaderConfig_;
  base.hangUpAfterFrames = config_.hangUpAfterFrames;
  base.hangUpAfterSync = config_.hangUpAfterSync;
  plan_ =
      config_.faultSeed ? DrawBoardPlan(*config_.faultSeed, placed_, base, downloadFrames_) : base;
  board_ = std::make_unique<LoaderModel>(plan_.loader);
  // Each board gets its own generator, so its damage does not depend on how many bytes passed on
  // the boards before it.
  noise_.reset();
  if (plan_.flipRate > 0 || plan_.dropRate > 0) {
    noise_.emplace(plan_.flipRate, plan_.dropRate, plan_.noiseSeed);
  }
  report_ = BoardReport{};
  report_.board = placed_;
  report_.fault = plan_.fault;
  phase_ = Phase::Loader;
  lineUp_ = true;
  placedAt_ = now;
}

// Reads the flash of the model in place, so it has to run before Place replaces board_. A byte
// range that reaches past the end of the flash is cut short, and one that starts there comes out
// empty.
BoardReport BoardFixture::CurrentReport() const {
  BoardReport r = report_;
  if (placedAt_) r.placed = *placedAt_;
  if (!config_.expectImage.empty()) {
    r.flashHoldsImage = FlashHoldsImage(board_->Flash(), config_.expectImage);
  }
  if (config_.reportBytesCount > 0) {
    const ByteString& flash = board_->Flash();
    const std::size_t from = std::min(config_.reportBytesAt, flash.size());
    const std::size_t to = std::min(from + config_.reportBytesCount, flash.size());
    r.flashBytes.assign(flash.begin() + static_cast<std::ptrdiff_t>(from),
                        flash.begin() + static_cast<std::ptrdiff_t>(to));
  }
  return r;
}

void BoardFixture::Leave(Clock::time_point now, bool hungUp) {
  report_.hungUp = hungUp;
  report_.left = now;
  gone_.push_back(CurrentReport());
  blocksOfGone_ += board_->BlocksCommitted();
  phase_ = Phase::Away;
  lineUp_ = !hungUp;
  phaseEnds_ = now + config_.away;
}

bool BoardFixture::Listening() const {
  return phase_ == Phase::Loader || (phase_ == Phase::Talking && plan_.reannounces);
}

std::vector<Reply> BoardFixture::Receive(const ByteString& bytes, Clock::time_point now) {
  // Bytes that come in after the board's time ran out find it gone (or the next one), even when
  // nobody called Tick in between: the reports never count what a board did once it had left.
  Advance(now);
  if (!Listening()) return {};
  // Line damage starts once the download is under way, so the start's answer is certain.
  const bool noisy = noise_ && report_.startAnswered;
  const int endsBefore = board_->EndsSeen();
  std::vector<Reply> replies = board_->Receive(noisy ? noise_->Apply(bytes) : bytes, now);
  const LoaderModel& b = *board_;
  // Frames and sync bytes are counted by the model, so the limits are tested after it has taken
  // the bytes. If a hang-up and a removal fall together, the hang-up wins and the port goes too.
  const bool hangUp =
      (plan_.hangUpAfterFrames >= 0 && b.FramesReceived() >= plan_.hangUpAfterFrames) ||
      (plan_.hangUpAfterSync >= 0 && b.SyncBytesSeen() >= plan_.hangUpAfterSync);
  if (hangUp || (plan_.removedAfterFrames >= 0 && b.FramesReceived() >= plan_.removedAfterFrames)) {
    Leave(now, hangUp);  // gone before it answered
    return {};
  }
  for (Reply& reply : replies) {
    // The damage goes in before the reply is judged, so one the noise broke is not counted.
    // `noisy` was settled before this loop, which lets the reply that sets startAnswered through
    // unharmed.
    if (noisy) reply.bytes = noise_->Apply(reply.bytes);
    if (reply.toFirstCommand && ReachesToolAsAReply(reply)) report_.startAnswered = true;
    if (reply.finished && ReachesToolAsAReply(reply)) ++report_.finishes;
  }
  const int ends = board_->EndsSeen() - endsBefore;
  report_.ends += ends;
  // A board that re-announces can be flashed again while in Talking: that adds to the report's
  // ends, but neither counts as another flashed board nor prolongs its stay.
  if (ends > 0 && phase_ == Phase::Loader) {
    // Flashed: the board leaves its loader for the application it now holds.
    ++flashed_;
    phase_ = Phase::Talking;
    phaseEnds_ = now + (plan_.staysFor.count() >= 0 ? plan_.staysFor : config_.talkFor);
    nextLine_ = now + config_.talkEvery;
  }
  return replies;
}

ByteString BoardFixture::Tick(Clock::time_point now) {
  Advance(now);
  ByteString out;
  out.swap(talk_);
  return out;
}

// Each pass settles one thing that is due and stamps it with its own due time, so a late call
// gives the same reports as punctual ones. With the default times and a board flashed at 0, a
// single call at 5000 ms queues the lines of 100 to 1900, lets the board leave at 2000 and places
// the next at 5000.
void BoardFixture::Advance(Clock::time_point now) {
  if (!placedAt_) placedAt_ = now;
  for (;;) {
    if (phase_ == Phase::Talking && !plan_.reannounces && nextLine_ <= now &&
        nextLine_ < phaseEnds_) {
      talk_.insert(talk_.end(), config_.appOutput.begin(), config_.appOutput.end());
      nextLine_ += config_.talkEvery;
    } else if (phase_ == Phase::Talking && phaseEnds_ <= now) {
      Leave(phaseEnds_, false);
    } else if (phase_ == Phase::Loader && config_.giveUp.count() > 0 &&
               *placedAt_ + config_.giveUp <= now) {
      Leave(*placedAt_ + config_.giveUp, false);
    } else if (phase_ == Phase::Away && phaseEnds_ <= now) {
      if (placed_ >= config_.boards) {
        phase_ = Phase::Done;
      } else {
        Place(phaseEnds_);
      }
    } else {
      return;
    }
  }
}

Clock::time_point BoardFixture::NextTick() const {
  switch (phase_) {
    case Phase::Talking:
      return plan_.reannounces ? phaseEnds_ : std::min(nextLine_, phaseEnds_);
    case Phase::Away:
      return phaseEnds_;
    case Phase::Loader:
      // Until the first event the first board has no placing time, so there is nothing to count
      // giveUp from.
      if (config_.giveUp.count() > 0 && placedAt_) return *placedAt_ + config_.giveUp;
      break;
    case Phase::Done:
      break;
  }
  return Clock::time_point::max();
}

void BoardFixture::LinkLost() {
  if (Listening()) board_->Reset();
}

// After a board has left, board_ still holds its model, whose blocks Leave has already added to
// blocksOfGone_; outside these two phases it must not be counted again.
int BoardFixture::BlocksCommitted() const {
  const bool inPlace = phase_ == Phase::Loader || phase_ == Phase::Talking;
  return blocksOfGone_ + (inPlace ? board_->BlocksCommitted() : 0);
}

std::vector<BoardReport> BoardFixture::Reports() const {
  std::vector<BoardReport> all = gone_;
  if (phase_ == Phase::Loader || phase_ == Phase::Talking) all.push_back(CurrentReport());
  return all;
}

}  // namespace uartburn::sim
