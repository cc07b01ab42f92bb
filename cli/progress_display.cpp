#include "cli/progress_display.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "cli/slot_words.h"
#include "cli/terminal_text.h"
#include "protocol/loader_protocol.h"
#include "station/station_summary.h"

namespace uartburn::cli {
namespace {

using station::SlotState;
using station::SlotStatus;

constexpr int BarWidth = 20;
// Notes that wait for the next drawing; a flood beyond this is counted, not kept.
constexpr std::size_t MaxQueuedNotes = 1000;

std::string CursorUp(std::size_t rows) {
  return "\033[" + std::to_string(rows) + "A";
}
std::string CursorDown(std::size_t rows) {
  return "\033[" + std::to_string(rows) + "B";
}

// What stays on the line after a result: "ok #3", "FAILED #2 (no reply)".
std::string ResultSummary(const SlotStatus& status) {
  const std::string number = status.board > 0 ? " #" + std::to_string(status.board) : "";
  if (status.state == SlotState::Passed && status.board > 0) return "ok" + number;
  if (status.state == SlotState::Failed && !status.reason.empty())
    return "FAILED" + number + " (" + status.reason + ")";
  // A one-shot result: its words as they are.
  return status.text;
}

std::string CellState(const SlotStatus& status, bool showProgress, int percent) {
  if (showProgress) {
    char text[8];
    std::snprintf(text, sizeof text, "%3d%%", percent);
    return text;
  }
  switch (status.state) {
    case SlotState::Waiting:
      return "waiting";
    case SlotState::Flashing:
      return "flashing";
    case SlotState::Passed:
      return status.board > 0 ? "ok #" + std::to_string(status.board) : "ok";
    case SlotState::Failed:
      return "FAILED";
    case SlotState::Paused:
      return "PAUSED";
    case SlotState::PortMissing:
      // A port that cannot be opened is no board's failure, nor a port that went away.
      return status.cause == station::SlotCause::OpenFailed ||
                     status.cause == station::SlotCause::OpenRetrying
                 ? "NO PORT"
                 : "missing";
    case SlotState::RecordsFailing:
      return "NO LOG";
    case SlotState::Stopped:
      return "stopped";
    case SlotState::Done:
      return "done";
  }
  return "";
}

// The part of the names that tells the ports apart in a narrow cell: "/dev/ttyUSB3" is "ttyUSB3"
// when every port is in /dev.
std::size_t CommonFolderLength(const std::vector<std::string>& names) {
  if (names.empty()) return 0;
  std::size_t common = names[0].size();
  for (const std::string& name : names) {
    std::size_t i = 0;
    while (i < common && i < name.size() && name[i] == names[0][i]) ++i;
    common = i;
  }
  const std::size_t slash = names[0].rfind('/', common == 0 ? 0 : common - 1);
  return common == 0 || slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

int PercentDone(int sent, int total) {
  return total <= 0 ? 100 : sent * 100 / total;
}

std::string FormatProgressLine(const std::string& port, int sent, int total, double seconds) {
  const int percent = std::clamp(PercentDone(sent, total), 0, 100);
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
  char figures[32];
  std::snprintf(figures, sizeof figures, "] %3d%%", percent);
  return port + "  [" + bar + figures + rate;
}

std::string ResumeHint(bool inputIsTerminal, long pid) {
  if (inputIsTerminal) return "press Enter to resume";
  return "send SIGUSR1 to pid " + std::to_string(pid) + " to resume";
}

std::string ShortResumeHint(bool inputIsTerminal, long pid) {
  if (inputIsTerminal) return "Enter resumes";
  return "kill -USR1 " + std::to_string(pid) + " resumes";
}

std::string FormatTotalsLine(const station::SlotCounts& total, double seconds,
                             std::size_t columns) {
  char pace[48] = "- boards/h";
  if (const std::optional<double> perHour = station::LiveBoardsPerHour(total.Passed(), seconds)) {
    std::snprintf(pace, sizeof pace, "%.0f boards/h", *perHour);
  }
  const std::string parts[] = {"total: " + std::to_string(total.Passed()) + " passed",
                               std::to_string(total.rejected) + " rejected",
                               std::to_string(total.stopped) + " stopped", pace};
  const std::string breakdown = " (" + std::to_string(total.passedFirst) + " first time, " +
                                std::to_string(total.passedRetry) + " after retry)";
  // On a narrow terminal the breakdown goes first, then the counts from the last, each whole.
  std::string line = parts[0];
  for (std::size_t i = 1; i < std::size(parts); ++i) {
    const std::string longer = line + ", " + parts[i];
    if (columns > 0 && TextColumns(longer) > columns) return CutAtWord(line, columns);
    line = longer;
  }
  if (columns > 0 && TextColumns(line + breakdown) > columns) return line;
  return line + breakdown;
}

ProgressDisplay::ProgressDisplay(std::vector<std::string> ports, bool live, std::FILE* out,
                                 DisplaySettings settings)
    : settings_(std::move(settings)), out_(out), slots_(ports.size()), live_(live) {
  start_ = Now();
  std::vector<std::string> names;
  std::size_t width = 0;
  for (const std::string& port : ports) {
    names.push_back(TerminalSafe(port));
    width = std::max(width, TextColumns(names.back()));
  }
  const std::size_t folder = CommonFolderLength(names);
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    slots_[i].label = ports[i];
    slots_[i].name = FitToColumns(names[i], width);
    slots_[i].cellName = names[i].substr(folder);
    slots_[i].status = {SlotState::Waiting, "waiting for the device..."};
  }
  std::size_t cellWidth = 0;
  for (const Slot& slot : slots_) cellWidth = std::max(cellWidth, TextColumns(slot.cellName));
  for (Slot& slot : slots_) slot.cellName = FitToColumns(slot.cellName, cellWidth);
  if (live_) Flush();  // at once, so a silent device shows as waited for
}

Clock::time_point ProgressDisplay::Now() const {
  return settings_.now ? settings_.now() : Clock::now();
}

void ProgressDisplay::Status(std::size_t slot, const SlotStatus& status) {
  std::lock_guard<std::mutex> lock(mutex_);
  Slot& s = slots_.at(slot);
  s.status = status;
  s.status.text = TerminalSafe(status.text);
  s.status.reason = TerminalSafe(status.reason);
  s.status.serial = TerminalSafe(status.serial);
  s.showProgress = false;
  if (status.state == SlotState::Passed || status.state == SlotState::Failed) {
    s.last = ResultSummary(s.status);
    s.lastFailure = status.state == SlotState::Failed ? s.status.reason : std::string();
  }
  if (!live_) {
    // One line per change: a slot that says again what it is doing adds none.
    std::string line = s.label + ": " + StateText(s, false) + ResumeTail(s);
    if (line != s.lastPlain) PrintPlainLocked(line);
    s.lastPlain = std::move(line);
  }
}

void ProgressDisplay::AttemptStarted(std::size_t slot) {
  std::lock_guard<std::mutex> lock(mutex_);
  Slot& s = slots_.at(slot);
  s.printedTenths = 0;
  s.last.clear();
}

void ProgressDisplay::Progress(std::size_t slot, int sent, int total, double seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  Slot& s = slots_.at(slot);
  s.showProgress = true;
  s.sent = sent;
  s.total = total;
  s.seconds = seconds;
  if (live_) return;
  const int tenths = PercentDone(sent, total) / 10;
  if (tenths > s.printedTenths) {
    s.printedTenths = tenths;
    PrintPlainLocked(s.label + ": " + std::to_string(tenths * 10) + "%");
  }
}

void ProgressDisplay::Counts(std::size_t slot, const station::SlotCounts& counts) {
  std::lock_guard<std::mutex> lock(mutex_);
  slots_.at(slot).counts = counts;
}

void ProgressDisplay::Print(const std::string& line) {
  Queue(line, true);
}

void ProgressDisplay::RecordUnsaved(const std::string& why, const std::string& json) {
  Queue("uartburn: " + why, true);
  Queue("uartburn: unsaved record: " + json, false);
}

void ProgressDisplay::Queue(const std::string& line, bool wrap) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!live_) {
    PrintPlainLocked(line);
    return;
  }
  // Line by line; a final line feed ends the last line, it starts no empty one.
  const std::size_t length = !line.empty() && line.back() == '\n' ? line.size() - 1 : line.size();
  std::size_t begin = 0;
  while (begin <= length) {
    const std::size_t end = std::min(line.find('\n', begin), length);
    if (notes_.size() < MaxQueuedNotes) {
      notes_.push_back({TerminalSafe(line.substr(begin, end - begin)), wrap});
    } else {
      ++notesLeftOut_;
    }
    begin = end + 1;
  }
}

