// uartburn-station --log --database against uartburn-sim fixtures and a real server, as the
// command line does it: every line of the log lands in the database and each slot keeps its
// status row; a database the station cannot use is said before the first board; and an
// outage in the middle of a run is ridden out on the pool's lease, then pauses the slots, and
// once the server is back every record is stored once and no value went into two boards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <set>
#include <thread>

#include "protocol/loader_protocol.h"
#include "tests/database/line_fixture.h"
#include "tests/database/station_output.h"
#include "tests/support/command.h"
#include "tests/support/image_fixture.h"
#include "tests/support/sim_process.h"

namespace uartburn::database {
namespace {

using namespace std::chrono_literals;
using testing::Field;
using ::testing::HasSubstr;
using testing::Lines;
using testing::LittleEndianHex;
using uartburn::testing::ChildProcess;
using uartburn::testing::SimProcess;
using uartburn::testing::Slurp;

const std::string Station = UARTBURN_STATION_BINARY;
// Inside the image's written blocks, so that the value goes out with them.
const std::size_t SerialAt = uartburn::testing::FlashBlocksBegin + 16;

// Waits up to `limit` for `done`, looking every 50 ms.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

class StationWindowDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::SetUpLine(cluster, 1, 100);
    dir = uartburn::testing::TempDir();
    imagePath = dir + "/image.bin";
    ByteString image(uartburn::FlashSize, 0x00);
    const ByteString random = uartburn::testing::RandomImage(7);
    std::copy(random.begin() + uartburn::testing::FlashBlocksBegin,
              random.begin() + uartburn::testing::FlashBlocksBegin + 4 * uartburn::BlockSize,
              image.begin() + uartburn::testing::FlashBlocksBegin);
    uartburn::testing::WriteBytes(imagePath, image);
    log = dir + "/window.jsonl";
  }
  std::unique_ptr<SimProcess> Fixture(const std::string& name, int boards) const {
    return std::make_unique<SimProcess>(std::vector<std::string>{
        "--boards", std::to_string(boards), "--talk-for", "300", "--away", "600", "--board-report",
        dir + "/" + name + ".boards", "--report-bytes", std::to_string(SerialAt) + ":4"});
  }
  std::vector<std::string> Args(const std::vector<std::string>& extra,
                                const std::vector<const SimProcess*>& ports) const {
    std::vector<std::string> args = {"--settle", "0.2", "--quiet",    "--station-id",    "window",
                                     "--log",    log,   "--database", cluster.Conninfo()};
    args.insert(args.end(), extra.begin(), extra.end());
    for (const SimProcess* port : ports) {
      args.push_back("--port");
      args.push_back(port->path());
    }
    args.push_back(imagePath);
    return args;
  }
  std::size_t Records() const { return Lines(Slurp(log)).size(); }
  std::string Err() const { return Slurp(dir + "/window.err"); }
  std::string Sql(const std::string& sql) const { return cluster.Sql(sql); }

  testing::PgCluster cluster;
  std::string dir, imagePath, log;
};

TEST_F(StationWindowDatabase, EveryLineOfTheLogIsInTheDatabaseAndTheSlotsRowSaysWhereItEnded) {
  const auto fixture = Fixture("f", 3);
  ChildProcess program(Station, Args({"--count", "2"}, {fixture.get()}), true, dir + "/window.err");
  ASSERT_TRUE(WaitFor([&] { return Records() == 2; }, 30s)) << Err();
  // The slot's row follows it to the end of the count, for a supervisor.
  ASSERT_TRUE(WaitFor(
      [&] {
        return Sql("SELECT state FROM uartburn.slot_status WHERE station = 'window'") == "done\n";
      },
      10s))
      << Sql("SELECT * FROM uartburn.slot_status");
  program.Signal(SIGTERM);
  ASSERT_EQ(program.Wait(10s), 0) << Err();
  EXPECT_EQ(Sql("SELECT count(*) FROM uartburn.lines WHERE station = 'window' AND result = 'ok' "
                "AND image_sha256 IS NOT NULL"),
            "2\n");
  EXPECT_EQ(Sql("SELECT count(*) FROM uartburn.lines"), std::to_string(Records()) + "\n");
  EXPECT_EQ(Sql("SELECT last_result || ' ' || (port = '" + fixture->path() +
                "') FROM uartburn.slot_status"),
            "ok true\n");
}

