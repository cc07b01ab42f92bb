#include "cli/progress_display.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "cli/result_words.h"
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

// The end of a port's name: its file name ("ttyUSB3" for "/dev/ttyUSB3"), or with `parts - 1`
// folders before it after a mark that says the start is left out (".../a/ttyUSB0": ASCII, as a
// terminal set for East Asian text draws "…" two columns wide); the name itself where that is
// no shorter.
std::string NameEnd(const std::string& name, std::size_t parts) {
  std::size_t begin = name.size();
  for (std::size_t i = 0; i < parts; ++i) {
    const std::size_t slash = begin == 0 ? std::string::npos : name.find_last_of("/\\", begin - 1);
    if (slash == std::string::npos) return name;
    begin = slash;
  }
  const std::string end = name.substr(begin + 1);
  if (end.empty()) return name;
  const std::string shorter = parts == 1 ? end : ".../" + end;
  return TextColumns(shorter) < TextColumns(name) ? shorter : name;
}

// The names said in a narrow cell or line: as few of their last parts as tell the ports apart,
// so that a shortening is plainly one and never a name cut at its first characters.
std::vector<std::string> ShortNames(const std::vector<std::string>& names) {
  std::vector<std::string> ends;
  for (std::size_t parts = 1;; ++parts) {
    std::vector<std::string> longer;
    for (const std::string& name : names) longer.push_back(NameEnd(name, parts));
    if (longer == ends) return ends;  // no name has more parts to show
    ends = std::move(longer);
    std::vector<std::string> sorted = ends;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) return ends;
  }
}

// A progress line's parts after the port's name, so that a narrow line can leave some out.
struct ProgressParts {
  std::string bar;      // "  [#######-------------]"
  std::string percent;  // "  35%"
  std::string rate;     // "    10.9 KiB/s"; empty before the first block
  std::string left;     // "  0:07 left"; empty before the first block
};

ProgressParts PartsOfProgress(int sent, int total, double seconds) {
  ProgressParts parts;
  const int percent = std::clamp(PercentDone(sent, total), 0, 100);
  const int filled = percent * BarWidth / 100;
  parts.bar = "  [" + std::string(static_cast<std::size_t>(filled), '#') +
              std::string(static_cast<std::size_t>(BarWidth - filled), '-') + "]";
  char text[64];
  std::snprintf(text, sizeof text, " %3d%%", percent);
  parts.percent = text;
  if (seconds > 0 && sent > 0) {
    const double bytesPerSecond = sent * static_cast<double>(BlockSize) / seconds;
    const long left = std::lround((total - sent) * seconds / sent);
    std::snprintf(text, sizeof text, "  %6.1f KiB/s", bytesPerSecond / 1024.0);
    parts.rate = text;
    std::snprintf(text, sizeof text, "  %ld:%02ld left", left / 60, left % 60);
    parts.left = text;
  }
  return parts;
}

// The serial value with its name and, in a result, what became of it: one phrase on a row.
std::string TogetherWords(const SlotStatus& status) {
  if (!status.result) return status.serial.empty() ? "" : "S/N " + status.serial;
  const station::PortResult& r = *status.result;
  if (r.serial.empty()) return "";
  const std::string use = r.ok                                        ? ""
                          : r.serialUse == station::SerialUse::Unused ? " not used"
                                                                      : " rejected";
  return TerminalSafe("serial " + r.serial + use);
}

// The engine's notes name the tool; on this terminal they name the program, as its own lines do.
std::string InProgramsName(const std::string& line) {
  const std::string engine = "uartburn: ";
  return line.rfind(engine, 0) == 0 ? "uartburn-cli: " + line.substr(engine.size()) : line;
}

}  // namespace

int PercentDone(int sent, int total) {
  return total <= 0 ? 100 : sent * 100 / total;
}

std::string FormatProgressLine(const std::string& port, int sent, int total, double seconds) {
  const ProgressParts parts = PartsOfProgress(sent, total, seconds);
  return port + parts.bar + parts.percent + parts.rate + parts.left;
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
  const std::vector<std::string> shortNames = ShortNames(names);
  std::size_t cellWidth = 0;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    slots_[i].label = ports[i];
    slots_[i].name = FitToColumns(names[i], width);
    slots_[i].shortName = shortNames[i];
    slots_[i].status = {SlotState::Waiting, "waiting for the device..."};
    cellWidth = std::max(cellWidth, TextColumns(shortNames[i]));
  }
  for (Slot& slot : slots_) slot.cellName = FitToColumns(slot.shortName, cellWidth);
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
  // The passed board stays the one in place while its number does.
  if (status.result) {
    s.passedBoard = 0;
  } else if (status.state == SlotState::Passed) {
    s.passedBoard = status.board;
  } else if (status.board != s.passedBoard) {
    s.passedBoard = 0;
  }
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
  s.passedBoard = 0;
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

