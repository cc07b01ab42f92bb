#include "database/pool_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "database/record_store.h"
#include "tests/database/line_fixture.h"
#include "tests/database/log_lines.h"

namespace uartburn::database {
namespace {

using ::testing::HasSubstr;
using testing::PgCluster;
using testing::SetUpLine;
using testing::StoreSettings;

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          (name + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name()))
      .string();
}

TEST(PoolStore, ManyStationsContendingNeverShareAValueAndUseThePoolUpExactly) {
  PgCluster cluster;
  constexpr int Stations = 16, Range = 800;
  SetUpLine(cluster, 1000, 1000 + Range - 1);
  std::vector<std::vector<std::uint64_t>> got(Stations);
  std::vector<std::thread> threads;
  std::atomic<int> usedUp{0};
  for (int s = 0; s < Stations; ++s) {
    threads.emplace_back([&, s] {
      PoolStore store(StoreSettings(cluster.Conninfo(), "st-" + std::to_string(s), "r1"));
      for (long long board = 1;; ++board) {
        const std::optional<PooledValue> value = store.Take(0, board);
        if (!value) {
          ++usedUp;
          EXPECT_EQ(store.UsedUpReason(), "no serial value left: the pool line is used up");
          return;
        }
        got[s].push_back(value->value);
        // Every fifth one given back unused: it must come out again, to one board only.
        store.Settle(*value, board % 5 == 0 ? ValueUse::Unused : ValueUse::Passed);
        if (board % 5 == 0) got[s].pop_back();
        store.Maintain();
      }
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::uint64_t> all;
  for (const auto& values : got) {
    for (const std::uint64_t v : values) EXPECT_TRUE(all.insert(v).second) << v << " twice";
  }
  EXPECT_EQ(usedUp.load(), Stations);
  EXPECT_EQ(all.size(), static_cast<std::size_t>(Range));
  EXPECT_EQ(*all.begin(), 1000u);
  EXPECT_EQ(*all.rbegin(), 1000u + Range - 1);
  EXPECT_EQ(cluster.Sql("SELECT count(*) FROM uartburn.pool_values WHERE state = 'passed'"),
            std::to_string(Range) + "\n");
}

TEST(PoolStore, ACrashedRunsUnsettledValuesAreUnknownAtTheNextStartAndNeverGivenAgain) {
  PgCluster cluster;
  SetUpLine(cluster, 1, 100);
  {
    PoolStore crashed(StoreSettings(cluster.Conninfo(), "line-3", "run-a"));
    const auto first = crashed.Take(0, 1);
    crashed.Settle(*first, ValueUse::Passed);
    crashed.Maintain();
    crashed.Take(1, 1);  // slot 1's board in flight when the station died
    crashed.Take(2, 4);
  }  // gone without a Stop()
  // Another station's start claims nothing of line-3's.
  PoolStore other(StoreSettings(cluster.Conninfo(), "line-4", "run-x"));
  EXPECT_TRUE(other.UnknownAtStart().empty());
  PoolStore restarted(StoreSettings(cluster.Conninfo(), "line-3", "run-b"));
  const std::vector<UnknownValue>& unknown = restarted.UnknownAtStart();
  ASSERT_EQ(unknown.size(), 2u);
  EXPECT_EQ(unknown[0].text, "2");
  EXPECT_EQ(unknown[0].run, "run-a");
  EXPECT_EQ(unknown[0].slot, 1);
  EXPECT_EQ(unknown[0].board, 1);
  EXPECT_EQ(unknown[1].text, "3");
  EXPECT_EQ(unknown[1].board, 4);
  EXPECT_EQ(restarted.Take(0, 1)->value, 4u);
  // Said once: a second start has nothing new to list.
  PoolStore again(StoreSettings(cluster.Conninfo(), "line-3", "run-c"));
  EXPECT_EQ(again.UnknownAtStart().size(), 1u);  // run-b's value 4, never settled
}

TEST(PoolStore, AValueGivenBackUnusedComesOutFirstAndAPassedOneNever) {
  PgCluster cluster;
  SetUpLine(cluster, 10, 20);
  PoolStore store(StoreSettings(cluster.Conninfo(), "s", "r"));
  const auto a = store.Take(0, 1), b = store.Take(1, 1), c = store.Take(2, 1);
  store.Settle(*a, ValueUse::Passed);
  store.Settle(*b, ValueUse::Rejected);
  store.Settle(*c, ValueUse::Unused);
  store.Maintain();
  EXPECT_EQ(store.Take(0, 2)->value, 12u);
  EXPECT_EQ(store.Take(0, 3)->value, 13u);
  EXPECT_EQ(cluster.Sql("SELECT state FROM uartburn.pool_values WHERE state <> 'free' ORDER BY "
                        "position"),
            "passed\nrejected\ntaken\ntaken\n");
}

TEST(PoolStore, ThePoolMustExistWithTheStationsFormat) {
  PgCluster cluster;
  SetUpLine(cluster, 1, 10, "hex:6");
  auto settings = StoreSettings(cluster.Conninfo(), "s", "r", "u32le");
  EXPECT_THAT([&] { PoolStore store(settings); },
              ::testing::ThrowsMessage<station::SerialError>(HasSubstr(
                  "the serial format u32le given is not the format of pool 'line' (hex:6)")));
  settings.pool = "elsewhere";
  EXPECT_THAT(
      [&] { PoolStore store(settings); },
      ::testing::ThrowsMessage<DatabaseError>(HasSubstr("no serial pool named 'elsewhere'")));
  try {
    PoolStore store(settings);
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Problem().kind, station::RunProblem::Kind::SerialPoolMissing);
    ASSERT_EQ(e.Problem().args.size(), 2u);
    EXPECT_EQ(e.Problem().args[0], "elsewhere");
  }
  auto hex = StoreSettings(cluster.Conninfo(), "s", "r", "hex:6");
  PoolStore store(hex);
  EXPECT_EQ(store.Take(0, 1)->text, "00:00:00:00:00:01");
  // A pool removed under a running station: its next take names the pool gone (the server's
  // refusal), not a database that is away.
  cluster.Sql("DELETE FROM uartburn.pool_values WHERE pool = 'line'");
  cluster.Sql("DELETE FROM uartburn.pools WHERE name = 'line'");
  try {
    store.Take(0, 2);
    ADD_FAILURE() << "taken";
  } catch (const PoolUnavailable& e) {
    EXPECT_EQ(e.problem.kind, station::RunProblem::Kind::SerialPoolMissing) << e.what();
    EXPECT_THAT(e.what(), HasSubstr("no serial pool named"));
  }
}

TEST(PoolStore, ALeaseCarriesTheStationThroughAnOutageThenSaysWhyItPauses) {
  PgCluster cluster;
  SetUpLine(cluster, 1, 100);
  auto settings = StoreSettings(cluster.Conninfo(), "line-3", "r1");
  settings.lease = 3;
  settings.journalPath = TempPath("lease");
  std::filesystem::remove(settings.journalPath);
  std::vector<std::uint64_t> handed;
  {
    PoolStore store(settings);
    EXPECT_EQ(store.LeaseLeft(), 3u);
    cluster.StopImmediately();
    for (int board = 1; board <= 3; ++board) handed.push_back(store.Take(0, board)->value);
    EXPECT_EQ(handed, (std::vector<std::uint64_t>{1, 2, 3}));
    store.Maintain();  // finds the database away
    try {
      store.Take(0, 4);
      FAIL() << "a value came from nowhere";
    } catch (const PoolUnavailable& e) {
      EXPECT_THAT(e.what(), ::testing::MatchesRegex(
                                "database unreachable since [0-9][0-9]:[0-9][0-9]; no serial "
                                "value left in the lease"));
    }
    EXPECT_THAT(store.AwayText(), HasSubstr("database unreachable since"));
    // Every slot pauses on it, not only the one that asked.
    ASSERT_TRUE(store.Fault());
    EXPECT_THAT(*store.Fault(), HasSubstr("; no serial value left in the lease"));
    EXPECT_THROW(store.Remaining(), PoolUnavailable);
    for (const auto v : handed)
      store.Settle({"line", v - 1, v, std::to_string(v), "r1"}, ValueUse::Passed);
    cluster.Start();
    store.Maintain();  // the queue goes out, the lease fills again
    EXPECT_EQ(store.Queued(), 0u);
    EXPECT_EQ(store.LeaseLeft(), 3u);
    EXPECT_FALSE(store.Fault());
    EXPECT_EQ(store.Remaining(), 97u);  // 100 less the 3 in boards: 94 in the pool, 3 leased
    EXPECT_EQ(store.Take(0, 4)->value, 4u);
    store.Stop();  // 5 and 6 go back
  }
  EXPECT_EQ(cluster.Sql("SELECT string_agg(value::text || ' ' || state, ',' ORDER BY value) "
                        "FROM uartburn.pool_values WHERE state <> 'free' OR given_back > 0"),
            "1 passed,2 passed,3 passed,4 taken,5 free,6 free\n");
  std::filesystem::remove(settings.journalPath);
}

// A board's end not yet sent when the station dies (the database away, or the maintainer not
// yet at it) is journalled: the next start settles it, instead of listing a value its record
// accounts for as unknown.
TEST(PoolStore, AnEndNotYetSentAtACrashIsSettledAtTheNextStart) {
  PgCluster cluster;
  SetUpLine(cluster, 1, 100);
  auto settings = StoreSettings(cluster.Conninfo(), "line-3", "r1");
  settings.journalPath = TempPath("lease");
  std::filesystem::remove(settings.journalPath);
  {
    PoolStore crashed(settings);
    const auto passed = crashed.Take(0, 1), rejected = crashed.Take(1, 1),
               held = crashed.Take(2, 1);
    cluster.StopImmediately();
    crashed.Settle(*passed, ValueUse::Passed);
    crashed.Settle(*rejected, ValueUse::Rejected);
    crashed.Maintain();  // finds the database away: both wait
    EXPECT_EQ(crashed.Queued(), 2u);
  }  // no Stop(); value 3 is still in its board
  cluster.Start();
  settings.identity.run = "r2";
  PoolStore restarted(settings);
  ASSERT_EQ(restarted.UnknownAtStart().size(), 1u);
  EXPECT_EQ(restarted.UnknownAtStart()[0].text, "3");
  EXPECT_EQ(cluster.Sql("SELECT string_agg(value || ' ' || state, ',' ORDER BY value) FROM "
                        "uartburn.pool_values WHERE state <> 'free'"),
            "1 passed,2 rejected,3 unknown\n");
  std::filesystem::remove(settings.journalPath);
}

// A station killed between a board's record and its value's end (the record is in the log;
// the end neither journalled nor sent): the next start settles the value as its board's last
// line says, before it claims what is left. Only what no line settles is unknown.
TEST(PoolStore, AValueWhoseBoardWasRecordedBeforeACrashIsSettledByThatRecord) {
  PgCluster cluster;
  SetUpLine(cluster, 1, 100);
  auto settings = StoreSettings(cluster.Conninfo(), "line-3", "r1");
  settings.journalPath = TempPath("lease");
  settings.logPath = TempPath("log.jsonl");
  std::filesystem::remove(settings.journalPath);
  std::filesystem::remove(settings.logPath);
  struct Case {
    const char* what;
    std::string logUse;       // the log's last line of the value; none when empty
    std::string databaseUse;  // the database's, of a line already sent; none when empty
    const char* state;        // the value's row after the restart
    std::string station = "line-3";
    std::string run = "r1";  // of the lines
  };
  const std::vector<Case> cases = {
      {"an ok record", "passed", "", "passed"},
      {"its board's last failure, rejected", "rejected", "", "rejected"},
      {"a board that never took the start", "unused", "", "free"},
      // It may have passed after that record: the kill came during its retry.
      {"a failure whose board kept it for a retry", "held", "", "unknown"},
      {"no record", "", "", "unknown"},
      {"a record the database has, the log rotated away", "", "passed", "passed"},
      {"the log's newer line over the database's", "passed", "held", "passed"},
      {"an ok record of another run with its text", "passed", "", "unknown", "line-3", "r0"},
      {"an ok record of another station with its text", "passed", "", "unknown", "line-9"},
  };
  {
    PoolStore crashed(settings);
    PgConnection database(cluster.Conninfo());
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      const auto value = crashed.Take(static_cast<int>(i), 1);
      ASSERT_EQ(value->value, i + 1);
      testing::LineFields f;
      f.station = c.station;
      f.run = c.run;
      f.serial = value->text;
      if (!c.logUse.empty()) {
        f.serialUse = c.logUse;
        f.recordId = c.station + "/" + c.run + "/log/" + value->text;
        testing::AppendLine(settings.logPath, testing::RecordLine(f));
      }
      if (!c.databaseUse.empty()) {
        f.serialUse = c.databaseUse;
        f.recordId = c.station + "/" + c.run + "/db/" + value->text;
        StoreLines(database, {testing::RecordLine(f)});
      }
    }
  }  // killed: no Settle(), no Stop()
  settings.identity.run = "r2";
  PoolStore restarted(settings);
  std::set<std::string> unknown;
  for (const UnknownValue& v : restarted.UnknownAtStart()) unknown.insert(v.text);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string value = std::to_string(i + 1);
    EXPECT_EQ(cluster.Sql("SELECT state FROM uartburn.pool_values WHERE value = " + value),
              std::string(cases[i].state) + "\n")
        << cases[i].what;
    EXPECT_EQ(unknown.count(value), std::string(cases[i].state) == "unknown" ? 1u : 0u)
        << cases[i].what;
  }
  // The one given back is the first out again; none settled by a record is.
  EXPECT_EQ(restarted.Take(0, 1)->value, 3u);
  EXPECT_EQ(restarted.Take(0, 2)->value, cases.size() + 1);
  std::filesystem::remove(settings.journalPath);
  std::filesystem::remove(settings.logPath);
}