TEST_F(StationWindowDatabase, ADatabaseTheStationCannotUseIsSaidBeforeTheFirstBoard) {
  Sql("UPDATE uartburn.schema_version SET version = 9");
  const auto fixture = Fixture("f", 2);
  ChildProcess refused(Station, Args({}, {fixture.get()}), true, dir + "/window.err");
  EXPECT_EQ(refused.Wait(20s), 2);
  EXPECT_THAT(Err(), HasSubstr("uartburn schema version 9; this program knows version 1"));
  EXPECT_EQ(Slurp(log), "");
  std::vector<std::string> noLog = Args({}, {fixture.get()});
  noLog.erase(std::find(noLog.begin(), noLog.end(), "--log"),
              std::find(noLog.begin(), noLog.end(), log) + 1);
  ChildProcess unlogged(Station, noLog, true, dir + "/window.err");
  EXPECT_EQ(unlogged.Wait(10s), 2);
  EXPECT_THAT(Err(), HasSubstr("--database needs --log"));
}

// The server dies (pg_ctl stop -m immediate) while two slots flash boards with values of the
// line's pool: the boards go on with the values taken ahead, then the slots pause, saying why;
// once the server is back the operator resumes them and the run ends as if nothing happened.
TEST_F(StationWindowDatabase, AnOutageMidRunIsRiddenOnTheLeaseThenPausesAndLosesOrRepeatsNothing) {
  constexpr int Boards = 5;
  const auto first = Fixture("a", Boards);
  const auto second = Fixture("b", Boards);
  ChildProcess program(Station,
                       Args({"--json", "--serial-at", std::to_string(SerialAt), "--serial-pool",
                             "line", "--serial-lease", "3"},
                            {first.get(), second.get()}),
                       true, dir + "/window.err");
  testing::OutputReader events(program);
  ASSERT_TRUE(WaitFor([&] { return Records() >= 2; }, 30s)) << Err();
  cluster.StopImmediately();
  const std::size_t atTheStop = Records();

  // The lease carries the slots on until it is spent; then they pause with the outage's cause.
  ASSERT_TRUE(WaitFor(
      [&] {
        return events.Any({"\"no_serial_left\"", "database unreachable since",
                           "no serial value left in the lease"});
      },
      30s))
      << Err();
  const std::size_t duringTheOutage = Records() - atTheStop;
  EXPECT_GE(duringTheOutage, 1u) << "no board was flashed on the lease";
  EXPECT_LT(Records(), 2u * Boards);
  EXPECT_THAT(Err(), ::testing::ContainsRegex("uartburn-station: database unreachable since "
                                              "[0-9][0-9]:[0-9][0-9]: [0-9]+ records? waiting"));

  // Back: the operator resumes (Enter, or SIGUSR1) until the pool answers again.
  cluster.Start();
  ASSERT_TRUE(WaitFor(
      [&] {
        program.Signal(SIGUSR1);
        std::this_thread::sleep_for(500ms);
        return first->Wait(0ms) == 0 && second->Wait(0ms) == 0;
      },
      60s))
      << Err();
  program.Signal(SIGTERM);
  ASSERT_EQ(program.Wait(15s), 0) << Err();

  // Every board has its record and a value of its own, the one in its flash.
  std::vector<std::string> recordIds, serials;
  std::set<std::string> flashedValues;
  for (const std::string& line : Lines(Slurp(log))) {
    recordIds.push_back(Field(line, "record_id"));
    if (Field(line, "result").empty()) continue;  // a serial or hook line, not a board's record
    EXPECT_EQ(Field(line, "result"), "ok") << line;
    EXPECT_EQ(Field(line, "serial_use"), "passed") << line;
    serials.push_back(Field(line, "serial"));
  }
  ASSERT_EQ(serials.size(), 2u * Boards) << Slurp(log);
  std::set<std::string> flashed;
  for (const char* name : {"a", "b"}) {
    for (const std::string& board : Lines(Slurp(dir + "/" + name + ".boards"))) {
      flashed.insert(Field(board, "flash_bytes"));
    }
  }
  std::set<std::string> given;
  for (const std::string& serial : serials) given.insert(LittleEndianHex(std::stoul(serial)));
  EXPECT_EQ(given.size(), serials.size()) << "a value went into two boards";
  EXPECT_EQ(flashed, given);
  EXPECT_EQ(Sql("SELECT count(*) FROM uartburn.pool_values WHERE state = 'passed'"),
            std::to_string(2 * Boards) + "\n");
  EXPECT_EQ(Sql("SELECT count(*) FROM uartburn.pool_values WHERE state IN ('taken', 'unknown')"),
            "0\n");
  // Every line of the log is in the database once, in the log's order.
  std::string inOrder;
  for (const std::string& id : recordIds) inOrder += id + "\n";
  EXPECT_EQ(Sql("SELECT record_id FROM uartburn.lines ORDER BY stored_order"), inOrder);
}

}  // namespace
}  // namespace uartburn::database