void ProgressDisplay::Noted(const station::StationNote& note) {
  Print(InProgramsName(note.said));
}

void ProgressDisplay::Note(const std::string& line) {
  Print(InProgramsName(line));
}

void ProgressDisplay::RecordUnsaved(const std::string& why, const std::string& json) {
  Queue("uartburn-cli: " + why, true);
  Queue("uartburn-cli: unsaved record: " + json, false);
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

bool ProgressDisplay::PassedInPlace(const Slot& slot) {
  const SlotStatus& status = slot.status;
  return !status.result &&
         (status.state == SlotState::Stopped || status.state == SlotState::Done) &&
         slot.passedBoard > 0 && status.board == slot.passedBoard;
}

std::string ProgressDisplay::StateText(const Slot& slot, bool withLast) const {
  const SlotStatus& status = slot.status;
  if (PassedInPlace(slot)) {
    // No board was stopped: the passed one waits to be taken out, as the summary counts it. At a
    // stop its line stays as it was; a slot that is done says so.
    return WithSerial("ok #" + std::to_string(status.board) + " -- remove the board" +
                          (status.state == SlotState::Done ? " (done)" : ""),
                      status.serial);
  }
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

std::vector<std::string> ProgressDisplay::ShorterTexts(const Slot& slot) const {
  const SlotStatus& status = slot.status;
  std::vector<std::string> forms;
  if (PassedInPlace(slot)) {
    const std::string passed = "ok #" + std::to_string(status.board);
    forms = {passed + " -- remove the board", passed};
  } else if (status.result) {
    forms = ShorterResultTexts(*status.result, status.lastResult ? LastWhy(status) : "");
  } else {
    forms = ShorterStateTexts(status);
  }
  // Worded from the status's fields, some from outside (a device, a program's name).
  for (std::string& form : forms)
    form = TerminalSafe(status.result ? form : WithSerial(form, status.serial));
  return forms;
}

std::vector<std::string> ProgressDisplay::ComposeLocked(TerminalSize size) const {
  std::vector<SlotLine> lines;
  for (const Slot& s : slots_) {
    SlotLine line;
    const int percent = std::clamp(PercentDone(s.sent, s.total), 0, 100);
    const bool named = TextColumns(s.shortName) < TextColumns(s.name);
    if (s.showProgress) {
      // The value going into the board in flight stays whole at the end; the rate, the time
      // left and the bar give way before it.
      const std::string serial =
          s.status.serial.empty() ? std::string() : "  S/N " + s.status.serial;
      const ProgressParts p = PartsOfProgress(s.sent, s.total, s.seconds);
      const std::string all = p.bar + p.percent + p.rate + p.left;
      line.full = s.name + all + serial;
      if (named) line.shorter.push_back(s.shortName + all + serial);
      std::vector<std::string> fewer;
      if (!p.rate.empty()) fewer.push_back(p.bar + p.percent + p.left);
      fewer.push_back(p.bar + p.percent);
      if (!p.left.empty()) fewer.push_back(p.percent + p.left);
      fewer.push_back(p.percent);
      for (const std::string& parts : fewer) {
        line.shorter.push_back(s.name + parts + serial);
        if (named) line.shorter.push_back(s.shortName + parts + serial);
      }
    } else {
      line.lead = s.name + "  ";
      line.full = line.lead + StateText(s, true);
      line.together = TogetherWords(s.status);
      line.tail = ResumeTail(s);
      if (!line.tail.empty() && !settings_.shortResumeHint.empty())
        line.shortTail = " -- " + settings_.shortResumeHint;
      // A line with a cause to keep or a value to read: the whole text after the port's name
      // without its folders, then each shorter text after the name as given, then without them.
      // The last of several says least (only what to do): it comes after the others alone.
      const std::vector<std::string> forms = ShorterTexts(s);
      if (named && (!forms.empty() || !s.status.serial.empty()))
        line.shorter.push_back(s.shortName + "  " + StateText(s, true));
      for (std::size_t i = 0; i < forms.size(); ++i) {
        std::vector<std::string>& to = i > 0 && i + 1 == forms.size() ? line.barest : line.shorter;
        to.push_back(s.name + "  " + forms[i]);
        if (named) to.push_back(s.shortName + "  " + forms[i]);
      }
    }
    const std::string cellState = PassedInPlace(s) ? "ok #" + std::to_string(s.status.board)
                                                   : CellState(s.status, s.showProgress, percent);
    line.cell = s.cellName + " " + FitToColumns(cellState, CellStateColumns);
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
  return LayoutLiveLines(lines, totals, size, finishing_);
}

void ProgressDisplay::Tick() {
  Draw(true);
}

void ProgressDisplay::Flush() {
  Draw(false);
}

void ProgressDisplay::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
  }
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
