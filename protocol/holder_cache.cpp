/*
 * Answers from the last walk while that is good enough, and otherwise walks again and replaces it.
 * One mutex covers the cached walk, its times and the count, and stays locked during the walk.
 */
#include "protocol/holder_cache.h"

#include <algorithm>

namespace uartburn {

std::vector<long> DeviceHandles::Holders(DeviceNumber device) const {
  std::vector<long> holders;
  // Pid 0 sorts before the device's real pids.
  auto it = std::lower_bound(open.begin(), open.end(), std::make_pair(device, 0L));
  for (; it != open.end() && it->first == device; ++it) holders.push_back(it->second);
  return holders;
}

HolderCache::HolderCache(HostRoot root, long self, Now now, Clock::duration keepHeld)
    : root_(std::move(root)), self_(self), now_(std::move(now)), keepHeld_(keepHeld) {}

std::vector<long> HolderCache::Holders(DeviceNumber device) {
  // Read before the lock: when another caller's walk ends while this one waits, ended_ is not
  // before asked and its empty answer counts.
  const Clock::time_point asked = now_();
  std::lock_guard<std::mutex> lock(mutex_);
  if (walked_) {
    std::vector<long> holders = walked_->Holders(device);
    if (holders.empty()) {
      if (ended_ >= asked) return holders;
    } else if (asked - started_ <= keepHeld_) {
      holders.erase(std::remove_if(holders.begin(), holders.end(),
                                   [&](long pid) {
                                     // A process that cannot be checked is dropped like one that
                                     // let go.
                                     return !ProcessHasDevice(pid, device, root_).value_or(false);
                                   }),
                    holders.end());
      // With every holder gone, a walk of its own tells whether another took the port since.
      if (!holders.empty()) return holders;
    }
  }
  started_ = now_();
  walked_ = WalkDeviceHandles(root_, self_);
  ended_ = now_();
  ++walks_;
  return walked_->Holders(device);
}

int HolderCache::Walks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return walks_;
}

}  // namespace uartburn