void ProgressDisplay::PrintPlainLocked(const std::string& line) {
  // Not a terminal: plain lines, no control codes.
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

std::string ProgressDisplay::StateText(const Slot& slot, bool withLast) const {
  const SlotStatus& status = slot.status;
  std::string text = status.text.empty() ? station::SlotStateName(status.state) : status.text;
  // The value of the board in place (the engine gives it only while it is that board's); a
  // one-shot result says its own.
  if (!status.result) text = WithSerial(text, status.serial);
  switch (status.state) {
    case SlotState::Waiting:
    case SlotState::PortMissing:
    case SlotState::Stopped:
    case SlotState::Done:
      if (withLast && !slot.last.empty()) text += " (last: " + slot.last + ")";
      break;
    case SlotState::Paused:
    case SlotState::RecordsFailing: {
      // Words made from a cause (StatusText) say its reason; only words given as they are, as
      // a caller without a cause gives them, may lack it or the last failure's.
      if (status.cause != station::SlotCause::None) break;
      const std::string why = !status.reason.empty()              ? status.reason
                              : status.state == SlotState::Paused ? slot.lastFailure
                                                                  : std::string();
      if (!why.empty() && text.find(why) == std::string::npos) text += " (" + why + ")";
      break;
    }
    default:
      break;
  }
  return text;
}

std::string ProgressDisplay::ResumeTail(const Slot& slot) const {
  const SlotState state = slot.status.state;
  if (settings_.resumeHint.empty() ||
      (state != SlotState::Paused && state != SlotState::RecordsFailing))
    return {};
  return " -- " + settings_.resumeHint;
}

std::vector<std::string> ProgressDisplay::ComposeLocked(TerminalSize size) const {
  std::vector<SlotLine> lines;
  for (const Slot& s : slots_) {
    SlotLine line;
    const int percent = std::clamp(PercentDone(s.sent, s.total), 0, 100);
    // The value going into the board in flight, at the end: the first to go on a narrow line.
    const std::string flashingSerial =
        s.status.serial.empty() ? std::string() : "  S/N " + s.status.serial;
    line.full = s.showProgress
                    ? FormatProgressLine(s.name, s.sent, s.total, s.seconds) + flashingSerial
                    : s.name + "  " + StateText(s, true);
    if (!s.showProgress) {
      line.tail = ResumeTail(s);
      if (!line.tail.empty() && !settings_.shortResumeHint.empty())
        line.shortTail = " -- " + settings_.shortResumeHint;
      // Worded from the status's fields, some from outside (a device, a program's name); then
      // the same after the port's name without its folder, as the grid's cells name it.
      // A line with a cause to keep or a value to read: each shorter text after the name
      // as given, then without its folder.
      std::vector<std::string> forms = ShorterStateTexts(s.status);
      for (std::string& form : forms) form = TerminalSafe(WithSerial(form, s.status.serial));
      const std::string shortName = s.cellName.substr(0, s.cellName.find_last_not_of(' ') + 1);
      const bool named = TextColumns(shortName) < TextColumns(s.name);
      if (named && (!forms.empty() || !s.status.serial.empty()))
        line.shorter.push_back(shortName + "  " + StateText(s, true));
      for (const std::string& form : forms) {
        line.shorter.push_back(s.name + "  " + form);
        if (named) line.shorter.push_back(shortName + "  " + form);
      }
    }
    line.cell = s.cellName + " " +
                FitToColumns(CellState(s.status, s.showProgress, percent), CellStateColumns);
    line.state = s.showProgress ? SlotState::Flashing : s.status.state;
    lines.push_back(std::move(line));
  }
  std::string totals;
  if (settings_.totals) {
    std::vector<station::SlotCounts> counts;
    for (const Slot& s : slots_) counts.push_back(s.counts);
    // Whole seconds: the pace changes the line at most once a second, not at every drawing.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Now() - start_);
    totals = FormatTotalsLine(station::SumCounts(counts), static_cast<double>(seconds.count()),
                              LiveLineColumns(size));
  }
  return LayoutLiveLines(lines, totals, size);
}

void ProgressDisplay::Tick() {
  Draw(true);
}

void ProgressDisplay::Flush() {
  Draw(false);
}

void ProgressDisplay::Finish() {
  Flush();
  std::lock_guard<std::mutex> lock(mutex_);
  live_ = false;
}

void ProgressDisplay::Draw(bool whenDue) {
  std::lock_guard<std::mutex> drawing(drawMutex_);
  const Clock::time_point now = Now();
  if (whenDue && drawnOnce_ && now - lastDraw_ < MinimumRedrawSpacing) return;
  const TerminalSize size = settings_.size ? settings_.size() : TerminalSize{};
  std::vector<std::string> lines;
  std::vector<QueuedNote> notes;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!live_) return;
    lines = ComposeLocked(size);
    notes.swap(notes_);
    if (notesLeftOut_ > 0) {
      notes.push_back({"(" + std::to_string(notesLeftOut_) + " more lines left out)", true});
      notesLeftOut_ = 0;
    }
  }
  const std::string bytes = Render(lines, notes, size);
  if (bytes.empty()) return;
  // Outside the slots' lock: a terminal that blocks (Ctrl-S, a stalled link) holds up no slot.
  std::fwrite(bytes.data(), 1, bytes.size(), out_);
  std::fflush(out_);
  lastDraw_ = now;
}

