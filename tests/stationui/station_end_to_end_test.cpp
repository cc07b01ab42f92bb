// The window with the real station engine, against uartburn-sim production fixtures over real
// pseudo-terminals.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

#include "stationui/station_language.h"
#include "stationui/station_profile.h"
#include "stationui/station_window.h"
#include "tests/stationui/station_fixture.h"
#include "tests/support/command.h"
#include "tests/support/device_holder.h"
#include "tests/support/small_disk.h"
#include "tests/support/unique_names.h"

namespace uartburn {
namespace {

using namespace std::chrono_literals;
using testing::Count;
using testing::SimProcess;

class StationWindowEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::TempDir();
    setup.imagePath = testing::WriteStationImage(dir);
    setup.logPath = dir + "/boards.jsonl";
    setup.settleSeconds = 0.3;
  }
  std::unique_ptr<stationui::StationWindow> Start() {
    stationui::StationWindow::Seams seams;
    seams.sound = [this](stationui::SoundCue) { ++beeps; };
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

  std::string dir;
  stationui::StationSetup setup;
  int beeps = 0;
};

TEST_F(StationWindowEndToEnd, FourSlotsOfThreeBoardsGiveTwelvePassesAndTwelveRecords) {
  std::vector<std::unique_ptr<SimProcess>> fixtures;
  for (int i = 0; i < 4; ++i) {
    fixtures.push_back(std::make_unique<SimProcess>(
        std::vector<std::string>{"--boards", "3", "--talk-for", "500", "--away", "900"}));
    setup.ports.push_back(fixtures.back()->path());
  }
  auto window = Start();
  const auto passed = [&] { return window->Page()->Totals().Passed(); };
  EXPECT_TRUE(QTest::qWaitFor([&] { return passed() == 12; }, 60000)) << Records();
  for (auto& fixture : fixtures) EXPECT_EQ(fixture->Wait(10s), 0);
  StopAndWait(*window);
  EXPECT_NE(window->Page()->Header()->TotalsText().toStdString().find("Passed first time 12 · "
                                                                      "after retry 0 · rejected 0"),
            std::string::npos)
      << window->Page()->Header()->TotalsText().toStdString();
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(window->Page()->Tile(i)->Look().counts.toStdString(), "passed 3 · rejected 0") << i;
  }
  const std::string records = Records();
  EXPECT_EQ(Count(records, "\n"), 12) << records;
  EXPECT_EQ(Count(records, "\"result\": \"ok\""), 12) << records;
  EXPECT_EQ(window->ExitStatus(), 0);
  EXPECT_EQ(beeps, 0);
}

TEST_F(StationWindowEndToEnd, ACountedRunOfSerialisedBoardsEndsByItselfWithItsHooksRun) {
  // More boards than the count in each fixture: a slot that waits for a board holds a place
  // of the count, so a fixture that ran dry could keep the other slot's board waiting.
  std::vector<std::unique_ptr<SimProcess>> fixtures;
  for (int i = 0; i < 2; ++i) {
    fixtures.push_back(std::make_unique<SimProcess>(
        std::vector<std::string>{"--boards", "4", "--talk-for", "300", "--away", "700"}));
    setup.ports.push_back(fixtures.back()->path());
  }
  const std::string handed = dir + "/handed.txt";
  setup.count = 4;
  setup.operatorName = "Zoë K";
  setup.serialAt = "0x3010";
  setup.serialFormat = "u32le";
  setup.serialStart = "100";
  setup.onResult = "sh -c 'echo \"$UARTBURN_RESULT $UARTBURN_SERIAL\" >> " + handed + "'";
  auto window = Start();
  // Four boards in all, whichever slot took them; then the station ends without a Stop.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Running(); }, 60000)) << Records();
  EXPECT_EQ(window->Page()->Header()->CountText().toStdString(), "4 of 4 done");
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(window->Page()->Tile(i)->Look().word.toStdString(), "DONE") << i;
  }
  const std::string records = Records();
  EXPECT_EQ(Count(records, "\"result\": \"ok\", \"step\""), 4) << records;
  EXPECT_EQ(Count(records, "\"operator\": \"Zoë K\""), 4) << records;
  for (const char* serial : {"100", "101", "102", "103"}) {
    EXPECT_EQ(Count(records, "\"serial\": \"" + std::string(serial) + "\", \"serial_use\""), 1)
        << serial << "\n"
        << records;
  }
  // Every record's hook has run before the window heard that the station ended.
  EXPECT_EQ(Count(records, "\"event\": \"hook\""), 4) << records;
  const std::string hooks = testing::Slurp(handed);
  EXPECT_EQ(Count(hooks, "ok 10"), 4) << hooks;
  EXPECT_EQ(window->ExitStatus(), 0);
}

