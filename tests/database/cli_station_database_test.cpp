// uartburn-cli --station --log --database against uartburn-sim and a real server: every line
// of the log lands in the database, also after an outage, and a database the station cannot
// use is said before the first board; the slot's status row follows the slot.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "protocol/loader_protocol.h"
#include "tests/database/line_fixture.h"
#include "tests/support/command.h"
#include "tests/support/image_fixture.h"
#include "tests/support/sim_process.h"

namespace uartburn::database {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using uartburn::testing::ChildProcess;
using uartburn::testing::SimProcess;
using uartburn::testing::Slurp;

const std::string Cli = UARTBURN_CLI_BINARY;

long LinesIn(const std::string& text) {
  return std::count(text.begin(), text.end(), '\n');
}

class CliStationDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::SetUpLine(cluster, 1, 100);
    dir = uartburn::testing::TempDir();
    imagePath = dir + "/image.bin";
    uartburn::testing::WriteBytes(imagePath, uartburn::testing::ImageOfBlocks(7, 4));
    log = dir + "/boards.jsonl";
  }
  // A counted station run of `boards` boards; its exit status.
  int Station(int boards) {
    SimProcess fixture(
        {"--boards", std::to_string(boards + 1), "--talk-for", "300", "--away", "700"});
    ChildProcess cli(Cli,
                     {"--station", "--settle", "0.2", "--count", std::to_string(boards), "--log",
                      log, "--database", cluster.Conninfo(), "--port", fixture.path(), imagePath},
                     true, dir + "/stderr.txt");
    return cli.Wait(30s);
  }
  std::string Err() const { return Slurp(dir + "/stderr.txt"); }
  long Stored() const { return std::stol(cluster.Sql("SELECT count(*) FROM uartburn.lines")); }

  testing::PgCluster cluster;
  std::string dir, imagePath, log;
};

TEST_F(CliStationDatabase, EveryLineOfTheLogIsInTheDatabaseWhenTheStationEnds) {
  ASSERT_EQ(Station(2), 0) << Err();
  EXPECT_EQ(LinesIn(Slurp(log)), 2);
  EXPECT_EQ(Stored(), 2);
  EXPECT_EQ(cluster.Sql("SELECT count(*) FROM uartburn.lines WHERE result = 'ok' AND "
                        "image_sha256 IS NOT NULL"),
            "2\n");
  // The slot's row says where it ended, for a supervisor.
  EXPECT_EQ(cluster.Sql("SELECT state || ' ' || coalesce(last_result, '-') || ' ' || "
                        "(port LIKE '/tmp/uartburn-sim-%') FROM uartburn.slot_status"),
            "done ok true\n");
}

TEST_F(CliStationDatabase, WhileTheDatabaseIsAwayTheStationFlashesAndTheLinesGoInLater) {
  cluster.StopImmediately();
  ASSERT_EQ(Station(1), 0) << Err();
  EXPECT_THAT(Err(), ::testing::ContainsRegex(
                         "uartburn-cli: database unreachable since [0-9][0-9]:[0-9][0-9]: 1 "
                         "record waiting, kept in " +
                         log + " and sent at the next start with --database"));
  cluster.Start();
  ASSERT_EQ(Station(1), 0) << Err();  // the next start sends what waited, then its own
  EXPECT_EQ(LinesIn(Slurp(log)), 2);
  EXPECT_EQ(Stored(), 2);
}

// Past its bound the backlog holds new boards, with the cause, until the database has taken it;
// then the boards go on and every line lands.
TEST_F(CliStationDatabase, ABacklogPastItsBoundHoldsNewBoardsUntilTheDatabaseTakesIt) {
  cluster.StopImmediately();
  SimProcess fixture({"--boards", "4", "--talk-for", "300", "--away", "700"});
  ChildProcess cli(
      Cli,
      {"--station", "--json", "--settle", "0.2", "--count", "3", "--database-backlog", "1", "--log",
       log, "--database", cluster.Conninfo(), "--port", fixture.path(), imagePath},
      true, dir + "/stderr.txt");
  std::string held;
  int passedBefore = 0;
  for (std::string line = cli.ReadLine(30s); !line.empty(); line = cli.ReadLine(30s)) {
    if (line.find("\"event\": \"result\"") != std::string::npos) ++passedBefore;
    if (line.find("\"cause\": \"database_backlog\"") != std::string::npos) {
      held = line;
      break;
    }
  }
  ASSERT_FALSE(held.empty()) << Err();
  EXPECT_THAT(held, HasSubstr("\"event\": \"waiting\""));
  EXPECT_THAT(held, ::testing::ContainsRegex(
                        "waiting: 2 records wait for the database \\(database unreachable since "
                        "[0-9][0-9]:[0-9][0-9]\\); no new board until they are in"));
  EXPECT_EQ(passedBefore, 2);  // the third board waits in its fixture
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(LinesIn(Slurp(log)), 2);
  cluster.Start();
  ASSERT_EQ(cli.Wait(30s), 0) << Err();
  EXPECT_EQ(LinesIn(Slurp(log)), 3);
  EXPECT_EQ(Stored(), 3);
}

TEST_F(CliStationDatabase, ADatabaseTheStationCannotUseIsSaidBeforeTheFirstBoard) {
  cluster.Sql("UPDATE uartburn.schema_version SET version = 9");
  SimProcess fixture({"--boards", "2"});
  const auto r = uartburn::testing::RunCommand(Cli + " --station --count 1 --log " + log +
                                               " --database '" + cluster.Conninfo() + "' --port " +
                                               fixture.path() + " " + imagePath);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_THAT(r.err, HasSubstr("uartburn schema version 9; this program knows version 3"));
  EXPECT_EQ(Slurp(log), "");
  const auto noLog = uartburn::testing::RunCommand(Cli + " --database service=x --port " +
                                                   fixture.path() + " " + imagePath);
  EXPECT_EQ(noLog.exitCode, 2);
  EXPECT_THAT(noLog.err, HasSubstr("--database needs --log"));
}

}  // namespace
}  // namespace uartburn::database
