// uartburn-station --log --database against uartburn-sim fixtures and a real server, as the
// command line does it: every line of the log lands in the database and each slot keeps its
// status row; a database the station cannot use is said before the first board; and an
// outage in the middle of two stations' runs is ridden out on the pool's leases, then pauses
// the slots, which go on by themselves once the server is back; every record is stored once and no
// value went into two boards.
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
    uartburn::testing::WriteBytes(imagePath, uartburn::testing::ImageOfBlocks(7, 4));
  }
  std::unique_ptr<SimProcess> Fixture(const std::string& name, int boards) const {
    return std::make_unique<SimProcess>(std::vector<std::string>{
        "--boards", std::to_string(boards), "--talk-for", "300", "--away", "600", "--board-report",
        dir + "/" + name + ".boards", "--report-bytes", std::to_string(SerialAt) + ":4"});
  }
  // The station `name` (its id, its log NAME.jsonl) on the fixtures `ports`.
  std::vector<std::string> Args(const std::string& name, const std::vector<std::string>& extra,
                                const std::vector<const SimProcess*>& ports) const {
    std::vector<std::string> args = {"--settle", "0.2",     "--quiet",    "--station-id",    name,
                                     "--log",    Log(name), "--database", cluster.Conninfo()};
    args.insert(args.end(), extra.begin(), extra.end());
    for (const SimProcess* port : ports) {
      args.push_back("--port");
      args.push_back(port->path());
    }
    args.push_back(imagePath);
    return args;
  }
  std::unique_ptr<ChildProcess> Start(const std::string& name,
                                      const std::vector<std::string>& extra,
                                      const std::vector<const SimProcess*>& ports) const {
    return std::make_unique<ChildProcess>(Station, Args(name, extra, ports), true, ErrPath(name));
  }
  std::string Log(const std::string& name) const { return dir + "/" + name + ".jsonl"; }
  std::string ErrPath(const std::string& name) const { return dir + "/" + name + ".err"; }
  std::size_t Records(const std::string& name) const { return Lines(Slurp(Log(name))).size(); }
  std::string Err(const std::string& name) const { return Slurp(ErrPath(name)); }
  std::string Sql(const std::string& sql) const { return cluster.Sql(sql); }

  testing::PgCluster cluster;
  std::string dir, imagePath;
};

TEST_F(StationWindowDatabase, EveryLineOfTheLogIsInTheDatabaseAndTheSlotsRowSaysWhereItEnded) {
  const auto fixture = Fixture("f", 3);
  const auto program = Start("window", {"--count", "2"}, {fixture.get()});
  ASSERT_TRUE(WaitFor([&] { return Records("window") == 2; }, 30s)) << Err("window");
  // The slot's row follows it to the end of the count, for a supervisor.
  ASSERT_TRUE(WaitFor(
      [&] {
        return Sql("SELECT state FROM uartburn.slot_status WHERE station = 'window'") == "done\n";
      },
      10s))
      << Sql("SELECT * FROM uartburn.slot_status");
  program->Signal(SIGTERM);
  ASSERT_EQ(program->Wait(10s), 0) << Err("window");
  EXPECT_EQ(Sql("SELECT count(*) FROM uartburn.lines WHERE station = 'window' AND result = 'ok' "
                "AND image_sha256 IS NOT NULL"),
            "2\n");
  EXPECT_EQ(Sql("SELECT count(*) FROM uartburn.lines"), std::to_string(Records("window")) + "\n");
  EXPECT_EQ(Sql("SELECT last_result || ' ' || (port = '" + fixture->path() +
                "') FROM uartburn.slot_status"),
            "ok true\n");
}

