#pragma once

#include <unistd.h>

#include <atomic>
#include <string>

namespace uartburn::testing {

// A device path that exists nowhere and that no other test (or test process) uses, so no two
// tests meet in a lock file for it.
inline std::string UniqueMissingDevice() {
  static std::atomic<int> counter{0};
  return "/dev/uartburn-missing-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

}  // namespace uartburn::testing
