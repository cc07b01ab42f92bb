#include "station/reporter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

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
  void TearDown() override { fs::remove_all(dir); }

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
  Reporter reporter({"ttyUSB0"}, view, log.get(), false, image);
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

TEST_F(ReporterLogTest, AHookLineThatCannotBeSavedIsKeptHoldsUpNoBoardAndIsSavedFirst) {
  Reporter reporter({"ttyUSB0"}, view, log.get(), false, image);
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

// A consumer that receives a line twice drops the copy by its id: every line names its station
// and run, and every line in the log has an id no other station or run gives.
TEST_F(ReporterLogTest, EveryLineNamesItsStationAndRunAndHasAnIdOfItsOwn) {
  std::set<std::string> ids, runs;
  for (const char* station : {"line-2", "line-3"}) {
    for (int run = 0; run < 2; ++run) {
      Reporter reporter({"ttyUSB0"}, view, log.get(), false, image);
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

}  // namespace
}  // namespace uartburn::station
