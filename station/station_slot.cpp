#include "station/station_slot.h"

#include <algorithm>

#include "download/download.h"
#include "protocol/loader_protocol.h"
#include "station/text_host.h"

namespace uartburn::station {
namespace {

// A reply frame came back to the start command, though not an acknowledgement (a wrong key):
// a loader is there, so it is a board whose attempt failed.
bool StartWasAnswered(const DownloadOutcome& outcome) {
  return outcome.step == DownloadStep::Start && outcome.reason.kind == ReasonKind::DeviceStatus;
}

// The announcement was seen but the start command got no valid reply frame.
bool StartWentUnanswered(const DownloadOutcome& outcome) {
  if (outcome.step != DownloadStep::Start) return false;
  const ReasonKind kind = outcome.reason.kind;
  return kind == ReasonKind::Timeout || kind == ReasonKind::BadCrc || kind == ReasonKind::Busy;
}

}  // namespace

StationSlot::StationSlot(SerialLink& link, EventLoop& events, const ByteString& image,
                         Settings settings, Hooks hooks, const std::atomic<bool>& interrupted,
                         const std::atomic<int>& resumeGeneration)
    : link_(link),
      events_(events),
      image_(image),
      settings_(settings),
      hooks_(std::move(hooks)),
      interrupted_(interrupted),
      resumeGeneration_(resumeGeneration) {}

void StationSlot::Tell(SlotStatus status) {
  if (status.board == 0 && board_ != Board::None) status.board = boardNumber_;
  if (status.maxAttempts == 0) status.maxAttempts = settings_.maxAttempts;
  if (hooks_.status) hooks_.status(status);
}

void StationSlot::TellCounts() {
  if (hooks_.counts) hooks_.counts(counts_);
}

void StationSlot::Run(const std::string& device) {
  TryOpen(device);
  if (settings_.boardMayBeLeft && link_.IsOpen()) LookForALeftBoard();
  while (!interrupted_ && !ended_) {
    if (!link_.IsOpen()) {
      WaitForPort();
      continue;
    }
    if (pause_) {
      WaitForResume(*pause_);
      continue;
    }
    if (const std::string why = hooks_.recordsFailing ? hooks_.recordsFailing() : "";
        !why.empty()) {
      WaitForResume({SlotState::RecordsFailing, SlotCause::RecordsUnsaved, why});
      continue;
    }
    if (!Admitted()) continue;
    if (board_ == Board::Passed) {
      WaitUntilGone();
      continue;
    }
    if (board_ == Board::None) {
      SlotStatus waiting{SlotState::Waiting, leftAtStart_        ? SlotCause::LeftInFixture
                                             : quietAfterAnswer_ ? SlotCause::QuietInFixture
                                                                 : SlotCause::BoardWanted};
      waiting.count = strayInRow_;
      Tell(waiting);
    }
    if (!WaitForSilence(events_.Now())) continue;
    Attempt();
  }
  // A board whose last attempt failed leaves the station without passing.
  if (board_ == Board::Failed) BoardLeft();
  Tell({ended_ ? SlotState::Done : SlotState::Stopped});
  if (ended_ && board_ == Board::Passed && link_.IsOpen()) {
    // The count is reached with a passed board in place: the slot still says to take it out,
    // until it is gone.
    WaitUntilGone();
    if (!link_.IsOpen()) BoardLeft();  // the board went with its port
    if (board_ == Board::None) Tell({SlotState::Done});
  }
}

void StationSlot::LookForALeftBoard() {
  Tell({SlotState::Waiting, SlotCause::LookingForLeftBoard});
  if (!WaitForSilence(events_.Now())) return;
  try {
    if (!BoardAnswers(events_.Now())) return;  // the fixture is empty: the next board is a new one
  } catch (const PortError&) {
    return;  // followed as a port that went away
  }
  // Its record may say it passed, or the station ended before it could say: either way it is
  // waited out, never flashed twice.
  board_ = Board::Passed;
  leftAtStart_ = true;
  Tell({SlotState::Waiting, SlotCause::LeftInFixture});
}

void StationSlot::TryOpen(const std::string& device) {
  try {
    link_.Open(device);
    lastOpenFailure_.clear();
    portOpened_ = true;
  } catch (const PortError& e) {
    const std::string reason = hooks_.openFailure ? hooks_.openFailure(e, device) : e.what();
    if (reason != lastOpenFailure_) {
      lastOpenFailure_ = reason;
      SlotStatus missing{SlotState::PortMissing, SlotCause::OpenRetrying, reason};
      missing.openError = e;
      Tell(missing);
      if (hooks_.openFailed) hooks_.openFailed(reason);
    }
  }
}

void StationSlot::BoardLeft() {
  if (board_ == Board::Failed) {
    ++counts_.rejected;
    TellCounts();
    if (hooks_.boardEnded) hooks_.boardEnded(BoardEnd::Rejected);
  }
  board_ = Board::None;
  attempt_ = 0;
  goneLook_.reset();
}

void StationSlot::WaitForPort() {
  if (lastOpenFailure_.empty()) {
    SlotStatus gone{SlotState::PortMissing, SlotCause::PortGone, link_.LostReason()};
    gone.hungUp = link_.LostHow() == SerialPort::Loss::HungUp;
    Tell(gone);
  }
  std::string shownWhy;
  while (!interrupted_) {
    const PortWhere where = hooks_.findPort ? hooks_.findPort() : PortWhere{};
    if (where.device) {
      TryOpen(*where.device);
      if (link_.IsOpen()) {
        // Whatever was in the fixture before, the board now is another matter, and a paused
        // slot goes on.
        BoardLeft();
        pause_.reset();
        strayInRow_ = 0;
        leftAtStart_ = false;
        quietAfterAnswer_ = false;
        return;
      }
    } else if (!where.why.empty() && where.why != shownWhy) {
      shownWhy = where.why;
      Tell({SlotState::PortMissing, SlotCause::PortTaken, where.why});
    }
    events_.PumpUntil(events_.Now() + settings_.portPoll);
  }
}

bool StationSlot::Admitted() {
  if (!hooks_.hold) return true;
  const std::optional<Hold> held = hooks_.hold(board_);
  if (!held) {
    lastHold_.reset();
    return true;
  }
  // Said once, not at every look.
  const HoldSaid said{held->status.state, held->status.cause, held->status.detail,
                      held->status.count, held->status.flashingElsewhere};
  const bool again = lastHold_ && *lastHold_ == said;
  lastHold_ = said;
  if (held->ends) {
    ended_ = true;
  } else if (held->untilResume) {
    WaitForResume(held->status, false);
  } else {
    if (!again) Tell(held->status);
    events_.PumpUntil(events_.Now() + settings_.portPoll);  // woken when it may change
  }
  return false;
}

void StationSlot::WaitForResume(const SlotStatus& why, bool replaced) {
  const int pausedAt = resumeGeneration_;
  Tell(why);
  // Woken by the resume and by the port going away; the poll is only a safety net, and looks
  // whether the cause went by itself (the database is back).
  const auto lifted = [&] { return hooks_.pauseLifted && hooks_.pauseLifted(why); };
  bool liftedItself = false;
  while (!interrupted_ && link_.IsOpen() && !Resumed(pausedAt)) {
    if (lifted()) {
      liftedItself = true;
      break;
    }
    if (board_ == Board::Passed) {
      // The passed board is watched for its removal through the pause, so that the board the
      // operator places meanwhile is a new one, never probed and taken for the old one.
      watchFrom_ = pausedAt;
      const bool gone = PassedBoardGone();
      watchFrom_ = -1;
      if (gone) {
        BoardLeft();
        // Said again without the board: what the slot showed of it (its number, its serial
        // value) is not the next board's.
        SlotStatus still = why;
        still.board = 0;
        Tell(still);
      }
      continue;
    }
    events_.PumpUntil(events_.Now() + settings_.portPoll);
  }
  if (liftedItself) {
    if (hooks_.resumed) hooks_.resumed();
    return;
  }
  if (!Resumed(pausedAt)) return;
  if (why.state == SlotState::RecordsFailing) {
    // What could not be saved is saved first; until then no board is flashed.
    if (hooks_.retryRecords) hooks_.retryRecords();
    return;
  }
  if (!replaced) {
    if (hooks_.resumed) hooks_.resumed();
    return;
  }
  // The operator has replaced the board.
  pause_.reset();
  strayInRow_ = 0;
  leftAtStart_ = false;
  quietAfterAnswer_ = false;
  BoardLeft();
}

bool StationSlot::WaitForSilence(Clock::time_point from) {
  // A flashed board that stays in place runs its application and talks; only a line that has
  // gone quiet can bring a new board.
  Clock::time_point quietSince = from;
  while (!Halted() && link_.IsOpen()) {
    if (link_.LastReceived() > quietSince) quietSince = link_.LastReceived();
    link_.RxBuffer.clear();  // what a running application prints is not kept
    const Clock::time_point due = quietSince + settings_.settle;
    if (events_.Now() >= due) return true;
    events_.PumpUntil(due);
  }
  return false;
}

bool StationSlot::BoardAnswers(Clock::time_point since) {
  link_.RxBuffer.clear();
  const Clock::time_point due = since + settings_.settle;
  bool ownRound = false;  // after the line spoke or a wake: one round here, to look at it
  while (!Halted() && link_.IsOpen() && events_.Now() < due) {
    if (!link_.SendRaw({SyncByte})) return false;
    const LineWaitEnd end =
        hooks_.waitForLine && !ownRound ? hooks_.waitForLine(due) : LineWaitEnd::Unserved;
    if (end == LineWaitEnd::Unserved) {
      ownRound = false;
      events_.PumpUntil(std::min(due, events_.Now() + StepSleep));
    } else {
      ownRound = end != LineWaitEnd::Deadline;
      events_.PumpPending();
    }
    if (link_.LastReceived() > since) return true;
  }
  // Taken up again past its end (a look cut short by a pause): what came meanwhile still counts.
  return !Halted() && link_.IsOpen() && link_.LastReceived() > since;
}

void StationSlot::WaitUntilGone() {
  if (PassedBoardGone()) BoardLeft();
}

bool StationSlot::PassedBoardGone() {
  // Gone once the line is quiet and "+" stays unanswered; a flashed board that stays, silent
  // or talking, or back in its loader, is never taken for a new one. A pause or a resume cuts
  // the look short; the next one goes on from where it stood, so that a fixture seen empty
  // stays seen and a board put in after that is a new one.
  if (!goneLook_) goneLook_ = GoneLook{events_.Now(), std::nullopt, false};
  GoneLook& look = *goneLook_;
  while (!Halted() && link_.IsOpen()) {
    if (!look.probeFrom) {
      if (!WaitForSilence(look.quietFrom)) return false;
      look.probeFrom = events_.Now();
    }
    try {
      if (!BoardAnswers(*look.probeFrom)) break;
    } catch (const PortError&) {
      return false;  // the port failed under the send: followed as a port that went away
    }
    look.answered = true;
    look.probeFrom.reset();
    look.quietFrom = events_.Now();
  }
  if (Halted() || !link_.IsOpen()) return false;
  if (look.answered) quietAfterAnswer_ = true;
  return true;
}

void StationSlot::Attempt() {
  bool stop = false;
  // A failed board left in place announces again; one whose line stays silent for the settle
  // time has been taken away.
  const std::optional<Clock::duration> syncBound =
      board_ == Board::Failed ? std::optional<Clock::duration>(settings_.settle) : std::nullopt;
  TextHost host(events_, stop, interrupted_, syncBound, hooks_.progress);
  // Taken away means silent: a noisy line that garbles the announcement keeps its board.
  host.lastHeard = [this] { return link_.LastReceived(); };
  host.waitForLine = hooks_.waitForLine;
  const bool newBoard = board_ == Board::None;
  host.onStarted = [&] {
    const int number = newBoard ? boardNumber_ + 1 : boardNumber_;
    SlotStatus flashing{SlotState::Flashing};
    flashing.board = number;
    flashing.attempt = attempt_ + 1;
    Tell(flashing);
    if (hooks_.started) hooks_.started(number, attempt_ + 1);
  };
  std::string notTaken;
  host.imageForBoard = [&](ByteString& image) {
    if (!hooks_.takeForBoard) return true;
    notTaken = hooks_.takeForBoard(newBoard ? boardNumber_ + 1 : boardNumber_);
    if (!notTaken.empty()) return false;
    if (hooks_.image) image = hooks_.image();
    return true;
  };
  const DownloadOutcome outcome =
      RunDownload(link_, host, stop, hooks_.image ? hooks_.image() : image_);
  // A loader announced itself after the one found at the start: a board was put in since.
  if (host.Synchronised()) {
    leftAtStart_ = false;
    quietAfterAnswer_ = false;
  }
  if (!notTaken.empty()) {
    // Not the board's failure: it stays as it was and is tried again after the resume.
    WaitForResume(hooks_.serialPause
                      ? hooks_.serialPause(notTaken)
                      : SlotStatus{SlotState::Paused, SlotCause::NoSerialLeft, notTaken},
                  false);
    return;
  }
  const Clock::time_point from = host.Synchronised() ? host.SynchronisedAt() : host.Began();
  const double seconds = std::chrono::duration<double>(events_.Now() - from).count();
  if (host.WasStarted() || StartWasAnswered(outcome)) {
    Ended(outcome, seconds);
    return;
  }
  if (host.SyncTimedOut() && board_ == Board::Failed) {
    BoardLeft();  // the failed board was taken away
    return;
  }
  if (StartWentUnanswered(outcome) && !interrupted_) {
    // Announcement-shaped bytes without a loader behind them: no board, but said.
    ++strayInRow_;
    if (strayInRow_ >= settings_.maxAttempts) {
      pause_ = SlotStatus{SlotState::Paused, SlotCause::NoStart};
      pause_->count = strayInRow_;
    }
  }
}

void StationSlot::Ended(const DownloadOutcome& outcome, double seconds) {
  if (board_ == Board::None) {
    ++boardNumber_;
    attempt_ = 0;
  }
  ++attempt_;
  strayInRow_ = 0;
  const std::string reason = outcome.ok() ? "" : DescribeOutcome(outcome);
  board_ = Board::Failed;  // until it passes
  const bool stopped = interrupted_ && outcome.reason.kind == ReasonKind::Stopped;
  const bool rejected = !outcome.ok() && (stopped || attempt_ >= settings_.maxAttempts);
  if (hooks_.attemptEnded) {
    hooks_.attemptEnded({outcome, reason, boardNumber_, attempt_, seconds, rejected});
  }
  if (outcome.ok()) {
    ++(attempt_ == 1 ? counts_.passedFirst : counts_.passedRetry);
    board_ = Board::Passed;
    TellCounts();
    if (hooks_.boardEnded) hooks_.boardEnded(BoardEnd::Passed);
    SlotStatus passed{SlotState::Passed};
    passed.board = boardNumber_;
    passed.attempt = attempt_;
    Tell(passed);
    return;
  }
  if (stopped) {
    ++counts_.stopped;
    board_ = Board::None;
    TellCounts();
    if (hooks_.boardEnded) hooks_.boardEnded(BoardEnd::Stopped);
    return;
  }
  ++counts_.failedAttempts;
  if (attempt_ >= settings_.maxAttempts) {
    SlotStatus paused{SlotState::Paused, SlotCause::FailedAttempts};
    paused.lastResult = outcome;
    paused.board = boardNumber_;
    paused.attempt = attempt_;
    BoardLeft();  // rejected: the operator replaces it
    pause_ = paused;
    return;
  }
  TellCounts();
  SlotStatus failed{SlotState::Failed};
  failed.lastResult = outcome;
  failed.attempt = attempt_;
  Tell(failed);
}

}  // namespace uartburn::station
