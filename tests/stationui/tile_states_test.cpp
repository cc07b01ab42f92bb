// Each tile state as the engine's reports leave it: through the queued view, the page and the
// tile, down to the pixels the tile paints.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>

#include "stationui/queued_slot_view.h"
#include "stationui/station_page.h"
#include "stationui/tile_grid.h"
#include "tests/stationui/station_fixture.h"

namespace uartburn {
namespace {

using station::SlotCause;
using station::SlotState;
using station::SlotStatus;
using station::SlotView;

// One row of the table: `events` plays engine reports into a view, the other fields say what the
// tile must then show. `colour` is written the way QColor::name() returns it, "#rrggbb" in lower
// case, because it is compared as text.
struct TileCase {
  const char* name;
  std::function<void(SlotView&)> events;
  const char* colour;
  const char* word;
  std::vector<const char*> detail;  // each appears in what the tile shows below its word
};

// The constructor takes only state and cause, so the board and attempt figures are filled in here;
// the other fields keep their defaults.
SlotStatus Status(SlotState state, SlotCause cause, int board, int attempt, int maxAttempts) {
  SlotStatus status(state, cause);
  status.board = board;
  status.attempt = attempt;
  status.maxAttempts = maxAttempts;
  return status;
}

// A failed attempt's words, as a lower layer gives them.
SlotStatus Failure(SlotStatus status, const std::string& words) {
  status.detail = words;
  return status;
}

// Every case reports on slot 0, the only slot the test's page has. Case names become test names
// with each character that is no letter or digit turned into '_', so two names must differ in more
// than punctuation: gtest refuses duplicates.
const TileCase Cases[] = {
    {"waiting",
     [](SlotView& v) {
       v.Status(0, {SlotState::Waiting, SlotCause::BoardWanted});
     },
     "#757575",
     "WAITING",
     {"waiting for a board"}},
    {"waiting for what holds the slot, as the engine words it",
     [](SlotView& v) {
       // The count travels in the status and ends up in the sentence: 500 here gives "the last
       // places of 500".
       SlotStatus waiting{SlotState::Waiting, SlotCause::CountOnOtherSlots};
       waiting.count = 500;
       v.Status(0, waiting);
     },
     "#757575",
     "WAITING",
     {"the last places of 500 are held by other slots waiting for their boards"}},
    {"waiting for the result hook",
     [](SlotView& v) {
       v.Status(0, {SlotState::Waiting, SlotCause::HookPending});
     },
     "#757575",
     "WAITING",
     {"waiting for the result hook"}},
    // After a pass a loader answered the look for the board's removal, then went quiet: the
    // station cannot tell whether a board stays, and the operator is told to act.
    {"a board that answered and went quiet is to be taken out",
     [](SlotView& v) {
       // The state is still Waiting and the colour the same grey; the cause alone changes the big
       // word from WAITING to TAKE OUT.
       v.Status(0, {SlotState::Waiting, SlotCause::QuietInFixture});
     },
     "#757575",
     "TAKE OUT",
     {"answered, then went quiet: take it out, then place the next one"}},
    {"the count reached ends the slot",
     [](SlotView& v) { v.Status(0, {SlotState::Done}); },
     "#2e7d32",
     "DONE",
     {"the count is reached"}},
    {"flashing shows percent and time left",
     [](SlotView& v) {
       // No Flashing status is sent here: the start of the attempt and its progress are enough to
       // turn the tile blue with the word FLASHING.
       v.AttemptStarted(0);
       v.Progress(0, 25, 100, 5.0);  // 5 s for a quarter: 15 s to go
     },
     "#1565c0",
     "FLASHING",
     {"25%", "0:15 left"}},
    {"a new attempt's progress starts afresh",
     [](SlotView& v) {
       v.AttemptStarted(0);
       v.Progress(0, 90, 100, 9.0);
       v.Status(0, Failure(Status(SlotState::Failed, SlotCause::None, 1, 1, 3), "x"));
       // The engine says it flashes, then the download begins.
       v.Status(0, Status(SlotState::Flashing, SlotCause::None, 1, 2, 3));
       v.AttemptStarted(0);
     },
     "#1565c0",
     "FLASHING",
     {"0%", "board #1, attempt 2 of 3"}},
    {"passed holds the board's number",
     [](SlotView& v) {
       v.AttemptStarted(0);
       v.Progress(0, 100, 100, 9.0);
       v.Status(0, Status(SlotState::Passed, SlotCause::None, 7, 1, 3));
     },
     "#2e7d32",
     "PASSED",
     {"#7 — remove the board"}},
    {"failed says why and which attempt comes",
     [](SlotView& v) {
       // Attempt 1 of 3 failed, so the tile names the one after it: 1 + 1 gives "attempt 2 of 3".
       // The reason comes from the status's detail.
       v.Status(0, Failure(Status(SlotState::Failed, SlotCause::None, 2, 1, 3),
                           "block 12: CRC mismatch"));
     },
     "#ef6c00",
     "FAILED",
     {"block 12: CRC mismatch", "retrying, attempt 2 of 3"}},
    {"the last failed attempt promises no retry",
     [](SlotView& v) {
       // The attempt equals the maximum, 3 of 3, so none is left to announce. The table can only
       // list text that must appear; the test body checks that "retrying" is absent.
       v.Status(0, Failure(Status(SlotState::Failed, SlotCause::None, 2, 3, 3), "no reply"));
     },
     "#ef6c00",
     "FAILED",
     {"no reply"}},
    {"paused says why and how to go on, as the engine words it",
     [](SlotView& v) {
       // The lower layer's words are set inside the engine's sentence as the last reason. The
       // expected text includes the line break, so moving the break in the wording fails this
       // case.
       v.Status(0,
                Failure(Status(SlotState::Paused, SlotCause::FailedAttempts, 2, 3, 3), "no reply"));
     },
     "#c62828",
     "PAUSED",
     {"3 failed attempts (last: no reply): replace the board,\npress Enter or click"}},
    {"port missing gives the reason",
     [](SlotView& v) {
       v.Status(0, {SlotState::PortMissing, SlotCause::OpenRetrying,
                    "cannot open /dev/ttyUSB9: no such device"});
     },
     "#373737",
     "NO PORT",
     {"cannot open /dev/ttyUSB9: no such device"}},
    {"records that cannot be saved",
     [](SlotView& v) {
       // The status's detail holds only the cause of the failure; "records cannot be saved:" and
       // the hint to go on are put around it from the state and cause.
       v.Status(0, {SlotState::RecordsFailing, SlotCause::RecordsUnsaved,
                    "cannot write the log /x: disk full"});
     },
     "#c62828",
     "NOT RECORDED",
     {"records cannot be saved: cannot write the log /x: disk full", "press Enter or click"}},
};

class TileStates : public ::testing::TestWithParam<TileCase> {};

// Runs one row on a fresh one-slot page: the events go through the queued view, are delivered, and
// the tile is then checked twice, first by the look it computes and then by the pixels it paints.
TEST_P(TileStates, ColourAndTextFollowTheEngine) {
  const TileCase& c = GetParam();
  stationui::StationPage page;
  page.resize(800, 600);
  page.SetStation({}, {"ttyUSB0"});
  page.SetRunning(true);
  stationui::QueuedSlotView view(page, 1);
  c.events(view);
  // The view only queues its calls to the page, so the tile's look must not be read before they
  // are delivered.
  testing::Deliver();

  stationui::SlotTile* tile = page.Tile(0);
  const stationui::TileLook look = tile->Look();
  EXPECT_EQ(look.background.name().toStdString(), c.colour);
  EXPECT_EQ(look.word.toStdString(), c.word);
  // Joined so that a row need not say which of the two texts holds a part: "25%" and "board #1,
  // attempt 2 of 3" are looked for in the same string.
  const std::string shown = (look.progress + "\n" + look.detail).toStdString();
  for (const char* part : c.detail) EXPECT_NE(shown.find(part), std::string::npos) << shown;
  // This must stay the same text as the case's name in the table; if they differ, the check for
  // the absent words no longer runs.
  if (std::string(c.name) == "the last failed attempt promises no retry") {
    EXPECT_EQ(shown.find("retrying"), std::string::npos) << shown;
  }
  // The whole tile wears the colour, not only a label in it.
  page.show();
  const QImage pixels = tile->grab().toImage();
  ASSERT_FALSE(pixels.isNull());
  // One point lies 6 px from the left edge at mid-height, the other 6 px from the right edge and
  // 10 px lower. A coloured label in the middle of the tile would reach neither.
  EXPECT_EQ(pixels.pixelColor(6, pixels.height() / 2).name().toStdString(), c.colour);
  EXPECT_EQ(pixels.pixelColor(pixels.width() - 6, pixels.height() / 2 + 10).name().toStdString(),
            c.colour);
}

INSTANTIATE_TEST_SUITE_P(Table, TileStates, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TileCase>& info) {
                           // gtest allows only letters, digits and underscores in these names, so
                           // "port missing gives the reason" becomes
                           // "port_missing_gives_the_reason".
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             // The cast matters: std::isalnum is undefined for a negative char,
                             // which a byte outside ASCII can be.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// Two slots, with reports for slot 1 only, so the test also shows that slot 0 keeps its zero
// counts.
TEST(Tiles, ShowThePortsStableNameSerialAndCounts) {
  stationui::StationPage page;
  page.SetStation({}, {"ttyUSB0", "ttyUSB1"});
  page.SetRunning(true);
  stationui::QueuedSlotView view(page, 2);
  PortIdentity identity;
  identity.device = "/dev/ttyUSB1";
  identity.usbSerial = "A10K3XYZ";
  // The by-path name comes first and the by-id name second, yet the subtitle expects the by-id
  // one, without its directory: the choice does not go by order.
  identity.stableNames = {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0",
                          "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0"};
  view.Identity(1, identity);
  station::SlotCounts counts;
  // The tile adds both kinds of pass, 10 + 2 = 12, while the header's totals list them apart.
  counts.passedFirst = 10;
  counts.passedRetry = 2;
  counts.rejected = 1;
  view.Counts(1, counts);
  testing::Deliver();
  const stationui::TileLook look = page.Tile(1)->Look();
  // Slots count from 0 in the code and from 1 on the screen, so slot 1 is titled "2".
  EXPECT_EQ(look.title.toStdString(), "2  ttyUSB1");
  EXPECT_EQ(look.subtitle.toStdString(),
            "usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0  adapter A10K3XYZ");
  EXPECT_EQ(look.counts.toStdString(), "passed 12 · rejected 1");
  EXPECT_EQ(page.Tile(0)->Look().counts.toStdString(), "passed 0 · rejected 0");
  EXPECT_NE(page.Header()->TotalsText().toStdString().find("Passed first time 10 · after retry "
                                                           "2 · rejected 1 · stopped 0"),
            std::string::npos)
      << page.Header()->TotalsText().toStdString();
}

// Counts the queued calls that reach an object.
struct CallCounter : QObject {
  int count = 0;
  // Qt delivers a queued call to its receiver as a MetaCall event. Returning false lets the event
  // go on to the object, so counting does not swallow the call.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MetaCall) ++count;
    return false;
  }
};

TEST(Tiles, ANoteShowsInTheHeaderOnOneShortLine) {
  stationui::StationPage page;
  page.SetStation({}, {"a"});
  page.SetRunning(true);
  stationui::QueuedSlotView view(page, 1);
  // The first line alone is 16 + 5000 characters, so the note must be shortened as well as cut at
  // the line break.
  view.Note("unsaved record: " + std::string(5000, 'x') + "\nsecond line");
  testing::Deliver();
  const QString note = page.Header()->NoteText();
  EXPECT_TRUE(note.startsWith("unsaved record: xxx"));
  EXPECT_LE(note.size(), 301);
  EXPECT_FALSE(note.contains("second line"));
}

TEST(Tiles, ProgressFromABusySlotIsCoalescedToTheNewest) {
  stationui::StationPage page;
  page.SetStation({}, {"a"});
  page.SetRunning(true);
  stationui::QueuedSlotView view(page, 1);
  view.AttemptStarted(0);
  // No events are processed inside this loop, so all 60 reports arrive while the page has yet to
  // take the first.
  for (int sent = 1; sent <= 60; ++sent) view.Progress(0, sent, 100, sent * 0.1);
  CallCounter calls;
  // Installing the filter after the reports were sent still counts them, since filters see an
  // event when it is delivered, not when it is posted. It has to be in place before Deliver().
  page.installEventFilter(&calls);
  testing::Deliver();
  // The start and one progress call with the newest figures; the 59 before it queued nothing.
  EXPECT_EQ(calls.count, 2);
  EXPECT_EQ(page.Tile(0)->Look().percent, 60);
}

// Covers both orders: reports still queued when the page is destroyed, and reports made
// afterwards. There is nothing to compare; the test passes by running to its end.
TEST(Tiles, ReportsForAPageThatIsGoneAreDropped) {
  // Held by pointer so that the page can be destroyed while the view made from it lives on.
  auto page = std::make_unique<stationui::StationPage>();
  page->SetStation({}, {"a"});
  page->SetRunning(true);
  stationui::QueuedSlotView view(*page, 1);
  view.Progress(0, 1, 10, 0.1);
  view.Status(0, {SlotState::Waiting, SlotCause::BoardWanted});
  page.reset();
  testing::Deliver();  // nothing to crash on
  view.Progress(0, 2, 10, 0.2);
  testing::Deliver();
}

struct GridCase {
  int count, width, height;
  int columns, rows;
};

TEST(TileGrid, FillsTheAreaAndReflowsOnResize) {
  // The shape follows the area as well as the count: 4 tiles in 1600x300 go in one row of 400x300
  // cells, while in 800x600 they go 2 by 2. Five tiles take 3 x 2 and leave a cell empty, and a
  // count of 0 still gives one cell.
  const GridCase cases[] = {
      {1, 800, 600, 1, 1},  {2, 800, 600, 2, 1},    {4, 800, 600, 2, 2},    {4, 1600, 300, 4, 1},
      {4, 300, 1600, 1, 4}, {5, 1024, 600, 3, 2},   {32, 1920, 1080, 8, 4}, {32, 1080, 1920, 4, 8},
      {0, 800, 600, 1, 1},  {16, 1920, 1000, 4, 4}, {8, 1920, 1000, 4, 2},  {12, 1920, 1000, 4, 3},
  };
  for (const GridCase& c : cases) {
    const stationui::GridShape shape = stationui::FitGrid(c.count, c.width, c.height);
    EXPECT_EQ(shape.columns, c.columns) << c.count << " in " << c.width << "x" << c.height;
    EXPECT_EQ(shape.rows, c.rows) << c.count << " in " << c.width << "x" << c.height;
  }
  stationui::StationPage page;
  page.SetStation({}, std::vector<std::string>(8, "p"));
  page.resize(1600, 500);
  page.show();
  // The new size reaches the grid through events, so they are processed before its shape is read,
  // here and after the second resize.
  QCoreApplication::processEvents();
  const int wide = page.Grid()->Shape().columns;
  page.resize(500, 1600);
  QCoreApplication::processEvents();
  // Only the direction is asked for: a page wider than tall must have more columns than a tall
  // one. Exact shapes are checked on FitGrid above.
  EXPECT_GT(wide, page.Grid()->Shape().columns);
  // No tile leaves the grid.
  for (std::size_t i = 0; i < page.Slots(); ++i) {
    // A tile's geometry is in its parent's coordinates, hence the comparison with the grid's own
    // rect(), which starts at 0,0.
    EXPECT_TRUE(page.Grid()->rect().contains(page.Tile(i)->geometry())) << i;
  }
}

// Seconds in, clock text out: 750 is 12 x 60 + 30, and 3723 is 3600 + 2 x 60 + 3, where the hour
// appears and the minutes gain a leading zero. The fraction of 7.4 is dropped and a negative time
// reads as zero.
TEST(TileText, DurationsReadAsClockTimes) {
  EXPECT_EQ(stationui::FormatDuration(0).toStdString(), "0:00");
  EXPECT_EQ(stationui::FormatDuration(7.4).toStdString(), "0:07");
  EXPECT_EQ(stationui::FormatDuration(750).toStdString(), "12:30");
  EXPECT_EQ(stationui::FormatDuration(3723).toStdString(), "1:02:03");
  EXPECT_EQ(stationui::FormatDuration(-3).toStdString(), "0:00");
}

}  // namespace
}  // namespace uartburn
