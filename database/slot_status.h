#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "database/database_link.h"

namespace uartburn::database {

// What a supervisor sees of one slot in uartburn.slot_status.
struct SlotStatus {
  int slot = 0;
  std::string port;
  std::string state;  // "waiting", "flashing", "passed", "failed", "paused", "no port"
  std::optional<std::string> cause;  // why it is paused or failing, in words
  std::optional<long long> board;
  std::optional<std::string> lastResult;  // "ok", "failed", "stopped"
  std::chrono::system_clock::time_point time;

  bool SameAs(const SlotStatus& o) const {
    return slot == o.slot && port == o.port && state == o.state && cause == o.cause &&
           board == o.board && lastResult == o.lastResult;
  }
};

// Keeps each slot's row of uartburn.slot_status up to date: written on each change, at most
// once per `spacing` a slot (the newest state wins), never on a slot's own thread. While the
// database is away the newest state waits and goes out when it is back.
class SlotStatusWriter {
 public:
  SlotStatusWriter(LinkSettings link, std::string station,
                   std::chrono::milliseconds spacing = std::chrono::seconds(1));
  ~SlotStatusWriter();
  SlotStatusWriter(const SlotStatusWriter&) = delete;
  SlotStatusWriter& operator=(const SlotStatusWriter&) = delete;

  // Remembers the slot's state; returns at once.
  void Update(const SlotStatus& status);
  // Writes every changed slot whose last write is `spacing` old; returns the rows written.
  // When some wait for their spacing, `next` says when to call again. Never throws.
  std::size_t Flush(std::optional<std::chrono::steady_clock::time_point>* next = nullptr,
                    bool last = false);
  // Flush() on a thread of its own, woken by Update().
  void Start();
  // Ends the thread; the last states go out whatever their spacing (a stop is the last word).
  void Stop();

 private:
  struct Slot {
    std::optional<SlotStatus> wanted;  // not written yet
    std::optional<SlotStatus> written;
    std::optional<std::chrono::steady_clock::time_point> writtenAt;
  };
  LinkClocks clocks_;  // the link's own clocks, for the spacing
  std::string station_;
  std::chrono::milliseconds spacing_;
  std::mutex mutex_;
  std::mutex linkMutex_;
  DatabaseLink link_;
  std::map<int, Slot> slots_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool changed_ = false;
  std::thread thread_;
};

}  // namespace uartburn::database
