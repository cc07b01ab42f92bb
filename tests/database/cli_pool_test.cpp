// Two uartburn-cli stations against uartburn-sim fixtures, taking their boards' values from one
// pool in a real PostgreSQL: each board gets a value of its own, its record and its flash say
// which, and the pool's rows say passed; a lease goes back at a clean stop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <csignal>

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
using ::testing::Not;
using uartburn::testing::ChildProcess;
using uartburn::testing::SimProcess;
using uartburn::testing::Slurp;

const std::string Cli = UARTBURN_CLI_BINARY;
// Inside the image's written blocks, so that the value goes out with them.
const std::size_t SerialAt = uartburn::testing::FlashBlocksBegin + 16;

class CliPool : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::SetUpLine(cluster, 1, 100);
    dir = uartburn::testing::TempDir();
    imagePath = dir + "/image.bin";
    uartburn::testing::WriteBytes(imagePath, uartburn::testing::ImageOfBlocks(7, 4));
  }
  std::vector<std::string> StationArgs(const std::string& name, int boards,
                                       const std::string& port) const {
    return {"--station",
            "--settle",
            "0.2",
            "--count",
            std::to_string(boards),
            "--log",
            dir + "/" + name + ".jsonl",
            "--station-id",
            name,
            "--database",
            cluster.Conninfo(),
            "--serial-at",
            std::to_string(SerialAt),
            "--serial-pool",
            "line",
            "--port",
            port,
            imagePath};
  }
  // `afterACrash`: the board in place at the start is taken out once the station, restarted
  // after a crash, has said to (it cannot tell it from one its last run may have passed); the
  // next is then put in.
  std::unique_ptr<SimProcess> Fixture(const std::string& name, int boards,
                                      bool afterACrash = false) const {
    std::vector<std::string> args = {"--boards",       std::to_string(boards + 1),
                                     "--talk-for",     "300",
                                     "--away",         "700",
                                     "--board-report", dir + "/" + name + ".boards",
                                     "--report-bytes", std::to_string(SerialAt) + ":4"};
    if (afterACrash) args.insert(args.end(), {"--give-up", "1500"});
    return std::make_unique<SimProcess>(args);
  }
  std::string Err(const std::string& name) const { return Slurp(dir + "/" + name + ".err"); }

  testing::PgCluster cluster;
  std::string dir, imagePath;
};

TEST_F(CliPool, TwoStationsOnOnePoolGiveEveryBoardAValueOfItsOwn) {
  const int boards = 3;
  std::map<std::string, std::vector<std::string>> serialsOf;  // station: its records' values
  {
    auto fixtureA = Fixture("a", boards);
    auto fixtureB = Fixture("b", boards);
    ChildProcess a(Cli, StationArgs("a", boards, fixtureA->path()), true, dir + "/a.err");
    ChildProcess b(Cli, StationArgs("b", boards, fixtureB->path()), true, dir + "/b.err");
    ASSERT_EQ(a.Wait(60s), 0) << Err("a");
    ASSERT_EQ(b.Wait(60s), 0) << Err("b");
  }  // the fixtures end and write their reports
  std::set<std::string> all;
  for (const std::string name : {"a", "b"}) {
    const std::vector<std::string> records = Lines(Slurp(dir + "/" + name + ".jsonl"));
    ASSERT_EQ(records.size(), static_cast<std::size_t>(boards))
        << Slurp(dir + "/" + name + ".jsonl");
    const std::vector<std::string> flashed = Lines(Slurp(dir + "/" + name + ".boards"));
    ASSERT_GE(flashed.size(), static_cast<std::size_t>(boards));
    for (int i = 0; i < boards; ++i) {
      const std::string& record = records[static_cast<std::size_t>(i)];
      EXPECT_EQ(Field(record, "result"), "ok") << record;
      EXPECT_EQ(Field(record, "serial_use"), "passed") << record;
      const std::string serial = Field(record, "serial");
      ASSERT_FALSE(serial.empty()) << record;
      all.insert(serial);
      // The board holds the value its record names.
      EXPECT_EQ(Field(flashed[static_cast<std::size_t>(i)], "flash_bytes"),
                LittleEndianHex(std::stoul(serial)))
          << flashed[static_cast<std::size_t>(i)];
      serialsOf[name].push_back(serial);
    }
  }
  EXPECT_EQ(all.size(), static_cast<std::size_t>(2 * boards));  // no value in two boards
  // The pool says the same: each value passed, on the station that took it.
  for (const auto& [name, serials] : serialsOf) {
    std::string expected;
    std::vector<unsigned long> sorted;
    for (const std::string& s : serials) sorted.push_back(std::stoul(s));
    std::sort(sorted.begin(), sorted.end());
    for (unsigned long v : sorted) expected += std::to_string(v) + " passed\n";
    EXPECT_EQ(cluster.Sql("SELECT value || ' ' || state FROM uartburn.pool_values WHERE station "
                          "= '" +
                          name + "' ORDER BY value"),
              expected);
  }
  // Nothing left taken or unknown: every value a board got is settled.
  EXPECT_EQ(cluster.Sql("SELECT count(*) FROM uartburn.pool_values WHERE state = 'passed'"),
            std::to_string(2 * boards) + "\n");
  EXPECT_EQ(cluster.Sql("SELECT count(*) FROM uartburn.pool_values WHERE state NOT IN ('passed', "
                        "'free')"),
            "0\n");
  EXPECT_EQ(cluster.Sql("SELECT count(*) FROM uartburn.lines WHERE serial_use = 'passed'"),
            std::to_string(2 * boards) + "\n");
}

