#include "station/reporter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "station/run_id.h"
#include "station/status_words.h"
#include "tests/support/test_folder.h"

namespace uartburn::station {
namespace {

namespace fs = std::filesystem;

class QuietView : public SlotView {
 public:
  void Status(std::size_t, const SlotStatus&) override {}
  void AttemptStarted(std::size_t) override {}
  void Progress(std::size_t, int, int, double) override {}
  void Note(const std::string& line) override {
    std::lock_guard<std::mutex> lock(mutex);
    notes += line + "\n";
  }
  std::mutex mutex;
  std::string notes;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

AttemptRecord Board(int board, const std::string& serial) {
  AttemptRecord record;
  record.time = "2026-12-22T10:00:00.000Z";
  record.port = "ttyUSB0";
  record.result = "ok";
  record.board = board;
  record.serial = serial;
  record.serialUse = "passed";
  return record;
}

// The log fails while its path is a directory (the file is opened for every line), and takes
// lines again once it is a file's path: a full disk that is cleared.
class ReporterLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::FreshTestFolder("reporter").string();
    path = dir + "/boards.jsonl";
    log = std::make_unique<RecordLog>(path);
  }
  void Break() {
    fs::remove(path);
    fs::create_directory(path);
  }
  void Mend() { fs::remove(path); }
  void TearDown() override {
    log.reset();  // its lock file is open until then, and Windows removes no open file
    fs::remove_all(dir);
  }

  std::string dir, path;
  std::unique_ptr<RecordLog> log;
  FirmwareImage image;
  QuietView view;
};

TEST_F(ReporterLogTest, ARecordSavedLateStillGoesToTheHookAndLinesKeepTheirOrder) {
  std::mutex mutex;
  std::vector<std::string> hooked;  // the serials the hook saw, in order
  ResultHooks hooks(
      1,
      [&](const HookJob& job) {
        std::lock_guard<std::mutex> lock(mutex);
        hooked.push_back(job.serial);
        HookOutcome outcome;
        outcome.exitCode = 0;
        return outcome;
      },
      nullptr);
  Reporter reporter({"ttyUSB0"}, view, log.get(), false, image, NewRunId());
  reporter.SetResultHooks(&hooks);

  EXPECT_TRUE(reporter.Record(Board(1, "A1")));
  Break();
  EXPECT_FALSE(reporter.Record(Board(2, "A2")));
  reporter.SerialRejected(0, 3, "A3");  // waits behind the record, not lost
  EXPECT_FALSE(reporter.RetryRecords());
  hooks.WaitIdle();
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(hooked, (std::vector<std::string>{"A1"}));  // not before it is in the log
  }
  EXPECT_EQ(reporter.UnsavedRecords().size(), 1u);  // the serial line is no record
  EXPECT_NE(reporter.RecordsFailing(), "");

  Mend();
  EXPECT_TRUE(reporter.RetryRecords());
  hooks.WaitIdle();
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(hooked, (std::vector<std::string>{"A1", "A2"}));
  }
  EXPECT_EQ(reporter.RecordsFailing(), "");
  const std::string lines = Slurp(path);
  const std::size_t second = lines.find("\"serial\": \"A2\"");
  const std::size_t rejected = lines.find("{\"event\": \"serial\"");
  ASSERT_NE(second, std::string::npos) << lines;
  ASSERT_NE(rejected, std::string::npos) << lines;
  EXPECT_LT(second, rejected) << lines;
  EXPECT_NE(lines.find("\"board\": 3, \"serial\": \"A3\", \"serial_use\": \"rejected\""),
            std::string::npos)
      << lines;
}