// A range's default end (the format's largest value, all FF) was never typed: the header shows
// no warning of it for the whole run, while an end typed as all FF is warned of.
TEST_F(StationWindowEndToEnd, OnlyAnAllFFValueTheEngineerTypedIsNotedInTheHeader) {
  const struct {
    const char* end;
    bool noted;
  } cases[] = {{"", false}, {"FF:FF:FF:FF:FF:FF", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    SimProcess fixture({"--boards", "1", "--talk-for", "300", "--away", "60000"});
    setup.ports = {fixture.path()};
    setup.logPath = dir + "/boards-" + std::to_string(c.noted) + ".jsonl";
    setup.serialAt = "0x3010";
    setup.serialFormat = "hex:6";
    setup.serialStart = "00:1B:C5:0C:30:00";
    setup.serialEnd = c.end;
    setup.serialState = dir + "/state-" + std::to_string(c.noted);
    auto window = Start();
    // Said before the first board, if at all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Page()->Totals().Passed() == 1; }, 20000))
        << Records();
    const std::string note = window->Page()->Header()->NoteText().toStdString();
    EXPECT_EQ(note.find("FF:FF:FF:FF:FF:FF is all FF") != std::string::npos, c.noted) << note;
    if (!c.noted) {
      EXPECT_EQ(note, "");
    }
    StopAndWait(*window);
  }
}

TEST_F(StationWindowEndToEnd, AFailedHookShowsOnItsTileWithTheEndOfItsStandardError) {
  SimProcess fixture({"--boards", "1", "--talk-for", "300", "--away", "60000"});
  setup.ports = {fixture.path()};
  setup.onResult = "sh -c 'echo connecting >&2; echo \"MES said no\" >&2; exit 3'";
  auto window = Start();
  const auto hook = [&] { return window->Page()->Tile(0)->Look().hook.toStdString(); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return !hook().empty(); }, 20000)) << Records();
  EXPECT_NE(hook().find("exit code 3"), std::string::npos) << hook();
  EXPECT_NE(hook().find("MES said no"), std::string::npos) << hook();
  EXPECT_EQ(window->Page()->Header()->NoteText().toStdString(), "");
  StopAndWait(*window);
  EXPECT_NE(hook(), "");  // kept in sight until the operator has seen it
}

TEST_F(StationWindowEndToEnd, AFailingSlotPausesAndGoesOnWhenTheOperatorPressesEnter) {
  SimProcess refusing({"--status", "03:0:E3"});  // every board here fails at its first block
  setup.ports = {refusing.path()};
  setup.maxAttempts = 1;
  auto window = Start();
  const auto state = [&] { return window->Page()->Tile(0)->Model().status.state; };
  ASSERT_TRUE(QTest::qWaitFor([&] { return state() == station::SlotState::Paused; }, 10000));
  EXPECT_EQ(window->Page()->Tile(0)->Look().word.toStdString(), "PAUSED");
  EXPECT_GE(beeps, 1);
  // Paused: no further attempt while nobody resumes (the settle time is 0.3 s).
  QTest::qWait(800);
  EXPECT_EQ(Count(Records(), "\n"), 1) << Records();
  QTest::keyClick(window.get(), Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Count(Records(), "\n") >= 2; }, 10000)) << Records();
  EXPECT_EQ(Count(Records(), "\"result\": \"failed\""), Count(Records(), "\n"));
  StopAndWait(*window);
  EXPECT_EQ(window->ExitStatus(), 1);
}

// A slot whose port another program holds open says who holds it on its tile, and flashes the
// board once that program is gone.
TEST_F(StationWindowEndToEnd, ATileWhosePortAnotherProgramHoldsNamesItAndOpensOnceItIsGone) {
  SimProcess fixture({"--boards", "1", "--talk-for", "500", "--away", "900"});
  auto holder = std::make_unique<testing::DeviceHolder>(fixture.device());
  const std::string named = holder->Named();
  setup.ports = {fixture.path()};
  auto window = Start();
  const auto detail = [&] { return window->Page()->Tile(0)->Look().detail.toStdString(); };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return detail().find("held by another program (" + named + ")") != std::string::npos; },
      10000))
      << detail();
  EXPECT_EQ(window->Page()->Tile(0)->Model().status.state, station::SlotState::PortMissing);
  holder.reset();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Count(Records(), "\"result\": \"ok\"") == 1; }, 15000))
      << Records() << detail();
  StopAndWait(*window);
}

