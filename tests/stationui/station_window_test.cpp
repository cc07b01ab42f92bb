// The operator's actions on the window, with a stand-in for the engine that records what the
// window asks of it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "station/host_files.h"
#include "stationui/station_header.h"
#include "stationui/station_language.h"
#include "stationui/station_profile.h"
#include "stationui/station_window.h"
#include "tests/stationui/station_fixture.h"

namespace uartburn {
namespace {

using station::SlotState;
using testing::FakeEngine;

// Drives a real station window against a fake engine and checks what each side hears of the other.
// Key presses, clicks and closes go in at the window, and the calls it makes in answer are counted
// in the engine log. News goes the other way: a test tells the engine's view about a slot, lets it
// be delivered, and then reads the tiles, the header or the beeps. The log's view and finished
// callback belong to a launched station, so a launch comes before either is used. Tests of the
// set-up view show it without a launch and start from its button.
class StationWindowTest : public ::testing::Test {
 protected:
  // The temporary directory is shared by the tests, not made new for each, so the profiles they
  // write there have names of their own.
  void SetUp() override { dir = testing::TempDir(); }
  // A window running a fake station of `ports` slots.
  std::unique_ptr<stationui::StationWindow> Running(
      int ports, std::function<bool(const QString&)> confirm = {},
      stationui::StationSetup* setup = nullptr) {
    // The window reports into this fixture's log and beep count, so it must be gone before the
    // fixture is.
    auto window = std::make_unique<stationui::StationWindow>(
        testing::FakeSeams(engine, beeps, std::move(confirm)));
    // A given setup is used whole: `ports` then counts for nothing, and the caller keeps the two
    // in step.
    const stationui::StationSetup s = setup ? *setup : testing::FakeSetup(dir, ports);
    // An empty text from Launch means it started. This is EXPECT because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    EXPECT_EQ(window->Launch(s).toStdString(), "");
    window->resize(900, 600);
    window->show();
    // Keys and clicks are sent to a window that is really on the screen, and visibility checks
    // need it shown.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Holds only with a fresh log, so a test that opens a second window this way first sets
    // `engine = {}`.
    EXPECT_EQ(engine.starts, 1);
    return window;
  }
  // Puts one slot into a state by the path the engine uses, and returns once the window has taken
  // it in, so a test can assert on the next line.
  void Tell(std::size_t slot, SlotState state, const std::string& reason = "why") {
    station::SlotStatus status{state, station::SlotCause::None, reason};
    engine.view->Status(slot, status);
    testing::Deliver();
  }
  // The slots end, as an engine's do once stopped.
  void FinishSlots() {
    // Called after a stop was asked for: the window treats this as the end of all slots, lets the
    // engine go and, if a close is pending, closes.
    engine.finished();
    testing::Deliver();
  }

  std::string dir;
  FakeEngine::Log engine;
  // Not part of the log, so resetting `engine` leaves it as it was.
  int beeps = 0;
};

TEST_F(StationWindowTest, EnterResumesEveryPausedSlot) {
  auto window = Running(3);
  Tell(1, SlotState::Paused);
  QTest::keyClick(window.get(), Qt::Key_Return);
  // One key press makes one call for the whole station, not one for each slot.
  EXPECT_EQ(engine.resumeAlls, 1);
  QTest::keyClick(window.get(), Qt::Key_Enter);  // the keypad's
  EXPECT_EQ(engine.resumeAlls, 2);
}

TEST_F(StationWindowTest, AClickResumesThePausedTileItIsOnAndNoOther) {
  auto window = Running(4);
  Tell(2, SlotState::Paused);
  // A slot whose records cannot be saved waits for the operator as well, so a click on its tile
  // resumes it like a paused one.
  Tell(3, SlotState::RecordsFailing);
  Tell(0, SlotState::Failed);
  QTest::mouseClick(window->Page()->Tile(0), Qt::LeftButton);  // failed, not paused
  QTest::mouseClick(window->Page()->Tile(1), Qt::LeftButton);  // waiting
  QTest::mouseClick(window->Page()->Tile(2), Qt::LeftButton);
  QTest::mouseClick(window->Page()->Tile(3), Qt::LeftButton);
  // The whole list is compared, so a call for slot 0 or 1, or a second call for 2 or 3, would fail
  // here.
  EXPECT_EQ(engine.resumed, (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(engine.resumeAlls, 0);
}

TEST_F(StationWindowTest, F11TogglesFullScreenAndEscLeavesIt) {
  auto window = Running(1);
  QTest::keyClick(window.get(), Qt::Key_F11);
  EXPECT_TRUE(window->windowState() & Qt::WindowFullScreen);
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_FALSE(window->windowState() & Qt::WindowFullScreen);
  // Two presses in a row end where they began, which shows that F11 leaves full screen too and
  // does not rely on Esc.
  QTest::keyClick(window.get(), Qt::Key_F11);
  QTest::keyClick(window.get(), Qt::Key_F11);
  EXPECT_FALSE(window->windowState() & Qt::WindowFullScreen);
}

TEST_F(StationWindowTest, ClosingWhileFlashingAsksOnceThenStopsAndClosesWhenSlotsHaveEnded) {
  int questions = 0;
  // Captured by reference, so the same window can be refused first and agreed to later.
  bool answer = false;
  auto window = Running(2, [&](const QString&) {
    ++questions;
    return answer;
  });
  // An attempt under way is what makes the close ask; a station with only idle or paused slots is
  // stopped without a question.
  engine.view->AttemptStarted(1);
  testing::Deliver();
  // Declined: the station goes on.
  EXPECT_FALSE(window->close());
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(engine.stops, 0);
  EXPECT_TRUE(window->isVisible());
  // Agreed: every slot is stopped; the window waits for them, and a second close does not
  // ask again.
  answer = true;
  // Still false after a yes: the close event is refused until the engine has finished, or the
  // window would go while slots are running.
  EXPECT_FALSE(window->close());
  EXPECT_EQ(questions, 2);
  EXPECT_EQ(engine.stops, 1);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->close());
  EXPECT_EQ(questions, 2);
  // Nobody calls close again here. The end of the slots is what completes the close agreed to
  // above.
  FinishSlots();
  EXPECT_FALSE(engine.alive);  // the engine is gone: its ports are released
  EXPECT_FALSE(window->isVisible());
}

// Answers the next modal box as the operator would, once it is up.
void AnswerNextBox(std::function<void(QMessageBox&)> answer) {
  // Must be set up before the close that opens the box, because that call does not return until
  // the box is answered. The timer fires inside the box's own event loop.
  auto* timer = new QTimer;
  // With an interval of zero it fires on each turn of the event loop, so it keeps looking until a
  // box is up.
  timer->setInterval(0);
  // Both are captured by value: this function has returned long before the timer fires.
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    // The cast gives null when nothing modal is up or when it is no message box, and the timer
    // then tries again.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      // Stopped before answering, so that events handled during the answer cannot answer a second
      // time. It is deleted later because it is the sender of the signal being handled.
      timer->stop();
      timer->deleteLater();
      answer(*box);
    }
  });
  timer->start();
}

