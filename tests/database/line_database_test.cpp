/*
 * Runs a LineDatabase against a real PostgreSQL server, through crashes on either side. A crash of
 * the station is played by letting a LineDatabase go out of scope without Stop(); a second one
 * under another run name then reports what the first left open. A crash of the server is played by
 * StopImmediately() and ended by Start(). Each test has its own cluster, with a pool of 1 to 100,
 * and its own log folder, so the values given out begin at 1 and can be checked exactly.
 */
#include "database/line_database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/database/line_fixture.h"
#include "tests/database/log_lines.h"
#include "tests/support/test_folder.h"

namespace uartburn::database {
namespace {

using ::testing::HasSubstr;

class Line : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::SetUpLine(cluster, 1, 100);
    folder = uartburn::testing::FreshTestFolder("line-db");
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  LineDatabaseSettings Settings(const std::string& run) const {
    LineDatabaseSettings s;
    s.conninfo = cluster.Conninfo();
    s.identity = {"line-3", run};
    s.logPath = (folder / "boards.jsonl").string();
    s.pool = "line";
    s.format = station::ParseSerialFormat("u32le");
    s.lease = 2;
    // With no pause after a failure, the ForwardOnce() that follows cluster.Start() tries the
    // server again at once.
    s.retryAfter = std::chrono::milliseconds(0);
    return s;
  }
  testing::PgCluster cluster;
  std::filesystem::path folder;
};

TEST_F(Line, AfterACrashTheValuesInBoardsAreListedAndLoggedAsUnknownTheLeaseGoesBack) {
  {
    LineDatabase crashed(Settings("r1"));
    EXPECT_EQ(crashed.Pool()->Take(1, 7)->value, 1u);
  }  // no Stop(): value 1 is in a board, 2 and 3 in the lease
  LineDatabase restarted(Settings("r2"));
  const auto lines =
      restarted.UnknownValueLines([](int slot) { return "ttyUSB" + std::to_string(slot); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("\"event\": \"serial\""));
  EXPECT_THAT(lines[0], HasSubstr("\"port\": \"ttyUSB1\", \"board\": 7, \"serial\": \"1\", "
                                  "\"serial_use\": \"unknown\""));
  EXPECT_THAT(lines[0], HasSubstr("\"record_id\": \"line-3/r2/unknown/line/1\""));
  ASSERT_EQ(restarted.UnknownValueNotes().size(), 1u);
  EXPECT_THAT(restarted.UnknownValueNotes()[0],
              ::testing::MatchesRegex("value 1 was taken for slot 1 board 7 at "
                                      "20[0-9-]+T[0-9:.]+Z and never recorded: check that board"));
  // The lease of the crashed run came back and is the new run's lease now.
  EXPECT_EQ(restarted.Pool()->Take(0, 1)->value, 2u);
  // UnknownValueLines() hands the line back, so the test puts it into the log itself. It has to do
  // so before Stop(), after which the database is expected to hold the record.
  testing::AppendLine(Settings("r2").logPath, lines[0]);
  restarted.Stop();
  EXPECT_EQ(cluster.Sql("SELECT serial || ' ' || serial_use FROM uartburn.lines"), "1 unknown\n");
  // Value 2 was taken by this run and has no record, so it stays listed as taken beside value 1.
  EXPECT_EQ(cluster.Sql("SELECT serial || ' ' || state FROM uartburn.unaccounted_values "
                        "ORDER BY serial"),
            "1 unknown\n2 taken\n");
}

TEST_F(Line, ALeasedValueGivenWhileTheDatabaseIsAwayKeepsItsBoardOverACrash) {
  {
    LineDatabase crashed(Settings("r1"));
    // The stop comes after the LineDatabase is made: its lease is then in hand, and Take() has
    // value 1 to give without the server.
    cluster.StopImmediately();
    EXPECT_EQ(crashed.Pool()->Take(2, 9)->value, 1u);
  }  // the database never heard which board got value 1
  cluster.Start();
  LineDatabase restarted(Settings("r2"));
  ASSERT_EQ(restarted.UnknownValueNotes().size(), 1u);
  EXPECT_THAT(restarted.UnknownValueNotes()[0],
              ::testing::MatchesRegex("value 1 was taken for slot 2 board 9 at "
                                      "20[0-9-]+T[0-9:.]+Z and never recorded: check that board"));
  restarted.Stop();
}

TEST_F(Line, TheHeaderAndTheBacklogSayWhatWaitsAndWhy) {
  auto settings = Settings("r1");
  LineDatabase line(settings);
  EXPECT_EQ(line.HeaderText(), "");
  cluster.StopImmediately();
  for (int i = 1; i <= 2; ++i) {
    testing::LineFields f;
    f.recordId = "line-3/r1/" + std::to_string(i);
    testing::AppendLine(settings.logPath, testing::RecordLine(f));
  }
  line.Forwarder().ForwardOnce();
  // MatchesRegex has to match the whole text; the dots stand for the clock time, which differs
  // from run to run.
  EXPECT_THAT(line.HeaderText(),
              ::testing::MatchesRegex("database unreachable since ..:..: 2 records waiting"));
  const station::RecordBacklog backlog = line.Backlog();
  EXPECT_EQ(backlog.waiting, 2u);
  EXPECT_THAT(backlog.why, ::testing::MatchesRegex("database unreachable since ..:.."));
  cluster.Start();
  line.Forwarder().ForwardOnce();
  EXPECT_EQ(line.Backlog().waiting, 0u);
  EXPECT_EQ(line.Backlog().why, "");
  EXPECT_EQ(line.HeaderText(), "");
}

}  // namespace
}  // namespace uartburn::database
