#include "cli/progress_display.h"

#include <algorithm>
#include <cmath>

#include "protocol/loader_protocol.h"

namespace uartburn::cli {
namespace {

constexpr int BarWidth = 20;

}  // namespace

int PercentDone(int sent, int total) {
  return total <= 0 ? 100 : sent * 100 / total;
}

std::string FormatProgressLine(const std::string& port, int sent, int total, double seconds) {
  const int percent = PercentDone(sent, total);
  const int filled = percent * BarWidth / 100;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(BarWidth - filled), '-');
  char rate[64] = "";
  if (seconds > 0 && sent > 0) {
    const double bytesPerSecond = sent * static_cast<double>(BlockSize) / seconds;
    const long left = std::lround((total - sent) * seconds / sent);
    std::snprintf(rate, sizeof rate, "  %6.1f KiB/s  %ld:%02ld left", bytesPerSecond / 1024.0,
                  left / 60, left % 60);
  }
  char line[256];
  std::snprintf(line, sizeof line, "%s  [%s] %3d%%%s", port.c_str(), bar.c_str(), percent, rate);
  return line;
}

ProgressDisplay::ProgressDisplay(std::vector<std::string> ports, bool live, std::FILE* out)
    : ports_(std::move(ports)),
      lines_(ports_.size()),
      printedTenths_(ports_.size(), 0),
      live_(live),
      out_(out) {
  for (const std::string& port : ports_) width_ = std::max(width_, port.size());
  for (std::size_t i = 0; i < ports_.size(); ++i)
    lines_[i] = Padded(i) + "  waiting for the device...";
  std::lock_guard<std::mutex> lock(mutex_);
  if (live_) RedrawLocked();  // at once, so a silent device shows as waited for
}

std::string ProgressDisplay::Padded(std::size_t port) const {
  std::string name = ports_[port];
  name.resize(std::max(width_, name.size()), ' ');
  return name;
}

void ProgressDisplay::Update(std::size_t port, int sent, int total, double seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (live_) {
    lines_[port] = FormatProgressLine(Padded(port), sent, total, seconds);
    RedrawLocked();
    return;
  }
  const int tenths = PercentDone(sent, total) / 10;
  if (tenths > printedTenths_[port]) {
    printedTenths_[port] = tenths;
    std::fprintf(out_, "%s: %d%%\n", ports_[port].c_str(), tenths * 10);
    std::fflush(out_);
  }
}

void ProgressDisplay::SetState(std::size_t port, const std::string& state) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (live_) {
    lines_[port] = Padded(port) + "  " + state;
    RedrawLocked();
    return;
  }
  std::fprintf(out_, "%s: %s\n", ports_[port].c_str(), state.c_str());
  std::fflush(out_);
}

void ProgressDisplay::ResetProgress(std::size_t port) {
  std::lock_guard<std::mutex> lock(mutex_);
  printedTenths_[port] = 0;
}

void ProgressDisplay::SetFooter(const std::string& footer) {
  std::lock_guard<std::mutex> lock(mutex_);
  footer_ = footer;
  if (live_) RedrawLocked();
}

void ProgressDisplay::Print(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!live_) {
    // Not a terminal: plain lines, no control codes.
    std::fprintf(out_, "%s\n", line.c_str());
  } else {
    if (drawnLines_ > 0) std::fprintf(out_, "\033[%zuA", drawnLines_);  // over the live lines
    std::fprintf(out_, "\r\033[K%s\n", line.c_str());
    drawnLines_ = 0;
    RedrawLocked();
  }
  std::fflush(out_);
}

void ProgressDisplay::RedrawLocked() {
  if (drawnLines_ > 0) std::fprintf(out_, "\033[%zuA", drawnLines_);
  for (const std::string& line : lines_) std::fprintf(out_, "\r\033[K%s\n", line.c_str());
  drawnLines_ = lines_.size();
  if (!footer_.empty()) {
    std::fprintf(out_, "\r\033[K%s\n", footer_.c_str());
    ++drawnLines_;
  }
  std::fflush(out_);
}

}  // namespace uartburn::cli