TEST_F(StationWindowEndToEnd, ClosingWhileABoardFlashesAsksThenRecordsItStopped) {
  // The second chunk write is answered late: the download is still in flight at the close.
  SimProcess slow({"--delay", "06:2:3000"});
  setup.ports = {slow.path()};
  int questions = 0;
  stationui::StationWindow::Seams seams;
  seams.sound = [](stationui::SoundCue) {};
  seams.confirm = [&](const QString&) { return ++questions, true; };
  stationui::StationWindow window(seams);
  ASSERT_EQ(window.Launch(setup).toStdString(), "");
  window.show();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window.Page()->Tile(0)->Model().status.state == station::SlotState::Flashing; },
      10000));
  EXPECT_FALSE(window.close());  // it closes once the slot has ended
  EXPECT_EQ(questions, 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 10000));
  EXPECT_FALSE(window.Running());  // the slots' threads have ended and closed their ports
  EXPECT_EQ(Count(Records(), "\n"), 1) << Records();
  EXPECT_EQ(Count(Records(), "\"result\": \"stopped\""), 1) << Records();
  EXPECT_EQ(window.ExitStatus(), 1);
}

TEST_F(StationWindowEndToEnd, RecordsThatCannotBeSavedTurnEveryTileRedUntilEnter) {
  const testing::SmallDisk small(dir + "/disk");
  if (!small.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const std::string& disk = small.Path();
  setup.logPath = disk + "/boards.jsonl";
  testing::WriteBytes(setup.logPath, {});
  const std::string filler = disk + "/filler";
  (void)!std::system(("dd if=/dev/zero of=" + filler + " bs=1k count=64 2>/dev/null").c_str());

  SimProcess fixture({"--boards", "2", "--talk-for", "3000", "--away", "900"});
  SimProcess other({});
  setup.ports = {fixture.path(), other.path()};
  auto window = Start();
  const auto allRed = [&] {
    for (std::size_t i = 0; i < 2; ++i) {
      const stationui::TileLook look = window->Page()->Tile(i)->Look();
      if (look.word != "NOT RECORDED" || look.background.name() != "#c62828" ||
          !look.detail.contains("records cannot be saved: ")) {
        return false;
      }
    }
    return true;
  };
  ASSERT_TRUE(QTest::qWaitFor(allRed, 15000))
      << window->Page()->Tile(0)->Look().detail.toStdString();
  EXPECT_EQ(Records(), "");
  // The header says it in words, not with the record's JSON.
  const auto note = [&] { return window->Page()->Header()->NoteText().toStdString(); };
  EXPECT_NE(note().find("Records cannot be saved"), std::string::npos) << note();
  EXPECT_EQ(note().find('{'), std::string::npos) << note();
  std::remove(filler.c_str());  // room again; the operator resumes
  QTest::keyClick(window.get(), Qt::Key_Return);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return Records().find("\"board\": 2") != std::string::npos; }, 20000))
      << Records();
  EXPECT_EQ(note(), "");  // saved: it holds no more
  StopAndWait(*window);
  EXPECT_EQ(Count(Records(), "\"result\": \"ok\""), 3) << Records();
}

TEST_F(StationWindowEndToEnd, AStopGivesTheRunningHookItsTimeAndRecordsTheQueuedAsNotRun) {
  SimProcess fixture({"--boards", "3", "--talk-for", "200", "--away", "700"});
  setup.ports = {fixture.path()};
  setup.onResult = "sleep 30";
  setup.onResultTimeoutSeconds = 5;  // longer than a board: the second board's hook queues
  auto window = Start();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Count(Records(), "\"result\": \"ok\", \"step\"") == 2; }, 30000))
      << Records();
  window->Stop();
  // Said while it is waited for, and no longer once it has ended.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return window->Page()->Header()->NoteText().contains("for 1 result hook"); }, 5000))
      << window->Page()->Header()->NoteText().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Running(); }, 10000));
  EXPECT_EQ(window->Page()->Header()->NoteText().toStdString(), "");
  const std::string records = Records();
  EXPECT_NE(records.find("\"timed_out\": true"), std::string::npos) << records;  // its 5 s
  EXPECT_NE(records.find("\"error\": \"not run: the station was stopped; replay it from its "
                         "record\""),
            std::string::npos)
      << records;
}