TEST_F(StationWindowTest, TheCloseQuestionKeepsTheStationRunningOnEnterAndEsc) {
  // One way to answer the box, and whether the station is stopped by it.
  struct Case {
    const char* name;
    std::function<void(QMessageBox&)> answer;
    bool stops;
  };
  const Case cases[] = {
      // Enter is the operator's resume key: pressed out of habit it must not stop every slot.
      {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, false},
      {"Esc", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
      {"Yes", [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); }, true},
  };
  for (const Case& c : cases) {
    // Each case counts its stops from zero.
    engine = {};
    stationui::StationWindow::Seams seams = testing::FakeSeams(engine, beeps);
    // With no confirm function the window puts up its real message box, whose default and escape
    // buttons are what this test is about.
    seams.confirm = nullptr;  // the window's own question box
    stationui::StationWindow window(std::move(seams));
    ASSERT_EQ(window.Launch(testing::FakeSetup(dir, 1)).toStdString(), "");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    engine.view->AttemptStarted(0);
    testing::Deliver();
    AnswerNextBox(c.answer);
    // False in all three cases, for two reasons: after Enter and Esc the close was declined, after
    // Yes it waits for the slots to end.
    EXPECT_FALSE(window.close()) << c.name;
    EXPECT_EQ(engine.stops, c.stops ? 1 : 0) << c.name;
    // Only a stopped station has slots to finish; in the other two cases the window is destroyed
    // with its station still running.
    if (c.stops) FinishSlots();
  }
}

TEST_F(StationWindowTest, ClosingWithNothingFlashingDoesNotAskButStillStopsFirst) {
  int questions = 0;
  // The comma counts the question and answers yes, so a needless question shows in the count and
  // not as a refused close.
  auto window = Running(2, [&](const QString&) { return ++questions, true; });
  Tell(0, SlotState::Paused);
  // A paused slot is between attempts, so nothing is lost by closing. The call is refused all the
  // same until the engine has ended.
  EXPECT_FALSE(window->close());
  EXPECT_EQ(questions, 0);
  EXPECT_EQ(engine.stops, 1);
  FinishSlots();
  EXPECT_FALSE(window->isVisible());
}

// At a stop, the header says while the running result hooks are waited for, with how many
// still run, and stops saying it once they have ended: it stayed while the station was
// stopped.
TEST_F(StationWindowTest, TheWaitForTheHooksAtAStopIsSaidUntilTheyHaveEnded) {
  // The language holds while this object lives, so it is made before the window and kept to the
  // end of the test.
  const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
  auto window = Running(4);
  stationui::StationHeader* header = window->Page()->Header();
  using Note = station::StationNote;
  // Another note said meanwhile is not taken away with it.
  engine.view->Noted({Note::Kind::HooksAtStop, {"10.0", "1"}, 0, "waiting"});
  // Comes between the start and the end of the wait, so the end of the hooks must clear its own
  // note and leave this one.
  engine.view->Noted({Note::Kind::RunMarkLeft, {"/srv/line/boards.jsonl.run"}, 0, "mark"});
  engine.view->Noted({Note::Kind::HooksEnded, {}, 0, "ended"});
  testing::Deliver();
  EXPECT_NE(header->NoteText().indexOf("/srv/line/boards.jsonl.run"), -1)
      << header->NoteText().toStdString();

  QTest::mouseClick(header->StopButton(), Qt::LeftButton);
  // The two arguments are the longest wait in seconds and the number of hooks still running:
  // {"10.0", "4"} reads as 4 hooks, at most 10.0 seconds.
  engine.view->Noted({Note::Kind::HooksAtStop, {"10.0", "4"}, 0, "waiting"});
  testing::Deliver();
  // Compared whole, so the note about the run mark from before the stop must no longer be there.
  EXPECT_EQ(header->NoteText().toStdString(), "已停止：正在等待 4 个结果脚本结束（最多 10.0 秒）");
  // A second note of the same kind takes the place of the first: the count goes from 4 to 1 in the
  // one line.
  engine.view->Noted({Note::Kind::HooksAtStop, {"10.0", "1"}, 0, "waiting"});
  testing::Deliver();
  EXPECT_EQ(header->NoteText().toStdString(), "已停止：正在等待 1 个结果脚本结束（最多 10.0 秒）");
  // Not delivered by itself; FinishSlots delivers it together with the end of the slots.
  engine.view->Noted({Note::Kind::HooksEnded, {}, 0, "ended"});
  FinishSlots();
  EXPECT_EQ(header->NoteText().toStdString(), "");
}

