// Who flashes, asked at Start and typed or scanned; the count in the header; the value each
// board gets on its tile. The engine behind the window is a stand-in.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "stationui/station_window.h"
#include "tests/stationui/station_fixture.h"

namespace uartburn {
namespace {

using station::SlotState;
using testing::FakeEngine;

class OperatorStart : public ::testing::Test {
 protected:
  void SetUp() override { dir = testing::TempDir(); }
  std::unique_ptr<stationui::StationWindow> Launched(const stationui::StationSetup& setup) {
    auto window = std::make_unique<stationui::StationWindow>(testing::FakeSeams(engine, beeps));
    EXPECT_EQ(window->Launch(setup).toStdString(), "");
    window->resize(900, 600);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
  }
  stationui::StationSetup Asking() {
    stationui::StationSetup setup = testing::FakeSetup(dir, 2);
    setup.askOperator = true;
    return setup;
  }
  // As a barcode scanner types: the characters, then Enter, into the field with the focus.
  static void Scan(const QString& text) {
    QWidget* field = QApplication::focusWidget();
    ASSERT_NE(field, nullptr);
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field, &press);
    }
    QTest::keyClick(field, Qt::Key_Return);
  }
  void Stopped(stationui::StationWindow& window) {
    window.Stop();
    engine.finished();
    testing::Deliver();
  }

  std::string dir;
  FakeEngine::Log engine;
  int beeps = 0;
};

TEST_F(OperatorStart, TheStationStartsOnceOperatorLotAndWorkOrderAreScanned) {
  auto window = Launched(Asking());
  ASSERT_TRUE(window->ShowingOperator());
  EXPECT_EQ(engine.starts, 0);  // nothing is flashed before it is known who flashes
  EXPECT_EQ(QApplication::focusWidget(), window->Operator()->OperatorField());
  Scan("Zoë K");
  EXPECT_EQ(QApplication::focusWidget(), window->Operator()->LotField());
  EXPECT_EQ(engine.starts, 0);
  Scan("L-2026-51");
  Scan("WO-77");
  EXPECT_EQ(engine.starts, 1);
  EXPECT_FALSE(window->ShowingOperator());
  ASSERT_NE(engine.prepared, nullptr);
  EXPECT_EQ(engine.prepared->production.operatorName, "Zoë K");
  EXPECT_EQ(engine.prepared->production.lot, "L-2026-51");
  EXPECT_EQ(engine.prepared->production.workOrder, "WO-77");
  EXPECT_NE(window->Page()->Header()->ProductionText().indexOf("Zoë K"), -1);
  // Enter on the tiles is the operator's resume again, not a field's.
  QTest::keyClick(window.get(), Qt::Key_Return);
  EXPECT_EQ(engine.resumeAlls, 1);

  // The next Start asks again, with what was given last; Enter keeps it.
  Stopped(*window);
  window->Start();
  ASSERT_TRUE(window->ShowingOperator());
  EXPECT_EQ(window->Operator()->WorkOrderField()->text(), "WO-77");
  // Every field is filled: the focus is in the first, its text selected for the next scan.
  EXPECT_EQ(QApplication::focusWidget(), window->Operator()->OperatorField());
  EXPECT_TRUE(window->Operator()->OperatorField()->hasSelectedText());
  window->Operator()->LotField()->setText("L-2026-52");
  QTest::keyClick(window->Operator()->WorkOrderField(), Qt::Key_Return);
  EXPECT_EQ(engine.starts, 2);
  EXPECT_EQ(engine.prepared->production.lot, "L-2026-52");
}

TEST_F(OperatorStart, AScanAfterAStopReplacesEveryOfferedValueAndStartsOnlyAtTheLastEnter) {
  auto window = Launched(Asking());
  Scan("OPA");
  Scan("LOTA");
  Scan("WOA");
  ASSERT_EQ(engine.starts, 1);
  Stopped(*window);
  window->Start();
  ASSERT_TRUE(window->ShowingOperator());
  // Yesterday's values are offered; the next shift's scans replace them one field at a time.
  Scan("OPB");
  EXPECT_EQ(engine.starts, 1);
  EXPECT_EQ(QApplication::focusWidget(), window->Operator()->LotField());
  EXPECT_EQ(window->Operator()->LotField()->selectedText(), "LOTA");
  Scan("LOTB");
  EXPECT_EQ(engine.starts, 1);
  EXPECT_EQ(QApplication::focusWidget(), window->Operator()->WorkOrderField());
  Scan("WOB");
  ASSERT_EQ(engine.starts, 2);
  EXPECT_EQ(engine.prepared->production.operatorName, "OPB");
  EXPECT_EQ(engine.prepared->production.lot, "LOTB");
  EXPECT_EQ(engine.prepared->production.workOrder, "WOB");
}