// Stopped while four boards flash, their hooks (quick ones) end at once: the header does not
// go on saying that it waits for them; it said so for as long as the station stayed stopped.
TEST_F(StationWindowEndToEnd, AStopWhoseHooksEndAtOnceLeavesNoWaitInTheHeader) {
  std::vector<std::unique_ptr<SimProcess>> fixtures;
  for (int i = 0; i < 4; ++i) {
    // The second chunk write is answered late: the downloads are in flight at the stop.
    fixtures.push_back(
        std::make_unique<SimProcess>(std::vector<std::string>{"--delay", "06:2:3000"}));
    setup.ports.push_back(fixtures.back()->path());
  }
  setup.onResult = "sh -c 'cat >/dev/null; exit 0'";
  const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
  auto window = Start();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (std::size_t i = 0; i < 4; ++i) {
          if (window->Page()->Tile(i)->Model().status.state != station::SlotState::Flashing)
            return false;
        }
        return true;
      },
      10000));
  StopAndWait(*window);
  EXPECT_EQ(Count(Records(), "\"event\": \"hook\""), 4) << Records();
  EXPECT_EQ(window->Page()->Header()->NoteText().toStdString(), "");
}

// Closing waits for a running hook; closing again kills it, its line saying so, and the
// window closes without waiting out the hook's timeout.
TEST_F(StationWindowEndToEnd, ASecondCloseKillsTheRunningHookAndRecordsItKilled) {
  SimProcess fixture({"--boards", "1", "--talk-for", "200", "--away", "5000"});
  setup.ports = {fixture.path()};
  setup.onResult = "sleep 60";
  setup.onResultTimeoutSeconds = 120;
  auto window = Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Count(Records(), "\"result\": \"ok\"") == 1; }, 20000))
      << Records();
  QTest::qWait(300);  // the hook is running
  window->close();
  QTest::qWait(1000);
  EXPECT_TRUE(window->Running());  // the hook is given its time
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(Count(Records(), "{\"event\": \"hook\""), 0) << Records();
  const auto again = std::chrono::steady_clock::now();
  window->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Running(); }, 10000));
  EXPECT_LT(std::chrono::steady_clock::now() - again, 10s);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
  const std::string records = Records();
  EXPECT_EQ(Count(records, "{\"event\": \"hook\""), 1) << records;
  EXPECT_NE(records.find("\"timed_out\": true"), std::string::npos) << records;
  EXPECT_NE(records.find("\"error\": \"killed (the station was stopped again)\""),
            std::string::npos)
      << records;
}

TEST_F(StationWindowEndToEnd, TheProgramStopsOnAStopSignalWithItsRecordsAndSummary) {
  SimProcess fixture({"--boards", "1", "--talk-for", "300", "--away", "300"});
  testing::ChildProcess program(UARTBURN_STATION_BINARY,
                                {"--settle", "0.3", "--json", "--quiet", "--station-id", "bench-7",
                                 "--log", setup.logPath, "--port", fixture.path(), setup.imagePath},
                                true, dir + "/stderr.txt");
  EXPECT_EQ(fixture.Wait(20s), 0);
  EXPECT_EQ(Count(Records(), "\"result\": \"ok\""), 1) << Records();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(10s), 0) << testing::Slurp(dir + "/stderr.txt");
  const std::string out = program.ReadAll(1s);
  EXPECT_EQ(Count(out, "\"event\": \"result\""), 1) << out;
  EXPECT_EQ(Count(out, "\"event\": \"summary\""), 1) << out;
  EXPECT_NE(Records().find("\"station\": \"bench-7\""), std::string::npos) << Records();
}

