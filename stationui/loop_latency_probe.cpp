/*
 * Each timeout stores in lateMs_ how far it came after due_; Summary() sorts a copy to read
 * percentiles, and WriteTo() saves that line.
 */
#include "stationui/loop_latency_probe.h"

#include <algorithm>
#include <cstdio>

#include "common/native_text.h"

namespace uartburn::stationui {

LoopLatencyProbe::LoopLatencyProbe(QObject* parent) : QObject(parent) {
  lateMs_.reserve(4096);
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(Period);
  connect(&timer_, &QTimer::timeout, this, [this] {
    const Clock::time_point now = Clock::now();
    if (lateMs_.size() < MaxSamples) {
      lateMs_.push_back(
          std::max(0.0, std::chrono::duration<double, std::milli>(now - due_).count()));
    }
    // Counted from this tick, not the old due time, so one stall is not charged to later samples
    // too.
    due_ = now + Period;
  });
  due_ = Clock::now() + Period;
  timer_.start();
}

std::string LoopLatencyProbe::Summary() const {
  std::vector<double> sorted = lateMs_;
  std::sort(sorted.begin(), sorted.end());
  const auto at = [&sorted](double p) {
    if (sorted.empty()) return 0.0;
    // Five samples at p 0.5: 2.5 cuts to index 2, the middle one.
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * sorted.size()))];
  };
  char text[160];
  std::snprintf(text, sizeof text, "samples %zu p50_ms %.2f p99_ms %.2f max_ms %.2f", sorted.size(),
                at(0.5), at(0.99), sorted.empty() ? 0.0 : sorted.back());
  return text;
}

bool LoopLatencyProbe::WriteTo(const std::string& path) const {
  std::FILE* file = OpenFile(path, "w");
  if (!file) return false;
  const std::string text = Summary() + "\n";
  const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose() comes first so that it runs after a short write too; its own failure also counts.
  return std::fclose(file) == 0 && ok;
}

}  // namespace uartburn::stationui
