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

// A station that has just started may be halfway through its log's first line when the
// forwarder first looks: the file gaining that line is not a new file, so nothing is sent twice.
TEST_F(Forwarding, AFirstLineHalfWrittenAtTheFirstLookIsSentOnce) {
  std::ofstream(log, std::ios::binary) << "{\"time\":\"2026";
  LogForwarder forwarder(Settings());
  EXPECT_EQ(forwarder.ForwardOnce(), 0u);
  std::ofstream(log, std::ios::app | std::ios::binary)
      << "-12-25T08:00:00.000Z\",\"record_id\":\"line-1/r1/1\"}\n";
  EXPECT_EQ(forwarder.ForwardOnce(), 1u);
  Append(2, 2);
  EXPECT_EQ(forwarder.ForwardOnce(), 1u);
  EXPECT_EQ(forwarder.Status().sent, 2u);
  EXPECT_EQ(Stored(), "1,2\n");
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

// A line of exactly `length` bytes, its newline (and a carriage return before it) included.
std::string SizedLine(int id, std::size_t length, bool crlf = false) {
  const std::string head = "{\"record_id\":\"line-1/r1/" + std::to_string(id) + "\",\"x\":\"";
  const std::string tail = crlf ? "\"}\r\n" : "\"}\n";
  return head + std::string(length - head.size() - tail.size(), 'a') + tail;
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::app | std::ios::binary) << bytes;
}

// Through buffers far smaller than the log: lines cut across reads and batches, a line as long
// as the longest taken, a line half written at a poll, a restart and a rotation.
TEST_F(Forwarding, ThroughSmallBuffersEveryLineGoesInOnceAndInOrder) {
  struct Case {
    std::size_t readBytes, longestLine, batchLines;
  };
  for (const Case& c : {Case{8, 64, 500}, Case{64, 64, 500}, Case{16, 128, 2}, Case{5, 64, 1}}) {
    SCOPED_TRACE("read " + std::to_string(c.readBytes) + ", longest " +
                 std::to_string(c.longestLine) + ", batch " + std::to_string(c.batchLines));
    cluster.Sql("TRUNCATE uartburn.lines");
    std::filesystem::remove(log);
    std::filesystem::remove(log + ".db-position");
    ForwarderSettings settings = Settings();
    settings.readBytes = c.readBytes;
    settings.longestLine = c.longestLine;
    settings.batchLines = c.batchLines;
    const std::string fifth = SizedLine(5, 50);
    {
      LogForwarder forwarder(settings);
      Write(log, SizedLine(1, 40) + SizedLine(2, 64) + SizedLine(3, 64, true) + SizedLine(4, 41) +
                     fifth.substr(0, 37));
      EXPECT_EQ(forwarder.ForwardOnce(), 4u);
      EXPECT_EQ(forwarder.Status().waiting, 0u);
      Write(log, fifth.substr(37) + SizedLine(6, 63) + "\n" + SizedLine(7, 42));
      EXPECT_EQ(forwarder.Status().waiting, 0u);
      EXPECT_EQ(forwarder.ForwardOnce(), 3u);
      EXPECT_EQ(forwarder.Status().waiting, 0u);
      EXPECT_EQ(forwarder.Status().refused, 0u);
    }
    Write(log, SizedLine(8, 64) + SizedLine(9, 43));
    LogForwarder restarted(settings);
    EXPECT_EQ(restarted.ForwardOnce(), 2u);
    Write(log, SizedLine(10, 48));
    std::filesystem::rename(log, log + ".1");
    Write(log, SizedLine(11, 45) + SizedLine(12, 64));
    EXPECT_EQ(restarted.ForwardOnce(), 3u);
    EXPECT_EQ(Stored(), "1,2,3,4,5,6,7,8,9,10,11,12\n");
    EXPECT_EQ(cluster.Sql("SELECT line ->> 'x' FROM uartburn.lines WHERE record_id = "
                          "'line-1/r1/3'"),
              std::string(64 - 32 - 4, 'a') + "\n");
    const ForwarderStatus status = restarted.Status();
    EXPECT_EQ(status.waiting, 0u);
    EXPECT_EQ(status.refused, 0u);
    std::filesystem::remove(log + ".1");
  }
}

// A line one byte past the longest, and one many reads long that is still being written, are
// each passed over whole and refused once; the lines around them go in.
TEST_F(Forwarding, PastTheLongestLineALineIsPassedOverWholeAcrossManyReads) {
  ForwarderSettings settings = Settings();
  settings.readBytes = 16;
  settings.longestLine = 64;
  LogForwarder forwarder(settings);
  const std::string huge = SizedLine(99, 300);
  Write(log, SizedLine(1, 64) + SizedLine(98, 65) + SizedLine(2, 44) + huge.substr(0, 100));
  EXPECT_EQ(forwarder.ForwardOnce(), 2u);
  EXPECT_EQ(forwarder.Status().refused, 2u);
  EXPECT_EQ(forwarder.Status().waiting, 0u);
  Write(log, huge.substr(100, 150));
  EXPECT_EQ(forwarder.ForwardOnce(), 0u);
  Write(log, huge.substr(250) + SizedLine(3, 64));
  EXPECT_EQ(forwarder.Status().refused, 2u);
  EXPECT_EQ(forwarder.ForwardOnce(), 1u);
  const ForwarderStatus status = forwarder.Status();
  EXPECT_EQ(status.refused, 2u);
  EXPECT_EQ(status.sent, 3u);
  EXPECT_EQ(status.waiting, 0u);
  EXPECT_EQ(Stored(), "1,2,3\n");
}

// While the server is down the log grows far past the buffer: every line is counted once,
// whether it was read into the buffer or only counted, and each is sent once when it is back.
TEST_F(Forwarding, ALogGrowingPastTheBufferWhileTheServerIsDownIsCountedAndSentOnce) {
  ForwarderSettings settings = Settings();
  settings.readBytes = 16;
  settings.longestLine = 64;
  settings.batchLines = 3;
  LogForwarder forwarder(settings);
  cluster.StopImmediately();
  for (int i = 1; i <= 10; ++i) Write(log, SizedLine(i, 40 + i));
  EXPECT_EQ(forwarder.ForwardOnce(), 0u);
  EXPECT_EQ(forwarder.Status().waiting, 10u);
  const std::string partial = SizedLine(16, 60);
  Write(log, SizedLine(11, 40) + SizedLine(12, 64) + SizedLine(13, 45) + SizedLine(14, 50) +
                 SizedLine(15, 46) + partial.substr(0, 30));
  EXPECT_EQ(forwarder.ForwardOnce(), 0u);
  EXPECT_EQ(forwarder.Status().waiting, 15u);
  EXPECT_EQ(forwarder.ForwardOnce(), 0u);
  EXPECT_EQ(forwarder.Status().waiting, 15u);
  Write(log, partial.substr(30));
  cluster.Start();
  EXPECT_EQ(forwarder.ForwardOnce(), 16u);
  EXPECT_EQ(forwarder.Status().waiting, 0u);
  EXPECT_EQ(forwarder.Status().sent, 16u);
  EXPECT_EQ(Stored(), "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\n");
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
