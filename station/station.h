#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "download/image_checks.h"
#include "station/board_quota.h"
#include "station/broadcast.h"
#include "station/reporter.h"
#include "station/serial_allocator.h"
#include "station/slot_view.h"
#include "station/station_slot.h"

namespace uartburn::station {

struct StationConfig {
  std::vector<std::string> labels;   // the ports as the user named them
  std::vector<std::string> devices;  // what opening each one opens
  StationSlot::Settings settings;
  std::optional<Clock::duration> syncTimeout;
  std::function<void(const std::string& line)> trace;  // empty: no trace
  int count = 0;  // passed boards after which no new board is taken; 0: no count
  ResultHooks* resultHooks = nullptr;  // --on-result
  bool hookRequired = false;           // a failed hook pauses its slot until resumed
  SerialAllocator* serials = nullptr;  // a value of its own written into each board; none: no value
  std::set<std::string> servedBefore;  // the labels an earlier run of this station served
};

// A production station: one slot per port, each on a thread of its own with its own event loop,
// serving board after board until stopped. Front ends (the terminal, the station window) start
// it, hear from it through the reporter's SlotView, and ask it to stop or resume; they never
// wait on a port. Every call here returns at once and may come from any thread.
class Station {
 public:
  Station(StationConfig config, const FirmwareImage& image, Reporter& reporter);
  // Stops every slot and waits for their threads.
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  void Start();
  // Downloads in flight end as stopped (and are recorded so); then every slot ends.
  void Stop();
  // The operator resumes every paused slot, or one.
  void ResumeAll();
  void Resume(std::size_t slot);
  // Has the slot look again at once at what holds it (a hook that ended).
  void Wake(std::size_t slot);

  // Runs on the last slot's thread once every slot has ended.
  std::function<void()> onFinished;
  // Blocks until every slot has ended (the terminal's main thread; never a window's).
  void Wait();

  std::size_t Slots() const { return config_.labels.size(); }
  const std::vector<std::string>& Labels() const { return config_.labels; }
  // Each slot's board counts; final once every slot has ended.
  std::vector<SlotCounts> Counts() const;
  // Seconds since Start().
  double Seconds() const;

 private:
  struct Slot;

  StationConfig config_;
  const FirmwareImage& image_;
  Reporter& reporter_;
  std::atomic<bool> interrupted_{false};
  Broadcast stops_;
  BoardQuota quota_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::atomic<int> running_{0};
  bool started_ = false;
  Clock::time_point start_{};
};

}  // namespace uartburn::station