// A leased value given to a board, recorded ok, and the station killed before the end or the
// board's assignment reached the database: passed at the next start, its slot and board in
// its row.
TEST(PoolStore, ALeasedValueRecordedBeforeACrashIsPassedWithItsBoard) {
  PgCluster cluster;
  SetUpLine(cluster, 1, 100);
  auto settings = StoreSettings(cluster.Conninfo(), "line-3", "r1");
  settings.lease = 2;
  settings.journalPath = TempPath("lease");
  settings.logPath = TempPath("log.jsonl");
  std::filesystem::remove(settings.journalPath);
  std::filesystem::remove(settings.logPath);
  {
    PoolStore crashed(settings);
    const auto value = crashed.Take(3, 7);
    testing::LineFields f;
    f.station = "line-3";
    f.serial = value->text;
    f.recordId = "line-3/r1/1";
    testing::AppendLine(settings.logPath, testing::RecordLine(f));
  }
  settings.identity.run = "r2";
  settings.lease = 0;
  PoolStore restarted(settings);
  EXPECT_TRUE(restarted.UnknownAtStart().empty());
  EXPECT_EQ(cluster.Sql("SELECT string_agg(value || ' ' || state || ' ' || coalesce(slot::text, "
                        "'-') || ' ' || coalesce(board::text, '-'), ',' ORDER BY value) FROM "
                        "uartburn.pool_values WHERE value <= 2"),
            "1 passed 3 7,2 free - -\n");
  std::filesystem::remove(settings.journalPath);
  std::filesystem::remove(settings.logPath);
}

