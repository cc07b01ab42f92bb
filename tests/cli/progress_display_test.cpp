/*
 * Checks how download progress and slot states turn into text: formatting functions first, then a
 * display that prints plain lines, then live lines redrawn in place. The live tests go through
 * LiveRig, which passes the display's bytes from a memory stream to an emulated Screen, so they
 * can compare what an operator would see. Time is virtual, and a status or progress call draws
 * nothing by itself: drawing waits for a Tick after enough time, or for Flush or Finish. The later
 * tests make their statuses with station::Worded and check which words give way as the terminal
 * narrows.
 */
#include <gtest/gtest.h>

#include <memory>

#include "cli/progress_display.h"
#include "cli/terminal_text.h"
#include "tests/cli/screen.h"

namespace uartburn::cli {
namespace {

using namespace std::chrono_literals;
using station::SlotCounts;
using station::SlotState;
using station::SlotStatus;
using uartburn::testing::Screen;

// What a display writes, as text, read as it goes.
class CapturedStream {
 public:
  CapturedStream() : file(open_memstream(&text_, &size_)) {}
  ~CapturedStream() {
    // Closing comes first because it still writes to the buffer; the buffer of open_memstream then
    // belongs to the caller and has to be freed.
    std::fclose(file);
    free(text_);
  }
  // What was written since the last call.
  std::string Take() {
    // The text pointer and the size are only valid after a flush.
    std::fflush(file);
    // Kept as an offset, not as a pointer, since the buffer may move when it grows.
    std::string fresh(text_ + taken_, size_ - taken_);
    taken_ = size_;
    return fresh;
  }
  std::FILE* file;

 private:
  char* text_ = nullptr;
  std::size_t size_ = 0;
  std::size_t taken_ = 0;
};

// A status with a board number. The number is what lets a later line say "last: ok #3".
SlotStatus Board(SlotState state, std::string text, std::string reason, int board) {
  SlotStatus status(state, std::move(text), std::move(reason));
  status.board = board;
  return status;
}

std::vector<std::string> Ports(std::size_t count) {
  std::vector<std::string> ports;
  for (std::size_t i = 0; i < count; ++i) ports.push_back("/dev/ttyUSB" + std::to_string(i));
  return ports;
}

// A live display on a screen of its own, on virtual time.
class LiveRig {
 public:
  // `size` is used twice: for the emulated screen and for the answer the display gets when it asks
  // for the terminal's size. `settings` is taken by value, so its clock and size can be replaced
  // without touching the caller's copy.
  LiveRig(std::vector<std::string> ports, TerminalSize size, DisplaySettings settings = {})
      : size_(size),
        screen(static_cast<std::size_t>(size.columns), static_cast<std::size_t>(size.rows)) {
    // The display keeps these two functions, and both read this rig through `this`, so the rig
    // must stay where it was built.
    settings.now = [this] { return now_; };
    settings.size = [this] { return size_; };
    display = std::make_unique<ProgressDisplay>(std::move(ports), true, out.file, settings);
    // Takes the first drawing, made on construction, so that a test's first Drawn() holds only
    // what came after it.
    Drawn();
  }
  void Advance(Clock::duration by) { now_ += by; }
  // Changes only what the display is told. The emulated screen keeps its width until the test
  // calls Narrow on it.
  void Resize(TerminalSize size) { size_ = size; }
  // What the display wrote since the last call, also shown on the screen.
  std::string Drawn() {
    const std::string bytes = out.Take();
    screen.Feed(bytes);
    return bytes;
  }
  // The next tick, a redraw's spacing later.
  std::string TickLater() {
    // Without this step the tick would come too soon after the last drawing and write nothing.
    Advance(ProgressDisplay::RedrawSpacing);
    display->Tick();
    return Drawn();
  }

 private:
  Clock::time_point now_{};
  TerminalSize size_;