// What may only be let go of once its line outlives a crash (a serial value's journal entry)
// waits for that line to be in the log, however late.
TEST_F(ReporterLogTest, WhatWaitsForALineRunsOnceThatLineIsSavedAndNotBefore) {
  Reporter reporter({"ttyUSB0"}, view, log.get(), false, image, NewRunId());
  std::vector<std::string> settled;
  const auto settle = [&](const std::string& what) {
    return [&settled, what] { settled.push_back(what); };
  };
  EXPECT_TRUE(reporter.Record(Board(1, "A1"), settle("A1")));
  EXPECT_EQ(settled, (std::vector<std::string>{"A1"}));
  Break();
  EXPECT_FALSE(reporter.Record(Board(2, "A2"), settle("A2")));
  reporter.SerialRejected(0, 3, "A3", settle("A3"));
  EXPECT_FALSE(reporter.RetryRecords());
  EXPECT_EQ(settled, (std::vector<std::string>{"A1"}));
  Mend();
  EXPECT_TRUE(reporter.RetryRecords());
  EXPECT_EQ(settled, (std::vector<std::string>{"A1", "A2", "A3"}));
  const std::string lines = Slurp(path);
  EXPECT_NE(lines.find("\"serial\": \"A2\""), std::string::npos) << lines;
  // A serial line kept while no record waits is saved with the next line, and only then.
  Break();
  reporter.SerialRejected(0, 4, "A4", settle("A4"));
  EXPECT_EQ(settled.size(), 3u);
  Mend();
  EXPECT_TRUE(reporter.Record(Board(5, "A5"), settle("A5")));
  EXPECT_EQ(settled, (std::vector<std::string>{"A1", "A2", "A3", "A4", "A5"}));
}

TEST_F(ReporterLogTest, AHookLineThatCannotBeSavedIsKeptHoldsUpNoBoardAndIsSavedFirst) {
  Reporter reporter({"ttyUSB0"}, view, log.get(), false, image, NewRunId());
  HookJob job;
  job.port = "ttyUSB0";
  job.result = "ok";
  job.board = 4;
  HookOutcome outcome;
  outcome.exitCode = 0;
  Break();
  reporter.HookEnded(job, outcome, "mes-push");
  reporter.SerialRejected(0, 5, "C5");
  EXPECT_NE(view.notes.find("the hook's line could not be saved yet"), std::string::npos)
      << view.notes;
  EXPECT_EQ(reporter.RecordsFailing(), "");  // no record waits: the station goes on
  Mend();
  EXPECT_TRUE(reporter.Record(Board(6, "B1")));
  const std::string lines = Slurp(path);
  const std::size_t hook = lines.find("{\"event\": \"hook\"");
  const std::size_t serial = lines.find("{\"event\": \"serial\"");
  const std::size_t record = lines.find("\"serial\": \"B1\"");
  ASSERT_NE(hook, std::string::npos) << lines;  // not lost
  ASSERT_NE(serial, std::string::npos) << lines;
  ASSERT_NE(record, std::string::npos) << lines;
  EXPECT_LT(hook, serial);
  EXPECT_LT(serial, record);
}

// The log's error reaches the view as the system's code beside its words, so that a window in
// another language can say why: in a paused slot's status and in the note of a line that waits.
TEST_F(ReporterLogTest, TheLogsSystemErrorCodeReachesTheView) {
  struct TypedView : QuietView {
    void Status(std::size_t, const SlotStatus& status) override { last = status; }
    void Noted(const StationNote& note) override { notes.push_back(note); }
    SlotStatus last;
    std::vector<StationNote> notes;
  } typed;
  Reporter reporter({"ttyUSB0"}, typed, log.get(), false, image, NewRunId());
  Break();
  EXPECT_FALSE(reporter.Record(Board(1, "A1")));
  reporter.SerialRejected(0, 2, "A2");
  const SlotStatus unsaved{SlotState::RecordsFailing, SlotCause::RecordsUnsaved,
                           reporter.RecordsFailing()};
  reporter.State(0, "paused", unsaved);
#ifdef _WIN32
  const int expected = EACCES;  // a folder opened as a file
#else
  const int expected = EISDIR;
#endif
  EXPECT_EQ(typed.last.systemCode, expected);
  ASSERT_EQ(typed.notes.size(), 1u);
  EXPECT_EQ(typed.notes[0].kind, StationNote::Kind::SerialLineUnsaved);
  EXPECT_EQ(typed.notes[0].args, (std::vector<std::string>{"A2", "rejected"}));
  EXPECT_EQ(typed.notes[0].systemCode, expected);
  Mend();
  EXPECT_TRUE(reporter.RetryRecords());
  reporter.State(0, "waiting", {SlotState::Waiting, SlotCause::BoardWanted});
  EXPECT_EQ(typed.last.systemCode, 0);
}

