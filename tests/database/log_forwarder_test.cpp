#include "database/log_forwarder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/database/line_fixture.h"
#include "tests/database/log_lines.h"
#include "tests/support/test_folder.h"

namespace uartburn::database {
namespace {

using testing::AppendLine;
using ::testing::HasSubstr;
using testing::LineFields;
using testing::RecordLine;

class Forwarding : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::SetUpLine(cluster, 1, 10);
    folder = uartburn::testing::FreshTestFolder("forwarder");
    log = (folder / "boards.jsonl").string();
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  ForwarderSettings Settings(const std::string& conninfo = {}) const {
    ForwarderSettings s;
    s.link.conninfo = conninfo.empty() ? cluster.Conninfo() : conninfo;
    s.link.retryAfter = std::chrono::milliseconds(0);
    s.link.connection.connectTimeout = std::chrono::seconds(2);
    s.logPath = log;
    return s;
  }
  void Append(int from, int to) {
    for (int i = from; i <= to; ++i) {
      LineFields f;
      f.recordId = "line-1/r1/" + std::to_string(i);
      f.board = i;
      AppendLine(log, RecordLine(f));
    }
  }
  // The record ids in the database, in the order they were stored.
  std::string Stored() const {
    return cluster.Sql(
        "SELECT coalesce(string_agg(split_part(record_id, '/', 3), ',' ORDER BY stored_order), "
        "'') FROM uartburn.lines");
  }