 public:
  // Declared before `display`, so that it is destroyed after it: the stream is still open if the
  // display writes while it is being destroyed.
  CapturedStream out;
  Screen screen;
  std::unique_ptr<ProgressDisplay> display;
};

TEST(ProgressLine, ShowsPercentRateAndTimeLeft) {
  // Nothing to send counts as complete, which also avoids dividing by zero.
  EXPECT_EQ(PercentDone(0, 0), 100);
  EXPECT_EQ(PercentDone(57, 114), 50);
  // 57 in 5.0 s is 11.4 per second, and the 57 still to send at that rate take another 5 s.
  EXPECT_EQ(FormatProgressLine("ttyUSB0", 57, 114, 5.0),
            "ttyUSB0  [##########----------]  50%    11.4 KiB/s  0:05 left");
  // With nothing sent and no time passed there is no rate to work with, so the rate and the time
  // left are omitted.
  EXPECT_EQ(FormatProgressLine("p", 0, 114, 0.0), "p  [--------------------]   0%");
}

TEST(TotalsLine, CountsBoardsAndPace) {
  SlotCounts total;
  total.passedFirst = 10;
  total.passedRetry = 2;
  total.rejected = 1;
  total.stopped = 0;
  total.failedAttempts = 5;
  // 10 + 2 boards in half an hour make 24 per hour. The failed attempts are counted in `total` but
  // do not appear in the line.
  EXPECT_EQ(FormatTotalsLine(total, 1800.0),
            "total: 12 passed, 1 rejected, 0 stopped, 24 boards/h (10 first time, 2 after retry)");
  EXPECT_EQ(FormatTotalsLine({}, 0.0),
            "total: 0 passed, 0 rejected, 0 stopped, - boards/h (0 first time, 0 after retry)");
  // A terminal 80 and 40 wide: the breakdown goes whole, then the words that do not fit.
  total.passedFirst = 1000;
  // The whole line would take 89 columns, so the part in brackets goes and 56 remain. At 40
  // columns "0 stopped" would end at column 41, so that goes as well.
  EXPECT_EQ(FormatTotalsLine(total, 1800.0, LiveLineColumns({80, 24})),
            "total: 1002 passed, 1 rejected, 0 stopped, 2004 boards/h");
  EXPECT_EQ(FormatTotalsLine(total, 1800.0, LiveLineColumns({40, 24})),
            "total: 1002 passed, 1 rejected");
}

TEST(TotalsLine, ThePaceIsADashUntilTwoBoardsHavePassedAndAMinuteHasGone) {
  const struct {
    int passed;
    double seconds;
    const char* pace;
  } cases[] = {
      {0, 3600, "- boards/h"}, {1, 3600, "- boards/h"}, {2, 59.9, "- boards/h"},
      {2, 60, "120 boards/h"}, {20, 10, "- boards/h"},  {3, 3600, "3 boards/h"},
  };
  for (const auto& c : cases) {
    SlotCounts total;
    total.passedFirst = c.passed;
    const std::string passed = std::to_string(c.passed);
    const std::string line = "total: " + passed + " passed, 0 rejected, 0 stopped, " + c.pace +
                             " (" + passed + " first time, 0 after retry)";
    EXPECT_EQ(FormatTotalsLine(total, c.seconds), line) << c.seconds << " s";
  }
}

TEST(ResumeHint, EnterOnlyFromATerminal) {
  // The first argument says whether input comes from a terminal. If not, Enter cannot be read, and
  // the hint names a signal and the process to send it to.
  EXPECT_EQ(ResumeHint(true, 42), "press Enter to resume");
  EXPECT_EQ(ResumeHint(false, 42), "send SIGUSR1 to pid 42 to resume");
}

TEST(PlainDisplay, PrintsEveryTenPercentOnceAndEveryStateWithoutControlCodes) {
  CapturedStream out;
  DisplaySettings settings;
  settings.resumeHint = "send SIGUSR1 to pid 7 to resume";
  // `false` chooses plain output. The display is declared after the stream it writes to, so it is
  // destroyed first.
  ProgressDisplay display({"a", "b"}, false, out.file, settings);
  // Slot 0 goes 5, 12, 19, 35: nothing, "10%", nothing, "30%". A jump over several tens prints
  // only the one reached, so 20% is not made up afterwards.
  display.Progress(0, 5, 100, 1);
  display.Progress(0, 12, 100, 1);
  display.Progress(0, 19, 100, 1);
  display.Progress(1, 100, 100, 1);
  display.Progress(0, 35, 100, 1);
  // A new attempt forgets the tens already printed, so the next 12% gives "a: 10%" a second time.
  display.AttemptStarted(0);
  display.Progress(0, 12, 100, 1);
  display.Status(1, Board(SlotState::Passed, "ok #1 -- remove the board", "", 1));
  display.Status(1, {SlotState::Waiting, "waiting for a board"});
  // The same status told again prints no second line.
  display.Status(1, {SlotState::Waiting, "waiting for a board"});
  // The line is put together from the text, the reason in brackets and the resume hint from the
  // settings.
  display.Status(0,
                 {SlotState::Paused, "paused: 3 failed attempts: replace the board", "no reply"});
  display.Print("a +1.000 ms TX 2B");
  // Neither Tick nor Finish adds anything in plain mode, as the expected text shows.
  display.Tick();
  display.Finish();
  EXPECT_EQ(
      out.Take(),
      "a: 10%\nb: 100%\na: 30%\na: 10%\nb: ok #1 -- remove the board\nb: waiting for a board\n"
      "a: paused: 3 failed attempts: replace the board (no reply) -- send SIGUSR1 to pid 7 "
      "to resume\na +1.000 ms TX 2B\n");
}

// Lines and what the screen shows, for terminals and stations of every shape: never a wrapped
// line, never a row pushed off the top, the slots that need attention always in sight.
struct LayoutCase {
  int columns;
  int rows;
  std::size_t slots;
  std::size_t paused;  // the last `paused` slots are paused
  bool totals;
  std::size_t lines;     // rows the live lines take
  const char* firstRow;  // how the first row begins
};

TEST(LiveDisplay, FitsEveryTerminalShape) {
  // The `lines` column can be worked out. 16 slots and the totals take 17. 32 slots do not fit 24
  // rows, so four cells per line make 8 grid lines, and 2 paused slots and the totals bring them
  // to 11. At 40 by 10, three paused slots, the counts and the totals make 5. The three spaces
  // after ttyUSB0 in the larger stations align it with the longer names, such as ttyUSB10.
  const LayoutCase cases[] = {
      // One line per slot while they fit, the totals below.
      {80, 24, 3, 0, false, 3, "/dev/ttyUSB0  waiting for a board"},
      {80, 24, 16, 1, true, 17, "/dev/ttyUSB0   waiting for a board"},
      {200, 60, 32, 2, true, 33, "/dev/ttyUSB0   waiting for a board"},
      // Cut to the width, not wrapped.
      {20, 24, 2, 1, false, 2, "/dev/ttyUSB0  waiti"},
      // More slots than rows: a grid of four cells per line, then the paused slots' lines.
      {80, 24, 32, 2, true, 11, "ttyUSB0  waiting   ttyUSB1   50%      ttyUSB2  waiting"},
      {80, 10, 32, 0, true, 9, "ttyUSB0  waiting"},
      // No room for the grid: the paused slots and the counts.
      {40, 10, 32, 3, true, 5, "/dev/ttyUSB29  paused: 3 failed attempt"},
      {40, 4, 32, 3, true, 3, "/dev/ttyUSB29  paused: 3 failed attempt"},
      // Two rows: one line, the counts.
      {80, 2, 32, 1, true, 1, "32 slots: 1 flashing, 30 waiting, 1 paused (1 more need"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + ", " +
                 std::to_string(c.slots) + " slots");
    DisplaySettings settings;
    settings.totals = c.totals;
    LiveRig rig(Ports(c.slots), {c.columns, c.rows}, settings);
    for (std::size_t i = 0; i < c.slots; ++i)
      rig.display->Status(i, {SlotState::Waiting, "waiting for a board"});
    // Overwrites the last slots, which were set to waiting just above.
    for (std::size_t i = c.slots - c.paused; i < c.slots; ++i)
      rig.display->Status(i, {SlotState::Paused, "paused: 3 failed attempts", "no reply"});
    // Twice: the second drawing rewrites lines in place.
    rig.TickLater();
    // Gives slot 1 the 50% that the grid row in the table expects.
    rig.display->Progress(1, 57, 114, 5.0);
    rig.TickLater();
    const std::vector<std::string> shown = rig.screen.Shown();
    EXPECT_EQ(shown.size(), c.lines);
    // Rows count from 0, so the cursor rests on the row below the lines. One row is kept free for
    // it: 9 lines on 10 rows leave it on row 9, the last.
    EXPECT_EQ(rig.screen.CursorRow(), std::min<std::size_t>(c.lines, c.rows - 1));
    EXPECT_EQ(rig.screen.wraps, 0);
    EXPECT_EQ(rig.screen.scrolledOff, 0);
    EXPECT_EQ(rig.screen.unknown, 0);
    // Strictly less: a line stops one column short of the edge, so writing it cannot make the
    // terminal wrap.
    for (const std::string& row : shown) EXPECT_LT(TextColumns(row), c.columns) << row;
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].rfind(c.firstRow, 0), 0u) << shown[0];
    // With two rows there is space for a single line, and the slot counts take it instead of the
    // totals.
    if (c.totals && c.rows > 2) {
      EXPECT_EQ(shown.back().rfind("total: ", 0), 0u) << shown.back();
    }
    // At four rows not every paused slot can be shown, so the check is skipped there. The space
    // after the name keeps ttyUSB1 from matching ttyUSB10.
    for (std::size_t i = c.slots - c.paused; i < c.slots && c.rows > 4; ++i) {
      const std::string name = "/dev/ttyUSB" + std::to_string(i) + " ";
      EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const std::string& row) {
        return row.rfind(name, 0) == 0;
      })) << name;
    }
  }
}

}  // namespace
}  // namespace uartburn::cli

