#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "protocol/port_probe.h"

namespace uartburn {

// A character device's number: the same device whatever path names it (a symlink, a by-id
// name, a node made elsewhere).
using DeviceNumber = std::uint64_t;

// What one walk of the processes' handles found: each character device some process had open,
// with that process. Sorted, each pair once.
struct DeviceHandles {
  std::vector<std::pair<DeviceNumber, long>> open;
  // The processes with `device` open, in pid order.
  std::vector<long> Holders(DeviceNumber device) const;
};

// One walk of every process below root/proc but `except`, bounded as FindHandleHolders is.
DeviceHandles WalkDeviceHandles(const HostRoot& root, long except);
// Whether process `pid` has `device` open; nothing when that cannot be told.
std::optional<bool> ProcessHasDevice(long pid, DeviceNumber device, const HostRoot& root);

// Who holds character devices, for every port of a process: a walk of /proc costs milliseconds
// per thousand processes, and a station's slots whose ports are held try them each second.
// Answers:
// - held: the holders a walk at most `keepHeld` old named, each looked at again at every
//   question (one process's handles), so a port let go is seen at the very next question; a
//   second holder that came meanwhile is named after at most `keepHeld`;
// - not held: only from a walk under way when the question was asked (the walk one of the
//   other ports began), never an older one: a program that opened the port since is seen.
// Thread safe: questions asked while a walk is under way wait for it.
class HolderCache {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;
  static constexpr Clock::duration KeepHeld = std::chrono::seconds(1);

  HolderCache(HostRoot root, long self, Now now = Clock::now, Clock::duration keepHeld = KeepHeld);

  // The processes other than `self` with `device` open, in pid order.
  std::vector<long> Holders(DeviceNumber device);
  // How many walks of /proc were made.
  int Walks() const;

  const HostRoot& Root() const { return root_; }
  long Self() const { return self_; }

 private:
  const HostRoot root_;
  const long self_;
  const Now now_;
  const Clock::duration keepHeld_;
  mutable std::mutex mutex_;
  std::optional<DeviceHandles> walked_;
  Clock::time_point started_;
  Clock::time_point ended_;
  int walks_ = 0;
};

// This process's cache of the host's own /proc.
HolderCache& HostHolderCache();

// HeldElsewhere, answered through `cache` (its root, its `self`).
std::optional<PortError> HeldElsewhere(const std::string& device, HolderCache& cache);

}  // namespace uartburn
