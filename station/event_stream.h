#pragma once

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace uartburn::station {

// The --json events on their way to standard output, written by a thread of its own: a reader
// that stops reading (a pipe whose reader pauses) never holds up a slot's thread, so no
// download in flight is ever delayed by it. Lines are never dropped; while more than
// `MaxQueuedBytes` wait, Behind() is true and the station takes no new board (its slots say
// why) until the reader has caught up. Safe from any thread.
class EventStream {
 public:
  static constexpr std::size_t MaxQueuedBytes = 4u << 20;

  explicit EventStream(std::FILE* out, std::size_t maxQueuedBytes = MaxQueuedBytes);
  // Writes what waits, then ends (waits for the reader, as a write to it would).
  ~EventStream();
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  // Queues one line (with its newline); returns at once.
  void Write(std::string line);
  // More than the bound waits to be written.
  bool Behind() const;
  // Returns once every line queued so far is written (or the output has failed), and what
  // that called back has returned.
  void Flush();

  // `out` could not be written (a reader that went away): runs once, on the writer's thread.
  // Later lines are dropped.
  std::function<void()> onFailed;
  // The queue went back under its bound: runs on the writer's thread.
  std::function<void()> onCaughtUp;

 private:
  void Run();

  std::FILE* out_;
  const std::size_t maxQueued_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  std::size_t queuedBytes_ = 0;
  bool writing_ = false;  // a line is out of the queue and on its way
  bool failed_ = false;
  int calling_ = 0;  // onFailed or onCaughtUp running
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace uartburn::station