// As with the command line: a stop while a slot's port never opened is no success, and a slot
// whose port opened and served no board is no failure.
TEST_F(StationWindowEndToEnd, AStopWithASlotWhosePortNeverOpenedExitsOne) {
  const struct {
    bool withMissing;
    int exit;
  } cases[] = {{true, 1}, {false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.withMissing ? "a port that never opens" : "an empty fixture");
    SimProcess empty({"--silent"});
    std::vector<std::string> args = {"--settle", "0.2",         "--json", "--quiet",
                                     "--log",    setup.logPath, "--port", empty.path()};
    if (c.withMissing) args.insert(args.end(), {"--port", testing::UniqueMissingDevice()});
    args.push_back(setup.imagePath);
    testing::ChildProcess program(UARTBURN_STATION_BINARY, args, true, dir + "/stderr.txt");
    std::string out;
    for (int tenth = 0; tenth < 100; ++tenth) {
      out += program.ReadLine(100ms);
      const bool waiting = out.find("\"event\": \"waiting\"") != std::string::npos;
      const bool retrying = out.find("\"cause\": \"open_retrying\"") != std::string::npos;
      if (waiting && (retrying || !c.withMissing)) break;
    }
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(10s), c.exit) << out << testing::Slurp(dir + "/stderr.txt");
  }
}

// The same through the program's signals: the first waits for the running hook, the second
// kills it, and the program still ends with its records and summary.
TEST_F(StationWindowEndToEnd, ASecondStopSignalKillsTheRunningHook) {
  SimProcess fixture({"--boards", "1", "--talk-for", "300", "--away", "5000"});
  testing::ChildProcess program(
      UARTBURN_STATION_BINARY,
      {"--settle", "0.3", "--json", "--quiet", "--on-result", "sleep 60", "--on-result-timeout",
       "120", "--log", setup.logPath, "--port", fixture.path(), setup.imagePath},
      true, dir + "/stderr.txt");
  for (int tenth = 0; tenth < 200 && Count(Records(), "\"result\": \"ok\"") == 0; ++tenth) {
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(Count(Records(), "\"result\": \"ok\""), 1) << Records();
  std::this_thread::sleep_for(300ms);  // the hook is running
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(1s), -1);  // given its time
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(10s), 0) << testing::Slurp(dir + "/stderr.txt");
  EXPECT_NE(Records().find("\"error\": \"killed (the station was stopped again)\""),
            std::string::npos)
      << Records();
  EXPECT_EQ(Count(program.ReadAll(1s), "\"event\": \"summary\""), 1);
}

TEST_F(StationWindowEndToEnd, AProfileErrorIsShownInADialogWhenThereIsNoTerminal) {
  const std::string profile = dir + "/nohash.ini";
  const std::string text = "[station]\nimage=" + setup.imagePath + "\nports=/dev/ttyS0\n";
  testing::WriteBytes(profile, ByteString(text.begin(), text.end()));
  setenv("UARTBURN_EXIT_WHEN_SHOWN", "1", 1);  // the dialog says what it shows, then closes
  testing::ChildProcess program(UARTBURN_STATION_BINARY, {"--profile", profile}, true,
                                dir + "/stderr.txt");  // a file: no terminal
  unsetenv("UARTBURN_EXIT_WHEN_SHOWN");
  EXPECT_EQ(program.Wait(10s), 2);
  const std::string shown = program.ReadAll(1s);
  EXPECT_NE(shown.find("shown: The station cannot start"), std::string::npos) << shown;
  // A missing hash is said as such, not as a hash of the wrong form.
  EXPECT_NE(shown.find("no image_sha256= given"), std::string::npos) << shown;
  EXPECT_NE(testing::Slurp(dir + "/stderr.txt").find("no image_sha256= given"), std::string::npos);
}