TEST_F(CliPool, ALeaseTakenAheadGoesBackAtACleanStop) {
  {
    auto fixture = Fixture("a", 1);
    std::vector<std::string> args = StationArgs("a", 1, fixture->path());
    args.insert(args.end() - 1, {"--serial-lease", "5"});
    ChildProcess a(Cli, args, true, dir + "/a.err");
    ASSERT_EQ(a.Wait(30s), 0) << Err("a");
  }
  const std::vector<std::string> records = Lines(Slurp(dir + "/a.jsonl"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Field(records[0], "serial_use"), "passed");
  // The board's value came first out of the lease; what was leased beyond it is free again
  // for any station (the lease is topped up as it is spent: 4 or 5 of them).
  EXPECT_EQ(Field(records[0], "serial"), "1");
  EXPECT_EQ(cluster.Sql("SELECT value FROM uartburn.pool_values WHERE state = 'passed'"), "1\n");
  EXPECT_GE(
      std::stoi(cluster.Sql(
          "SELECT count(*) FROM uartburn.pool_values WHERE state = 'free' AND given_back > 0")),
      4);
  EXPECT_EQ(cluster.Sql("SELECT count(*) FROM uartburn.pool_values WHERE state = 'taken'"), "0\n");
  EXPECT_EQ(Slurp(dir + "/a.jsonl.lease"), "uartburn-lease 1\n");
}

// The lease spent while the server is away, or no lease kept: the slot pauses saying so (not
// the serial settings, no lease where there is none) and goes on by itself once the server is
// back, no operator's resume needed.
TEST_F(CliPool, ASpentLeaseDuringAnOutagePausesWithItsCauseAndGoesOnWhenTheServerIsBack) {
  struct Case {
    std::string station;
    std::vector<std::string> lease;
    const char* pause;
  };
  const Case cases[] = {
      {"a",
       {"--serial-lease", "1"},
       "paused: database unreachable since [0-9][0-9]:[0-9][0-9]; no serial value left in the "
       "lease; goes on by itself once the database is back"},
      {"b",
       {},
       "paused: database unreachable since [0-9][0-9]:[0-9][0-9]: [^\\n]*; no serial value can "
       "be taken meanwhile; goes on by itself once the database is back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.station);
    auto fixture = Fixture(c.station, 3);
    std::vector<std::string> args = StationArgs(c.station, 3, fixture->path());
    args.insert(args.end() - 1, c.lease.begin(), c.lease.end());
    ChildProcess a(Cli, args, true, dir + "/" + c.station + ".err");
    const std::string log = dir + "/" + c.station + ".jsonl";
    const auto passed = [&] { return Lines(Slurp(log)).size(); };
    const auto waitFor = [](const std::function<bool()>& done) {
      for (int i = 0; i < 600 && !done(); ++i) std::this_thread::sleep_for(50ms);
      return done();
    };
    ASSERT_TRUE(waitFor([&] { return passed() >= 1; })) << Err(c.station);
    cluster.StopImmediately();
    const std::regex pause(c.pause);
    EXPECT_TRUE(waitFor([&] { return std::regex_search(Err(c.station), pause); }))
        << Err(c.station);
    EXPECT_THAT(Err(c.station), Not(HasSubstr("check the serial")));
    if (c.lease.empty()) {
      EXPECT_THAT(Err(c.station), Not(HasSubstr("lease")));
    }
    cluster.Start();
    ASSERT_EQ(a.Wait(60s), 0) << Err(c.station);
    // Once the server was back the slot went on by itself: no pause is said after its last
    // board began.
    const std::string err = Err(c.station);
    EXPECT_LT(err.rfind("goes on by itself"), err.rfind("flashing board #3")) << err;
    const std::vector<std::string> records = Lines(Slurp(log));
    ASSERT_EQ(records.size(), 3u);
    std::set<std::string> values;
    for (const std::string& r : records) {
      EXPECT_EQ(Field(r, "serial_use"), "passed") << r;
      values.insert(Field(r, "serial"));
    }
    EXPECT_EQ(values.size(), 3u);
  }
}

TEST_F(CliPool, APoolOfAnotherFormatIsRefusedBeforeTheFirstBoard) {
  SimProcess fixture({"--boards", "2"});
  std::string command = Cli;
  std::vector<std::string> args = StationArgs("a", 1, fixture.path());
  args.insert(args.end() - 1, {"--serial-format", "hex:6"});
  for (const std::string& arg : args) command += " '" + arg + "'";
  const auto r = uartburn::testing::RunCommand(command);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_THAT(r.err, HasSubstr("the serial format hex:6 given is not the format of pool 'line' "
                               "(u32le): give u32le or leave the format out to take the pool's"));
  EXPECT_EQ(Slurp(dir + "/a.jsonl"), "");
  EXPECT_EQ(cluster.Sql("SELECT count(*) FROM uartburn.pool_values"), "0\n");
}

TEST_F(CliPool, AValueACrashedStationTookIsListedAsUnknownAtItsNextStartAndNeverGivenAgain) {
  {
    // Slow replies, so that the station is killed while the value is in its board's download.
    SimProcess slow({"--boards", "1", "--adapter-latency", "40"});
    ChildProcess a(Cli, StationArgs("a", 1, slow.path()), true, dir + "/a.err");
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (cluster.Sql("SELECT count(*) FROM uartburn.pool_values WHERE state = 'taken'") !=
               "1\n" &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    a.Signal(SIGKILL);
    a.Wait(10s);
  }
  ASSERT_EQ(cluster.Sql("SELECT value || ' ' || state FROM uartburn.pool_values WHERE station = "
                        "'a' AND state <> 'free'"),
            "1 taken\n")
      << Err("a");
  const std::string crashedRun =
      cluster.Sql("SELECT run FROM uartburn.pool_values WHERE value = 1");
  {
    auto fixture = Fixture("a", 1, true);
    ChildProcess a(Cli, StationArgs("a", 1, fixture->path()), true, dir + "/a.err");
    ASSERT_EQ(a.Wait(30s), 0) << Err("a");
  }
  const std::vector<std::string> log = Lines(Slurp(dir + "/a.jsonl"));
  ASSERT_EQ(log.size(), 2u);  // the unknown value's line, then the board's record
  EXPECT_THAT(log[0], ::testing::ContainsRegex("\"serial\": \"1\", \"serial_use\": \"unknown\""));
  // The pool's own fields: which pool, and the run that took the value.
  EXPECT_EQ(Field(log[0], "pool"), "line") << log[0];
  EXPECT_EQ(Field(log[0], "taken_run") + "\n", crashedRun) << log[0];
  EXPECT_THAT(Err("a"), HasSubstr("serial 1 was taken for " + std::string("/tmp/uartburn-sim-")));
  EXPECT_EQ(cluster.Sql("SELECT value || ' ' || state FROM uartburn.pool_values WHERE station = "
                        "'a' AND state <> 'free' ORDER BY value"),
            "1 unknown\n2 passed\n");
  // One run, one id: in each of its log lines and their record ids, the pool's take and the
  // database's rows.
  const std::string run = Field(log[1], "run");
  ASSERT_FALSE(run.empty());
  EXPECT_NE(run + "\n", crashedRun);
  for (const std::string& line : log) {
    EXPECT_EQ(Field(line, "run"), run) << line;
    EXPECT_THAT(Field(line, "record_id"), ::testing::StartsWith("a/" + run + "/")) << line;
  }
  EXPECT_EQ(cluster.Sql("SELECT run FROM uartburn.pool_values WHERE value = 2"), run + "\n");
  EXPECT_EQ(cluster.Sql("SELECT string_agg(DISTINCT run, ',') || ' ' || count(*) FROM "
                        "uartburn.lines"),
            run + " 2\n");
}

// Killed in the moment between a board's record and its value's end: the log says ok, the pool
// still says taken, and no line of it reached the database. Made so after a clean run (no kill
// hits those milliseconds reliably), then the station started again: the value is passed, not
// listed as unknown, and the log says nothing more of it.
TEST_F(CliPool, AValueWhoseRecordWasWrittenJustBeforeACrashIsPassedAtTheNextStart) {
  {
    auto fixture = Fixture("a", 1);
    ChildProcess a(Cli, StationArgs("a", 1, fixture->path()), true, dir + "/a.err");
    ASSERT_EQ(a.Wait(30s), 0) << Err("a");
  }
  const std::vector<std::string> first = Lines(Slurp(dir + "/a.jsonl"));
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(Field(first[0], "serial_use"), "passed");
  const std::string run = Field(first[0], "run");
  cluster.Sql(
      "UPDATE uartburn.pool_values SET state = 'taken', settled_at = NULL WHERE value = 1;"
      "DELETE FROM uartburn.lines");
  std::ofstream(dir + "/a.jsonl.run", std::ios::trunc) << "started " << run << "\n";
  // Nor had the end been journalled.
  std::ofstream(dir + "/a.jsonl.lease", std::ios::trunc) << "uartburn-lease 1\n";
  {
    auto fixture = Fixture("a", 1, true);
    ChildProcess a(Cli, StationArgs("a", 1, fixture->path()), true, dir + "/a.err");
    ASSERT_EQ(a.Wait(30s), 0) << Err("a");
  }
  const std::vector<std::string> log = Lines(Slurp(dir + "/a.jsonl"));
  ASSERT_EQ(log.size(), 2u) << Slurp(dir + "/a.jsonl");  // the two boards' records, nothing else
  EXPECT_EQ(Field(log[1], "serial"), "2");
  EXPECT_THAT(Err("a"), Not(HasSubstr("was taken for")));
  EXPECT_EQ(cluster.Sql("SELECT string_agg(value || ' ' || state, ',' ORDER BY value) FROM "
                        "uartburn.pool_values WHERE state <> 'free'"),
            "1 passed,2 passed\n");
  EXPECT_EQ(cluster.Sql("SELECT count(*) FROM uartburn.unaccounted_values"), "0\n");
}

TEST_F(CliPool, AOneShotRunGivesEachPortAValueOfThePool) {
  SimProcess first({});
  SimProcess second({});
  std::vector<std::string> args = StationArgs("a", 1, first.path());
  args.erase(args.begin(), args.begin() + 5);  // no --station, --settle, --count
  args.insert(args.end() - 1, {"--port", second.path()});
  ChildProcess a(Cli, args, true, dir + "/a.err");
  ASSERT_EQ(a.Wait(30s), 0) << Err("a");
  const std::vector<std::string> records = Lines(Slurp(dir + "/a.jsonl"));
  ASSERT_EQ(records.size(), 2u);
  std::map<std::string, std::string> valueOf;  // port: its board's value
  for (const std::string& record : records) {
    EXPECT_EQ(Field(record, "serial_use"), "passed") << record;
    valueOf[Field(record, "port")] = Field(record, "serial");
  }
  ASSERT_EQ(valueOf.size(), 2u);
  EXPECT_NE(valueOf[first.path()], valueOf[second.path()]);
  // Each value on its port's slot (its index in the --port list), as the records say.
  EXPECT_EQ(cluster.Sql("SELECT value || ' ' || state || ' ' || slot FROM uartburn.pool_values "
                        "WHERE state <> 'free' ORDER BY slot"),
            valueOf[first.path()] + " passed 0\n" + valueOf[second.path()] + " passed 1\n");
}

#ifdef UARTBURN_STATION_BINARY
// The window takes its values from the same pool, from its command line as from a profile.
TEST_F(CliPool, TheStationWindowTakesItsBoardsValuesFromThePool) {
  SimProcess fixture({"--boards", "2", "--talk-for", "300", "--away", "600", "--board-report",
                      dir + "/w.boards", "--report-bytes", std::to_string(SerialAt) + ":4"});
  ChildProcess program(
      UARTBURN_STATION_BINARY,
      {"--settle", "0.3", "--json", "--quiet", "--station-id", "window", "--log", dir + "/w.jsonl",
       "--database", cluster.Conninfo(), "--serial-at", std::to_string(SerialAt), "--serial-pool",
       "line", "--serial-lease", "2", "--port", fixture.path(), imagePath},
      true, dir + "/w.err");
  ASSERT_EQ(fixture.Wait(30s), 0) << Err("w");
  program.Signal(SIGTERM);
  ASSERT_EQ(program.Wait(10s), 0) << Err("w");
  const std::vector<std::string> records = Lines(Slurp(dir + "/w.jsonl"));
  const std::vector<std::string> flashed = Lines(Slurp(dir + "/w.boards"));
  ASSERT_EQ(records.size(), 2u) << Slurp(dir + "/w.jsonl");
  ASSERT_EQ(flashed.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Field(records[i], "serial_use"), "passed") << records[i];
    EXPECT_EQ(Field(flashed[i], "flash_bytes"),
              LittleEndianHex(std::stoul(Field(records[i], "serial"))));
  }
  EXPECT_NE(Field(records[0], "serial"), Field(records[1], "serial"));
  EXPECT_EQ(cluster.Sql("SELECT count(*) FROM uartburn.pool_values WHERE state = 'passed' AND "
                        "station = 'window'"),
            "2\n");
  // The lease went back at the stop.
  EXPECT_EQ(cluster.Sql("SELECT count(*) FROM uartburn.pool_values WHERE state = 'taken'"), "0\n");
}
#endif

}  // namespace
}  // namespace uartburn::database