TEST_F(StationWindowDatabase, ADatabaseTheStationCannotUseIsSaidBeforeTheFirstBoard) {
  Sql("UPDATE uartburn.schema_version SET version = 9");
  const auto fixture = Fixture("f", 2);
  EXPECT_EQ(Start("window", {}, {fixture.get()})->Wait(20s), 2);
  EXPECT_THAT(Err("window"), HasSubstr("uartburn schema version 9; this program knows version 3"));
  EXPECT_EQ(Slurp(Log("window")), "");
  std::vector<std::string> noLog = Args("window", {}, {fixture.get()});
  const auto logOption = std::find(noLog.begin(), noLog.end(), "--log");
  noLog.erase(logOption, logOption + 2);
  ChildProcess unlogged(Station, noLog, true, ErrPath("window"));
  EXPECT_EQ(unlogged.Wait(10s), 2);
  EXPECT_THAT(Err("window"), HasSubstr("--database needs --log"));

  // Started without a terminal in Chinese, the start dialog says the same in Chinese, from its
  // values: both versions, the pool that is not there; standard error keeps the English.
  const struct {
    std::vector<std::string> extra;
    std::vector<std::string> chinese;
    const char* english;
  } refused[] = {
      {{"--lang", "zh"},
       {"第 9 版", "第 3 版", "产线数据库"},
       "uartburn schema version 9; this program knows version 3"},
      {{"--lang", "zh", "--serial-at", std::to_string(SerialAt), "--serial-pool", "elsewhere"},
       {"没有名为 elsewhere 的序列号池"},
       "there is no serial pool named 'elsewhere'"},
  };
  for (const auto& c : refused) {
    if (c.extra.size() > 2) Sql("UPDATE uartburn.schema_version SET version = 3");
    setenv("UARTBURN_EXIT_WHEN_SHOWN", "1", 1);  // the dialog says what it shows, then closes
    ChildProcess program(Station, Args("window", c.extra, {fixture.get()}), true,
                         ErrPath("window"));
    unsetenv("UARTBURN_EXIT_WHEN_SHOWN");
    EXPECT_EQ(program.Wait(20s), 2);
    const std::string shown = program.ReadAll(1s);
    for (const std::string& named : c.chinese) EXPECT_THAT(shown, HasSubstr(named));
    EXPECT_THAT(shown, ::testing::Not(HasSubstr(c.english)));
    EXPECT_THAT(Err("window"), HasSubstr(c.english));
  }
}

// As with the command line, past its bound the backlog holds new boards, saying so, until the
// database has taken it.
TEST_F(StationWindowDatabase, ABacklogPastItsBoundHoldsNewBoardsUntilTheDatabaseTakesIt) {
  cluster.StopImmediately();
  const auto fixture = Fixture("f", 4);
  const auto program =
      Start("window", {"--json", "--count", "3", "--database-backlog", "1"}, {fixture.get()});
  testing::OutputReader events(*program);
  ASSERT_TRUE(WaitFor([&] { return events.Any({"\"cause\": \"database_backlog\""}); }, 30s))
      << Err("window") << events.Text();
  EXPECT_EQ(Records("window"), 2u);  // the third board waits in its fixture
  cluster.Start();
  ASSERT_TRUE(WaitFor([&] { return Records("window") == 3; }, 30s)) << Err("window");
  ASSERT_TRUE(WaitFor([&] { return Sql("SELECT count(*) FROM uartburn.lines") == "3\n"; }, 20s));
  program->Signal(SIGTERM);
  EXPECT_EQ(program->Wait(10s), 0) << Err("window");
}