// A port that went away took its board with it: after the stop, the tile is stopped with no
// board and no value, not "remove the board" with the passed board's S/N.
TEST_F(StationWindowTest, AfterAStopATileWhosePortWentAwayShowsNoBoard) {
  const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
  auto window = Running(2);
  // Both slots start out alike, with board 5 passed, so any difference at the end comes from the
  // lost port alone.
  station::SlotStatus passed{SlotState::Passed};
  passed.board = 5;
  passed.serial = "00:00:11:22:33:29";
  for (std::size_t slot : {0, 1}) engine.view->Status(slot, passed);
  station::SlotStatus gone{SlotState::PortMissing, station::SlotCause::PortGone};
  gone.hungUp = true;
  // The engine still names the board after the port has gone, so the tile cannot judge by an empty
  // board field.
  gone.board = 5;
  gone.serial = passed.serial;
  engine.view->Status(0, gone);
  testing::Deliver();
  QTest::mouseClick(window->Page()->Header()->StopButton(), Qt::LeftButton);
  // As the engine ends each slot: with the board it last had.
  station::SlotStatus stopped{SlotState::Stopped};
  // Both slots get this same final status. What tells them apart is that slot 0 had lost its port
  // before, which must still count after the stop.
  stopped.board = 5;
  stopped.serial = passed.serial;
  for (std::size_t slot : {0, 1}) engine.view->Status(slot, stopped);
  FinishSlots();
  const stationui::TileLook away = window->Page()->Tile(0)->Look();
  EXPECT_EQ(away.word.toStdString(), "已停止");
  EXPECT_EQ(away.value.toStdString(), "");
  EXPECT_EQ(away.detail.indexOf("#5"), -1) << away.detail.toStdString();
  // The board still in place on the other slot still goes out.
  const stationui::TileLook kept = window->Page()->Tile(1)->Look();
  EXPECT_NE(kept.detail.indexOf("#5"), -1) << kept.detail.toStdString();
  EXPECT_NE(kept.value.indexOf("00:00:11:22:33:29"), -1);
}

// One word for a serial port in the set-up view, as on the tiles (无串口) and the button
// (添加串口): its list was labelled 端口.
TEST_F(StationWindowTest, TheSetUpViewCallsASerialPortByOneWord) {
  const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
  stationui::StationWindow window(testing::FakeSeams(engine, beeps));
  // Shown without a launch and with no ports, which is enough to have all the view's labels and
  // buttons made.
  window.ShowSetup(testing::FakeSetup(dir, 0));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Texts are gathered from the widgets themselves, so a label or button added later is checked
  // too.
  QStringList texts;
  for (const QLabel* label : window.Setup()->findChildren<QLabel*>()) texts << label->text();
  for (const QAbstractButton* b : window.Setup()->findChildren<QAbstractButton*>())
    texts << b->text();
  // Asks for a label that is exactly this word, while the loop below looks for the other word
  // inside any text.
  EXPECT_TRUE(texts.contains("串口")) << texts.join(" | ").toStdString();
  for (const QString& text : texts) EXPECT_FALSE(text.contains("端口")) << text.toStdString();
}

// A Stop is no new lot: the totals the slots said stay in the header after the Start.
TEST_F(StationWindowTest, StopAndStartAgainFromTheHeader) {
  auto window = Running(1);
  QPushButton* start = window->Page()->Header()->StartButton();
  QPushButton* stop = window->Page()->Header()->StopButton();
  // Start is disabled while the station runs, so the operator cannot start it twice.
  EXPECT_FALSE(start->isEnabled());
  station::SlotCounts counts;
  counts.passedFirst = 2;
  engine.view->Counts(0, counts);
  testing::Deliver();
  QTest::mouseClick(stop, Qt::LeftButton);
  EXPECT_EQ(engine.stops, 1);
  FinishSlots();
  EXPECT_FALSE(window->Running());
  EXPECT_EQ(window->Page()->Tile(0)->Look().word.toStdString(), "STOPPED");
  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_EQ(engine.starts, 2);
  EXPECT_TRUE(window->Running());
  // The second start has sent no counts of its own, so the 2 can only be the one kept from before
  // the stop.
  EXPECT_EQ(window->Page()->Totals().passedFirst, 2);
  // The separator after the number is part of the search, so a total of 20 would not pass for 2.
  EXPECT_NE(window->Page()->Header()->TotalsText().toStdString().find("Passed first time 2 · "),
            std::string::npos)
      << window->Page()->Header()->TotalsText().toStdString();
}

