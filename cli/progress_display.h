#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cli/live_layout.h"
#include "protocol/event_loop.h"
#include "station/slot_view.h"

namespace uartburn::cli {

// Percent of the non-empty blocks sent; an image with none counts as done.
int PercentDone(int sent, int total);

// "ttyUSB0  [#######-------------]  35%   10.9 KiB/s  0:07 left"
std::string FormatProgressLine(const std::string& port, int sent, int total, double seconds);

// How the operator resumes a paused slot: Enter when the input is a terminal, else the signal.
std::string ResumeHint(bool inputIsTerminal, long pid);
// The same in fewer words: "Enter resumes", "kill -USR1 PID resumes".
std::string ShortResumeHint(bool inputIsTerminal, long pid);

// "total: 12 passed, 1 rejected, 0 stopped, 95 boards/h (10 first time, 2 after retry)", the
// pace "- boards/h" while it means nothing yet (station::LiveBoardsPerHour); in `columns`
// (0: no bound) without the breakdown where it does not fit, then cut at a word.
std::string FormatTotalsLine(const station::SlotCounts& total, double seconds,
                             std::size_t columns = 0);

struct DisplaySettings {
  std::function<Clock::time_point()> now;  // empty: the steady clock
  std::function<TerminalSize()> size;      // the terminal's size now; empty or zero: 80x24
  std::string resumeHint;                  // added to a paused slot's line; empty: none
  std::string shortResumeHint;             // the same in fewer words, for a narrow terminal
  bool totals = false;                     // a line of station totals below the slots
};

// Every slot's line on one stream. On a terminal (`live`) the lines are redrawn in place: what
// the slots report only changes the lines kept here, from any thread and at once; Tick() (on
// the main thread, every RedrawSpacing) rewrites the lines that changed since the last drawing,
// so a slow or stopped terminal never holds up a download. Lines fit the terminal's width and
// rows (see LayoutLiveLines); a result stays visible on the line until the next board starts.
// Otherwise: a plain line per slot at every 10% and one per state change, no control codes.
class ProgressDisplay : public station::SlotView {
 public:
  // How often the main thread calls Tick(), and so at most how often the lines are redrawn.
  static constexpr std::chrono::milliseconds RedrawSpacing{100};
  // A timer's tick may come a little early; a drawing is never closer to the last one than this.
  static constexpr std::chrono::milliseconds MinimumRedrawSpacing{90};

  ProgressDisplay(std::vector<std::string> ports, bool live, std::FILE* out,
                  DisplaySettings settings = {});

  void Status(std::size_t slot, const station::SlotStatus& status) override;
  // Plain progress lines start again at 10%; the last result gives way to the new board.
  void AttemptStarted(std::size_t slot) override;
  void Progress(std::size_t slot, int sent, int total, double seconds) override;
  void Counts(std::size_t slot, const station::SlotCounts& counts) override;
  void Note(const std::string& line) override { Print(line); }
  // The record whole on one line, never broken, so that it can be copied from the terminal.
  void RecordUnsaved(const std::string& why, const std::string& json) override;

  // A line that is not a slot's state (a trace line, a note); kept above the live lines, and
  // on a terminal broken at words to its width.
  void Print(const std::string& line);

  // Live: draws what changed, unless the last drawing is less than MinimumRedrawSpacing ago.
  void Tick();
  // Live: draws what changed now.
  void Flush();
  // Live: draws the final states and leaves the cursor on a line of its own below them; what
  // comes after is printed as plain lines.
  void Finish();

 private:
  struct QueuedNote {
    std::string text;
    bool wrap = true;  // broken at words to the terminal's width
  };
  void Queue(const std::string& line, bool wrap);

  struct Slot {
    std::string label;  // the port as given, for plain lines
    std::string name;   // made safe and padded to the longest port name
    std::string cellName;
    station::SlotStatus status;
    bool showProgress = false;
    int sent = 0;
    int total = 0;
    double seconds = 0;
    std::string last;         // the last result, until the next board starts
    std::string lastFailure;  // why the last attempt failed, for a pause
    int printedTenths = 0;
    std::string lastPlain;  // the last plain state line
    station::SlotCounts counts;
  };

  Clock::time_point Now() const;
  std::string StateText(const Slot& slot, bool withLast) const;
  // How to resume a slot that waits for the operator: " -- press Enter to resume"; else empty.
  std::string ResumeTail(const Slot& slot) const;
  std::vector<std::string> ComposeLocked(TerminalSize size) const;
  std::string Render(const std::vector<std::string>& lines, const std::vector<QueuedNote>& notes,
                     TerminalSize size);
  void Draw(bool whenDue);
  void PrintPlainLocked(const std::string& line);

  DisplaySettings settings_;
  std::FILE* out_;
  Clock::time_point start_;

  std::mutex mutex_;  // what the slots report; held only briefly, never while writing live
  std::vector<Slot> slots_;
  std::vector<QueuedNote> notes_;
  std::size_t notesLeftOut_ = 0;
  bool live_;

  std::mutex drawMutex_;  // what is on the terminal
  std::vector<std::string> drawn_;
  TerminalSize drawnSize_;
  bool drawnOnce_ = false;
  Clock::time_point lastDraw_{};
};

}  // namespace uartburn::cli
