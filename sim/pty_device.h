#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "sim/line_noise.h"
#include "sim/loader_model.h"

namespace uartburn::sim {

struct PtyDeviceConfig {
  LoaderConfig loader;
  int baud = 0;  // 0: no line model, bytes pass as fast as the pty takes them
  double flipRate = 0;
  double dropRate = 0;
  std::uint64_t seed = 1;
  int hangUpAfterFrames = -1;  // close the line once this many frames came in
  bool once = false;           // end after the first end command was answered
};

struct LineCounters {
  std::uint64_t bytesIn = 0;
  std::uint64_t bytesOut = 0;
};

// The loader behind a pseudo-terminal: the tool opens Path(), the device keeps the other end.
class PtyDevice {
 public:
  enum class Exit { Stopped, Once, HungUp };

  explicit PtyDevice(PtyDeviceConfig config);
  ~PtyDevice();
  PtyDevice(const PtyDevice&) = delete;
  PtyDevice& operator=(const PtyDevice&) = delete;

  const std::string& Path() const { return path_; }
  // Serves the line until `stop` is set, --once is satisfied or the line is hung up.
  Exit Run(const std::atomic<bool>& stop);

  const LoaderModel& Model() const { return model_; }
  LineCounters Counters() const { return {bytesIn_.load(), bytesOut_.load()}; }

 private:
  struct TimedByte {
    Clock::time_point at;
    std::uint8_t byte;
  };

  Clock::duration ByteTime() const;
  void ReadInput(Clock::time_point now);
  void DeliverInput(Clock::time_point now);
  void Schedule(const Reply& reply, Clock::time_point commandEnd);
  void WriteOutput(Clock::time_point now);
  void LinkLost();

  PtyDeviceConfig config_;
  LoaderModel model_;
  LineNoise noise_;
  int master_ = -1;
  std::string path_;
  bool connected_ = false;
  std::deque<TimedByte> input_;   // crossing the wire towards the device
  std::deque<TimedByte> output_;  // crossing the wire towards the tool
  Clock::time_point inputFree_{};
  Clock::time_point outputFree_{};
  Clock::time_point onceDeadline_{};
  std::atomic<std::uint64_t> bytesIn_{0};
  std::atomic<std::uint64_t> bytesOut_{0};
};

}  // namespace uartburn::sim