// The server dies (pg_ctl stop -m immediate) while two stations of two slots each flash boards
// with values of the line's pool: the boards go on with the values taken ahead, then the slots
// pause, saying why; once the server is back the operator resumes them and the run ends as if
// nothing had happened.
TEST_F(StationWindowDatabase, AnOutageMidRunIsRiddenOnTheLeaseThenPausesAndLosesOrRepeatsNothing) {
  constexpr int Boards = 4;
  const std::vector<std::string> stations = {"w1", "w2"};
  std::vector<std::unique_ptr<SimProcess>> fixtures;
  std::vector<std::unique_ptr<ChildProcess>> programs;
  std::vector<std::unique_ptr<testing::OutputReader>> events;
  for (const std::string& name : stations) {
    fixtures.push_back(Fixture(name + "a", Boards));
    fixtures.push_back(Fixture(name + "b", Boards));
    programs.push_back(Start(name,
                             {"--json", "--serial-at", std::to_string(SerialAt), "--serial-pool",
                              "line", "--serial-lease", "3"},
                             {fixtures[fixtures.size() - 2].get(), fixtures.back().get()}));
    events.push_back(std::make_unique<testing::OutputReader>(*programs.back()));
  }
  const auto records = [&] { return Records("w1") + Records("w2"); };
  ASSERT_TRUE(WaitFor([&] { return Records("w1") >= 1 && Records("w2") >= 1; }, 30s))
      << Err("w1") << Err("w2");
  cluster.StopImmediately();
  const std::size_t atTheStop = records();

  // The lease carries the slots on until it is spent; then they pause with the outage's cause.
  for (std::size_t i = 0; i < stations.size(); ++i) {
    EXPECT_TRUE(WaitFor(
        [&] {
          return events[i]->Any({"\"database_away\"", "database unreachable since",
                                 "no serial value left in the lease"});
        },
        30s))
        << Err(stations[i]);
    EXPECT_THAT(Err(stations[i]),
                ::testing::ContainsRegex("uartburn-station: database unreachable since "
                                         "[0-9][0-9]:[0-9][0-9]: [0-9]+ records? waiting"));
  }
  const std::size_t duringTheOutage = records() - atTheStop;
  EXPECT_GE(duringTheOutage, 2u) << "no board was flashed on the lease";
  EXPECT_LT(records(), 4u * Boards);

  // Back: the paused slots go on by themselves, no operator's resume, and every board passes.
  cluster.Start();
  ASSERT_TRUE(WaitFor(
      [&] {
        return std::all_of(fixtures.begin(), fixtures.end(),
                           [](const auto& f) { return f->Wait(0ms) == 0; });
      },
      60s))
      << Err("w1") << Err("w2") << events[0]->Text() << events[1]->Text();
  for (const std::string& name : stations) {
    EXPECT_TRUE(WaitFor(
        [&] {
          return Sql("SELECT count(*) FROM uartburn.pool_values WHERE state = 'passed' AND "
                     "station = '" +
                     name + "'") == std::to_string(Records(name)) + "\n";
        },
        30s))
        << Err(name);
  }
  for (std::size_t i = 0; i < stations.size(); ++i) {
    programs[i]->Signal(SIGTERM);
    ASSERT_EQ(programs[i]->Wait(15s), 0) << Err(stations[i]);
  }

  // Every board has its record and a value of its own, the one in its flash.
  std::vector<std::string> serials;
  for (const std::string& name : stations) {
    std::string inOrder;
    for (const std::string& line : Lines(Slurp(Log(name)))) {
      inOrder += Field(line, "record_id") + "\n";
      if (Field(line, "result").empty()) continue;  // not a board's record
      EXPECT_EQ(Field(line, "result"), "ok") << line;
      EXPECT_EQ(Field(line, "serial_use"), "passed") << line;
      serials.push_back(Field(line, "serial"));
    }
    // Every line of each log is in the database once, in the log's order.
    EXPECT_EQ(Sql("SELECT record_id FROM uartburn.lines WHERE station = '" + name +
                  "' ORDER BY stored_order"),
              inOrder);
  }
  ASSERT_EQ(serials.size(), 4u * Boards);
  EXPECT_EQ(Sql("SELECT count(*) FROM uartburn.lines"), std::to_string(records()) + "\n");
  std::set<std::string> flashed, given;
  for (const std::string& serial : serials) given.insert(LittleEndianHex(std::stoul(serial)));
  for (const std::string& name : stations) {
    for (const char* slot : {"a", "b"}) {
      for (const std::string& board : Lines(Slurp(dir + "/" + name + slot + ".boards"))) {
        flashed.insert(Field(board, "flash_bytes"));
      }
    }
  }
  EXPECT_EQ(given.size(), serials.size()) << "a value went into two boards";
  EXPECT_EQ(flashed, given);
  EXPECT_EQ(Sql("SELECT count(*) FROM uartburn.pool_values WHERE state = 'passed'"),
            std::to_string(4 * Boards) + "\n");
  EXPECT_EQ(Sql("SELECT count(*) FROM uartburn.pool_values WHERE state IN ('taken', 'unknown')"),
            "0\n");
}

}  // namespace
}  // namespace uartburn::database
