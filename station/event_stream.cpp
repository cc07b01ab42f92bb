/*
 * Moves lines from the calling threads to the output through a queue that one writer thread
 * empties in order. The mutex guards the queue, its byte count and the flags; one condition
 * variable wakes both the writer and those waiting in Flush. Both callbacks are read without the
 * lock, so they must be set before the first Write.
 */
#include "station/event_stream.h"

namespace uartburn::station {

EventStream::EventStream(std::FILE* out, std::size_t maxQueuedBytes)
    : out_(out), maxQueued_(maxQueuedBytes), thread_([this] { Run(); }) {}

EventStream::~EventStream() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void EventStream::Write(std::string line) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_) return;
    queuedBytes_ += line.size();
    queue_.push_back(std::move(line));
  }
  changed_.notify_all();
}

bool EventStream::Behind() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queuedBytes_ > maxQueued_;
}

void EventStream::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  // A callback must not call Flush: it would wait for its own `calling_` to drop.
  changed_.wait(lock,
                [this] { return calling_ == 0 && (failed_ || (queue_.empty() && !writing_)); });
}

void EventStream::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_ || !queue_.empty(); });
    if (queue_.empty()) return;  // ending, and everything is written
    std::string line = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    lock.unlock();
    // Outside the lock: this is where a reader that does not read holds the writer up.
    const bool ok =
        std::fwrite(line.data(), 1, line.size(), out_) == line.size() && std::fflush(out_) == 0;
    lock.lock();
    writing_ = false;
    const bool wasBehind = queuedBytes_ > maxQueued_;
    // A line counts until it is written. With a bound of 100, lines of 60 and 50 make 110; writing
    // the first leaves 50, and onCaughtUp runs once.
    queuedBytes_ -= line.size();
    const bool caughtUp = wasBehind && queuedBytes_ <= maxQueued_;
    bool failedNow = false;
    if (!ok && !failed_) {
      failed_ = failedNow = true;
      queue_.clear();
      queuedBytes_ = 0;
    }
    if (failedNow || caughtUp) {
      // Counted before unlocking, so Flush cannot return between the write and its callback.
      ++calling_;
      lock.unlock();
      // Whoever read the events has gone; the records in the log are still written.
      if (failedNow && onFailed) onFailed();
      if (caughtUp && onCaughtUp) onCaughtUp();
      lock.lock();
      --calling_;
    }
    changed_.notify_all();
  }
}

}  // namespace uartburn::station
