#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "station/slot_view.h"

namespace uartburn::cli {

// Percent of the non-empty blocks sent; an image with none counts as done.
int PercentDone(int sent, int total);

// "ttyUSB0  [#######-------------]  35%   10.9 KiB/s  0:07 left"
std::string FormatProgressLine(const std::string& port, int sent, int total, double seconds);

// Every port's line on one stream, from any thread: on a terminal the lines are redrawn in place
// (a progress bar, or the port's state), with an optional line of totals below; otherwise a
// plain line per port at every 10% and one per state change. Port names are padded to one
// width so the bars line up.
class ProgressDisplay : public station::SlotView {
 public:
  ProgressDisplay(std::vector<std::string> ports, bool live, std::FILE* out);

  // What the slots report, shown as above.
  void Status(std::size_t slot, const station::SlotStatus& status) override {
    SetState(slot, status.text);
  }
  void AttemptStarted(std::size_t slot) override { ResetProgress(slot); }
  void Progress(std::size_t slot, int sent, int total, double seconds) override {
    Update(slot, sent, total, seconds);
  }
  void Note(const std::string& line) override { Print(line); }

  // `seconds` since the port's synchronisation.
  void Update(std::size_t port, int sent, int total, double seconds);
  // The port's line shows `state` ("waiting for a board", "ok, 114 blocks in 12.3 s", ...)
  // instead of a bar, until the next Update.
  void SetState(std::size_t port, const std::string& state);
  // A new attempt on the port: plain progress lines start again at 10%.
  void ResetProgress(std::size_t port);
  // The line below the ports (station totals); empty: none.
  void SetFooter(const std::string& footer);
  // A line that is not progress (a trace line, a note); kept above the live lines.
  void Print(const std::string& line);

 private:
  void RedrawLocked();
  std::string Padded(std::size_t port) const;

  std::vector<std::string> ports_;
  std::size_t width_ = 0;
  std::vector<std::string> lines_;
  std::vector<int> printedTenths_;
  std::string footer_;
  bool live_;
  std::size_t drawnLines_ = 0;
  std::FILE* out_;
  std::mutex mutex_;
};

}  // namespace uartburn::cli