// A command line that cannot start says so in the dialog in the window's language, the
// terminal's English kept on standard error.
TEST_F(StationWindowEndToEnd, AnOptionErrorIsShownInChineseInTheStartDialog) {
  setenv("UARTBURN_EXIT_WHEN_SHOWN", "1", 1);
  testing::ChildProcess program(
      UARTBURN_STATION_BINARY, {"--lang", "zh", "--port", "/dev/ttyS0", "--bogus", setup.imagePath},
      true, dir + "/stderr.txt");
  unsetenv("UARTBURN_EXIT_WHEN_SHOWN");
  EXPECT_EQ(program.Wait(10s), 2);
  const std::string shown = program.ReadAll(1s);
  EXPECT_NE(shown.find("shown: "), std::string::npos) << shown;
  EXPECT_NE(shown.find("未知选项 --bogus"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("unknown option"), std::string::npos) << shown;
  EXPECT_NE(testing::Slurp(dir + "/stderr.txt").find("unknown option '--bogus'"),
            std::string::npos);
}

TEST_F(StationWindowEndToEnd, TheProgramStartsFromASavedProfile) {
  SimProcess fixture({"--boards", "2", "--talk-for", "300", "--away", "600"});
  setup.ports = {fixture.path()};
  setup.stationId = "from-profile";
  setup.imageSha256 = LoadFirmwareImage(setup.imagePath, false).sha256;
  setup.sound = false;
  setup.locked = true;
  const std::string profile = dir + "/line.ini";
  stationui::SaveStationProfile(profile, setup);
  testing::ChildProcess program(UARTBURN_STATION_BINARY, {"--profile", profile, "--json"}, true,
                                dir + "/stderr.txt");
  EXPECT_EQ(fixture.Wait(20s), 0);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(10s), 0) << testing::Slurp(dir + "/stderr.txt");
  // --json beside the profile: its events, not nothing.
  const std::string out = program.ReadAll(1s);
  EXPECT_EQ(Count(out, "\"event\": \"result\""), 2) << out;
  EXPECT_EQ(Count(out, "\"event\": \"summary\""), 1) << out;
  EXPECT_EQ(Count(Records(), "\"result\": \"ok\""), 2) << Records();
  EXPECT_EQ(Count(Records(), "\"station\": \"from-profile\""), 2) << Records();
}

}  // namespace
}  // namespace uartburn

namespace uartburn {
namespace {

// The engine says which value is the passed board's: the green tile shows it for the label,
// with nothing in the window putting an earlier value back.
TEST_F(StationWindowEndToEnd, APassedTileShowsTheValueOfTheBoardThatPassed) {
  SimProcess fixture({"--boards", "1", "--talk-for", "300", "--away", "5000"});
  setup.ports = {fixture.path()};
  setup.serialAt = "0x3010";
  setup.serialFormat = "u32le";
  setup.serialStart = "100";
  auto window = Start();
  const auto look = [&] { return window->Page()->Tile(0)->Look(); };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window->Page()->Tile(0)->Model().status.state == station::SlotState::Passed; },
      20000))
      << Records();
  EXPECT_EQ(look().value.toStdString(), "S/N 100");
  StopAndWait(*window);
}

// A range of serial values that runs out pauses the slot, and the Chinese tile says which range
// ended where, from the engine's typed reason.
TEST_F(StationWindowEndToEnd, ARangeThatRunsOutIsSaidOnTheTileInChinese) {
  const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
  SimProcess fixture({"--boards", "2", "--talk-for", "300", "--away", "600"});
  setup.ports = {fixture.path()};
  setup.logPath = dir + "/range_out.jsonl";
  std::remove(setup.logPath.c_str());
  setup.serialAt = "0x3010";
  setup.serialFormat = "u32le";
  setup.serialStart = "700";
  setup.serialEnd = "700";
  setup.serialState = dir + "/range_out.state";
  std::remove(setup.serialState.c_str());
  auto window = Start();
  const auto detail = [&] { return window->Page()->Tile(0)->Look().detail; };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const station::SlotStatus& status = window->Page()->Tile(0)->Model().status;
        return status.state == station::SlotState::Paused &&
               status.cause == station::SlotCause::NoSerialLeft;
      },
      20000))
      << Records();
  EXPECT_TRUE(detail().contains("序列号已用完") && detail().contains("700 到 700") &&
              detail().contains(QString::fromStdString(setup.serialState)))
      << detail().toStdString();
  StopAndWait(*window);
}

}  // namespace
}  // namespace uartburn

namespace uartburn {
namespace {

// Stop and Start again from the header, with the passed board still in its fixture (its loader
// answers "+" again): it is not flashed a second time, and the tile says to take it out.
TEST_F(StationWindowEndToEnd, APassedBoardLeftInPlaceOverStopAndStartIsNotFlashedAgain) {
  SimProcess board({});
  setup.ports = {board.path()};
  auto window = Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Count(Records(), "\"result\": \"ok\"") == 1; }, 20000))
      << Records();
  StopAndWait(*window);
  QTest::mouseClick(window->Page()->Header()->StartButton(), Qt::LeftButton);
  ASSERT_TRUE(window->Running());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return window->Page()->Tile(0)->Model().status.cause == station::SlotCause::LeftInFixture;
      },
      10000));
  QTest::qWait(2000);  // several settle times
  EXPECT_EQ(Count(Records(), "\"result\": \"ok\""), 1) << Records();
  StopAndWait(*window);
}

