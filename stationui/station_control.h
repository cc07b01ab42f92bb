#pragma once

#include <cstddef>

namespace uartburn::stationui {

// What the window asks of a running station. Every call returns at once; the station answers
// through the SlotView it was given, and says when every slot has ended.
class StationControl {
 public:
  virtual ~StationControl() = default;
  virtual void Start() = 0;
  // In-flight downloads end as stopped (and are recorded so); then every slot ends.
  virtual void Stop() = 0;
  virtual void ResumeAll() = 0;
  virtual void Resume(std::size_t slot) = 0;
  // Records of the run could not be saved in the log.
  virtual bool LogFailed() const = 0;
  // A result hook that had to succeed failed.
  virtual bool HookFailed() const { return false; }
};

}  // namespace uartburn::stationui
