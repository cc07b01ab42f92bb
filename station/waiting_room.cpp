/*
 * Lets one thread serve the lines of all slots that wait for a board. A slot's thread comes in
 * through Wait, is listed in `seats_` and blocks on its seat's own condition variable. Release is
 * the one way out of the list: it stores how the wait ended and wakes that thread. `mutex_` guards
 * the list, the seats and `closing_`.
 */
#include "station/waiting_room.h"

#include <algorithm>

namespace uartburn::station {

Clock::time_point NextRoundAt(Clock::time_point now, Clock::duration period) {
  const Clock::duration since = now.time_since_epoch();
  // The division drops the remainder: with a period of 50 ms, 120 ms gives (2 + 1) * 50 = 150. A
  // time exactly on a multiple moves to the next one. The period must not be zero.
  return Clock::time_point((since / period + 1) * period);
}

std::optional<LineWaitEnd> WaitingRoom::Seat::End() const {
  // A seat never used in a room has no mutex to lock yet.
  if (!room_) return end_;
  const std::lock_guard<std::mutex> lock(room_->mutex_);
  return end_;
}

WaitingRoom::WaitingRoom(LineWatch& watch, Clock::duration period)
    : watch_(watch), period_(period) {}

WaitingRoom::~WaitingRoom() {
  Close();
}

void WaitingRoom::Close() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Set under the same lock that empties the seats, so no slot can sit down afterwards.
    closing_ = true;
    while (!seats_.empty()) Release(*seats_.back(), LineWaitEnd::Unserved);
  }
  roundsWanted_.notify_all();
  // Joined with the lock given up, since Serve needs it to see `closing_` and return.
  if (thread_.joinable()) thread_.join();
}

void WaitingRoom::Start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { Serve(); });
}

bool WaitingRoom::SitLocked(Seat& seat, std::intptr_t handle) {
  seat.room_ = this;
  if (closing_) {
    seat.end_ = LineWaitEnd::Unserved;
    return false;
  }
  if (seat.woken_) {
    // A stored wake is used up here and ends one wait only.
    seat.woken_ = false;
    seat.end_ = LineWaitEnd::Woken;
    return false;
  }
  seat.end_.reset();
  seat.handle_ = handle;
  seat.seated_ = true;
  seats_.push_back(&seat);
  // Only the first seat needs to notify, as the thread waits for seats only while there are none.
  if (seats_.size() == 1) roundsWanted_.notify_one();
  return true;
}

bool WaitingRoom::Sit(Seat& seat, std::intptr_t handle) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return SitLocked(seat, handle);
}

LineWaitEnd WaitingRoom::BlockLocked(std::unique_lock<std::mutex>& lock, Seat& seat,
                                     std::optional<Clock::time_point> deadline) {
  // Testing the stored end covers spurious wakeups and a release that came before the block.
  const auto ended = [&seat] { return seat.end_.has_value(); };
  if (deadline) {
    // On a timeout the seat is still listed, so it must be released here or rounds would go on
    // serving it.
    if (!seat.released_.wait_until(lock, *deadline, ended)) Release(seat, LineWaitEnd::Deadline);
  } else {
    seat.released_.wait(lock, ended);
  }
  return *seat.end_;
}

LineWaitEnd WaitingRoom::Block(Seat& seat, std::optional<Clock::time_point> deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  return BlockLocked(lock, seat, deadline);
}

LineWaitEnd WaitingRoom::Wait(Seat& seat, std::intptr_t handle,
                              std::optional<Clock::time_point> deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A deadline already past ends the wait without seating, and an earlier wake stays stored for
  // the next one.
  if (deadline && *deadline <= Clock::now()) {
    seat.room_ = this;
    seat.end_ = LineWaitEnd::Deadline;
    return LineWaitEnd::Deadline;
  }
  if (!SitLocked(seat, handle)) return *seat.end_;
  return BlockLocked(lock, seat, deadline);
}

void WaitingRoom::Wake(Seat& seat) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (seat.seated_) {
    Release(seat, LineWaitEnd::Woken);
  } else {
    seat.woken_ = true;
  }
}

void WaitingRoom::Release(Seat& seat, LineWaitEnd end) {
  if (seat.seated_) {
    seat.seated_ = false;
    // The list holds bare pointers, so the seat must be out of it before its thread goes on.
    seats_.erase(std::find(seats_.begin(), seats_.end(), &seat));
  }
  seat.end_ = end;
  seat.released_.notify_one();
}

void WaitingRoom::Round() {
  // The lock is held through the round's sends: a slot handed back (woken) cannot close its
  // port while "+" is being written to it.
  const std::lock_guard<std::mutex> lock(mutex_);
  handles_.clear();
  for (const Seat* seat : seats_) handles_.push_back(seat->handle_);
  const std::vector<bool> speaking = watch_.Speaking(handles_);
  // A copy, because Release erases from `seats_` during the loop and the indexes must keep
  // matching `speaking`.
  const std::vector<Seat*> seated = seats_;
  for (std::size_t i = 0; i < seated.size(); ++i) {
    if (speaking[i]) {
      Release(*seated[i], LineWaitEnd::Spoke);
    } else {
      watch_.SendSync(seated[i]->handle_);
    }
  }
}

std::size_t WaitingRoom::Seated() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return seats_.size();
}

void WaitingRoom::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!closing_) {
    if (seats_.empty()) {
      roundsWanted_.wait(lock, [this] { return closing_ || !seats_.empty(); });
      continue;
    }
    // Seats taken meanwhile wait for the round; only closing cuts the sleep short.
    const Clock::time_point next = NextRoundAt(Clock::now(), period_);
    if (roundsWanted_.wait_until(lock, next, [this] { return closing_; })) break;
    // Round takes the same mutex itself, so holding it here would deadlock.
    lock.unlock();
    Round();
    lock.lock();
  }
}

}  // namespace uartburn::station