// Stop while a board flashes, then Start: the board never passed, so nothing of it is to be
// waited out, and it is flashed again at once (no "take it out").
TEST_F(StationWindowEndToEnd, ABoardStoppedMidFlashIsFlashedAtTheNextStart) {
  SimProcess board({"--delay", "06:2:1000"});  // the first flash's second chunk answers late
  setup.ports = {board.path()};
  auto window = Start();
  const auto status = [&] { return window->Page()->Tile(0)->Model().status; };
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return status().state == station::SlotState::Flashing; }, 20000));
  QTest::mouseClick(window->Page()->Header()->StopButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Running(); }, 10000));
  ASSERT_EQ(Count(Records(), "\"result\": \"stopped\""), 1) << Records();
  QTest::mouseClick(window->Page()->Header()->StartButton(), Qt::LeftButton);
  ASSERT_TRUE(window->Running());
  EXPECT_TRUE(QTest::qWaitFor([&] { return Count(Records(), "\"result\": \"ok\"") == 1; }, 20000))
      << Records();
  EXPECT_NE(status().cause, station::SlotCause::LeftInFixture);
  StopAndWait(*window);
}

// The operator's second Start: boards flashed, Stop, the set-up view, the boards swapped while
// the station is stopped, Start. The station cannot tell a board put in while it was stopped
// from the one it passed (both answer "+" in their loaders), so it flashes neither, and the
// tile says to take the board out rather than wait; the board put back is flashed.
TEST_F(StationWindowEndToEnd, ABoardSwappedInWhileStoppedIsNamedOnItsTileAndFlashedOncePutBack) {
  const std::string link = dir + "/fixture";
  auto board = std::make_unique<SimProcess>(std::vector<std::string>{"--link", link});
  setup.ports = {link};
  auto window = Start();
  const auto status = [&] { return window->Page()->Tile(0)->Model().status; };
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->Page()->Totals().Passed() == 1; }, 20000))
      << Records();
  StopAndWait(*window);
  QTest::mouseClick(window->Page()->Header()->SetupButton(), Qt::LeftButton);
  ASSERT_TRUE(window->ShowingSetup());
  board.reset();  // swapped: another board on the same fixture
  board = std::make_unique<SimProcess>(std::vector<std::string>{"--link", link});
  QTest::mouseClick(window->Setup()->StartButton(), Qt::LeftButton);
  ASSERT_TRUE(window->Running());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return status().cause == station::SlotCause::LeftInFixture; }, 10000));
  // Several settle times: the tile keeps saying what to do, and nothing is flashed.
  QTest::qWait(2000);
  EXPECT_EQ(status().cause, station::SlotCause::LeftInFixture);
  EXPECT_EQ(window->Page()->Tile(0)->Look().word.toStdString(), "TAKE OUT");
  EXPECT_EQ(Count(Records(), "\"result\": \"ok\""), 1) << Records();
  board.reset();  // taken out and put back
  board = std::make_unique<SimProcess>(std::vector<std::string>{"--link", link});
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->Page()->Totals().Passed() == 1; }, 20000))
      << Records();
  StopAndWait(*window);
  EXPECT_EQ(Count(Records(), "\"result\": \"ok\""), 2) << Records();
}

// Every line of a log, read as JSON.
std::vector<QJsonObject> LogLines(const std::string& path) {
  std::vector<QJsonObject> lines;
  for (const QByteArray& line : QByteArray::fromStdString(testing::Slurp(path)).split('\n')) {
    if (!line.isEmpty()) lines.push_back(QJsonDocument::fromJson(line).object());
  }
  return lines;
}

