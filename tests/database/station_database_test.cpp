// The line database beside a station's run, as both front ends keep it: the run's view still
// gets every report as it came (a window shows a hook's result on its tile, not as a line),
// and each slot's last state reaches its status row.
#include "database/station_database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/database/line_fixture.h"
#include "tests/support/test_folder.h"

namespace uartburn::database {
namespace {

// What the run's own view was told, by kind.
class RecordingView : public station::SlotView {
 public:
  void Status(std::size_t slot, const station::SlotStatus&) override { Heard("status", slot); }
  void AttemptStarted(std::size_t slot) override { Heard("attempt", slot); }
  void Progress(std::size_t slot, int, int, double) override { Heard("progress", slot); }
  void Counts(std::size_t slot, const station::SlotCounts&) override { Heard("counts", slot); }
  void Identity(std::size_t slot, const PortIdentity&) override { Heard("identity", slot); }
  void HookEnded(std::size_t slot, int, const station::HookOutcome&, const std::string&) override {
    Heard("hook", slot);
  }
  void RecordUnsaved(const std::string&, const std::string&) override { Heard("unsaved", 0); }
  void LatencyNote(std::size_t slot, const LatencySetup&, const std::string&) override {
    Heard("latency", slot);
  }
  void Noted(const station::StationNote&) override { Heard("noted", 0); }
  void Note(const std::string&) override { Heard("note", 0); }
  std::string heard;

 private:
  void Heard(const std::string& what, std::size_t slot) {
    heard += what + " " + std::to_string(slot) + "\n";
  }
};

TEST(StationDatabase, TheRunsViewHearsEveryReportAsItCameAndTheSlotsRowFollows) {
  testing::PgCluster cluster;
  testing::SetUpLine(cluster, 1, 10);
  const std::filesystem::path folder = uartburn::testing::FreshTestFolder("station-db");
  station::StationPlan plan;
  plan.database = cluster.Conninfo();
  plan.logPath = (folder / "boards.jsonl").string();
  std::vector<std::string> said;
  auto line = StartStationDatabase(plan, "bench-2", {"p0", "p1"}, nullptr,
                                   [&said](const std::string& s) { said.push_back(s); });
  ASSERT_NE(line, nullptr);
  RecordingView inner;
  station::SlotView& view = line->Watching(inner);
  station::SlotStatus passed{station::SlotState::Passed};
  passed.board = 4;
  view.Status(1, passed);
  view.AttemptStarted(1);
  view.Progress(1, 3, 4, 0.5);
  view.Counts(1, {});
  view.Identity(1, {});
  view.HookEnded(1, 4, {}, "p1: hook exited 1");
  view.RecordUnsaved("disk full", "{}");
  view.LatencyNote(0, {}, "p0: latency");
  view.Noted({station::StationNote::Kind::BlankSerial, {"FF", "FF"}, 0, "warning: serial FF"});
  view.Note("a note");
  EXPECT_EQ(inner.heard,
            "status 1\nattempt 1\nprogress 1\ncounts 1\nidentity 1\nhook 1\nunsaved 0\nlatency "
            "0\nnoted 0\nnote 0\n");
  line->Finish();
  EXPECT_EQ(cluster.Sql("SELECT slot || ' ' || port || ' ' || state || ' ' || board || ' ' || "
                        "last_result FROM uartburn.slot_status WHERE station = 'bench-2'"),
            "1 p1 passed 4 ok\n");
  EXPECT_TRUE(said.empty()) << said.front();  // nothing waited
  // Without a log there is no journal to send from: nothing to keep.
  plan.logPath.clear();
  EXPECT_EQ(StartStationDatabase(plan, "bench-2", {"p0"}, nullptr, [](const std::string&) {}),
            nullptr);
  std::filesystem::remove_all(folder);
}

// The station's own parts, each with what the caller gives: the slot's row is stamped by the
// link's wall clock (a test's own here), and the lease shown is the pool store's.
TEST(StationDatabase, ASlotsRowCarriesTheLinksWallClockAndTheLeaseShownIsThePoolsGiven) {
  testing::PgCluster cluster;
  testing::SetUpLine(cluster, 1, 10);
  const std::filesystem::path folder = uartburn::testing::FreshTestFolder("station-db-clock");
  const std::string log = (folder / "boards.jsonl").string();
  PoolStoreSettings pooled = testing::StoreSettings(cluster.Conninfo(), "bench-2", "r1");
  pooled.lease = 2;
  pooled.journalPath = log + ".lease";
  PoolStore pool(pooled);
  LineDatabaseSettings settings;
  settings.conninfo = cluster.Conninfo();
  settings.identity = {"bench-2", "r1"};
  settings.logPath = log;
  // 2030-01-02 03:04:05 UTC
  settings.clocks.wall = [] { return std::chrono::system_clock::from_time_t(1893553445); };
  StationDatabase database(std::make_unique<LineDatabase>(settings), log, {"p0"}, &pool, true,
                           [](const std::string&) {});
  RecordingView inner;
  database.Watching(inner).Status(0, station::SlotStatus{station::SlotState::Waiting});
  for (int i = 0; i < 300 && database.Outage().leaseLeft != 2u; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(database.Outage().leaseLeft, 2u);
  database.Finish();
  EXPECT_EQ(cluster.Sql("SELECT to_char(updated_at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS') "
                        "FROM uartburn.slot_status WHERE station = 'bench-2'"),
            "2030-01-02 03:04:05\n");
  pool.Stop();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace uartburn::database