// Follows one beep count through the news. A change to failed or paused adds one, a retry or a
// resume adds none, and a reminder adds one only while a slot waits for the operator.
TEST_F(StationWindowTest, EveryFailureBeepsAndAPausedSlotIsRemindedOfUntilResumed) {
  auto window = Running(2);
  Tell(0, SlotState::Failed);
  EXPECT_EQ(beeps, 1);
  Tell(0, SlotState::Flashing);  // the retry: nothing new failed
  EXPECT_EQ(beeps, 1);
  Tell(0, SlotState::Failed);
  EXPECT_EQ(beeps, 2);
  // Called directly, so the test does not have to wait for a reminder to fall due.
  window->RemindIfWaiting();
  EXPECT_EQ(beeps, 2);         // nobody waits for the operator
  Tell(1, SlotState::Paused);  // after the last failed attempt
  EXPECT_EQ(beeps, 3);
  window->RemindIfWaiting();
  // Two reminders with slot 1 still paused: 3 becomes 5.
  window->RemindIfWaiting();
  EXPECT_EQ(beeps, 5);
  Tell(1, SlotState::Waiting);  // resumed
  window->RemindIfWaiting();
  EXPECT_EQ(beeps, 5);
}

TEST_F(StationWindowTest, AFailureAndAPauseSoundDifferently) {
  using stationui::SoundCue;
  std::vector<SoundCue> heard;
  stationui::StationWindow::Seams seams = testing::FakeSeams(engine, beeps);
  // Takes the place of the beep counter, since here the kind and order of the sounds matter and
  // not just their number.
  seams.sound = [&heard](SoundCue cue) { heard.push_back(cue); };
  stationui::StationWindow window(std::move(seams));
  ASSERT_EQ(window.Launch(testing::FakeSetup(dir, 2)).toStdString(), "");
  Tell(0, SlotState::Failed);
  Tell(0, SlotState::Paused);
  Tell(1, SlotState::RecordsFailing);
  // Both slots are waiting by now, yet one reminder makes one sound, not one for each slot.
  window.RemindIfWaiting();
  station::HookOutcome hook;
  // A hook that exits with a code other than zero is heard as a failure, though no slot changed
  // its state.
  hook.exitCode = 2;
  engine.view->HookEnded(1, 1, hook, "");
  testing::Deliver();
  // In order: slot 0 fails, slot 0 pauses, slot 1 cannot save its records, the one reminder, the
  // failed hook.
  EXPECT_EQ(heard, (std::vector<SoundCue>{SoundCue::Failure, SoundCue::Pause, SoundCue::Pause,
                                          SoundCue::Pause, SoundCue::Failure}));
}

TEST(StationSound, EachCueIsAShortSoundOfItsOwnAsAWaveFile) {
  using stationui::SoundCue;
  const std::vector<std::int16_t> failure = stationui::CueSamples(SoundCue::Failure);
  const std::vector<std::int16_t> pause = stationui::CueSamples(SoundCue::Pause);
  EXPECT_NE(failure, pause);
  for (const auto* samples : {&failure, &pause}) {
    // The sample rate is the number of samples in a second, so a cue lasts more than a fifth of a
    // second and, by the next line, less than a whole one.
    EXPECT_GT(samples->size(), stationui::CueSampleRate / 5u);  // long enough to be heard
    EXPECT_LT(samples->size(), std::size_t{stationui::CueSampleRate});
    // Soft edges: no click at the start or the end.
    EXPECT_LT(std::abs(samples->front()), 500);
    EXPECT_LT(std::abs(samples->back()), 500);
    EXPECT_GT(*std::max_element(samples->begin(), samples->end()), 10000);  // not a whisper
  }
  const QByteArray wave = stationui::CueWave(SoundCue::Pause);
  EXPECT_TRUE(wave.startsWith("RIFF"));
  // Bytes 4 to 7 hold a length and are skipped. The space after "fmt" belongs to the chunk's name.
  EXPECT_EQ(wave.mid(8, 8), QByteArray("WAVEfmt "));
  // A 44-byte header and then two bytes for each 16-bit sample: 1000 samples would make 2044
  // bytes.
  EXPECT_EQ(wave.size(), static_cast<qsizetype>(44 + pause.size() * 2));
}

TEST_F(StationWindowTest, QuietAndAProfileWithoutSoundNeverBeep) {
  stationui::StationSetup setup = testing::FakeSetup(dir, 1);
  for (bool quiet : {true, false}) {
    // Each pass has one reason for silence only. First the profile allows sound and SetQuiet(true)
    // stops it; then SetQuiet(false) allows it and the profile does not.
    setup.sound = quiet;  // sound on only where --quiet turns it off
    engine = {};
    auto window = Running(1, {}, &setup);
    window->SetQuiet(quiet);
    Tell(0, SlotState::Failed);
    Tell(0, SlotState::Paused);
    window->RemindIfWaiting();
    // The count is not reset between the passes, so it must stay at zero through both.
    EXPECT_EQ(beeps, 0) << (quiet ? "--quiet" : "sound=false");
  }
}

TEST_F(StationWindowTest, ALockedStationHidesSetUpAndEveryControlThatChangesSettings) {
  stationui::StationSetup setup = testing::FakeSetup(dir, 2);
  setup.locked = true;
  auto window = Running(2, {}, &setup);
  EXPECT_FALSE(window->ShowingSetup());
  // Checked while running and again after the stop, because in an unlocked station the stop is
  // when set-up can be used.
  EXPECT_FALSE(window->Page()->Header()->SetupButton()->isVisible());
  window->Stop();
  FinishSlots();
  EXPECT_FALSE(window->Page()->Header()->SetupButton()->isVisible());
  EXPECT_TRUE(window->Page()->Header()->StartButton()->isVisible());

  setup.locked = false;
  // The first window is still open, but its slots have ended, so the log can be cleared for the
  // second.
  engine = {};
  auto open = Running(2, {}, &setup);
  open->Stop();
  FinishSlots();
  QPushButton* setupButton = open->Page()->Header()->SetupButton();
  ASSERT_TRUE(setupButton->isVisible());
  QTest::mouseClick(setupButton, Qt::LeftButton);
  EXPECT_TRUE(open->ShowingSetup());
  // The view opens filled from the station that was running, not empty.
  EXPECT_EQ(open->Setup()->Setup().ports, setup.ports);
}

