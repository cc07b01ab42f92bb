/*
 * Runs hook jobs on one worker thread per slot, so a slot's jobs keep their order while the slots
 * go on side by side. Submit() appends to a slot's queue; Serve() takes the job, calls the runner
 * and `ended_`, books the outcome and then calls onSettled. One mutex guards the queues, flags and
 * counters of every slot, and is released around those calls. One condition variable wakes workers
 * and waiters alike, hence notify_all throughout.
 */
#include "station/result_hooks.h"

#include <cstdio>

namespace uartburn::station {

struct ResultHooks::Slot {
  std::deque<HookJob> queue;
  bool busy = false;
  std::optional<std::string> failure;
  std::thread thread;
};

std::string DescribeHook(const HookOutcome& outcome) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f s", outcome.seconds);
  // The timeout is tested first, so a killed hook reads as killed even if an exit code is set too.
  if (outcome.timedOut) return std::string("killed after ") + seconds + " (timeout)";
  if (outcome.exitCode) return "exit " + std::to_string(*outcome.exitCode) + " in " + seconds;
  return outcome.error + " after " + seconds;
}

ResultHooks::ResultHooks(std::size_t slots, HookRunner run,
                         std::function<void(const HookJob&, const HookOutcome&)> ended)
    : run_(std::move(run)), ended_(std::move(ended)) {
  for (std::size_t i = 0; i < slots; ++i) slots_.push_back(std::make_unique<Slot>());
  // Threads start only once `slots_` is complete, so the vector never grows while a worker or its
  // callbacks read it.
  for (auto& slot : slots_) {
    Slot* s = slot.get();
    s->thread = std::thread([this, s] { Serve(*s); });
  }
}

ResultHooks::~ResultHooks() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  for (auto& slot : slots_) slot->thread.join();
}

void ResultHooks::Serve(Slot& slot) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return closing_ || !slot.queue.empty(); });
    if (slot.queue.empty()) return;  // closing, and nothing left to run
    HookJob job = std::move(slot.queue.front());
    slot.queue.pop_front();
    slot.busy = true;
    // The job has left the queue, so `busy` alone keeps Pending() true while the hook runs
    // unlocked.
    lock.unlock();
    const HookOutcome outcome = run_(job);
    if (ended_) ended_(job, outcome);
    lock.lock();
    slot.busy = false;
    if (!outcome.Ok()) {
      ++failures_;
      std::string failure = DescribeHook(outcome);
      if (!outcome.stderrTail.empty()) failure += ": " + outcome.stderrTail;
      slot.failure = failure;
    }
    // Counted under the same lock that cleared `busy`, so WaitIdle() cannot see an idle moment
    // just before onSettled runs.
    if (onSettled) {
      ++settling_;
      lock.unlock();
      onSettled(job.slot);
      lock.lock();
      --settling_;
    }
    changed_.notify_all();
  }
}

void ResultHooks::Submit(HookJob job) {
  if (job.slot >= slots_.size()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_[job.slot]->queue.push_back(std::move(job));
  }
  changed_.notify_all();
}

bool ResultHooks::Pending(std::size_t slot) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return slot < slots_.size() && (slots_[slot]->busy || !slots_[slot]->queue.empty());
}

std::optional<std::string> ResultHooks::Failure(std::size_t slot) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return slot < slots_.size() ? slots_[slot]->failure : std::nullopt;
}

void ResultHooks::ClearFailure(std::size_t slot) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (slot < slots_.size()) slots_[slot]->failure.reset();
}

bool ResultHooks::IdleLocked() const {
  if (settling_ > 0) return false;
  for (const auto& slot : slots_) {
    if (slot->busy || !slot->queue.empty()) return false;
  }
  return true;
}

int ResultHooks::RunningLocked() const {
  int running = 0;
  for (const auto& slot : slots_) running += slot->busy ? 1 : 0;
  return running;
}

void ResultHooks::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return IdleLocked(); });
}

bool ResultHooks::WaitIdleUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_until(lock, deadline, [&] { return IdleLocked(); });
}

int ResultHooks::WaitFewerRunning(int running) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The idle test ends the wait where the count cannot: with `running` 0, no count is below it.
  // With 2 and three hooks busy, two must end first.
  changed_.wait(lock, [&] { return IdleLocked() || RunningLocked() < running; });
  return RunningLocked();
}

void ResultHooks::SkipQueued(const std::string& why) {
  // Jobs are moved out under the lock and reported after it, on the caller's thread, so `ended_`
  // may call back into this class. They raise the failure count but leave the slot's Failure() and
  // onSettled untouched.
  std::vector<HookJob> skipped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& slot : slots_) {
      for (HookJob& job : slot->queue) skipped.push_back(std::move(job));
      slot->queue.clear();
    }
    failures_ += static_cast<int>(skipped.size());  // the factory's system never got them
  }
  changed_.notify_all();
  HookOutcome notRun;
  notRun.error = why;
  for (const HookJob& job : skipped) {
    if (ended_) ended_(job, notRun);
  }
}

int ResultHooks::Running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return RunningLocked();
}

int ResultHooks::Failures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failures_;
}

}  // namespace uartburn::station