  testing::PgCluster cluster;
  std::filesystem::path folder;
  std::string log;
};

TEST_F(Forwarding, SendsInOrderKeepsItsPlaceAndARestartGoesOnFromThere) {
  Append(1, 3);
  {
    LogForwarder forwarder(Settings());
    EXPECT_EQ(forwarder.ForwardOnce(), 3u);
    EXPECT_EQ(forwarder.Status().waiting, 0u);
    EXPECT_EQ(forwarder.StatusText(), "");
  }
  // A line being written (no newline yet) waits for its end.
  Append(4, 5);
  std::ofstream(log, std::ios::app) << "{\"time\":\"2026";
  LogForwarder restarted(Settings());
  EXPECT_EQ(restarted.ForwardOnce(), 2u);
  EXPECT_EQ(Stored(), "1,2,3,4,5\n");
  std::ofstream(log, std::ios::app) << "-12-25T08:00:00.000Z\",\"record_id\":\"line-1/r1/6\"}\n";
  EXPECT_EQ(restarted.ForwardOnce(), 1u);
  EXPECT_EQ(Stored(), "1,2,3,4,5,6\n");
}

TEST_F(Forwarding, APositionLostInACrashSendsLinesAgainAndTheyAreKeptOnce) {
  Append(1, 4);
  {
    LogForwarder forwarder(Settings());
    forwarder.ForwardOnce();
  }
  std::filesystem::remove(log + ".db-position");
  LogForwarder again(Settings());
  EXPECT_EQ(again.ForwardOnce(), 4u);
  EXPECT_EQ(Stored(), "1,2,3,4\n");
}

TEST_F(Forwarding, WhileTheServerIsDownLinesWaitThenTheBacklogDrainsInOrder) {
  Append(1, 2);
  LogForwarder forwarder(Settings());
  EXPECT_EQ(forwarder.ForwardOnce(), 2u);
  cluster.StopImmediately();
  Append(3, 6);
  EXPECT_EQ(forwarder.ForwardOnce(), 0u);
  EXPECT_THAT(forwarder.StatusText(),
              ::testing::MatchesRegex(
                  "database unreachable since [0-9][0-9]:[0-9][0-9]: 4 records waiting"));
  Append(7, 7);
  forwarder.ForwardOnce();
  EXPECT_EQ(forwarder.Status().waiting, 5u);  // what the station's backlog bound is held to
  cluster.Start();
  EXPECT_EQ(forwarder.ForwardOnce(), 5u);
  EXPECT_EQ(forwarder.Status().waiting, 0u);
  EXPECT_EQ(forwarder.StatusText(), "");
  EXPECT_EQ(Stored(), "1,2,3,4,5,6,7\n");
}

TEST_F(Forwarding, AKilledConnectionIsMadeAgainAndNothingIsLostOrDoubled) {
  Append(1, 2);
  LogForwarder forwarder(Settings());
  forwarder.ForwardOnce();
  cluster.Sql(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = "
      "'uartburn'");
  Append(3, 4);
  forwarder.ForwardOnce();  // finds the connection gone
  forwarder.ForwardOnce();
  EXPECT_EQ(Stored(), "1,2,3,4\n");
  EXPECT_EQ(forwarder.Status().waiting, 0u);
}

TEST_F(Forwarding, AZeroFilledOrNonUtf8LineIsKeptMarkedAndTheLinesBehindItGoOn) {
  Append(1, 1);
  // A crash's zero-filled tail, then a line with a Latin-1 byte, then records again.
  std::ofstream(log, std::ios::app | std::ios::binary)
      << std::string(5, '\0') << "\n{\"record_id\":\"line-1/r1/x\",\"operator\":\"Zo\xEB\"}\n";
  Append(2, 2);
  LogForwarder forwarder(Settings());
  EXPECT_EQ(forwarder.ForwardOnce(), 4u);
  EXPECT_EQ(forwarder.Status().refused, 0u);
  EXPECT_EQ(Stored(), "1,,x,2\n");
  EXPECT_EQ(cluster.Sql("SELECT operator FROM uartburn.lines WHERE record_id = 'line-1/r1/x'"),
            "Zo\xEF\xBF\xBD\n");
  EXPECT_EQ(cluster.Sql("SELECT event FROM uartburn.lines WHERE record_id LIKE 'sha256:%'"),
            "unreadable\n");
}

// A line longer than the forwarder reads at once (4 MiB; no station writes one) is passed over
// whole, also while its end is still being written: refused once, no part of it sent.
TEST_F(Forwarding, AnOverLongLineIsPassedOverWholeAndRefusedOnce) {
  Append(1, 1);
  const std::string huge = "{\"record_id\":\"huge\",\"x\":\"" + std::string(9u << 20, 'a');
  std::ofstream(log, std::ios::app | std::ios::binary) << huge;
  LogForwarder forwarder(Settings());
  EXPECT_EQ(forwarder.ForwardOnce(), 1u);
  EXPECT_EQ(forwarder.Status().refused, 1u);
  std::ofstream(log, std::ios::app | std::ios::binary) << std::string(1u << 20, 'b') << "\"}\n";
  Append(2, 2);
  EXPECT_EQ(forwarder.ForwardOnce(), 1u);
  const ForwarderStatus status = forwarder.Status();
  EXPECT_EQ(status.refused, 1u);
  EXPECT_EQ(status.sent, 2u);
  EXPECT_EQ(status.waiting, 0u);
  EXPECT_EQ(Stored(), "1,2\n");
}

TEST_F(Forwarding, ARotatedLogIsReadToItsEndBeforeTheNewOneIsBegun) {
  Append(1, 2);
  LogForwarder forwarder(Settings());
  forwarder.ForwardOnce();
  Append(3, 3);
  std::filesystem::rename(log, log + ".1");
  Append(4, 5);
  forwarder.ForwardOnce();
  EXPECT_EQ(Stored(), "1,2,3,4,5\n");
  Append(6, 6);
  forwarder.ForwardOnce();
  EXPECT_EQ(Stored(), "1,2,3,4,5,6\n");
}

TEST_F(Forwarding, ARoleWithoutRightsLeavesTheLinesWaitingAndSaysSo) {
  cluster.Sql(
      "CREATE ROLE nobody LOGIN PASSWORD 'pw'; GRANT USAGE ON SCHEMA uartburn TO nobody;"
      " GRANT SELECT ON uartburn.schema_version TO nobody");
  Append(1, 2);
  LogForwarder forwarder(Settings(cluster.TcpConninfo("nobody", "pw")));
  EXPECT_EQ(forwarder.ForwardOnce(), 0u);
  EXPECT_THAT(forwarder.StatusText(), HasSubstr("the database does not take the records"));
  EXPECT_THAT(forwarder.StatusText(), HasSubstr("permission denied for function store_lines"));
  EXPECT_THAT(forwarder.StatusText(), HasSubstr("2 records waiting"));
  EXPECT_THAT(forwarder.StatusText(), ::testing::Not(HasSubstr("pw ")));
  EXPECT_EQ(Stored(), "\n");
}

TEST_F(Forwarding, OnItsThreadANotifiedLineIsSentAndStopSendsTheRest) {
  LogForwarder forwarder(Settings());
  forwarder.Start(std::chrono::hours(1));
  Append(1, 1);
  forwarder.Notify();
  for (int i = 0; i < 100 && forwarder.Status().sent < 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(forwarder.Status().sent, 1u);
  forwarder.Stop();
}

}  // namespace
}  // namespace uartburn::database