TEST_F(StationWindowTest, TheSetUpViewStartsWhatItShowsOrSaysWhyNot) {
  stationui::StationWindow window(testing::FakeSeams(engine, beeps));
  stationui::StationSetup setup = testing::FakeSetup(dir, 2);
  // The good path is kept so that the second start differs from the first in the image alone.
  const std::string image = setup.imagePath;
  setup.imagePath = dir + "/missing.bin";
  window.ShowSetup(setup);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(window.ShowingSetup());
  QTest::mouseClick(window.Setup()->StartButton(), Qt::LeftButton);
  // The image is checked before an engine is started, so a refused start leaves no station behind.
  EXPECT_EQ(engine.starts, 0);
  EXPECT_NE(window.Setup()->ErrorText().toStdString().find("missing.bin"), std::string::npos)
      << window.Setup()->ErrorText().toStdString();
  setup.imagePath = image;
  window.Setup()->Fill(setup);
  QTest::mouseClick(window.Setup()->StartButton(), Qt::LeftButton);
  EXPECT_EQ(engine.starts, 1);
  EXPECT_FALSE(window.ShowingSetup());
  EXPECT_EQ(window.Page()->Slots(), 2u);
  // The size shown is the image's length in bytes: 128 × 1024 = 131072.
  EXPECT_NE(window.Page()->Header()->ImageText().toStdString().find("image.bin: 131072 bytes"),
            std::string::npos);
  // The host name is read from the machine, as it differs wherever the test runs.
  EXPECT_EQ(window.windowTitle().toStdString(), "uartburn station — " + station::HostName());
}

TEST_F(StationWindowTest, ASetUpStartChecksTheProfilesImageAsAProfileStartDoes) {
  stationui::StationWindow window(testing::FakeSeams(engine, beeps));
  stationui::StationSetup setup = testing::FakeSetup(dir, 1);
  // As long as a SHA-256 in hex, so it is well formed and fails only because it does not match.
  setup.imageSha256 = std::string(64, 'a');  // the image has changed since the profile was saved
  window.ShowSetup(setup);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::mouseClick(window.Setup()->StartButton(), Qt::LeftButton);
  EXPECT_EQ(engine.starts, 0);
  const std::string error = window.Setup()->ErrorText().toStdString();
  EXPECT_NE(error.find(std::string(64, 'a')), std::string::npos) << error;
  // Both hashes are in the message, the one the profile asks for and the one the file has, so the
  // two can be compared.
  EXPECT_NE(error.find(LoadFirmwareImage(setup.imagePath, false).sha256), std::string::npos)
      << error;
  {
    // In the window's language.
    const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
    // The message is worded at the click, so a window made in English answers in the language set
    // since.
    QTest::mouseClick(window.Setup()->StartButton(), Qt::LeftButton);
    EXPECT_NE(window.Setup()->ErrorText().indexOf("配置文件要求"), -1)
        << window.Setup()->ErrorText().toStdString();
  }
  // Another image chosen in the set-up view is not held to the profile's hash.
  const std::string other = dir + "/other";
  // A directory of its own keeps the second image from replacing the first, which the view is
  // still filled with.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(other)));
  stationui::StationSetup chosen = setup;
  chosen.imagePath = testing::WriteStationImage(other, 51);
  chosen.imageSha256.reset();
  window.Setup()->Fill(setup);
  // The view was filled with the profile's hash just before. Changing the path is what drops it;
  // otherwise this start would be refused like the first.
  window.Setup()->ImageField()->setText(QString::fromStdString(chosen.imagePath));
  QTest::mouseClick(window.Setup()->StartButton(), Qt::LeftButton);
  EXPECT_EQ(engine.starts, 1) << window.Setup()->ErrorText().toStdString();
}

TEST_F(StationWindowTest, TheSetUpViewSaysWhatIsMissingInItsLanguage) {
  const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
  stationui::StationWindow window(testing::FakeSeams(engine, beeps));
  stationui::StationSetup setup = testing::FakeSetup(dir, 0);
  window.ShowSetup(setup);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::mouseClick(window.Setup()->StartButton(), Qt::LeftButton);
  EXPECT_EQ(engine.starts, 0);
  EXPECT_EQ(window.Setup()->ErrorText().toStdString(), "未选择串口：请至少勾选一个串口");
  // Stands in for the file dialog, which would otherwise wait for an operator.
  window.Setup()->SetAskFile([&](QWidget*, const QString&, bool, const QString&) {
    return QString::fromStdString(dir + "/p.ini");
  });
  QTest::mouseClick(window.Setup()->SaveButton(), Qt::LeftButton);
  // Saving is held to the same rule as starting: a profile without ports is refused with the same
  // words.
  EXPECT_EQ(window.Setup()->ErrorText().toStdString(), "未选择串口：请至少勾选一个串口");
}