namespace uartburn::cli {
namespace {

TEST(LiveDisplay, RedrawsOnlyTheChangedLinesAtMostTenTimesASecond) {
  LiveRig rig(Ports(3), {80, 24});
  const std::string line1 = FormatProgressLine("/dev/ttyUSB1", 50, 114, 5.0);
  // Many updates between two drawings: one rewrite, of the one line, with the last figures.
  for (int sent = 1; sent <= 50; ++sent) rig.display->Progress(1, sent, 114, sent * 0.1);
  rig.Advance(50ms);
  rig.display->Tick();
  EXPECT_EQ(rig.Drawn(), "");  // too soon after the first drawing
  rig.Advance(50ms);
  rig.display->Tick();
  // The cursor rests below the three lines. It goes up two to reach the middle one, rewrites it,
  // clears what is left of the old text, and returns to the same place at column 0.
  EXPECT_EQ(rig.Drawn(), "\033[2A\r" + line1 + "\033[K\033[2B\r");
  EXPECT_EQ(rig.TickLater(), "");  // nothing changed, nothing written
  // Two lines change: each is rewritten where it is, the cursor ends below the lines.
  rig.display->Status(0, {SlotState::Waiting, "waiting for a board"});
  rig.display->Progress(2, 113, 114, 10.0);
  rig.display->Tick();  // the last drawing was 200 ms ago
  EXPECT_NE(rig.Drawn(), "");
  // Changed right after a drawing: a tick at once and one after 89 ms write nothing, while 90 ms
  // is enough.
  rig.display->Progress(2, 114, 114, 10.0);
  rig.display->Tick();
  rig.Advance(89ms);
  rig.display->Tick();
  EXPECT_EQ(rig.Drawn(), "");
  rig.Advance(1ms);  // a timer's tick that comes a little early still draws
  rig.display->Tick();
  const std::string drawn = rig.Drawn();
  // Slot 2 is directly above the cursor, so one step up and one down are enough; the other two
  // lines are not written again.
  EXPECT_EQ(drawn,
            "\033[1A\r" + FormatProgressLine("/dev/ttyUSB2", 114, 114, 10.0) + "\033[K\033[1B\r");
  EXPECT_EQ(rig.screen.Shown(),
            (std::vector<std::string>{"/dev/ttyUSB0  waiting for a board", line1,
                                      FormatProgressLine("/dev/ttyUSB2", 114, 114, 10.0)}));
  EXPECT_EQ(rig.screen.CursorRow(), 3u);
  // Flush draws what is pending at once.
  rig.display->Status(1, {SlotState::Waiting, "waiting for a board"});
  // No time has passed since the last drawing, so a Tick would have been too early here.
  rig.display->Flush();
  EXPECT_NE(rig.Drawn(), "");
  EXPECT_EQ(rig.screen.Shown()[1], "/dev/ttyUSB1  waiting for a board");
}

// What one slot is told, in order, and its line at the next drawing.
TEST(LiveDisplay, ALineShowsTheResultUntilTheNextBoardAndWhyAndHowToResumeAPause) {
  const SlotStatus waiting(SlotState::Waiting, "waiting for a board");
  const SlotStatus passed = Board(SlotState::Passed, "ok #3 -- remove the board", "", 3);
  const SlotStatus failed =
      Board(SlotState::Failed, "FAILED (no reply) -- retrying, attempt 3 of 3", "no reply", 4);
  const SlotStatus paused(SlotState::Paused, "paused: 3 failed attempts: replace the board");
  // A result is shortened once another state follows it. With a board number it becomes "ok #3" or
  // "FAILED #4 (no reply)"; without one its whole text is kept. A download that begins clears it.
  // A pause takes its reason in brackets, from the failure before it if need be, unless its own
  // text already says it.
  const struct {
    const char* what;
    std::vector<SlotStatus> told;
    bool boardStarts;  // a download begins after the statuses
    const char* line;
  } cases[] = {
      {"passed, removed", {passed, waiting}, false, "waiting for a board (last: ok #3)"},
      {"the next board starts", {passed, waiting}, true, "waiting for a board"},
      {"failed, removed",
       {failed, waiting},
       false,
       "waiting for a board (last: FAILED #4 (no reply))"},
      {"retried", {failed}, false, "FAILED (no reply) -- retrying, attempt 3 of 3"},
      {"paused after failures",
       {failed, paused},
       false,
       "paused: 3 failed attempts: replace the board (no reply) -- press Enter to resume"},
      {"paused with its reason",
       {{SlotState::Paused, "paused: announces but does not answer the start command (3 times)",
         "announces but does not answer the start command"}},
       false,
       "paused: announces but does not answer the start command (3 times) -- press Enter to "
       "resume"},
      {"records failing",
       {{SlotState::RecordsFailing, "records cannot be saved: No space left on device",
         "No space left on device"}},
       false,
       "records cannot be saved: No space left on device -- press Enter to resume"},
      {"stopped after a pass",
       {passed, {SlotState::Stopped, "stopped"}},
       false,
       "stopped (last: ok #3)"},
      {"port gone after a pass",
       {passed, {SlotState::PortMissing, "the port went away; waiting for it", "gone"}},
       false,
       "the port went away; waiting for it (last: ok #3)"},
      {"without board numbers",
       {{SlotState::Passed, "ok, 114 blocks in 12.3 s"}, waiting},
       false,
       "waiting for a board (last: ok, 114 blocks in 12.3 s)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DisplaySettings settings;
    settings.resumeHint = ResumeHint(true, 1);
    // 200 columns, so that no line here is shortened for its width.
    LiveRig rig({"p"}, {200, 24}, settings);
    for (const SlotStatus& status : c.told) rig.display->Status(0, status);
    if (c.boardStarts) rig.display->AttemptStarted(0);
    rig.TickLater();
    EXPECT_EQ(rig.screen.Shown(), std::vector<std::string>{std::string("p  ") + c.line});
  }
}

TEST(LiveDisplay, NotesGoAboveTheLinesAndTheFinalStatesReplaceThem) {
  LiveRig rig(Ports(2), {80, 24});
  rig.display->Progress(0, 10, 114, 1.0);
  rig.display->Progress(1, 20, 114, 2.0);
  rig.display->Print("uartburn-cli: a note");
  // Two rows from one call; the line break at the end does not add an empty row.
  rig.display->Print("two\nlines\n");
  rig.TickLater();
  EXPECT_EQ(rig.screen.Shown(),
            (std::vector<std::string>{"uartburn-cli: a note", "two", "lines",
                                      FormatProgressLine("/dev/ttyUSB0", 10, 114, 1.0),
                                      FormatProgressLine("/dev/ttyUSB1", 20, 114, 2.0)}));
  // Ctrl-C: the slots stop; the final states are drawn at once, and the summary that follows
  // starts on a line of its own.
  rig.display->Status(0, {SlotState::Stopped, "stopped"});
  rig.display->Status(1, {SlotState::Stopped, "stopped"});
  // Much less than the spacing between drawings: Finish has to draw without waiting for it.
  rig.Advance(10ms);
  rig.display->Finish();
  // After Finish there are no live lines left to stay above, so a note goes straight below the
  // final states.
  rig.display->Print("late note");
  rig.Drawn();
  // Stands for what the program prints next. It gets a row of its own only if the cursor was left
  // at the start of an empty one.
  rig.screen.Feed("total: 0 passed\n");
  EXPECT_EQ(rig.screen.Shown(), (std::vector<std::string>{
                                    "uartburn-cli: a note", "two", "lines", "/dev/ttyUSB0  stopped",
                                    "/dev/ttyUSB1  stopped", "late note", "total: 0 passed"}));
  EXPECT_EQ(rig.screen.wraps + rig.screen.unknown, 0);
}

TEST(LiveDisplay, AFloodOfNotesIsCountedNotKept) {
  LiveRig rig(Ports(1), {80, 24});
  // No tick in between, so all 1005 notes pile up. The first 1000, numbered 0 to 999, are kept,
  // and the other five only raise the count in the last line.
  for (int i = 0; i < 1005; ++i) rig.display->Print("note " + std::to_string(i));
  const std::string drawn = rig.TickLater();
  EXPECT_NE(drawn.find("note 999\n(5 more lines left out)\n"), std::string::npos);
  EXPECT_EQ(drawn.find("note 1000"), std::string::npos);
}

TEST(LiveDisplay, FollowsANarrowerTerminal) {
  LiveRig rig(Ports(3), {80, 24});
  const std::string longText(70, 'x');
  for (std::size_t i = 0; i < 3; ++i) rig.display->Status(i, {SlotState::Failed, longText});
  rig.TickLater();
  // Both calls are needed: one changes the size the display asks for, the other the screen its
  // bytes land on. The lines already drawn for 80 columns must be replaced without leaving
  // remains.
  rig.Resize({40, 24});
  rig.screen.Narrow(40);
  rig.TickLater();
  const std::vector<std::string> shown = rig.screen.Shown();
  ASSERT_EQ(shown.size(), 3u);
  // 12 columns of name, 2 spaces and 25 letters make 39, one less than the width.
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(shown[i], "/dev/ttyUSB" + std::to_string(i) + "  " + std::string(25, 'x'));
}

TEST(LiveDisplay, NamesAndReasonsFromOutsideCannotBreakTheLines) {
  // The escape byte is shown as "?", and the byte that is not valid UTF-8 as the replacement
  // character, so neither reaches the terminal as it is.
  LiveRig rig({"/dev/tty\033[2J\xC3\xA4\xFF", "b"}, {34, 24});
  rig.display->Status(
      1, {SlotState::Failed, "FAILED (Ger\xC3\xA4t \n\xE7\xAB\xAF\xE5\x8F\xA3 x)", "x"});
  rig.TickLater();
  EXPECT_EQ(rig.screen.unknown, 0);
  EXPECT_EQ(rig.screen.wraps, 0);
  const std::vector<std::string> shown = rig.screen.Shown();
  ASSERT_EQ(shown.size(), 2u);
  // The name takes 14 columns, since the count is of columns and not of bytes. After two spaces,
  // 17 columns of the waiting text fill the line to 33 of 34.
  EXPECT_EQ(shown[0], "/dev/tty?[2J\xC3\xA4\xEF\xBF\xBD  waiting for the d");
  // Cut after the wide character that fits, before the one that would not.
  EXPECT_EQ(shown[1], "b               FAILED (Ger\xC3\xA4t ?\xE7\xAB\xAF");
}

TEST(LiveDisplay, DrawsTheStationTotals) {
  DisplaySettings settings;
  settings.totals = true;
  LiveRig rig(Ports(2), {100, 24}, settings);
  SlotCounts first;
  first.passedFirst = 2;
  first.rejected = 1;
  SlotCounts second;
  second.passedRetry = 1;
  second.stopped = 1;
  // The counts are kept per slot and added up for the line: 2 + 1 passed, and over one hour that
  // is 3 boards per hour.
  rig.display->Counts(0, first);
  rig.display->Counts(1, second);
  rig.Advance(std::chrono::hours(1));
  rig.TickLater();
  EXPECT_EQ(rig.screen.Shown().back(),
            "total: 3 passed, 1 rejected, 1 stopped, 3 boards/h (2 first time, 1 after retry)");
}

TEST(LiveDisplay, TheStationTotalsFitANarrowTerminalInWholeWords) {
  // With the part in brackets the line would take 83 columns, so it goes at 80. At 40 the pace
  // goes too, and the 39 columns that remain just fit.
  const std::pair<TerminalSize, const char*> cases[] = {
      {{80, 24}, "total: 12 passed, 1 rejected, 0 stopped, 12 boards/h"},
      {{40, 24}, "total: 12 passed, 1 rejected, 0 stopped"},
  };
  for (const auto& [size, line] : cases) {
    DisplaySettings settings;
    settings.totals = true;
    LiveRig rig(Ports(1), size, settings);
    SlotCounts counts;
    counts.passedFirst = 10;
    counts.passedRetry = 2;
    counts.rejected = 1;
    rig.display->Counts(0, counts);
    rig.Advance(std::chrono::hours(1));
    rig.TickLater();
    EXPECT_EQ(rig.screen.Shown().back(), line) << size.columns;
  }
}

TEST(LiveDisplay, AnIdleStationRewritesItsPaceOnceASecond) {
  DisplaySettings settings;
  settings.totals = true;
  LiveRig rig(Ports(1), {100, 24}, settings);
  SlotCounts counts;
  counts.passedFirst = 10;
  rig.display->Counts(0, counts);
  rig.Advance(100s);
  rig.display->Tick();
  // 10 boards in 100 s are 360 per hour.
  EXPECT_NE(rig.Drawn().find("360 boards/h"), std::string::npos);
  // The pace falls a little with every tick, but the nine ticks within the second write nothing.
  // The tenth, at 101 s, gives 36000 / 101, shown as 356.
  for (int tick = 1; tick < 10; ++tick) EXPECT_EQ(rig.TickLater(), "") << tick;
  EXPECT_NE(rig.TickLater().find("356 boards/h"), std::string::npos);
}

}  // namespace
}  // namespace uartburn::cli

#include "station/port_download.h"
#include "station/status_words.h"

namespace uartburn::cli {
namespace {

// A port that cannot be opened, as the station's slot reports it.
SlotStatus CannotOpen(PortError::Kind kind, const std::string& device, const std::string& why,
                      std::vector<PortError::Holder> holders = {}) {
  // The error's message, its device and its holders all go in, and the error itself stays in the
  // status, so that a narrow line can be worded from its parts. Everything is set before Worded
  // makes the text.
  PortError error(kind, device + ": " + why);
  error.device = device;
  error.holders = std::move(holders);
  SlotStatus status(SlotState::PortMissing, station::SlotCause::OpenRetrying,
                    station::OpenFailureReason(error, device));
  status.openError = error;
  return station::Worded(status);
}

// A slot that used up its three attempts; the last one got no reply at block 12, chunk 4. The
// place is recorded so the test can show that it is left out of a short line.
SlotStatus GaveUp() {
  SlotStatus status(SlotState::Paused, station::SlotCause::FailedAttempts);
  DownloadOutcome outcome;
  outcome.step = DownloadStep::ChunkWrite;
  outcome.block = 12;
  outcome.chunk = 4;
  outcome.reason = ReasonForResult(ResultTimeout);
  status.lastResult = outcome;
  status.attempt = 3;
  status.maxAttempts = 3;
  status.board = 5;
  return station::Worded(status);
}

// Paused while the line database is away: with a lease of `lease` values (now spent), or none.
SlotStatus DatabaseAway(const char* lease, const char* detail) {
  SlotStatus status(SlotState::Paused, station::SlotCause::DatabaseAway, detail);
  // The words after the kind are the pool's name and the lease as text. "0" stands for no lease
  // and leads to a different wording from a spent one.
  status.problem = {station::RunProblem::Kind::SerialPoolAway, {"line3", lease}};
  return station::Worded(status);
}

SlotStatus PassedWithSerial() {
  SlotStatus status(SlotState::Passed);
  status.board = 2;
  status.serial = "00:1B:C5:0C:30:05";
  return station::Worded(status);
}

// The lines of the trial at 80 and 40 columns: what does not fit gives way (the path's folder,
// where the attempt ended, generic words), the cause and the action stay, and a port that does
// not open says NO PORT, never FAILED.
TEST(LiveDisplay, ALineTooLongKeepsTheCauseAndTheAction) {
  const SlotStatus held = CannotOpen(
      PortError::Kind::HeldByOther, "/tmp/trial/tp2",
      "the port is held by another program (pid 13809 (uartburn-cli))", {{13809, "uartburn-cli"}});
  const SlotStatus missing =
      CannotOpen(PortError::Kind::NotFound, "/dev/ttyUSB9", "no such device");
  const SlotStatus denied =
      CannotOpen(PortError::Kind::PermissionDenied, "/dev/ttyUSB9", "permission denied");
  const SlotStatus leaseSpent =
      DatabaseAway("4", "database unreachable since 10:32; no serial value left in the lease");
  const SlotStatus noLease =
      DatabaseAway("0", "database unreachable since 10:32: connection refused");
  // Each status is drawn at several widths. For example, "NO PORT: held by another program" after
  // the full /tmp/trial/tp2 would take 48 columns, so at 40 the folder goes and the line takes 37.
  const struct {
    const char* what;
    std::string port;
    SlotStatus status;
    int columns;
    const char* line;
  } cases[] = {
      {"held", "/tmp/trial/tp2", held, 200,
       "/tmp/trial/tp2  NO PORT (cannot open /tmp/trial/tp2: the port is held by another program "
       "(pid 13809 (uartburn-cli)); close the program that uses the port and try again); trying "
       "again"},
      {"held", "/tmp/trial/tp2", held, 80,
       "/tmp/trial/tp2  NO PORT: held by pid 13809 (uartburn-cli); close that program"},
      {"held", "/tmp/trial/tp2", held, 40, "tp2  NO PORT: held by another program"},
      {"missing", "/dev/ttyUSB9", missing, 80,
       "/dev/ttyUSB9  NO PORT: no such device; 'uartburn-cli --list' shows the ports"},
      {"missing", "/dev/ttyUSB9", missing, 40, "/dev/ttyUSB9  NO PORT: no such device"},
      {"denied", "/dev/ttyUSB9", denied, 80,
       "ttyUSB9  NO PORT: permission denied; 'uartburn-cli --doctor' says how to fix it"},
      {"paused", "/tmp/trial/tp1", GaveUp(), 80,
       "tp1  paused: 3 failed (no reply (timeout)): replace the board -- Enter resumes"},
      {"paused", "/tmp/trial/tp1", GaveUp(), 40, "tp1  paused: replace the board"},
      {"database away, lease spent", "/dev/ttyUSB0", leaseSpent, 200,
       "/dev/ttyUSB0  paused: database unreachable since 10:32; no serial value left in the "
       "lease; goes on by itself once the database is back -- press Enter to resume"},
      {"database away, lease spent", "/dev/ttyUSB0", leaseSpent, 120,
       "/dev/ttyUSB0  paused: database away, lease spent; goes on when it is back -- press "
       "Enter to resume"},
      {"database away, no lease", "/dev/ttyUSB0", noLease, 200,
       "/dev/ttyUSB0  paused: database unreachable since 10:32: connection refused; no serial "
       "value can be taken meanwhile; goes on by itself once the database is back -- press "
       "Enter to resume"},
      {"database away, no lease", "/dev/ttyUSB0", noLease, 120,
       "/dev/ttyUSB0  paused: database away, no serial value; goes on when it is back -- press "
       "Enter to resume"},
      {"passed", "/dev/ttyUSB0", PassedWithSerial(), 80,
       "/dev/ttyUSB0  ok #2, S/N 00:1B:C5:0C:30:05 -- remove the board"},
      {"passed", "/dev/ttyUSB0", PassedWithSerial(), 40, "ttyUSB0  ok #2, S/N 00:1B:C5:0C:30:05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.columns));
    DisplaySettings settings;
    settings.resumeHint = ResumeHint(true, 1);
    // The shorter hint gives the line a middle step: "Enter resumes" is used where the full hint
    // does not fit, before the hint is dropped.
    settings.shortResumeHint = ShortResumeHint(true, 1);
    LiveRig rig({c.port}, {c.columns, 24}, settings);
    rig.display->Status(0, c.status);
    rig.TickLater();
    ASSERT_EQ(rig.screen.Shown().size(), 1u);
    EXPECT_EQ(rig.screen.Shown()[0], c.line);
    EXPECT_EQ(rig.screen.wraps, 0);
    // A port that cannot be opened is not a failed board, and an operator would take FAILED for
    // one.
    EXPECT_EQ(rig.screen.Shown()[0].find("FAILED"), std::string::npos);
  }
  // The board in flight shows the value going into it after its progress.
  LiveRig flashing({"/dev/ttyUSB0"}, {100, 24});
  SlotStatus inFlight(SlotState::Flashing);
  inFlight.board = 3;
  inFlight.serial = "00:1B:C5:0C:30:07";
  // The status comes before the progress: the figures replace the status text, but the serial
  // stays with the slot and is added behind them.
  flashing.display->Status(0, station::Worded(inFlight));
  flashing.display->Progress(0, 57, 114, 5.0);
  flashing.TickLater();
  EXPECT_EQ(flashing.screen.Shown(),
            std::vector<std::string>{FormatProgressLine("/dev/ttyUSB0", 57, 114, 5.0) +
                                     "  S/N 00:1B:C5:0C:30:07"});
  // The grid's cell of such a slot says the same.
  LiveRig grid(Ports(32), {80, 10});
  grid.display->Status(3, missing);
  grid.TickLater();
  EXPECT_NE(grid.screen.Shown()[0].find("ttyUSB3  NO PORT"), std::string::npos)
      << grid.screen.Shown()[0];
}

}  // namespace
}  // namespace uartburn::cli

namespace uartburn::cli {
namespace {

// A one-shot port's final status, as the port's download reports it.
SlotStatus OneShot(const station::PortResult& result,
                   const std::optional<DownloadOutcome>& last = std::nullopt) {
  // `ok` decides first, then `stopped`; anything else is a failure. `last` is the outcome of the
  // last attempt in separate parts, without which only the reason's whole text is known.
  SlotStatus status(result.ok ? SlotState::Passed
                              : (result.stopped ? SlotState::Stopped : SlotState::Failed));
  status.result = result;
  status.lastResult = last;
  return station::Worded(status);
}

// Rows broken at words read as one line again: a row that starts with spaces goes on the last.
std::string Joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) {
    // A row starting at column 0 begins a new line. An indented one loses its indent and is joined
    // by one space: "p  ok," and "   serial 1" become "p  ok, serial 1". A row of spaces only is
    // dropped, and the first row is kept as it is.
    const std::size_t words = row.find_first_not_of(' ');
    if (text.empty() || words == 0) {
      text += (text.empty() ? "" : "\n") + row;
    } else if (words != std::string::npos) {
      text += " " + row.substr(words);
    }
  }
  return text;
}

// The trial's one-shot at 80 columns: while other ports still run, a result says fewer words
// before its serial value would be cut; the final drawing shows every result whole, broken at
// words (never between "serial" and its value), since nothing redraws it.
TEST(LiveDisplay, AOneShotResultKeepsItsSerialWholeAndEndsWhole) {
  station::PortResult ok;
  ok.ok = true;
  ok.blocks = 49;
  ok.seconds = 5.4;
  ok.replyMsMedian = 12.1;
  ok.attempts = 1;
  ok.serial = "00:11:22:33:02:00";
  ok.serialUse = station::SerialUse::Passed;
  station::PortResult failed;
  failed.reason = "block 12 chunk 4: device status 0xE1";
  failed.attempts = 1;
  failed.serial = "00:11:22:33:02:01";
  // The results below are copies with one or two fields changed, so the lines differ only by those
  // fields.
  station::PortResult retried = failed;
  retried.attempts = 3;
  station::PortResult okAfterRetry = ok;
  okAfterRetry.attempts = 2;
  station::PortResult unused = failed;
  unused.reason = "start command: device status 0xE2";
  unused.serialUse = station::SerialUse::Unused;
  // The first case is one column too long with its full name: 15 + 2 + 63 make 80, and 79 is the
  // most that fits, so the folder goes and the words stay. In the final rows a continuation starts
  // below the first word after the name, 17 columns in for /tmp/trial-t/p0, but only 2 columns in
  // after the very long by-id name.
  const struct {
    const char* what;
    std::string port;
    station::PortResult result;
    int columns;
    const char* live;                // the line while another port still runs
    std::vector<std::string> final;  // the rows of the final drawing
  } cases[] = {
      {"ok",
       "/tmp/trial-t/p0",
       ok,
       80,
       "p0  ok, 49 blocks in 5.4 s, reply 12.1 ms, serial 00:11:22:33:02:00",
       {"/tmp/trial-t/p0  ok, 49 blocks in 5.4 s, reply 12.1 ms,",
        "                 serial 00:11:22:33:02:00"}},
      {"ok",
       "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A5XK3RJT-if00-port0",
       ok,
       80,
       "usb-FTDI_FT232R_USB_UART_A5XK3RJT-if00-port0  ok, serial 00:11:22:33:02:00",
       {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A5XK3RJT-if00-port0  ok, 49 blocks",
        "  in 5.4 s, reply 12.1 ms, serial 00:11:22:33:02:00"}},
      {"failed",
       "/tmp/trial-t/pf",
       failed,
       80,
       "/tmp/trial-t/pf  failed, serial 00:11:22:33:02:01 rejected",
       {"/tmp/trial-t/pf  failed: block 12 chunk 4: device status 0xE1,",
        "                 serial 00:11:22:33:02:01 rejected"}},
      {"failed",
       "/dev/ttyUSB0",
       failed,
       80,
       "/dev/ttyUSB0  failed, serial 00:11:22:33:02:01 rejected",
       {"/dev/ttyUSB0  failed: block 12 chunk 4: device status 0xE1,",
        "              serial 00:11:22:33:02:01 rejected"}},
      {"failed",
       "/dev/ttyUSB0",
       failed,
       100,
       "/dev/ttyUSB0  failed: block 12 chunk 4: device status 0xE1, serial 00:11:22:33:02:01 "
       "rejected",
       {"/dev/ttyUSB0  failed: block 12 chunk 4: device status 0xE1, serial 00:11:22:33:02:01 "
        "rejected"}},
      {"retried",
       "/dev/ttyUSB0",
       retried,
       100,
       "/dev/ttyUSB0  failed: block 12 chunk 4: device status 0xE1, serial 00:11:22:33:02:01 "
       "rejected",
       {"/dev/ttyUSB0  failed: block 12 chunk 4: device status 0xE1 (3 attempts),",
        "              serial 00:11:22:33:02:01 rejected"}},
      {"ok after a retry",
       "/dev/ttyUSB0",
       okAfterRetry,
       60,
       "/dev/ttyUSB0  ok, attempt 2, serial 00:11:22:33:02:00",
       {"/dev/ttyUSB0  ok, 49 blocks in 5.4 s, reply 12.1 ms,",
        "              attempt 2, serial 00:11:22:33:02:00"}},
      {"given back",
       "/dev/ttyUSB0",
       unused,
       60,
       "/dev/ttyUSB0  failed, serial 00:11:22:33:02:01 not used",
       {"/dev/ttyUSB0  failed: start command: device status 0xE2,",
        "              serial 00:11:22:33:02:01 not used"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.port + " at " + std::to_string(c.columns));
    LiveRig rig({c.port, "/dev/ttyUSB9"}, {c.columns, 24});
    rig.display->Status(0, OneShot(c.result));
    // Keeps the second port busy. While it runs, the first port's line is still a live one and has
    // to fit in one row.
    rig.display->Progress(1, 10, 49, 1.0);
    rig.TickLater();
    ASSERT_EQ(rig.screen.Shown().size(), 2u);
    EXPECT_EQ(rig.screen.Shown()[0], c.live);
    station::PortResult stopped;
    stopped.stopped = true;
    // The last running port ends too, so Finish draws final results only.
    rig.display->Status(1, OneShot(stopped));
    rig.display->Finish();
    rig.Drawn();
    std::vector<std::string> rows = rig.screen.Shown();
    rows.pop_back();  // the other port's
    EXPECT_EQ(rows, c.final);
    // The broken rows joined again must equal the full result, so no word was lost or cut at a
    // break.
    EXPECT_EQ(Joined(rows), c.port + "  " + station::FormatResult(c.result));
    EXPECT_EQ(rig.screen.wraps, 0);
    // The cursor has to count the extra rows of a broken result, or the text that follows would
    // land on them.
    EXPECT_EQ(rig.screen.CursorRow(), rig.screen.Shown().size());
  }
}

// Where the whole reason does not fit beside the value, what went wrong is still said without
// where it happened, before the line gives it up for the value.
TEST(LiveDisplay, AOneShotFailureKeepsWhatWentWrongBesideTheValueWhereItFits) {
  station::PortResult failed;
  failed.reason = "block 12 chunk 4: device status 0xE1";
  failed.attempts = 1;
  failed.serial = "00:11:22:33:02:01";
  // The outcome in parts is what makes the middle step possible. Without it, the test above goes
  // straight from the whole reason to "failed, serial ..." at 80 columns.
  DownloadOutcome chunk;
  chunk.step = DownloadStep::ChunkWrite;
  chunk.block = 12;
  chunk.chunk = 4;
  chunk.reason = ReasonForResult(0xE1);
  // At 80 the line takes 78 columns with the full name. At 66 only "pf" leaves enough space for
  // the status, and the line takes 65, the most allowed. At 60 the status goes, and the full name
  // fits again.
  const struct {
    int columns;
    const char* live;
  } cases[] = {
      {80, "/tmp/trial-t/pf  failed: device status 0xE1, serial 00:11:22:33:02:01 rejected"},
      {66, "pf  failed: device status 0xE1, serial 00:11:22:33:02:01 rejected"},
      {60, "/tmp/trial-t/pf  failed, serial 00:11:22:33:02:01 rejected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    LiveRig rig({"/tmp/trial-t/pf", "/dev/ttyUSB9"}, {c.columns, 24});
    rig.display->Status(0, OneShot(failed, chunk));
    rig.display->Progress(1, 10, 49, 1.0);
    rig.TickLater();
    ASSERT_EQ(rig.screen.Shown().size(), 2u);
    EXPECT_EQ(rig.screen.Shown()[0], c.live);
  }
}

// A station of the trial at 80 columns, its ports in two folders: a name is said in fewer parts
// (never cut at its start), a paused slot keeps its reason before how to resume, and a board's
// S/N is whole, also while it is flashed.
TEST(LiveDisplay, AStationLineAtEightyColumnsKeepsTheNameTheReasonAndTheSerialWhole) {
  // Passed to Worded only inside the loop, so these statuses hold just the facts: the place of the
  // failure, the attempts, the board and its serial.
  SlotStatus paused(SlotState::Paused, station::SlotCause::FailedAttempts);
  DownloadOutcome select;
  select.step = DownloadStep::BlockSelect;
  select.block = 12;
  select.reason = ReasonForResult(0xE3);
  paused.lastResult = select;
  paused.attempt = 3;
  paused.maxAttempts = 3;
  paused.board = 2;
  paused.serial = "00:11:22:33:03:01";
  SlotStatus flashing(SlotState::Flashing);
  flashing.board = 4;
  flashing.attempt = 1;
  flashing.maxAttempts = 3;
  flashing.serial = "00:11:22:33:03:02";
  // The last port lies in another folder, so the names have no common folder to leave out; "s3" is
  // still enough to tell the slot apart.
  const std::vector<std::string> ports = {"/tmp/trial-t/s0", "/tmp/trial-t/s1", "/tmp/trial-t/s2",
                                          "/tmp/trial-t/s3", "/dev/ttyUSB9"};
  // Paused at 80, the line takes 72 columns, and even the short hint would bring it to 89, so the
  // hint goes. At 100 the full one fits with 97. A flashing line gives up the rate first, then the
  // time or the bar, and keeps the percentage and the serial down to 32 columns.
  const struct {
    const char* what;
    int columns;
    SlotStatus status;
    bool progress;
    const char* line;
  } cases[] = {
      {"paused", 80, paused, false,
       "s3  paused: device status 0xE3: replace the board, S/N 00:11:22:33:03:01"},
      {"paused", 100, paused, false,
       "s3  paused: device status 0xE3: replace the board, S/N 00:11:22:33:03:01 -- press Enter to "
       "resume"},
      {"paused", 60, paused, false, "s3  paused: replace the board, S/N 00:11:22:33:03:01"},
      {"flashing", 80, flashing, true,
       "s3  [##########----------]  51%     5.0 KiB/s  0:05 left  S/N 00:11:22:33:03:02"},
      {"flashing", 70, flashing, true,
       "s3  [##########----------]  51%  0:05 left  S/N 00:11:22:33:03:02"},
      {"flashing", 60, flashing, true, "s3  [##########----------]  51%  S/N 00:11:22:33:03:02"},
      {"flashing", 50, flashing, true, "s3  51%  0:05 left  S/N 00:11:22:33:03:02"},
      {"flashing", 32, flashing, true, "s3  51%  S/N 00:11:22:33:03:02"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.columns));
    DisplaySettings settings;
    settings.resumeHint = ResumeHint(true, 1);
    settings.shortResumeHint = ShortResumeHint(true, 1);
    LiveRig rig(ports, {c.columns, 24}, settings);
    rig.display->Status(3, station::Worded(c.status));
    // 25 of 49 is 51%. At 25 in 5.0 s the remaining 24 take 4.8 s, shown as 0:05.
    if (c.progress) rig.display->Progress(3, 25, 49, 5.0);
    rig.TickLater();
    const std::vector<std::string> shown = rig.screen.Shown();
    ASSERT_EQ(shown.size(), ports.size());
    EXPECT_EQ(shown[3], c.line);
    for (const std::string& row : shown) {
      // A row starting with "tmp/" or "dev/" would be a path that lost its first slash, so a name
      // cut at its front.
      EXPECT_EQ(row.rfind("tmp/", 0), std::string::npos) << row;
      EXPECT_EQ(row.rfind("dev/", 0), std::string::npos) << row;
    }
  }
}

// The names a grid's cells give the ports: as few of their last parts as tell them apart.
TEST(LiveDisplay, AGridCellNamesItsPortByTheEndOfItsName) {
  // Two ports that both end in tty0 need one more part, with "..." for what is left out, while
  // tty0 and tty1 differ in the last part already. Shorter names are padded to the longest, so the
  // cells line up.
  const struct {
    std::vector<std::string> ports;
    const char* row;
  } cases[] = {
      {{"/dev/ttyUSB0", "/dev/ttyUSB1"}, "ttyUSB0 waiting   ttyUSB1 waiting"},
      {{"/tmp/trial-t/s3", "/dev/ttyUSB9"}, "s3      waiting   ttyUSB9 waiting"},
      {{"/tmp/a/tty0", "/tmp/b/tty0"}, ".../a/tty0 waiting   .../b/tty0 waiting"},
      {{"/tmp/a/tty0", "/tmp/b/tty1"}, "tty0 waiting   tty1 waiting"},
      {{"COM3", "COM12"}, "COM3  waiting   COM12 waiting"},
  };
  for (const auto& c : cases) {
    // One row for the lines: the two slots share it as cells.
    LiveRig rig(c.ports, {80, 2});
    for (std::size_t i = 0; i < c.ports.size(); ++i)
      rig.display->Status(i, {SlotState::Waiting, "waiting for a board"});
    rig.TickLater();
    EXPECT_EQ(rig.screen.Shown(), std::vector<std::string>{c.row}) << c.ports[0];
  }
}

// A passed board still in place when the station stops (or its count is reached) waits to be
// taken out: its line says so, with its S/N, and not that a board was stopped.
TEST(Display, APassedBoardInPlaceAtTheEndIsSaidAsPassedNotStopped) {
  SlotStatus passed(SlotState::Passed);
  passed.board = 6;
  passed.serial = "00:11:22:33:00:9E";
  SlotStatus stopped(SlotState::Stopped);
  stopped.board = 6;
  stopped.serial = passed.serial;
  // The same board and serial as when stopped; only the state differs. The plain line then adds
  // "(done)", and the live one at 40 columns does not.
  SlotStatus done = stopped;
  done.state = SlotState::Done;
  // No board number here, which is how the display can tell that the slot is empty. The passed
  // board is then only mentioned as the last one.
  SlotStatus gone(SlotState::Stopped);  // the board was taken out before the stop
  const struct {
    const char* what;
    std::vector<SlotStatus> told;
    const char* plain;
    const char* live;  // at 40 columns
  } cases[] = {
      {"stopped",
       {passed, stopped},
       "p: ok #6, S/N 00:11:22:33:00:9E -- remove the board",
       "p  ok #6, S/N 00:11:22:33:00:9E"},
      {"done",
       {passed, done},
       "p: ok #6, S/N 00:11:22:33:00:9E -- remove the board (done)",
       "p  ok #6, S/N 00:11:22:33:00:9E"},
      {"taken out",
       {passed, {SlotState::Waiting, station::SlotCause::BoardWanted}, gone},
       "p: stopped",
       "p  stopped (last: ok #6)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CapturedStream out;
    ProgressDisplay plain({"p"}, false, out.file);
    LiveRig rig({"p"}, {40, 24});
    // Both displays are told the same statuses, so any difference in the lines comes from the kind
    // of display.
    for (const SlotStatus& status : c.told) {
      plain.Status(0, station::Worded(status));
      rig.display->Status(0, station::Worded(status));
    }
    const std::string lines = out.Take();
    // The plain display prints a line for earlier statuses as well, so only the text from the last
    // "p: " on is compared.
    EXPECT_EQ(lines.substr(lines.rfind("p: ")), std::string(c.plain) + "\n");
    rig.TickLater();
    EXPECT_EQ(rig.screen.Shown(), std::vector<std::string>{c.live});
  }
}

// The engine's notes say the tool's name; on the terminal the program says its own.
TEST(Display, TheEnginesNotesAreSaidInTheProgramsName) {
  CapturedStream out;
  ProgressDisplay display({"p"}, false, out.file);
  // The note's ready text begins with "uartburn:", and the expected line begins with
  // "uartburn-cli:" in its place; the rest is unchanged.
  display.Noted({station::StationNote::Kind::SerialUnaccounted,
                 {"1025", "ttyUSB3", "7", "10:32:11"},
                 0,
                 "uartburn: serial 1025 was taken for ttyUSB3 board 7 at 10:32:11 and never "
                 "recorded: check that board"});
  // Gives two lines, the reason and then the record itself, so that its content is not lost when
  // it could not be written.
  display.RecordUnsaved("a record cannot be saved", "{}");
  // A note that begins with a port's name is printed as it is, with no program name put in front.
  display.Note("p: result hook: exit status 0");
  EXPECT_EQ(out.Take(),
            "uartburn-cli: serial 1025 was taken for ttyUSB3 board 7 at 10:32:11 and never "
            "recorded: check that board\nuartburn-cli: a record cannot be saved\n"
            "uartburn-cli: unsaved record: {}\np: result hook: exit status 0\n");
}

}  // namespace
}  // namespace uartburn::cli