// A consumer that receives a line twice drops the copy by its id: every line names its station
// and run, and every line in the log has an id no other station or run gives.
TEST_F(ReporterLogTest, EveryLineNamesItsStationAndRunAndHasAnIdOfItsOwn) {
  std::set<std::string> ids, runs;
  for (const char* station : {"line-2", "line-3"}) {
    for (int run = 0; run < 2; ++run) {
      Reporter reporter({"ttyUSB0"}, view, log.get(), false, image, NewRunId());
      reporter.SetStationId(station);
      runs.insert(reporter.Run());
      reporter.Record(Board(1, "A1"));
      reporter.SerialRejected(0, 2, "A2");
      HookJob job;
      job.port = "ttyUSB0";
      reporter.HookEnded(job, HookOutcome{}, "mes-push");
      EXPECT_NE(reporter.Stamped(JsonLine().Add("event", "summary"))
                    .Text()
                    .find("\"station\": \"" + std::string(station) + "\", \"run\": \"" +
                          reporter.Run() + "\""),
                std::string::npos);
    }
  }
  EXPECT_EQ(runs.size(), 4u);  // a new run at each start
  std::istringstream lines(Slurp(path));
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    ++count;
    const std::size_t at = line.find("\"record_id\": \"");
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_NE(line.find("\"run\": \""), std::string::npos) << line;
    EXPECT_NE(line.find("\"station\": \"line-"), std::string::npos) << line;
    const std::string id = line.substr(at + 14, line.find('"', at + 14) - at - 14);
    EXPECT_TRUE(ids.insert(id).second) << "twice: " << id;
  }
  EXPECT_EQ(count, 12);
}

// Two slots record while a third resumes and the log comes and goes: each unsaved record is
// said with the error that kept it out, read where it was written (ThreadSanitizer shows the
// race of an error read outside the log's lock), and every record ends up in the log once.
TEST_F(ReporterLogTest, SlotsThatRecordWhileAnotherResumesSayTheirOwnError) {
  Reporter reporter({"ttyUSB0", "ttyUSB1", "ttyUSB2"}, view, log.get(), false, image, NewRunId());
  Break();
  constexpr int PerSlot = 60;
  std::atomic<bool> recording{true};
  std::vector<std::thread> slots;
  for (int s = 0; s < 2; ++s) {
    slots.emplace_back([&, s] {
      for (int i = 0; i < PerSlot; ++i) reporter.Record(Board(s * PerSlot + i + 1, "S"));
    });
  }
  std::thread resuming([&] {
    std::error_code ignored;  // a slot may open the log in between: no matter which wins
    for (int part = 0; recording; ++part) {
      if (fs::is_directory(path, ignored)) fs::remove(path, ignored);
      reporter.RetryRecords();
      // A rotated log, as an operator's mv: the lines so far stay in the part.
      fs::rename(path, path + "." + std::to_string(part), ignored);
      fs::create_directory(path, ignored);
    }
  });
  for (std::thread& slot : slots) slot.join();
  recording = false;
  resuming.join();
  fs::remove_all(path);
  EXPECT_TRUE(reporter.RetryRecords());
  std::istringstream notes(view.notes);
  std::string note, before;
  while (std::getline(notes, note)) {
    if (note.rfind("uartburn: unsaved record: ", 0) == 0) {
      EXPECT_GT(before.size(), std::string("uartburn: ").size()) << "said without its error";
    }
    before = note;
  }
  std::size_t records = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    for (char c : Slurp(entry.path().string())) records += c == '\n';
  }
  EXPECT_EQ(records, 2u * PerSlot);
}

}  // namespace
}  // namespace uartburn::station