TEST_F(StationWindowTest, TheSetUpViewOffersThePortsAndSavesAProfileOfWhatIsTicked) {
  stationui::StationWindow window(testing::FakeSeams(engine, beeps));
  stationui::SetupView* view = window.Setup();
  // The three ports differ in what is known of them: this one has a stable name and a USB serial,
  // the second only a USB serial, the third only its device path.
  stationui::OfferedPort ftdi{"ttyUSB0", {}};
  ftdi.identity.device = "/dev/ttyUSB0";
  ftdi.identity.usbVidPid = "0403:6001";
  ftdi.identity.usbSerial = "A10K3XYZ";
  ftdi.identity.description = "FT232R USB UART";
  ftdi.identity.stableNames = {"/dev/serial/by-id/usb-FTDI_FT232R_A10K3XYZ-if00-port0"};
  stationui::OfferedPort bare{"ttyUSB1", {}};
  bare.identity.device = "/dev/ttyUSB1";
  bare.identity.usbSerial = "B77";
  stationui::OfferedPort onboard{"ttyS0", {}};
  onboard.identity.device = "/dev/ttyS0";
  view->SetPorts({ftdi, bare, onboard});
  ASSERT_EQ(view->PortList()->count(), 3);
  // Known parts are joined by three spaces, in a fixed order that ends with the stable name.
  EXPECT_EQ(view->PortList()->item(0)->text().toStdString(),
            "ttyUSB0   0403:6001   serial A10K3XYZ   FT232R USB UART   "
            "/dev/serial/by-id/usb-FTDI_FT232R_A10K3XYZ-if00-port0");
  // Made without ports, so those in the saved profile can come only from the ticks below.
  stationui::StationSetup setup = testing::FakeSetup(dir, 0);
  setup.stationId = "line-2";
  setup.locked = true;
  view->Fill(setup);
  for (int i = 0; i < 3; ++i) view->PortList()->item(i)->setCheckState(Qt::Checked);
  const std::string profile = dir + "/line2.ini";
  view->SetAskFile([&](QWidget*, const QString&, bool save, const QString& filter) {
    EXPECT_TRUE(save);
    EXPECT_EQ(filter.toStdString(), "Profiles (*.ini)");
    return QString::fromStdString(profile);
  });
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QPushButton* save = nullptr;
  for (QPushButton* button : view->findChildren<QPushButton*>()) {
    // Found by the text the operator reads, so the button's wording is checked along with its
    // action.
    if (button->text() == "Save profile…") save = button;
  }
  ASSERT_NE(save, nullptr);
  QTest::mouseClick(save, Qt::LeftButton);
  EXPECT_EQ(view->ErrorText().toStdString(), "");
  // Read back from the file, so this checks what a later start would get and not what the view
  // holds.
  const stationui::StationSetup saved = stationui::LoadStationProfile(profile);
  // Kept by what finds them again: the stable name, the USB serial, else the path.
  EXPECT_EQ(saved.ports,
            (std::vector<std::string>{"/dev/serial/by-id/usb-FTDI_FT232R_A10K3XYZ-if00-port0",
                                      "usb-serial:B77", "/dev/ttyS0"}));
  // Saving takes the hash of the image as it is now, which later lets a start notice a changed
  // file.
  EXPECT_EQ(saved.imageSha256, LoadFirmwareImage(setup.imagePath, false).sha256);
  EXPECT_EQ(saved.stationId, "line-2");
  EXPECT_TRUE(saved.locked);
}

TEST_F(StationWindowTest, LongTextsInTheHeaderNeverWidenTheWindow) {
  stationui::StationSetup setup = testing::FakeSetup(dir, 32);
  // 31 characters and 169 more make a name of 200.
  setup.operatorName = "Maria Fernanda Oliveira-Santos " + std::string(169, 'x');
  setup.lot = "LOT-2026-W51-LINE3-SHIFT-B";
  setup.workOrder = "WO-2026-000123-REV-B-CUSTOMER-ACME";
  setup.logPath = dir + "/" + std::string(150, 'l') + ".jsonl";
  setup.stationId = std::string(100, 's');
  auto window = Running(32, {}, &setup);
  window->resize(1366, 768);
  QCoreApplication::processEvents();
  // The smallest width the layout asks for is what would push the window wider, so it is checked
  // besides the width it has now.
  EXPECT_LE(window->minimumSizeHint().width(), 1366);
  EXPECT_LE(window->width(), 1366);
  // Cut short on the screen, whole in the tooltip.
  bool elided = false;
  for (stationui::ElidedLabel* line : window->Page()->Header()->Lines()) {
    // A line that fits is shown whole and has nothing to check.
    if (line->Shown() == line->Text()) continue;
    elided = true;
    EXPECT_TRUE(line->Shown().endsWith("…")) << line->Shown().toStdString();
    EXPECT_EQ(line->toolTip(), line->Text());
  }
  // Without this the loop would pass even if no line had been cut and nothing had been tested.
  EXPECT_TRUE(elided);
  EXPECT_NE(
      window->Page()->Header()->ProductionText().indexOf("WO-2026-000123-REV-B-CUSTOMER-ACME"), -1);
}