TEST_F(OperatorStart, AFieldThatCannotGoIntoARecordKeepsTheStationFromStarting) {
  auto window = Launched(Asking());
  stationui::OperatorView* view = window->Operator();
  struct Case {
    const char* name;
    QString operatorName, lot, workOrder;
    QLineEdit* (stationui::OperatorView::*field)() const;
    const char* says;
  };
  const Case cases[] = {
      {"an empty operator", "", "L", "W", &stationui::OperatorView::OperatorField, "is empty"},
      {"a scanner's tab in the lot", "K", "L\t1", "W", &stationui::OperatorView::LotField,
       "control character"},
      {"a line feed in the work order", "K", "L", "W\n2", &stationui::OperatorView::WorkOrderField,
       "control character"},
  };
  for (const Case& c : cases) {
    view->OperatorField()->setText(c.operatorName);
    view->LotField()->setText(c.lot);
    view->WorkOrderField()->setText(c.workOrder);
    QTest::keyClick(view->WorkOrderField(), Qt::Key_Return);
    EXPECT_EQ(engine.starts, 0) << c.name;
    EXPECT_NE(view->ErrorText().indexOf(c.says), -1)
        << c.name << ": " << view->ErrorText().toStdString();
    EXPECT_EQ(QApplication::focusWidget(), (view->*c.field)()) << c.name;
  }
  // A pasted page is cut at 200 characters, which a record takes.
  view->LotField()->setText(QString(300, 'x'));
  EXPECT_EQ(view->LotField()->text().size(), 200);
  view->OperatorField()->setText("K");
  view->WorkOrderField()->setText("W");
  QTest::keyClick(view->WorkOrderField(), Qt::Key_Return);
  EXPECT_EQ(engine.starts, 1);
  EXPECT_EQ(engine.prepared->production.lot, std::string(200, 'x'));
}

TEST_F(OperatorStart, CancelLeavesTheStationStoppedAndStartAsksAgain) {
  auto window = Launched(Asking());
  QTest::mouseClick(window->Operator()->findChildren<QPushButton*>().at(1), Qt::LeftButton);
  EXPECT_FALSE(window->ShowingOperator());
  EXPECT_FALSE(window->Running());
  EXPECT_TRUE(window->Page()->Header()->StartButton()->isEnabled());
  // Shown stopped, as a Stop shows it: grey WAITING would say boards are taken.
  for (std::size_t i = 0; i < window->Page()->Slots(); ++i) {
    EXPECT_EQ(window->Page()->Tile(i)->Model().status.state, SlotState::Stopped) << i;
  }
  QTest::mouseClick(window->Page()->Header()->StartButton(), Qt::LeftButton);
  EXPECT_TRUE(window->ShowingOperator());
  EXPECT_EQ(engine.starts, 0);
}

TEST_F(OperatorStart, GivenOnTheCommandLineTheyAreNotAskedAndTheHeaderShowsThem) {
  stationui::StationSetup setup = testing::FakeSetup(dir, 1);
  setup.operatorName = "Zoë K";
  setup.workOrder = "WO-77";
  auto window = Launched(setup);
  EXPECT_EQ(engine.starts, 1);
  EXPECT_FALSE(window->ShowingOperator());
  EXPECT_EQ(engine.prepared->production.workOrder, "WO-77");
  EXPECT_FALSE(engine.prepared->production.lot);  // null in the records
  const QString text = window->Page()->Header()->ProductionText();
  EXPECT_NE(text.indexOf("Zoë K"), -1) << text.toStdString();
  EXPECT_NE(text.indexOf("WO-77"), -1) << text.toStdString();
}

TEST_F(OperatorStart, TheHeaderCountsTowardsTheCount) {
  stationui::StationSetup setup = testing::FakeSetup(dir, 2);
  setup.count = 5;
  auto window = Launched(setup);
  stationui::StationHeader* header = window->Page()->Header();
  EXPECT_EQ(header->CountText(), "0 of 5 done");
  station::SlotCounts a, b;
  a.passedFirst = 2;
  b.passedFirst = 2;
  b.passedRetry = 1;
  b.rejected = 1;  // a rejected board is no board made
  engine.view->Counts(0, a);
  engine.view->Counts(1, b);
  testing::Deliver();
  EXPECT_EQ(header->CountText(), "5 of 5 done");
  // The engine ends the run by itself; the header keeps saying so.
  engine.finished();
  testing::Deliver();
  EXPECT_FALSE(window->Running());
  EXPECT_EQ(header->CountText(), "5 of 5 done");
  // Without a count the header says nothing of one.
  FakeEngine::Log other;
  stationui::StationWindow plain(testing::FakeSeams(other, beeps));
  plain.Launch(testing::FakeSetup(dir, 1));
  EXPECT_EQ(plain.Page()->Header()->CountText(), "");
}