std::string ProgressDisplay::Render(const std::vector<std::string>& lines,
                                    const std::vector<QueuedNote>& notes, TerminalSize size) {
  std::string out;
  const bool resized = drawnOnce_ && size != drawnSize_;
  if (!drawnOnce_ || resized || !notes.empty() || lines.size() != drawn_.size()) {
    // The whole area again, from its first row.
    std::size_t rows = drawn_.size();
    if (resized) {
      // A terminal that rewraps its lines when narrowed took more rows for them.
      const std::size_t columns = static_cast<std::size_t>(size.columns > 0 ? size.columns : 80);
      rows = 0;
      for (const std::string& line : drawn_)
        rows += std::max<std::size_t>(1, (TextColumns(line) + columns - 1) / columns);
    }
    if (rows > 0) out += CursorUp(rows);
    out += "\r\033[J";
    // A note the terminal wrapped would break inside a word.
    for (const QueuedNote& note : notes)
      out += (note.wrap ? WrapToColumns(note.text, LiveLineColumns(size), "  ") : note.text) + "\n";
    for (const std::string& line : lines) out += line + "\n";
  } else {
    // Only the lines that changed, the cursor moved to each; then back below the area.
    std::size_t row = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == drawn_[i]) continue;
      out += row > i ? CursorUp(row - i) : CursorDown(i - row);
      out += "\r" + lines[i] + "\033[K";
      row = i;
    }
    if (row < lines.size()) out += CursorDown(lines.size() - row) + "\r";
  }
  drawn_ = lines;
  drawnSize_ = size;
  drawnOnce_ = true;
  return out;
}

}  // namespace uartburn::cli