TEST_F(StationWindowTest, TheHeaderSaysInWordsWhileRecordsCannotBeSavedAndWarnsWithoutALog) {
  auto window = Running(2);
  stationui::StationHeader* header = window->Page()->Header();
  EXPECT_EQ(header->LogText().toStdString(), "no log: boards are not recorded");
  // The view gets the error and the record itself, which is JSON.
  engine.view->RecordUnsaved("cannot write boards.jsonl: No space left on device",
                             "{\"port\": \"p0\", \"result\": \"ok\"}");
  engine.view->Status(
      0, {SlotState::RecordsFailing, "paused: records cannot be saved: No space left on device",
          "No space left on device"});
  testing::Deliver();
  EXPECT_NE(header->NoteText().indexOf("Records cannot be saved (No space left on device)"), -1)
      << header->NoteText().toStdString();
  // A brace would mean that the raw record had reached the operator's header.
  EXPECT_EQ(header->NoteText().indexOf('{'), -1) << header->NoteText().toStdString();
  Tell(1, SlotState::Flashing);  // another slot's news changes nothing of it
  EXPECT_NE(header->NoteText().indexOf("Records cannot be saved (No space left on device)"), -1)
      << header->NoteText().toStdString();
  // The note goes when the slot that raised it leaves RecordsFailing; no separate message says
  // that saving works again.
  Tell(0, SlotState::Waiting);  // saved after the resume
  EXPECT_EQ(header->NoteText(), "");
}

// The header's pace is a dash until two boards have passed and a minute has gone: before, it is
// a rate over a few seconds or one board, which swings wildly with each board.
TEST(StationHeaderPace, IsADashUntilTwoBoardsHavePassedAndAMinuteHasGone) {
  // Both conditions must hold: 5 boards in 59 seconds are too early, and 1 board in 600 seconds is
  // too few. At exactly 2 boards and 60 seconds the rate appears: 2 × 3600 / 60 = 120. Likewise 30
  // × 3600 / 1800 = 60.
  const struct {
    int passed;
    double seconds;
    const char* english;
    const char* chinese;
  } cases[] = {
      {0, 0, "— boards per hour · elapsed 0:00", "— 片/小时 · 已运行 0:00"},
      {1, 5, "— boards per hour · elapsed 0:05", "— 片/小时 · 已运行 0:05"},
      {5, 59, "— boards per hour · elapsed 0:59", "— 片/小时 · 已运行 0:59"},
      {1, 600, "— boards per hour · elapsed 10:00", "— 片/小时 · 已运行 10:00"},
      {2, 60, "120 boards per hour · elapsed 1:00", "120 片/小时 · 已运行 1:00"},
      {30, 1800, "60 boards per hour · elapsed 30:00", "60 片/小时 · 已运行 30:00"},
  };
  for (const char* lang : {"en", "zh"}) {
    const stationui::StationLanguage language(stationui::StationLocale(lang));
    stationui::StationHeader header;
    // One header goes through all the cases, and the boards passed go down as well as up, so
    // nothing may be carried over from the call before.
    for (const auto& c : cases) {
      station::SlotCounts totals;
      totals.passedFirst = c.passed;
      header.SetTotals(totals, c.seconds);
      EXPECT_EQ(header.RateText().toStdString(), std::string(lang) == "en" ? c.english : c.chinese)
          << lang << ": " << c.passed << " in " << c.seconds << " s";
    }
  }
}

TEST_F(StationWindowTest, TheSetUpViewKeepsWhoFlashesTheSerialsAndTheHookAndOpensAndSavesProfiles) {
  stationui::StationWindow window(testing::FakeSeams(engine, beeps));
  stationui::SetupView* view = window.Setup();
  stationui::StationSetup setup = testing::FakeSetup(dir, 1);
  setup.operatorName = "Zoë K";
  setup.serialAt = "0x1F000";
  setup.serialFormat = "hex:6";
  setup.serialStart = "0x0011223300";
  setup.serialState = dir + "/serials.state";
  setup.onResult = "mes-push --line 3";
  setup.onResultRequired = true;
  window.ShowSetup(setup);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(view->OperatorField()->text().toStdString(), "Zoë K");
  EXPECT_EQ(view->SerialAtField()->text().toStdString(), "0x1F000");
  // Typed into the fields and not filled in, so that Setup() below must read the widgets and not
  // return what it was given.
  view->OperatorField()->setText("Li Wei");
  view->HookField()->setText("mes-push --line 4");
  const stationui::StationSetup shown = view->Setup();
  EXPECT_EQ(shown.operatorName, "Li Wei");
  EXPECT_FALSE(shown.lot);  // an empty field is not given
  EXPECT_EQ(shown.serialFormat, "hex:6");
  // Fields left alone must come through an edit of others unchanged.
  EXPECT_EQ(shown.serialState, setup.serialState);
  EXPECT_EQ(shown.onResult, "mes-push --line 4");
  EXPECT_TRUE(shown.onResultRequired);

  // Saved with a word that it was; opened again into a fresh view, field for field.
  const std::string profile = dir + "/line3.ini";
  std::vector<std::string> filters;
  view->SetAskFile([&](QWidget*, const QString&, bool, const QString& filter) {
    filters.push_back(filter.toStdString());
    return QString::fromStdString(profile);
  });
  QTest::mouseClick(view->SaveButton(), Qt::LeftButton);
  EXPECT_EQ(view->ErrorText().toStdString(), "");
  EXPECT_NE(view->MessageText().indexOf("line3.ini"), -1) << view->MessageText().toStdString();
  // The second window has its own log, so the two stations do not mix.
  FakeEngine::Log other;
  stationui::StationWindow second(testing::FakeSeams(other, beeps));
  // Starts empty, so what is read from it later can only have come from the profile.
  second.ShowSetup({});
  second.Setup()->SetAskFile([&](QWidget*, const QString&, bool save, const QString& filter) {
    EXPECT_FALSE(save);
    filters.push_back(filter.toStdString());
    return QString::fromStdString(profile);
  });
  second.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
  QTest::mouseClick(second.Setup()->OpenButton(), Qt::LeftButton);
  EXPECT_EQ(second.Setup()->ErrorText().toStdString(), "");
  const stationui::StationSetup opened = second.Setup()->Setup();
  EXPECT_EQ(opened.operatorName, "Li Wei");
  EXPECT_EQ(opened.serialAt, "0x1F000");
  EXPECT_EQ(opened.onResult, "mes-push --line 4");
  EXPECT_EQ(opened.ports, setup.ports);
  EXPECT_TRUE(opened.imageSha256);  // pinned, as a start from the profile is
  // One from the save and one from the open: both ask for the same kind of file.
  EXPECT_EQ(filters, (std::vector<std::string>{"Profiles (*.ini)", "Profiles (*.ini)"}));
  // A profile that cannot be used says why and leaves the fields as they were.
  second.Setup()->SetAskFile([&](QWidget*, const QString&, bool, const QString&) {
    return QString::fromStdString(dir + "/absent.ini");
  });
  QTest::mouseClick(second.Setup()->OpenButton(), Qt::LeftButton);
  EXPECT_NE(second.Setup()->ErrorText().indexOf("does not exist"), -1);
  // The file is read before any field is touched, so a failed open costs the operator nothing.
  EXPECT_EQ(second.Setup()->Setup().onResult, "mes-push --line 4");
}

