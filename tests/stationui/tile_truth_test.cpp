// What a tile says of the board in its fixture stays true at every moment: the window with the
// real station engine against uartburn-sim fixtures over real pseudo-terminals.
#include <gtest/gtest.h>

#include <QTest>

#include <set>

#include "stationui/station_language.h"
#include "stationui/station_page.h"
#include "stationui/station_window.h"
#include "tests/stationui/station_fixture.h"
#include "tests/support/command.h"
#ifdef UARTBURN_WITH_DATABASE
#include "tests/database/line_fixture.h"
#endif

namespace uartburn {
namespace {

using namespace std::chrono_literals;
using station::SlotCause;
using station::SlotState;
using testing::Count;
using testing::SimProcess;

class TileTruth : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::TempDir();
    setup.imagePath = testing::WriteStationImage(dir);
    setup.logPath = dir + "/boards.jsonl";
    setup.settleSeconds = 0.3;
  }
  std::unique_ptr<stationui::StationWindow> Start() {
    stationui::StationWindow::Seams seams;
    seams.sound = [](stationui::SoundCue) {};
    auto window = std::make_unique<stationui::StationWindow>(seams);
    EXPECT_EQ(window->Launch(setup).toStdString(), "");
    window->show();
    return window;
  }
  std::string Records() const { return testing::Slurp(setup.logPath); }
  void StopAndWait(stationui::StationWindow& window) {
    window.Stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.Running(); }, 10000));
  }
  void SerialsFrom100() {
    setup.serialAt = "0x3010";
    setup.serialFormat = "u32le";
    setup.serialStart = "100";
  }

  std::string dir;
  stationui::StationSetup setup;
};

// A pass that ends just before Stop is counted on its tile as in the header, and the stopped
// tile still says to take the passed board out, with what to press to go on.
TEST_F(TileTruth, AStoppedTileWhoseBoardPassedStillSaysToTakeItOut) {
  std::vector<std::unique_ptr<SimProcess>> fixtures;
  fixtures.push_back(std::make_unique<SimProcess>(
      std::vector<std::string>{"--boards", "1", "--baud", "57600", "--talk-for", "60000"}));
  for (int i = 0; i < 3; ++i) {
    fixtures.push_back(std::make_unique<SimProcess>(
        std::vector<std::string>{"--boards", "1", "--talk-for", "60000"}));
  }
  for (auto& fixture : fixtures) setup.ports.push_back(fixture->path());
  SerialsFrom100();
  auto window = Start();
  const std::string slow = "\"port\": \"" + setup.ports[0] + "\"";
  ASSERT_TRUE(QTest::qWaitFor([&] { return Records().find(slow) != std::string::npos; }, 30000))
      << Records();
  QTest::qWait(100);
  StopAndWait(*window);
  ASSERT_EQ(Count(Records(), "\"result\": \"ok\""), 4) << Records();
  EXPECT_EQ(window->Page()->Totals().Passed(), 4);
  for (std::size_t i = 0; i < 4; ++i) {
    const stationui::TileLook look = window->Page()->Tile(i)->Look();
    EXPECT_EQ(look.word.toStdString(), "STOPPED") << i;
    EXPECT_EQ(look.counts.toStdString(), "passed 1 · rejected 0") << i;
    EXPECT_EQ(look.detail.toStdString(), "#1 — remove the board\npress Start to go on") << i;
    EXPECT_FALSE(look.value.isEmpty()) << i;  // still the board in place's
  }
}

// A fixture whose port goes away with each board: the NO PORT tile shows no board's value,
// and each new board's tile only its own.
TEST_F(TileTruth, ANoPortTileShowsNoValueOfTheBoardsThatWentWithThePort) {
  const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
  SimProcess fixture({"--boards", "3", "--hang-up-after", "30", "--away", "1500"});
  setup.ports = {fixture.path()};
  SerialsFrom100();
  auto window = Start();
  std::vector<std::string> shownWithoutPort;
  std::set<std::string> noPortDetails;
  const auto watch = [&] {
    const stationui::SlotTile* tile = window->Page()->Tile(0);
    if (tile->Model().status.state == SlotState::PortMissing) {
      noPortDetails.insert(tile->Look().detail.toStdString());
      if (!tile->Look().value.isEmpty())
        shownWithoutPort.push_back(tile->Look().value.toStdString());
    }
    return Count(Records(), "\"result\": \"failed\"") >= 3;
  };
  ASSERT_TRUE(QTest::qWaitFor(watch, 30000)) << Records();
  EXPECT_FALSE(noPortDetails.empty());
  EXPECT_TRUE(shownWithoutPort.empty()) << shownWithoutPort.front();
  for (const std::string& detail : noPortDetails) {
    EXPECT_NE(detail.find("请检查电路板连接和 USB 线"), std::string::npos) << detail;
  }
  StopAndWait(*window);
}

// --count reached with passed boards still in place: DONE says to take each out until it is
// gone; and a slot held back by the count never says that boards are being flashed elsewhere
// while none is.
TEST_F(TileTruth, DoneSaysToTakeThePassedBoardOutUntilItIsGone) {
  SimProcess first({"--boards", "1", "--talk-for", "2500"});
  SimProcess second({"--boards", "1", "--talk-for", "2500"});
  setup.ports = {first.path(), second.path()};
  setup.count = 2;
  SerialsFrom100();
  auto window = Start();
  const auto done = [&](std::size_t i) {
    return window->Page()->Tile(i)->Model().status.state == SlotState::Done;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return done(0) && done(1); }, 20000)) << Records();
  for (std::size_t i = 0; i < 2; ++i) {
    const stationui::TileLook look = window->Page()->Tile(i)->Look();
    EXPECT_EQ(look.detail.toStdString(), "the count is reached\n#1 — remove the board") << i;
    EXPECT_FALSE(look.value.isEmpty()) << i;
  }
  // Taken out: the station ends, the tiles say only that the count is reached.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Running(); }, 10000));
  for (std::size_t i = 0; i < 2; ++i) {
    const stationui::TileLook look = window->Page()->Tile(i)->Look();
    EXPECT_EQ(look.detail.toStdString(), "the count is reached") << i;
    EXPECT_EQ(look.value.toStdString(), "") << i;
  }
}