namespace uartburn::station {
namespace {

// The English words of every kind of status, in the one place that words them, and the JSON
// event's cause code beside them: a reader of the events never parses the words.
TEST(StatusWords, EveryCauseHasItsWordsAndItsCode) {
  DownloadOutcome noReply;
  noReply.step = DownloadStep::Start;
  noReply.reason = {ReasonKind::Timeout, 48, ""};
  const auto with = [](SlotStatus status, int board, int attempt, int count) {
    status.board = board;
    status.attempt = attempt;
    status.maxAttempts = 3;
    status.count = count;
    return status;
  };
  SlotStatus failed = with({SlotState::Failed}, 2, 1, 0);
  failed.lastResult = noReply;
  SlotStatus gaveUp = with({SlotState::Paused, SlotCause::FailedAttempts}, 2, 3, 0);
  gaveUp.lastResult = noReply;
  const struct {
    SlotStatus status;
    const char* text;
    const char* reason;
    const char* cause;
  } cases[] = {
      {with({SlotState::Waiting, SlotCause::BoardWanted}, 0, 0, 0), "waiting for a board", "",
       "board_wanted"},
      {with({SlotState::Waiting, SlotCause::BoardWanted}, 0, 0, 2),
       "waiting for a board (a loader announces but does not answer the start command, 2 times "
       "in a row)",
       "", "board_wanted"},
      {with({SlotState::Waiting, SlotCause::CountOnOtherSlots}, 0, 0, 500),
       "waiting: the last places of 500 are held by other slots waiting for their boards; no "
       "board is needed here",
       "", "count_on_other_slots"},
      {[&] {
         SlotStatus s = with({SlotState::Waiting, SlotCause::CountOnOtherSlots}, 0, 0, 500);
         s.flashingElsewhere = 1;
         return s;
       }(),
       "waiting: the last boards of 500 are being flashed on other slots", "",
       "count_on_other_slots"},
      {{SlotState::Waiting, SlotCause::HookPending},
       "waiting for the result hook",
       "",
       "hook_pending"},
      {with({SlotState::Flashing}, 2, 2, 0), "flashing board #2, attempt 2 of 3", "", "none"},
      {with({SlotState::Passed}, 7, 1, 0), "ok #7 -- remove the board", "", "none"},
      {failed, "FAILED (start command: no reply (timeout)) -- retrying, attempt 2 of 3",
       "start command: no reply (timeout)", "none"},
      {gaveUp,
       "paused: 3 failed attempts (last: start command: no reply (timeout)): replace the board",
       "3 failed attempts (last: start command: no reply (timeout))", "failed_attempts"},
      {with({SlotState::Paused, SlotCause::NoStart}, 0, 0, 3),
       "paused: a loader announces but does not answer the start command (3 times in a row): "
       "check the board",
       "a loader announces but does not answer the start command (3 times in a row)", "no_start"},
      {{SlotState::Paused, SlotCause::NoSerialLeft, "no serial value left: the list l is used up"},
       "paused: no serial value left: the list l is used up",
       "no serial value left: the list l is used up",
       "no_serial_left"},
      {{SlotState::Paused, SlotCause::HookFailed, "exit 1 in 0.02 s"},
       "paused: the result hook failed: exit 1 in 0.02 s",
       "the result hook failed: exit 1 in 0.02 s",
       "hook_failed"},
      {{SlotState::RecordsFailing, SlotCause::RecordsUnsaved, "No space left on device"},
       "paused: records cannot be saved: No space left on device",
       "No space left on device",
       "records_unsaved"},
      {{SlotState::PortMissing, SlotCause::OpenRetrying, "cannot open x"},
       "NO PORT (cannot open x); trying again",
       "cannot open x",
       "open_retrying"},
      {{SlotState::PortMissing, SlotCause::OpenFailed, "cannot open x"},
       "NO PORT (cannot open x)",
       "cannot open x",
       "open_failed"},
      {{SlotState::PortMissing, SlotCause::PortGone},
       "paused: the port went away; waiting for it to come back",
       "the port went away",
       "port_gone"},
      {{SlotState::PortMissing, SlotCause::PortGone, "unplugged"},
       "paused: the port went away (unplugged); waiting for it to come back",
       "unplugged",
       "port_gone"},
      {{SlotState::PortMissing, SlotCause::PortTaken, "ttyUSB0 is now another adapter"},
       "paused: ttyUSB0 is now another adapter",
       "ttyUSB0 is now another adapter",
       "port_taken"},
      {{SlotState::Stopped}, "stopped", "", "none"},
      {{SlotState::Done}, "done", "", "none"},
  };
  const std::string out = testing::FreshTestFolder("status-words").string() + "/events.jsonl";
  std::FILE* events = std::fopen(out.c_str(), "w");
  ASSERT_NE(events, nullptr);
  QuietView view;
  FirmwareImage image;
  {
    Reporter reporter({"ttyUSB0"}, view, nullptr, true, image, NewRunId(), events);
    for (const auto& c : cases) {
      EXPECT_EQ(StatusText(c.status), c.text);
      EXPECT_EQ(StatusReason(c.status), c.reason) << c.text;
      reporter.State(0, "paused", c.status);
    }
  }
  std::fclose(events);
  std::istringstream lines(Slurp(out));
  std::string line;
  for (const auto& c : cases) {
    ASSERT_TRUE(std::getline(lines, line)) << c.text;
    EXPECT_NE(line.find("\"state\": " + JsonString(c.text)), std::string::npos) << line;
    EXPECT_NE(line.find(std::string("\"cause\": \"") + c.cause + "\""), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace uartburn::station
