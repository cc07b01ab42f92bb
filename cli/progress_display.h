#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace uartburn::cli {

// Percent of the non-empty blocks sent; an image with none counts as done.
int PercentDone(int sent, int total);

// "ttyUSB0  [#######-------------]  35%   10.9 KiB/s  0:07 left"
std::string FormatProgressLine(const std::string& port, int sent, int total, double seconds);

// Progress of every port's download on one stream, from any thread: live bars redrawn in
// place on a terminal, otherwise a plain line per port at every 10%.
class ProgressDisplay {
 public:
  ProgressDisplay(std::vector<std::string> ports, bool live, std::FILE* out);

  // `seconds` since the port's synchronisation.
  void Update(std::size_t port, int sent, int total, double seconds);
  // A line that is not progress (a trace line); kept above the live bars.
  void Print(const std::string& line);

 private:
  void RedrawLocked();

  std::vector<std::string> ports_;
  std::vector<std::string> lines_;
  std::vector<int> printedTenths_;
  bool live_;
  bool drawn_ = false;
  std::FILE* out_;
  std::mutex mutex_;
};

}  // namespace uartburn::cli
