// The line database's faults as a line meets them: a server that stops and comes back, killed
// connections, a server that answers slowly, a role without rights, another schema version.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "database/log_forwarder.h"
#include "tests/database/line_fixture.h"
#include "tests/database/log_lines.h"
#include "tests/support/test_folder.h"

namespace uartburn::database {
namespace {

using ::testing::HasSubstr;

TEST(DatabaseFaults, AServerThatAnswersSlowlyFailsATakeWithTheCauseInsteadOfHoldingTheSlot) {
  testing::PgCluster cluster;
  testing::SetUpLine(cluster, 1, 100);
  auto settings = testing::StoreSettings(cluster.Conninfo(), "s", "r");
  settings.link.connection.statementTimeout = std::chrono::milliseconds(300);
  PoolStore store(settings);
  EXPECT_EQ(store.Take(0, 1)->value, 1u);
  PgConnection holder(cluster.Conninfo());
  holder.Exec("BEGIN");
  holder.Exec("LOCK TABLE uartburn.pool_values IN EXCLUSIVE MODE");  // a forgotten lock
  const auto started = std::chrono::steady_clock::now();
  try {
    store.Take(0, 2);
    FAIL() << "a take went past a held lock";
  } catch (const PoolUnavailable& e) {
    EXPECT_THAT(e.what(), HasSubstr("the database answers too slowly"));
    EXPECT_THAT(e.what(), HasSubstr("statement timeout"));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  holder.Exec("ROLLBACK");
  EXPECT_EQ(store.Take(0, 2)->value, 2u);
}

// Every slot asks Fault() before it takes a board: it answers while another slot's take waits
// for a slow server, not after it.
TEST(DatabaseFaults, TheFaultIsAnsweredWhileATakeWaitsForASlowServer) {
  testing::PgCluster cluster;
  testing::SetUpLine(cluster, 1, 100);
  auto settings = testing::StoreSettings(cluster.Conninfo(), "s", "r");
  settings.link.connection.statementTimeout = std::chrono::seconds(20);
  PoolStore store(settings);
  PgConnection holder(cluster.Conninfo());
  holder.Exec("BEGIN");
  holder.Exec("LOCK TABLE uartburn.pool_values IN EXCLUSIVE MODE");
  std::atomic<bool> taken{false};
  std::thread take([&] {
    try {
      store.Take(0, 1);
    } catch (const PoolUnavailable&) {
      // the statement timeout: the test below says what went wrong
    }
    taken = true;
  });
  // The take waits on the lock in the server.
  for (int i = 0; i < 2000 && cluster.Sql("SELECT count(*) FROM pg_stat_activity WHERE "
                                          "wait_event_type = 'Lock' AND application_name = "
                                          "'uartburn'") != "1\n";
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(taken);
  EXPECT_FALSE(store.Fault());
  EXPECT_EQ(store.AwayText(), "");
  EXPECT_FALSE(taken) << "Fault() waited for the take";
  holder.Exec("ROLLBACK");
  take.join();
  EXPECT_TRUE(taken);
}

TEST(DatabaseFaults, ASlowServerLeavesLinesWaitingAndTheyGoInWhenItAnswers) {
  testing::PgCluster cluster;
  testing::SetUpLine(cluster, 1, 10);
  const auto folder = uartburn::testing::FreshTestFolder("slow");
  ForwarderSettings settings;
  settings.link.conninfo = cluster.Conninfo();
  settings.link.connection.statementTimeout = std::chrono::milliseconds(300);
  settings.logPath = (folder / "boards.jsonl").string();
  testing::LineFields f;
  f.recordId = "a";
  testing::AppendLine(settings.logPath, testing::RecordLine(f));
  LogForwarder forwarder(settings);
  PgConnection holder(cluster.Conninfo());
  holder.Exec("BEGIN");
  holder.Exec("LOCK TABLE uartburn.lines IN EXCLUSIVE MODE");
  EXPECT_EQ(forwarder.ForwardOnce(), 0u);
  EXPECT_THAT(forwarder.StatusText(), HasSubstr("answers too slowly"));
  EXPECT_THAT(forwarder.StatusText(), HasSubstr("1 record waiting"));
  holder.Exec("ROLLBACK");
  EXPECT_EQ(forwarder.ForwardOnce(), 1u);
  std::filesystem::remove_all(folder);
}

TEST(DatabaseFaults, KilledConnectionsAndARestartedServerNeverGiveAValueTwice) {
  testing::PgCluster cluster;
  testing::SetUpLine(cluster, 1, 100000);
  constexpr int Stations = 8;
  std::atomic<bool> done{false};
  std::atomic<int> refused{0};
  std::vector<std::vector<std::uint64_t>> got(Stations);
  std::vector<std::thread> threads;
  for (int s = 0; s < Stations; ++s) {
    threads.emplace_back([&, s] {
      PoolStore store(testing::StoreSettings(cluster.Conninfo(), "st-" + std::to_string(s), "r"));
      for (long long board = 1; !done; ++board) {
        try {
          const auto value = store.Take(0, board);
          got[s].push_back(value->value);
          store.Settle(*value, ValueUse::Passed);
          store.Maintain();
        } catch (const PoolUnavailable& e) {
          ++refused;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  cluster.Sql(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = "
      "'uartburn'");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  cluster.StopImmediately();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  cluster.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  done = true;
  for (auto& t : threads) t.join();
  std::set<std::uint64_t> all;
  std::size_t total = 0;
  for (const auto& values : got) {
    total += values.size();
    all.insert(values.begin(), values.end());
    EXPECT_FALSE(values.empty());
  }
  EXPECT_EQ(all.size(), total) << "a value was given twice";
  EXPECT_GT(refused.load(), 0) << "the outage was never met";
  // Every value handed out is in the database as taken or settled. A take whose answer was lost
  // with its connection stays taken (unknown at the station's next start): skipped, never
  // given out again.
  const long long used =
      std::stoll(cluster.Sql("SELECT count(*) FROM uartburn.pool_values WHERE state <> 'free'"));
  EXPECT_GE(used, static_cast<long long>(total));
  EXPECT_LE(used, static_cast<long long>(total) + Stations * 3);
}

TEST(DatabaseFaults, ARoleWithoutRightsAndAnotherSchemaVersionAreRefusedWithTheCause) {
  testing::PgCluster cluster;
  testing::SetUpLine(cluster, 1, 10);
  cluster.Sql(
      "CREATE ROLE visitor LOGIN PASSWORD 'pw'; GRANT USAGE ON SCHEMA uartburn TO visitor;"
      " GRANT SELECT ON uartburn.schema_version, uartburn.pools TO visitor");
  EXPECT_THAT(
      [&] {
        PoolStore store(testing::StoreSettings(cluster.TcpConninfo("visitor", "pw"), "s", "r"));
      },
      ::testing::ThrowsMessage<DatabaseError>(
          HasSubstr("the database role may not do this: ERROR:  permission denied for function")));
  cluster.Sql("UPDATE uartburn.schema_version SET version = 9");
  EXPECT_THAT([&] { PoolStore store(testing::StoreSettings(cluster.Conninfo(), "s", "r")); },
              ::testing::ThrowsMessage<DatabaseError>(
                  HasSubstr("uartburn schema version 9; this program knows version 3")));
}

}  // namespace
}  // namespace uartburn::database