TEST_F(OperatorStart, AFailedRequiredHookFailsTheRun) {
  auto window = Launched(testing::FakeSetup(dir, 1));
  station::SlotCounts passed;
  passed.passedFirst = 1;
  engine.view->Counts(0, passed);
  engine.hookFailed = true;
  Stopped(*window);
  EXPECT_EQ(window->ExitStatus(), 1);
}

TEST_F(OperatorStart, AHookShowsOnItsOwnTileAndItsFailureStaysUntilSeen) {
  auto window = Launched(testing::FakeSetup(dir, 3));
  station::HookOutcome failed;
  failed.exitCode = 1;
  failed.stderrTail = "posting the record\nretrying\nerror: MES refused serial 0011: duplicate\n";
  station::HookOutcome ok;
  ok.exitCode = 0;
  ok.stderrTail = "posted\n";
  const auto hook = [&](std::size_t slot) {
    return window->Page()->Tile(slot)->Look().hook.toStdString();
  };
  engine.view->HookEnded(0, 3, failed, "ttyUSB0: result hook: exit 1 in 0.10 s");
  engine.view->HookEnded(1, 5, ok, "ttyUSB1: result hook: exit 0 in 0.01 s");  // 10 ms later
  testing::Deliver();
  // On its own tile, with the end of its standard error, where the error is.
  EXPECT_NE(hook(0).find("#3"), std::string::npos) << hook(0);
  EXPECT_NE(hook(0).find("exit code 1"), std::string::npos) << hook(0);
  EXPECT_NE(hook(0).find("MES refused serial 0011: duplicate"), std::string::npos) << hook(0);
  EXPECT_EQ(hook(0).find("posting the record"), std::string::npos) << hook(0);
  EXPECT_EQ(hook(1), "");  // a hook that did its job says nothing
  EXPECT_EQ(window->Page()->Header()->NoteText(), "");
  EXPECT_EQ(beeps, 1);  // a failure sounds
  // A later success of the same slot does not hide a failure nobody has seen yet.
  engine.view->HookEnded(0, 4, ok, "");
  testing::Deliver();
  EXPECT_NE(hook(0).find("#3"), std::string::npos) << hook(0);
  // Seen: a click on the tile, or Enter for every tile.
  QTest::mouseClick(window->Page()->Tile(0), Qt::LeftButton);
  EXPECT_EQ(hook(0), "");
  station::HookOutcome slow;
  slow.timedOut = true;
  slow.seconds = 10;
  engine.view->HookEnded(1, 6, slow, "");
  engine.view->HookEnded(2, 7, failed, "");
  testing::Deliver();
  EXPECT_NE(hook(1).find("too slow"), std::string::npos) << hook(1);
  QTest::keyClick(window.get(), Qt::Key_Return);
  EXPECT_EQ(hook(1), "");
  EXPECT_EQ(hook(2), "");
}

TEST_F(OperatorStart, ATileShowsTheValueItsBoardGetsUntilTheNextBoard) {
  auto window = Launched(testing::FakeSetup(dir, 1));
  const auto tell = [&](SlotState state, int board, const std::string& serial) {
    station::SlotStatus status{state};
    status.board = board;
    status.serial = serial;
    engine.view->Status(0, status);
    testing::Deliver();
    return window->Page()->Tile(0)->Look().value.toStdString();
  };
  EXPECT_EQ(tell(SlotState::Waiting, 0, ""), "");
  // A new board is numbered once it ends, as the engine does it.
  EXPECT_EQ(tell(SlotState::Flashing, 0, "00:11:22:33:44:55"), "S/N 00:11:22:33:44:55");
  // The value's board passed: the engine keeps the value of the board that ended in its
  // result, since the label still needs it.
  EXPECT_EQ(tell(SlotState::Passed, 1, "00:11:22:33:44:55"), "S/N 00:11:22:33:44:55");
  EXPECT_EQ(tell(SlotState::Waiting, 0, ""), "");
  EXPECT_EQ(tell(SlotState::Flashing, 0, "00:11:22:33:44:56"), "S/N 00:11:22:33:44:56");
  EXPECT_EQ(tell(SlotState::Failed, 2, "00:11:22:33:44:56"), "S/N 00:11:22:33:44:56");
  EXPECT_EQ(tell(SlotState::Flashing, 2, "00:11:22:33:44:56"), "S/N 00:11:22:33:44:56");
  EXPECT_EQ(tell(SlotState::Paused, 2, "00:11:22:33:44:56"), "S/N 00:11:22:33:44:56");
  // A slot that pauses with no board in place has no value to show.
  EXPECT_EQ(tell(SlotState::Waiting, 0, ""), "");
  EXPECT_EQ(tell(SlotState::Paused, 0, ""), "");
}

}  // namespace
}  // namespace uartburn
