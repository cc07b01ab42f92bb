#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace uartburn::station {

// What the one thread serving waiting slots does to their lines, through the ports' system
// handles: send the synchronisation byte, and see which lines have something to tell. One file
// per system.
class LineWatch {
 public:
  virtual ~LineWatch() = default;
  // Sends "+" on the line. A line that takes nothing now (its output full) is skipped: the
  // next round sends again.
  virtual void SendSync(std::intptr_t handle) = 0;
  // For each handle: true when bytes wait to be read, the line hung up or failed. Never waits.
  virtual std::vector<bool> Speaking(const std::vector<std::intptr_t>& handles) = 0;
};

// The system's watch; none where the ports' handles cannot be watched this way (Windows: each
// slot sends and sleeps on its own thread).
std::unique_ptr<LineWatch> MakeSystemLineWatch();

}  // namespace uartburn::station
