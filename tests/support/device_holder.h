#pragma once

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/command.h"
#include "tests/support/sim_process.h"

namespace uartburn::testing {

// A program that is not uartburn holding a device open without a lock, as a script or a
// terminal does: `sleep` with the device open read-write as its handle 3. Gone at destruction.
class DeviceHolder : public ChildProcess {
 public:
  explicit DeviceHolder(const std::string& device)
      : ChildProcess("/bin/sh", {"-c", "exec sleep 60 3<>\"$0\"", device}, false) {
    const std::string proc = "/proc/" + std::to_string(Pid());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{5};
    while (Slurp(proc + "/comm") != "sleep\n" || !std::filesystem::exists(proc + "/fd/3")) {
      if (std::chrono::steady_clock::now() > deadline) {
        throw std::runtime_error("the holder did not open " + device);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
  }
  // How the refusal names it.
  std::string Named() const { return "pid " + std::to_string(Pid()) + " (sleep)"; }
};

}  // namespace uartburn::testing
