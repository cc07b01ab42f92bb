// What the station engine tells about a slot, as the operator sees it on a terminal: one slot on
// a scripted port and virtual time, its hooks wired to the display as the station wires them.

#include <gtest/gtest.h>

#include "cli/progress_display.h"
#include "cli/terminal_text.h"
#include "protocol/loader_protocol.h"
#include "station/station_slot.h"
#include "station/status_words.h"
#include "tests/cli/screen.h"
#include "tests/support/fixture_device.h"
#include "tests/support/image_fixture.h"
#include "tests/support/model_device.h"

namespace uartburn::cli {
namespace {

using namespace std::chrono_literals;
using station::SlotState;
using station::StationSlot;
using uartburn::testing::FixtureDevice;
using uartburn::testing::Loader;
using uartburn::testing::ModelDevice;
using uartburn::testing::Screen;

// A 4-block image keeps each flash short on virtual time.
ByteString SmallImage() {
  ByteString image(FlashSize, 0x00);
  const ByteString random = uartburn::testing::RandomImage(40);
  std::copy(random.begin() + FirstBlock * BlockSize, random.begin() + 16 * 1024,
            image.begin() + FirstBlock * BlockSize);
  return image;
}

// Two boards, each taken away once flashed; the fixture then stays empty for 6 s.
sim::FixtureConfig TwoBoards() {
  sim::FixtureConfig fixture;
  fixture.boards = 2;
  fixture.talkFor = 0ms;
  fixture.away = 6s;
  return fixture;
}

class StationDisplay : public ::testing::Test {
 protected:
  StationDisplay() {
    out_ = open_memstream(&text_, &size_);
    DisplaySettings settings;
    settings.now = [this] { return loop.Now(); };
    settings.size = [this] { return TerminalSize{columns, 10}; };
    settings.resumeHint = ResumeHint(true, 1);
    settings.shortResumeHint = ShortResumeHint(true, 1);
    settings.totals = true;
    display = std::make_unique<ProgressDisplay>(std::vector<std::string>{"ttyTEST0"}, true, out_,
                                                settings);
    Tick();
  }
  ~StationDisplay() override {
    std::fclose(out_);
    free(text_);
  }
  // The main thread's redraw timer, on virtual time.
  void Tick() {
    display->Tick();
    if (!interrupted) loop.After(ProgressDisplay::RedrawSpacing, [this] { Tick(); });
  }
  // The screen's live rows at `when`.
  void LookAt(Clock::duration when, std::vector<std::string>& rows) {
    loop.At(Clock::time_point{} + when, [this, &rows] {
      std::fflush(out_);
      Screen screen(static_cast<std::size_t>(columns), 10);
      screen.Feed(std::string(text_, size_));
      rows = screen.Shown();
    });
  }
  void Run(Clock::duration until) {
    loop.At(Clock::time_point{} + until, [this] { interrupted = true; });
    StationSlot::Hooks hooks;
    hooks.status = [this](const station::SlotStatus& s) { display->Status(0, station::Worded(s)); };
    hooks.counts = [this](const station::SlotCounts& c) { display->Counts(0, c); };
    hooks.started = [this](int, int) { display->AttemptStarted(0); };
    hooks.progress = [this](int sent, int total, double seconds) {
      display->Progress(0, sent, total, seconds);
    };
    hooks.findPort = []() -> StationSlot::PortWhere { return {std::string("ttyTEST0"), ""}; };
    const ByteString image = SmallImage();
    StationSlot slot(link, loop, image, settings, hooks, interrupted, resume);
    slot.Run("ttyTEST0");
    display->Finish();
  }

  int columns = 100;  // the terminal's width, as the display asks it at each drawing
  uartburn::testing::VirtualEventLoop loop;
  uartburn::testing::ScriptedPort port{loop};
  SerialLink link{port, loop};
  StationSlot::Settings settings;
  std::atomic<bool> interrupted{false};
  std::atomic<int> resume{0};
  std::unique_ptr<ProgressDisplay> display;

 private:
  std::FILE* out_;
  char* text_ = nullptr;
  std::size_t size_ = 0;
};

TEST_F(StationDisplay, APassedBoardTakenAwayLeavesItsResultOnTheLine) {
  FixtureDevice device(loop, port, Loader(), TwoBoards());
  std::vector<std::string> whileEmpty;
  bool looked = false;
  // Once the first board is gone: the fixture is empty for a while.
  port.responder = [&, answer = port.responder](const ByteString& sent) {
    if (!looked && device.fixture.BoardsFlashed() == 1 &&
        device.fixture.CurrentPhase() == sim::BoardFixture::Phase::Away) {
      looked = true;
      LookAt(loop.Now() - Clock::time_point{} + 4s, whileEmpty);
    }
    answer(sent);
  };
  Run(40s);
  ASSERT_FALSE(whileEmpty.empty());
  EXPECT_EQ(whileEmpty[0], "ttyTEST0  waiting for a board (last: ok #1)");
  // One board in a few seconds is no pace yet.
  EXPECT_EQ(whileEmpty[1],
            "total: 1 passed, 0 rejected, 0 stopped, - boards/h (1 first time, 0 after retry)");
}

// The pace is a dash until two boards have passed and a minute has gone, then boards an hour.
TEST_F(StationDisplay, ThePaceShowsOnceTwoBoardsHavePassedAndAMinuteHasGone) {
  FixtureDevice device(loop, port, Loader(), TwoBoards());
  const struct {
    Clock::duration when;
    const char* pace;
  } cases[] = {{30s, "- boards/h"}, {59500ms, "- boards/h"}, {60500ms, "120 boards/h"}};
  std::vector<std::vector<std::string>> rows(std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) LookAt(cases[i].when, rows[i]);
  Run(61s);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_GE(rows[i].size(), 2u) << i;
    EXPECT_EQ(rows[i][1], std::string("total: 2 passed, 0 rejected, 0 stopped, ") + cases[i].pace +
                              " (2 first time, 0 after retry)")
        << i;
  }
}

// A paused slot's line on a narrower terminal gives up where the attempts ended and generic
// words first, then the long resume hint, and keeps what went wrong and what to do.
struct PausedLine {
  int columns;
  const char* line;
};
class StationDisplayWidth : public StationDisplay,
                            public ::testing::WithParamInterface<PausedLine> {};

TEST_P(StationDisplayWidth, ABoardThatKeepsFailingPausesAndTheLineSaysWhyAndHowToResume) {
  columns = GetParam().columns;
  sim::ReplyFault refuse;
  refuse.opcode = 0x02;  // the start command, with a bad key
  refuse.kind = sim::FaultKind::Status;
  refuse.status = sim::status::BadKey;
  ModelDevice device(loop, port, Loader({refuse}));
  std::vector<std::string> paused;
  LookAt(25s, paused);
  Run(30s);
  ASSERT_FALSE(paused.empty());
  EXPECT_EQ(paused[0], GetParam().line);
  EXPECT_LT(TextColumns(paused[0]), static_cast<std::size_t>(columns));
  EXPECT_EQ(paused[1].rfind("total: 0 passed, 1 rejected", 0), 0u) << paused[1];
}

INSTANTIATE_TEST_SUITE_P(
    Widths, StationDisplayWidth,
    ::testing::Values(
        PausedLine{100,
                   "ttyTEST0  paused: 3 failed attempts (last: device status 0xE2): replace the "
                   "board -- Enter resumes"},
        PausedLine{80, "ttyTEST0  paused: device status 0xE2: replace the board -- Enter resumes"},
        PausedLine{40, "ttyTEST0  paused: replace the board"}));

}  // namespace
}  // namespace uartburn::cli