TEST(PoolStore, ACleanStopGivesTheLeaseBackAlsoWhenItsConnectionWasKilled) {
  PgCluster cluster;
  SetUpLine(cluster, 1, 100);
  auto settings = StoreSettings(cluster.Conninfo(), "line-3", "r1");
  settings.link.retryAfter = std::chrono::hours(1);  // as if the next try were far off
  settings.lease = 3;
  settings.journalPath = TempPath("lease");
  std::filesystem::remove(settings.journalPath);
  PoolStore store(settings);
  ASSERT_EQ(store.LeaseLeft(), 3u);
  cluster.Sql(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = "
      "'uartburn'");
  store.Stop();
  EXPECT_EQ(store.LeaseLeft(), 0u);
  EXPECT_EQ(cluster.Sql("SELECT count(*) FROM uartburn.pool_values WHERE state <> 'free'"), "0\n");
  std::filesystem::remove(settings.journalPath);
}

TEST(PoolStore, ACrashedRunsLeaseGoesBackAndWhatItHandedOutIsUnknown) {
  PgCluster cluster;
  SetUpLine(cluster, 1, 100);
  auto settings = StoreSettings(cluster.Conninfo(), "line-3", "r1");
  settings.lease = 3;
  settings.journalPath = TempPath("lease");
  std::filesystem::remove(settings.journalPath);
  {
    PoolStore crashed(settings);
    EXPECT_EQ(crashed.Take(0, 1)->value, 1u);
  }  // no Stop(): 2 and 3 stay in the journal
  settings.identity.run = "r2";
  settings.lease = 0;
  PoolStore restarted(settings);
  ASSERT_EQ(restarted.UnknownAtStart().size(), 1u);
  EXPECT_EQ(restarted.UnknownAtStart()[0].text, "1");
  EXPECT_EQ(restarted.Take(0, 1)->value, 2u);
  EXPECT_EQ(restarted.Take(0, 2)->value, 3u);
  EXPECT_EQ(restarted.Take(0, 3)->value, 4u);
  std::filesystem::remove(settings.journalPath);
}

}  // namespace
}  // namespace uartburn::database

