#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "station/broadcast.h"
#include "station/port_download.h"
#include "station/slot_view.h"

namespace uartburn::station {

// The slots of a production station: one per port, each on a thread of its own with its own
// event loop, serving board after board until the run's stop request. The run (StationRun)
// sets the jobs up and owns the stop request; every call here returns at once and may come
// from any thread.
class Station {
 public:
  explicit Station(std::vector<PortJob> jobs);
  // Waits for the slots' threads (they end once the run's stop request is made).
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  void Start();
  // The operator resumes every paused slot, or one.
  void ResumeAll();
  void Resume(std::size_t slot);
  // Has the slot look again at once at what holds it (a hook that ended, a freed place).
  void Wake(std::size_t slot);
  void WakeAll();

  // Runs on the last slot's thread once every slot has ended.
  std::function<void()> onFinished;
  // Blocks until every slot has ended (the terminal's main thread; never a window's).
  void Wait();

  // Each slot's board counts; final once every slot has ended.
  std::vector<SlotCounts> Counts() const;

 private:
  struct Slot;

  std::vector<std::unique_ptr<Slot>> slots_;
  std::atomic<int> running_{0};
  bool started_ = false;
};

}  // namespace uartburn::station
