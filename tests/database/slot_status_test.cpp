/*
 * Checks how slot states reach the uartburn.slot_status table through SlotStatusWriter, on a real
 * PostgreSQL cluster. Update hands over a state; Flush writes what is due and returns the number
 * of rows written. The fixture's tests call Flush themselves and move a clock of their own, so the
 * one-second limit costs no waiting. The last test uses real clocks and a started writer instead.
 */
#include "database/slot_status.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/database/line_fixture.h"

namespace uartburn::database {
namespace {

class SlotStatusRows : public ::testing::Test {
 protected:
  void SetUp() override { testing::SetUpLine(cluster, 1, 10); }
  LinkSettings Link() {
    LinkSettings link;
    link.conninfo = cluster.Conninfo();
    link.retryAfter = std::chrono::milliseconds(0);
    // The writer reads the fixture's clock through this, so a test moves time by adding to now.
    // With retryAfter at zero, a failed flush can be tried again at the same instant.
    link.clocks.steady = [this] { return now; };
    return link;
  }
  SlotStatus Status(int slot, const std::string& state, std::optional<std::string> cause = {}) {
    SlotStatus s;
    s.slot = slot;
    s.port = "ttyUSB" + std::to_string(slot);
    s.state = state;
    s.cause = std::move(cause);
    s.board = 7;
    s.time = std::chrono::system_clock::now();
    return s;
  }
  std::string Rows() {
    return cluster.Sql(
        "SELECT coalesce(string_agg(station || ' ' || slot || ' ' || state || ' ' || "
        "coalesce(cause, '-'), ',' ORDER BY slot), '') FROM uartburn.slot_status");
  }
  testing::PgCluster cluster;
  std::chrono::steady_clock::time_point now{std::chrono::seconds(100)};
};

TEST_F(SlotStatusRows, EachChangeAtMostOnceASecondASlotTheNewestWinning) {
  SlotStatusWriter writer(Link(), "line-3");
  writer.Update(Status(0, "waiting"));
  writer.Update(Status(1, "waiting"));
  EXPECT_EQ(writer.Flush(), 2u);
  EXPECT_EQ(Rows(), "line-3 0 waiting -,line-3 1 waiting -\n");
  now += std::chrono::milliseconds(200);
  writer.Update(Status(0, "flashing"));
  writer.Update(Status(0, "paused", "3 failed attempts (last: block 4): replace the board"));
  std::optional<std::chrono::steady_clock::time_point> next;
  EXPECT_EQ(writer.Flush(&next), 0u);  // slot 0 wrote 0.2 s ago
  // Slot 0 was written at 100 s and the clock stands at 100.2 s, so its next turn is 101 s, 800 ms
  // ahead.
  EXPECT_EQ(next, now + std::chrono::milliseconds(800));
  now += std::chrono::milliseconds(800);
  EXPECT_EQ(writer.Flush(), 1u);
  EXPECT_EQ(
      Rows(),
      "line-3 0 paused 3 failed attempts (last: block 4): replace the board,line-3 1 waiting -\n");
  // The same state again is no change.
  now += std::chrono::seconds(5);
  // Five seconds are past the limit, so the zero below means that nothing had changed.
  writer.Update(Status(1, "waiting"));
  EXPECT_EQ(writer.Flush(), 0u);
}

TEST_F(SlotStatusRows, WhileTheDatabaseIsAwayTheNewestStateWaits) {
  SlotStatusWriter writer(Link(), "line-3");
  writer.Update(Status(0, "waiting"));
  writer.Flush();
  cluster.StopImmediately();
  // Two seconds take slot 0 past its limit, so the zero below is due to the stopped server and not
  // to the limit.
  now += std::chrono::seconds(2);
  writer.Update(Status(0, "flashing"));
  writer.Update(Status(0, "passed"));
  EXPECT_EQ(writer.Flush(), 0u);
  cluster.Start();
  EXPECT_EQ(writer.Flush(), 1u);
  EXPECT_EQ(Rows(), "line-3 0 passed -\n");
}

}  // namespace
}  // namespace uartburn::database

namespace uartburn::database {
namespace {

TEST(SlotStatusThread, AChangeReachesTheDatabaseWithoutAFlushOfTheCallers) {
  testing::PgCluster cluster;
  testing::SetUpLine(cluster, 1, 10);
  LinkSettings link;
  link.conninfo = cluster.Conninfo();
  SlotStatusWriter writer(link, "line-3");
  writer.Start();
  SlotStatus s;
  s.port = "ttyUSB0";
  s.state = "paused";
  s.cause = "records cannot be saved: No space left on device";
  s.time = std::chrono::system_clock::now();
  writer.Update(s);
  std::string row;
  // Gives up after 200 rounds of 10 ms, about two seconds plus the queries.
  for (int i = 0; i < 200 && row.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    row = cluster.Sql("SELECT cause FROM uartburn.slot_status");
  }
  EXPECT_EQ(row, "records cannot be saved: No space left on device\n");
  writer.Stop();
}

}  // namespace
}  // namespace uartburn::database