namespace uartburn::database {
namespace {

TEST(PoolStore, ItsOwnThreadRefillsTheLeaseAndSendsTheSettlesWithoutTheSlotsWaiting) {
  PgCluster cluster;
  SetUpLine(cluster, 1, 100);
  auto settings = StoreSettings(cluster.Conninfo(), "line-3", "r1");
  settings.lease = 2;
  settings.journalPath = TempPath("lease");
  std::filesystem::remove(settings.journalPath);
  PoolStore store(settings);
  store.StartMaintaining(std::chrono::hours(1));  // woken by each take and settle
  const auto a = store.Take(0, 1), b = store.Take(1, 1);
  store.Settle(*a, ValueUse::Passed);
  store.Settle(*b, ValueUse::Rejected);
  for (int i = 0; i < 200 && (store.LeaseLeft() < 2 || store.Queued() > 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(store.LeaseLeft(), 2u);
  EXPECT_EQ(store.Queued(), 0u);
  EXPECT_EQ(cluster.Sql("SELECT string_agg(value || ' ' || state || ' ' || coalesce(slot::text, "
                        "'-'), ',' ORDER BY value) FROM uartburn.pool_values WHERE state <> "
                        "'free'"),
            "1 passed 0,2 rejected 1,3 taken -,4 taken -\n");
  store.Stop();
  std::filesystem::remove(settings.journalPath);
}

// An idle station, its lease full and nothing to settle, still sees the server go: the header
// says the outage with the lease left before the next board needs a value.
TEST(PoolStore, AnIdleStationWithAFullLeaseSeesTheServerGo) {
  PgCluster cluster;
  SetUpLine(cluster, 1, 100);
  auto settings = StoreSettings(cluster.Conninfo(), "line-3", "r1");
  settings.lease = 2;
  settings.journalPath = TempPath("idle-lease");
  std::filesystem::remove(settings.journalPath);
  PoolStore store(settings);
  store.StartMaintaining(std::chrono::milliseconds(50));
  for (int i = 0; i < 200 && store.LeaseLeft() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(store.LeaseLeft(), 2u);
  EXPECT_FALSE(store.AwaySince());
  cluster.StopImmediately();
  for (int i = 0; i < 500 && !store.AwaySince(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(store.AwaySince());
  EXPECT_EQ(store.LeaseLeft(), 2u);
  cluster.Start();
  store.Stop();
  std::filesystem::remove(settings.journalPath);
}

}  // namespace
}  // namespace uartburn::database
