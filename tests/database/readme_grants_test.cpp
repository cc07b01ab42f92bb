// The station and supervisor roles exactly as the README grants them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "database/record_store.h"
#include "database/slot_status.h"
#include "tests/database/line_fixture.h"
#include "tests/database/log_lines.h"

namespace uartburn::database {
namespace {

using ::testing::HasSubstr;

// The indented SQL block after the README's marker line.
std::string ReadmeGrants() {
  // When the file cannot be opened, getline fails at once and the result is an empty string; the
  // first test asserts on the text before running it.
  std::ifstream in(UARTBURN_README);
  std::string line, sql;
  bool inBlock = false, seen = false;
  while (std::getline(in, line)) {
    if (line.find("<!-- The grants below are run as they stand") != std::string::npos) {
      seen = true;
      continue;
    }
    if (!seen) continue;
    // Four leading spaces mark a line as SQL and are cut off. Prose between the marker and the
    // block is passed over while inBlock is false. After that the first line without the four
    // spaces ends the block, even an empty one, so a blank line within the README's SQL would cut
    // the grants short there.
    if (line.rfind("    ", 0) == 0) {
      inBlock = true;
      sql += line.substr(4) + "\n";
    } else if (inBlock) {
      break;
    }
  }
  return sql;
}

// Passes when the server refuses the statement for want of rights. A statement that fails for
// another reason, such as a misspelt table, has a different kind and fails the test instead of
// counting as a refusal.
void ExpectRefused(PgConnection& c, const std::string& sql) {
  try {
    c.Exec(sql);
    ADD_FAILURE() << "allowed: " << sql;
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Kind(), FaultKind::Rights) << sql << ": " << e.what();
  }
}

TEST(ReadmeGrants, AStationMayTakeStoreAndReportItsStatusAndASupervisorMayOnlyRead) {
  testing::PgCluster cluster;
  testing::SetUpLine(cluster, 1, 100);
  const std::string grants = ReadmeGrants();
  ASSERT_THAT(grants, HasSubstr("GRANT EXECUTE ON FUNCTION"));
  // The grants come before the logins, because IN ROLE needs the role it names to exist already.
  cluster.Sql(grants);
  cluster.Sql(
      "CREATE ROLE bench1 LOGIN PASSWORD 'b1' IN ROLE uartburn_station;"
      "CREATE ROLE qa LOGIN PASSWORD 'q1' IN ROLE uartburn_supervisor");
  const std::string bench = cluster.TcpConninfo("bench1", "b1");
  {
    PoolStore store(testing::StoreSettings(bench, "line-3", "r1"));
    const auto value = store.Take(0, 1);
    store.Settle(*value, ValueUse::Passed);
    // Sends the queued settle under bench1's rights; an empty queue afterwards shows that it went
    // through.
    store.Maintain();
    EXPECT_EQ(store.Queued(), 0u);
  }
  PgConnection station(bench);
  testing::LineFields f;
  f.recordId = "line-3/r1/1";
  f.serial = "1";
  f.station = "line-3";
  EXPECT_EQ(StoreLines(station, {testing::RecordLine(f)}).added, 1u);
  LinkSettings link;
  link.conninfo = bench;
  SlotStatusWriter status(link, "line-3");
  SlotStatus s;
  s.port = "ttyUSB0";
  s.state = "waiting";
  status.Update(s);
  EXPECT_EQ(status.Flush(), 1u);
  // The station has just taken, settled and stored, yet direct statements on the tables are
  // refused, even reading back the line it stored.
  ExpectRefused(station, "UPDATE uartburn.pool_values SET state = 'free'");
  ExpectRefused(station, "DELETE FROM uartburn.lines");
  ExpectRefused(station, "SELECT * FROM uartburn.lines");

  PgConnection supervisor(cluster.TcpConninfo("qa", "q1"));
  // The supervisor's views show what the station wrote above: one board, serial 1 from line-3, and
  // a waiting slot.
  EXPECT_EQ(supervisor.Exec("SELECT boards FROM uartburn.yield_by_lot").Text(0, 0), "1");
  EXPECT_EQ(
      supervisor.Exec("SELECT station FROM uartburn.serial_lookup WHERE serial = '1'").Text(0, 0),
      "line-3");
  EXPECT_EQ(supervisor.Exec("SELECT state FROM uartburn.slot_status").Text(0, 0), "waiting");
  // Calling a function through SELECT can still change the pool, so reading rights must not extend
  // to these.
  ExpectRefused(supervisor, "SELECT * FROM uartburn.take_value('line', 'x', 'y', 0, 1)");
  ExpectRefused(supervisor, "SELECT uartburn.store_lines('{}')");
  ExpectRefused(supervisor, "UPDATE uartburn.pools SET next_position = 0");
}

TEST(ReadmeGrants, AStationBoundToALoginIsRefusedToEveryOtherLogin) {
  testing::PgCluster cluster;
  testing::SetUpLine(cluster, 1, 100);
  cluster.Sql(ReadmeGrants());
  // The row binds line-4 to bench2. No row names line-3, so it stays open to either login.
  cluster.Sql(
      "CREATE ROLE bench1 LOGIN PASSWORD 'b1' IN ROLE uartburn_station;"
      "CREATE ROLE bench2 LOGIN PASSWORD 'b2' IN ROLE uartburn_station;"
      "INSERT INTO uartburn.station_logins VALUES ('line-4', 'bench2')");
  const std::string bench1 = cluster.TcpConninfo("bench1", "b1");
  EXPECT_THAT([&] { PoolStore store(testing::StoreSettings(bench1, "line-4", "r1")); },
              ::testing::ThrowsMessage<DatabaseError>(
                  HasSubstr("station line-4 belongs to the login bench2, not to bench1")));
  PgConnection one(bench1);
  // Both logins hold the same role, so the refusal here comes from the station named in the call,
  // also when the function is called without a PoolStore.
  ExpectRefused(one, "SELECT uartburn.settle_value('line', 0, 'line-4', 'r', 'unused')");
  ExpectRefused(one,
                "SELECT uartburn.set_slot_status('line-4', 0, 'p', 'waiting', NULL, NULL, NULL, "
                "now())");
  // Its own login, and an unbound station, go on as before.
  PoolStore own(testing::StoreSettings(cluster.TcpConninfo("bench2", "b2"), "line-4", "r1"));
  // Value 1 is still there, so bench1's refused start used nothing up. The unbound station then
  // draws 2 from the same pool.
  EXPECT_EQ(own.Take(0, 1)->value, 1u);
  PoolStore unbound(testing::StoreSettings(bench1, "line-3", "r1"));
  EXPECT_EQ(unbound.Take(0, 1)->value, 2u);
}

}  // namespace
}  // namespace uartburn::database