TEST_F(StationWindowTest, TheSetUpViewGoesBackToTheTilesWithoutStarting) {
  auto window = Running(2);
  window->Stop();
  FinishSlots();
  QTest::mouseClick(window->Page()->Header()->SetupButton(), Qt::LeftButton);
  ASSERT_TRUE(window->ShowingSetup());
  ASSERT_TRUE(window->Setup()->BackButton()->isVisible());
  QTest::mouseClick(window->Setup()->BackButton(), Qt::LeftButton);
  EXPECT_FALSE(window->ShowingSetup());
  EXPECT_FALSE(window->Running());
  // Going back only changes the view; the one start is still the launch's.
  EXPECT_EQ(engine.starts, 1);
  // Without a station set up there is nothing to go back to.
  FakeEngine::Log other;
  stationui::StationWindow fresh(testing::FakeSeams(other, beeps));
  fresh.ShowSetup({});
  fresh.show();
  EXPECT_FALSE(fresh.Setup()->BackButton()->isVisible());
}

TEST(StationLanguages, EveryTileStateHasItsChineseWords) {
  using station::SlotState;
  // A new state has to be added here by hand, as nothing makes this list follow the enum.
  const SlotState states[] = {
      SlotState::Waiting, SlotState::Flashing,    SlotState::Passed,         SlotState::Failed,
      SlotState::Paused,  SlotState::PortMissing, SlotState::RecordsFailing, SlotState::Stopped};
  for (SlotState state : states) {
    stationui::TileModel model;
    model.status = {state, "", ""};
    // The board, attempts and serial are filled in so that the texts have words to translate; two
    // empty texts would compare equal.
    model.status.board = 2;
    model.status.attempt = 1;
    model.status.maxAttempts = 3;
    model.status.serial = "41";
    model.identity.usbSerial = "A10K3XYZ";
    const stationui::TileLook english = stationui::DescribeTile(model);
    // Lives for one pass of the loop, so the next state is described in English again before it is
    // described in Chinese.
    const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
    const stationui::TileLook translated = stationui::DescribeTile(model);
    EXPECT_NE(translated.word, english.word) << station::SlotStateName(state);
    EXPECT_NE(translated.counts, english.counts) << station::SlotStateName(state);
    EXPECT_NE(translated.value, english.value) << station::SlotStateName(state);
    EXPECT_NE(translated.subtitle, english.subtitle) << station::SlotStateName(state);
    // Some states may have no detail line, and an empty text is the same in both languages.
    if (!english.detail.isEmpty()) {
      EXPECT_NE(translated.detail, english.detail) << station::SlotStateName(state);
    }
  }
}

TEST_F(StationWindowTest, BothLanguages) {
  // A language asked for, the system's locale, and the words then expected on a waiting tile and
  // on the start button.
  struct LanguageCase {
    const char* lang;
    const char* system;
    const char* waiting;
    const char* start;
  };
  // An empty language follows the system: both Chinese locales get the same words, and German,
  // which has none, gets English. A language that is given wins over the system either way.
  const LanguageCase cases[] = {
      {"", "zh_CN", "等待", "开始"},       {"", "zh_TW", "等待", "开始"},
      {"", "de_DE", "WAITING", "Start"},   {"zh", "en_US", "等待", "开始"},
      {"en", "zh_CN", "WAITING", "Start"},
  };
  for (const LanguageCase& c : cases) {
    // Made before the window, so that the button's text is set in this language from the start.
    const stationui::StationLanguage language(stationui::StationLocale(c.lang, QLocale(c.system)));
    engine = {};
    auto window = Running(1);
    EXPECT_EQ(window->Page()->Tile(0)->Look().word.toStdString(), c.waiting) << c.lang << c.system;
    EXPECT_EQ(window->Page()->Header()->StartButton()->text().toStdString(), c.start)
        << c.lang << c.system;
  }
}

}  // namespace
}  // namespace uartburn