TEST_F(TileTruth, ASlotHeldBackByTheCountSaysWhatHoldsTheLastPlaces) {
  const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
  SimProcess first({"--silent"});  // no board ever answers: the slot that claims waits
  SimProcess second({"--silent"});
  setup.ports = {first.path(), second.path()};
  setup.count = 1;
  auto window = Start();
  const auto held = [&]() -> const stationui::SlotTile* {
    for (std::size_t i = 0; i < 2; ++i) {
      if (window->Page()->Tile(i)->Model().status.cause == SlotCause::CountOnOtherSlots) {
        return window->Page()->Tile(i);
      }
    }
    return nullptr;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return held() != nullptr; }, 10000));
  EXPECT_FALSE(window->Page()->AnyFlashing());
  const std::string detail = held()->Look().detail.toStdString();
  EXPECT_EQ(detail.find("烧录"), std::string::npos) << detail;
  EXPECT_NE(detail.find("本通道无需放板"), std::string::npos) << detail;
  StopAndWait(*window);
}

// With values written, the header's count of blocks is what each board's download writes:
// the image's and the value's block, as the records say.
TEST_F(TileTruth, TheHeaderCountsTheBlocksABoardIsWritten) {
  SimProcess fixture({"--boards", "1", "--talk-for", "300", "--away", "5000"});
  setup.ports = {fixture.path()};
  SerialsFrom100();
  setup.serialAt = "0x8010";  // in a block the image leaves empty
  auto window = Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Count(Records(), "\"result\": \"ok\"") == 1; }, 20000))
      << Records();
  EXPECT_EQ(Count(Records(), "\"blocks_total\": 5,"), 1) << Records();  // 4 and the value's
  const std::string image = window->Page()->Header()->ImageText().toStdString();
  EXPECT_NE(image.find(", 5 blocks to write"), std::string::npos) << image;
  StopAndWait(*window);
}

// The header's figures (totals, rate, count, operator and lot) read from the bench: capitals
// and Chinese characters at least 16 px high, from the fonts' metrics.
TEST(HeaderFigures, AreAtLeastSixteenPixelsHighOnA1080LineScreen) {
  const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
  stationui::StationPage page;
  page.resize(1920, 1080);
  page.show();
  QCoreApplication::processEvents();
  stationui::StationFacts facts;
  facts.count = 500;
  page.Header()->SetFacts(facts);
  stationui::StationHeader* header = page.Header();
  const QStringList figures = {header->TotalsText(), header->RateText(), header->ProductionText(),
                               header->CountText()};
  int measured = 0;
  for (const stationui::ElidedLabel* line : header->Lines()) {
    if (!figures.contains(line->Text())) continue;
    ++measured;
    const QFontMetrics metrics(line->font());
    EXPECT_GE(metrics.capHeight(), 16) << line->Text().toStdString();
    EXPECT_GE(metrics.tightBoundingRect("通过数量").height(), 16) << line->Text().toStdString();
  }
  EXPECT_EQ(measured, 4);
}

#ifdef UARTBURN_WITH_DATABASE
// The database goes away; the first board takes the lease's last value, which leaves every slot
// paused for want of one, the passed board still in place. The paused tile shows the passed
// board's value only while that board is in place: not for the board placed after it.
TEST_F(TileTruth, APausedTileDropsThePassedBoardsValueOnceThatBoardIsGone) {
  database::testing::PgCluster cluster;
  database::testing::SetUpLine(cluster, 1, 100);
  const std::string link = dir + "/fixture";  // no board's port yet: the slot looks for it
  setup.ports = {link};
  setup.database = cluster.Conninfo();
  setup.serialAt = std::to_string(testing::FlashBlocksBegin + 16);
  setup.serialPool = "line";
  setup.serialLease = 1;
  auto window = Start();
  QTest::qWait(1500);  // the lease is taken
  cluster.StopImmediately();
  QTest::qWait(3000);  // the pool's upkeep (every second) has found it away
  SimProcess fixture({"--link", link, "--boards", "2", "--talk-for", "4000", "--away", "1000"});
  const auto tile = [&] { return window->Page()->Tile(0); };
  const auto pausedForAValue = [&] {
    return tile()->Model().status.state == SlotState::Paused &&
           tile()->Model().status.cause == SlotCause::DatabaseAway;  // the lease spent
  };
  // Paused while the passed board is still in place: its value is still its own.
  ASSERT_TRUE(QTest::qWaitFor(pausedForAValue, 10000)) << Records();
  ASSERT_EQ(tile()->Model().status.board, 1) << Records();
  EXPECT_EQ(tile()->Look().value.toStdString(), "S/N 1");
  // The board is taken out and the next one placed: still paused, with no value shown.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return pausedForAValue() && tile()->Look().value.isEmpty(); }, 10000))
      << tile()->Look().value.toStdString();
  EXPECT_EQ(tile()->Model().status.board, 0);
  StopAndWait(*window);
}
#endif

}  // namespace
}  // namespace uartburn
