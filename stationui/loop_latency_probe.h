#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <string>
#include <vector>

namespace uartburn::stationui {

// How late the window's event loop runs a 10 ms timer: what an operator feels as a sluggish
// window. For the benchmark; samples are bounded (an hour's worth).
class LoopLatencyProbe : public QObject {
 public:
  explicit LoopLatencyProbe(QObject* parent = nullptr);

  // "samples N p50_ms X p99_ms Y max_ms Z"
  std::string Summary() const;
  // Writes Summary() to `path`; false when it cannot be written.
  bool WriteTo(const std::string& path) const;

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds Period{10};
  static constexpr std::size_t MaxSamples = 360000;

  QTimer timer_;
  Clock::time_point due_;
  std::vector<double> lateMs_;
};

}  // namespace uartburn::stationui