// Stop while a board flashes, then Start: the run goes on, it is not started again. Board
// numbers and record ids carry on from where the Stop left them (the line database keeps a line
// once by its record_id, so an id given twice loses a record), the stopped board's value is
// rejected as it always was, and LOG.run names the one run, ended.
TEST_F(StationWindowEndToEnd, AStopAndStartGoOnWithTheRunsBoardNumbersAndRecordIds) {
  // Every board's second chunk answers late: the third is still flashing at the Stop.
  SimProcess fixture(
      {"--boards", "6", "--talk-for", "300", "--away", "600", "--delay", "06:2:700"});
  setup.ports = {fixture.path()};
  setup.stationId = "S";
  setup.serialAt = "0x3010";
  setup.serialFormat = "u32le";
  setup.serialStart = "100";
  auto window = Start();
  stationui::StationPage* page = window->Page();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return page->Totals().Passed() == 2 &&
               page->Tile(0)->Model().status.state == station::SlotState::Flashing;
      },
      30000))
      << Records();
  StopAndWait(*window);
  QTest::mouseClick(page->Header()->StartButton(), Qt::LeftButton);
  ASSERT_TRUE(window->Running());
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->Totals().Passed() == 4; }, 30000)) << Records();
  StopAndWait(*window);

  const std::string records = Records();
  const std::vector<QJsonObject> lines = LogLines(setup.logPath);
  ASSERT_FALSE(lines.empty());
  const std::string run = lines.front()["run"].toString().toStdString();
  std::set<std::string> ids, runs;
  std::vector<std::pair<int, std::string>> boards;  // each board's last record: number, result
  for (const QJsonObject& line : lines) {
    runs.insert(line["run"].toString().toStdString());
    ids.insert(line["record_id"].toString().toStdString());
    if (line.contains("event")) continue;  // a serial or hook line
    const int board = line["board"].toInt();
    if (!boards.empty() && boards.back().first == board) boards.pop_back();  // a retry
    boards.push_back({board, line["result"].toString().toStdString()});
  }
  EXPECT_EQ(runs.size(), 1u) << records;
  EXPECT_EQ(ids.size(), lines.size()) << "a record_id given twice in\n" << records;
  const std::vector<std::pair<int, std::string>> expected = {
      {1, "ok"}, {2, "ok"}, {3, "stopped"}, {4, "ok"}, {5, "ok"}};
  EXPECT_EQ(boards, expected) << records;
  // The stopped board's value went with it, as at any stop; the next board has its own.
  EXPECT_EQ(Count(records, "\"serial\": \"102\", \"serial_use\": \"rejected\""), 1) << records;
  for (const char* serial : {"100", "101", "103", "104"}) {
    EXPECT_EQ(
        Count(records, "\"serial\": \"" + std::string(serial) + "\", \"serial_use\": \"passed\""),
        1)
        << serial << "\n"
        << records;
  }
  EXPECT_EQ(testing::Slurp(setup.logPath + ".run"), "ended " + run + "\n");
  // The totals and the tile's counts are the run's, across the Stop.
  EXPECT_EQ(page->Tile(0)->Look().counts.toStdString(), "passed 4 · rejected 0");
  EXPECT_EQ(page->Totals().stopped, 1);
  EXPECT_EQ(window->ExitStatus(), 1);  // the run stopped a board mid-way, as the CLI says
}

// --count 3, Stop after two boards, Start: the count goes on from two, so the station ends by
// itself after one more board.
TEST_F(StationWindowEndToEnd, TheCountGoesOnOverAStopAndStart) {
  SimProcess fixture({"--boards", "6", "--talk-for", "300", "--away", "600"});
  setup.ports = {fixture.path()};
  setup.count = 3;
  auto window = Start();
  stationui::StationHeader* header = window->Page()->Header();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->Page()->Totals().Passed() == 2; }, 30000))
      << Records();
  StopAndWait(*window);
  EXPECT_EQ(header->CountText().toStdString(), "2 of 3 done");
  QTest::mouseClick(header->StartButton(), Qt::LeftButton);
  ASSERT_TRUE(window->Running());
  EXPECT_EQ(header->CountText().toStdString(), "2 of 3 done");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Running(); }, 30000)) << Records();
  EXPECT_EQ(header->CountText().toStdString(), "3 of 3 done");
  EXPECT_EQ(Count(Records(), "\"result\": \"ok\""), 3) << Records();
  // Started again once the count is reached: no board is taken.
  QTest::mouseClick(header->StartButton(), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Running(); }, 10000));
  QTest::qWait(1500);
  EXPECT_EQ(Count(Records(), "\"result\": \"ok\""), 3) << Records();
  EXPECT_EQ(window->Page()->Tile(0)->Look().word.toStdString(), "DONE");
  EXPECT_EQ(window->ExitStatus(), 0);
}

}  // namespace
}  // namespace uartburn
