// A line of real stations on one PostgreSQL: four uartburn-cli stations of eight slots, each
// slot a simulated fixture, all taking their boards' values from one pool (a lease of 4 each)
// and sending their logs to the database; meanwhile random SIGKILLs of stations (started again
// at once), database restarts (pg_ctl stop -m immediate) and killed connections. Then every
// station stops cleanly and the boards' flashes, the logs and the database are checked.
#include "bench/line_station_soak.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/random_image.h"
#include "bench/soak_setup.h"
#include "bench/station_soak_check.h"
#include "database/pg_connection.h"
#include "database/pool_setup.h"
#include "database/schema.h"
#include "tests/database/pg_cluster.h"
#include "tests/support/image_fixture.h"
#include "tests/support/sim_process.h"

namespace uartburn::bench {
namespace {

using namespace std::chrono_literals;
using uartburn::testing::ChildProcess;

// Ports are dealt out by these two: station t drives ports t * 8 to t * 8 + 7, so 32 fixtures are
// needed in all.
constexpr int Stations = 4;
constexpr int SlotsPerStation = 8;
// Stations write the value here and fixtures report the same four bytes back, so both command
// lines take the address from this constant (as decimal 12304).
constexpr unsigned SerialAt = 0x3010;  // in block 12, which the random image fills
// Time for one board of a slot. Slots work in parallel, so the deadline grows with the boards per
// slot, not with the total: 4 boards per slot give 100 s.
constexpr auto BoundPerBoard = 25s;

// A key that JsonField does not find and an empty value both come back as "". Code that must tell
// them apart, as for "event" and "step" below, asks JsonField directly.
std::string Field(const std::string& line, const std::string& key) {
  return JsonField(line, key).value_or("");
}

}  // namespace

// Runs in fixed order: database and pool, fixtures, stations, the fault loop, a clean stop, then
// the evidence from flashes, logs and database, gathered in full before it is compared. What goes
// wrong in the run itself lands in problems, contradictions in the evidence in violations; both go
// to the verdict. A missing folder or fixtures that do not start return 1 early.
int RunLineStationSoak(int boards, unsigned seed) {
  const std::string dir = MakeSoakFolder("line-station-soak");
  if (dir.empty()) return 1;
  // One generator draws the image and then the faults, so a seed repeats the order of faults and
  // their pauses. How far the boards have got when a fault strikes still varies from run to run.
  std::mt19937 random(seed);
  const ByteString image = RandomImage(random);
  const std::string imagePath = dir + "/image.bin";
  const std::string erased = dir + "/erased.bin";
  uartburn::testing::WriteBytes(imagePath, image);
  uartburn::testing::WriteBytes(erased, ByteString(FlashSize, 0xFF));
  const int slots = Stations * SlotsPerStation;
  // Rounds up so that no slot has fewer boards than another: 100 boards give (100 + 31) / 32 = 4
  // per slot, 128 in all. The max keeps a request of 0 at one board per slot.
  const int perSlot = std::max(1, (boards + slots - 1) / slots);
  std::printf(
      "line station soak: %d stations x %d slots on one database and pool, %d boards "
      "each (%d), seed %u\n",
      Stations, SlotsPerStation, perSlot, perSlot * slots, seed);
  std::fflush(stdout);

  database::testing::PgCluster cluster(true);
  {
    database::PgConnection c(cluster.Conninfo());
    database::SetUpSchema(c);
    database::PoolDefinition pool;
    pool.name = "line";
    pool.format = station::ParseSerialFormat("u32le");
    pool.formatText = "u32le";
    // The range fits a u32 and is far larger than the boards need, so values stranded by killed
    // stations do not run the pool dry.
    pool.first = 1000;
    pool.last = 100000000;
    database::CreatePool(c, pool);
  }
  // Stations keep this string across database restarts, and the final check connects with it too,
  // so the cluster has to come back at the same address.
  const std::string conninfo = cluster.Conninfo();

  // The fixtures come first because the stations' arguments need their ports. All of them get the
  // same arguments; --report-bytes 12304:4 makes the flashed value appear in the board reports
  // read at the end.
  std::optional<Fixtures> started = StartFixtures(
      dir, slots, {StationTalkForMs, StationAwayMs, StationGiveUpMs, erased}, [&](int) {
        return std::vector<std::string>{"--boards", std::to_string(perSlot), "--report-bytes",
                                        std::to_string(SerialAt) + ":4"};
      });
  if (!started) return 1;
  const std::vector<std::string>& ports = started->ports;
  std::vector<std::unique_ptr<ChildProcess>>& fixtures = started->processes;
  std::vector<SoakStation> stations(Stations);
  for (int t = 0; t < Stations; ++t) {
    SoakStation& station = stations[static_cast<std::size_t>(t)];
    station.id = "line-" + std::to_string(t + 1);
    // The arguments are built once and reused at each restart, so a station comes back with the
    // same id, ports and log file. The log check relies on this: one file holds the lines of all
    // runs of a station.
    station.args = {"--station",
                    "--settle",
                    "0.3",
                    "--max-attempts",
                    "1000",
                    "--station-id",
                    station.id,
                    "--log",
                    dir + "/" + station.id + ".jsonl",
                    "--database",
                    conninfo,
                    "--serial-at",
                    std::to_string(SerialAt),
                    "--serial-pool",
                    "line",
                    "--serial-lease",
                    "4"};
    for (int s = 0; s < SlotsPerStation; ++s) {
      station.args.push_back("--port");
      station.args.push_back(ports[static_cast<std::size_t>(t * SlotsPerStation + s)]);
    }
    station.args.push_back(imagePath);
  }
  const auto start = [&](SoakStation& station) { StartSoakStation(dir, station); };
  for (SoakStation& station : stations) start(station);

  const auto began = std::chrono::steady_clock::now();
  const auto deadline = began + BoundPerBoard * perSlot;
  std::vector<std::string> problems;
  int killed = 0, restarts = 0, terminations = 0, exitedAtStart = 0;
  // The first fault comes 2000 to 5999 ms in.
  auto nextEvent = began + std::chrono::milliseconds(2000 + random() % 4000);
  for (bool running = true; running;) {
    running = false;
    // Wait(0ms) polls: a negative result means still running. The loop ends once all fixtures have
    // exited, which they do after their --boards count.
    for (auto& fixture : fixtures) running = running || fixture->Wait(0ms) < 0;
    if (!running) break;
    if (std::chrono::steady_clock::now() > deadline) {
      // The checks below still run after a hang, so the report also shows what the boards and logs
      // held by then.
      problems.push_back("HANG: fixtures not through their boards within the bound");
      break;
    }
    // A station that could not start (the database was away: a pool needs it at the start)
    // is started again, as its service manager would.
    for (SoakStation& station : stations) {
      // A station killed below is waited for and restarted there, so it is not counted here. The
      // pause keeps a station that exits at once from being respawned in a tight loop.
      if (station.process->Wait(0ms) >= 0) {
        ++exitedAtStart;
        std::this_thread::sleep_for(300ms);
        start(station);
      }
    }
    if (std::chrono::steady_clock::now() >= nextEvent) {
      // Of eight picks, 0 to 3 kill a station, 4 and 5 restart the database, 6 and 7 cut the
      // connections: half, a quarter and a quarter of the faults.
      const unsigned pick = random() % 8;
      if (pick < 4) {
        SoakStation& victim = stations[random() % Stations];
        victim.process->Signal(SIGKILL);
        // The old process must be gone before its successor opens the same ports and log.
        victim.process->Wait(5s);
        ++killed;
        std::this_thread::sleep_for(std::chrono::milliseconds(200 + random() % 1500));
        start(victim);
      } else if (pick < 6) {
        cluster.StopImmediately();
        // The database is away for 500 to 3499 ms. The loop stands still meanwhile, so stations
        // that exit in that time are found on a later pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(500 + random() % 3000));
        cluster.Start();
        ++restarts;
      } else {
        // If the query throws, the count is skipped, so terminations holds just the queries that
        // went through; the soak goes on either way.
        try {
          cluster.Sql(
              "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = "
              "'uartburn'");
          ++terminations;
        } catch (const std::exception&) {
        }
      }
      // Slots paused on a spent lease go on once the operator resumes them.
      for (SoakStation& station : stations) station.process->Signal(SIGUSR1);
      // Counted from the end of this fault, not its start, so a long outage is still followed by
      // 500 to 2999 ms of work before the next one.
      nextEvent =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(500 + random() % 2500);
    }
    std::this_thread::sleep_for(100ms);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  // Every station runs at the end, with the database up, so that what its earlier runs left in
  // its log goes in; then each stops cleanly.
  for (SoakStation& station : stations) {
    if (station.process->Wait(0ms) >= 0) start(station);
  }
  std::this_thread::sleep_for(5s);
  // Must come before any file or table is read: a station still running could add a line to its
  // log after the database was queried, and the two would seem to differ.
  StopSoakStations(stations, *started, problems);

  // What the boards hold.
  std::map<unsigned long long, std::vector<std::string>> inFlash;  // value -> boards holding it
  // A board may be taken away between its finish's ok and the end command (which the tool does
  // not wait on): it holds the image, every block checked, and may well have an ok record.
  std::map<std::string, int> finishedOn;  // port -> boards whose finish was answered ok
  std::set<std::string> finishedValues;   // the values in those boards' flashes
  int placed = 0, flashed = 0, flashedTwice = 0;
  // Boards taken away after their finish's ok, before the end command came in: shown with
  // their records, so that a count that differs is explained board by board.
  std::vector<std::pair<std::string, unsigned long long>> leftBeforeEnd;  // what, value in flash
  for (std::size_t s = 0; s < ports.size(); ++s) {
    for (const std::string& line : Lines(ports[s] + ".boards.jsonl")) {
      const std::optional<SimBoard> board = ParseSimBoard(line);
      if (!board) continue;
      ++placed;
      // A board counts once in flashed however many end commands it saw; more than one means that
      // it was burned again, which is a violation below.
      if (board->ends > 1) ++flashedTwice;
      if (board->ends > 0) ++flashed;
      if (board->finishes > 0) ++finishedOn[ports[s]];
      const std::optional<std::string> hex = JsonField(line, "flash_bytes");
      std::optional<unsigned long long> value;
      if (hex) value = FlashValue(*hex);
      // A board whose value cannot be read is listed with 0. The pool starts at 1000, so 0 cannot
      // be mistaken for a value taken from it.
      if (board->finishes > 0 && board->ends == 0) {
        leftBeforeEnd.emplace_back("slot" + std::to_string(s) + " board " +
                                       std::to_string(board->board) + " left at " +
                                       std::to_string(board->leftMs.value_or(0)) + " ms",
                                   value.value_or(0));
      }
      // Boards that were never finished are entered in inFlash too, so a value left in a
      // half-burned board still counts as used and must not turn up in a second one.
      if (value) {
        if (board->finishes > 0) finishedValues.insert(std::to_string(*value));
        inFlash[*value].push_back("slot" + std::to_string(s) + " board " +
                                  std::to_string(board->board));
      }
    }
  }
  // What the logs say.
  std::set<std::string> recordIds, inLogs;         // values in any line
  std::map<std::string, std::string> runOfPassed;  // value -> the run of its passed record
  std::map<std::string, int> okOn;                 // port -> ok records
  std::map<std::string, std::string> okAt;         // value -> its ok record's time
  std::set<std::string> runs;
  std::map<std::string, int> outcomes;  // "failed at block_check, serial rejected": records
  int lines = 0, records = 0, unknownLines = 0, duplicateIds = 0, badRunIds = 0;
  for (const SoakStation& station : stations) {
    for (const std::string& line : Lines(dir + "/" + station.id + ".jsonl")) {
      ++lines;
      const std::string id = Field(line, "record_id"), run = Field(line, "run");
      // The set spans all stations, so an id repeated in another station's log is caught as well
      // as one repeated in the same log.
      if (!recordIds.insert(id).second) ++duplicateIds;
      // A starts-with test: a line of run R in the log of line-2 needs an id beginning
      // "line-2/R/".
      if (id.rfind(station.id + "/" + run + "/", 0) != 0) ++badRunIds;
      runs.insert(run);
      const std::string serial = Field(line, "serial"), use = Field(line, "serial_use");
      if (!serial.empty()) inLogs.insert(serial);
      if (use == "unknown") ++unknownLines;
      // Lines with an "event" are not board records. They count as log lines and must reach the
      // database, but stay out of the record and outcome figures.
      if (!JsonField(line, "event")) {
        ++records;
        if (Field(line, "result") == "ok") {
          ++okOn[Field(line, "port")];
          if (!serial.empty()) okAt[serial] = Field(line, "time");
        }
        ++outcomes[Field(line, "result") +
                   (JsonField(line, "step") ? " at " + Field(line, "step") : "") + ", serial " +
                   use];
        if (use == "passed") runOfPassed[serial] = run;
      }
    }
  }
  // What the database holds.
  std::set<std::string> stored;
  std::map<std::string, std::pair<std::string, std::string>> pool;  // value -> state, run
  long unaccounted = 0;
  {
    database::PgConnection c(conninfo);
    const database::PgRows rows = c.Exec("SELECT record_id FROM uartburn.lines");
    for (int i = 0; i < rows.Count(); ++i) stored.insert(rows.Text(i, 0));
    // Free values are left out, so a value missing from the map is reported as free below. The
    // coalesce turns a null run into an empty string.
    const database::PgRows values = c.Exec(
        "SELECT text, state, coalesce(run, '') FROM uartburn.pool_values WHERE state <> 'free'");
    for (int i = 0; i < values.Count(); ++i) {
      pool[values.Text(i, 0)] = {values.Text(i, 1), values.Text(i, 2)};
    }
    // Printed for information and not a violation: a station killed while holding values can leave
    // some of them open. The query after it lists the 20 taken earliest.
    unaccounted = std::stol(c.Exec("SELECT count(*) FROM uartburn.unaccounted_values").Text(0, 0));
    const database::PgRows open = c.Exec(
        "SELECT serial, state, station, run, coalesce(slot::text, '-'), coalesce(board::text, "
        "'-') FROM uartburn.unaccounted_values ORDER BY taken_at LIMIT 20");
    for (int i = 0; i < open.Count(); ++i) {
      std::printf("  unaccounted: %s %s %s %s slot %s board %s\n", open.Text(i, 0).c_str(),
                  open.Text(i, 1).c_str(), open.Text(i, 2).c_str(), open.Text(i, 3).c_str(),
                  open.Text(i, 4).c_str(), open.Text(i, 5).c_str());
    }
  }

  std::vector<std::string> violations;
  for (const auto& [value, holders] : inFlash) {
    const std::string text = std::to_string(value);
    if (holders.size() > 1) {
      violations.push_back("serial " + text + " is in " + std::to_string(holders.size()) +
                           " boards: " + holders[0] + ", " + holders[1]);
    }
    // Any kind of line will do, not just a passed record: what matters is that a value sitting in
    // a flash can be traced from the logs even if its station was killed.
    if (inLogs.count(text) == 0) {
      const auto it = pool.find(text);
      violations.push_back("serial " + text + " is in " + holders[0] +
                           " but in no line of any log (pool: " +
                           (it == pool.end() ? std::string("free") : it->second.first) + ")");
    }
  }
  for (const auto& [serial, run] : runOfPassed) {
    const auto it = pool.find(serial);
    // The run must match as well as the state, so a value settled by a different run than the one
    // that logged it is caught.
    if (it == pool.end() || it->second.first != "passed" || it->second.second != run) {
      violations.push_back("serial " + serial + " passed in run " + run + ", but the pool says " +
                           (it == pool.end() ? std::string("free")
                                             : it->second.first + " in run " + it->second.second));
    }
  }
  // The size is compared with the line count because recordIds drops duplicates: 10 lines with one
  // id repeated and 9 rows stored give equal sets, yet 9 is not 10. Such a case reads 0 missing
  // and 0 extra, and the duplicate check below names the cause.
  if (stored.size() != static_cast<std::size_t>(lines) || stored != recordIds) {
    std::size_t missing = 0, extra = 0;
    for (const std::string& id : recordIds) missing += stored.count(id) == 0;
    for (const std::string& id : stored) extra += recordIds.count(id) == 0;
    violations.push_back(std::to_string(lines) + " log lines, " + std::to_string(stored.size()) +
                         " in the database: " + std::to_string(missing) + " missing, " +
                         std::to_string(extra) + " not in any log");
  }
  if (duplicateIds > 0) {
    violations.push_back(std::to_string(duplicateIds) + " record_id(s) in two lines");
  }
  if (badRunIds > 0) {
    violations.push_back(std::to_string(badRunIds) + " line(s) whose record_id is not of its run");
  }
  if (flashedTwice > 0) {
    violations.push_back(std::to_string(flashedTwice) + " board(s) were flashed twice");
  }
  // Checked in this direction alone: a station killed after the finish's answer but before it
  // wrote its record leaves a finished board without an ok record, which is allowed.
  for (const auto& [serial, time] : okAt) {
    if (finishedValues.count(serial) == 0) {
      violations.push_back("serial " + serial + " has an ok record (" + time +
                           "), but no board holding it had its finish answered");
    }
  }
  for (const auto& [port, oks] : okOn) {
    // Fewer ok records than finished boards is allowed for the same reason, more is not: with 3
    // finished boards, 2 records pass and 4 do not. A port with no finished board reads as 0. This
    // also covers ok records without a serial, which the check by value cannot see.
    if (oks > finishedOn[port]) {
      violations.push_back(port + ": " + std::to_string(oks) + " ok records for " +
                           std::to_string(finishedOn[port]) + " boards whose finish was answered");
    }
  }

  int oks = 0;
  for (const auto& [port, count] : okOn) oks += count;
  std::printf(
      "  %.0f s; %d SIGKILLs, %d database restarts, %d times all connections killed, %d "
      "starts refused while the database was away; %zu runs\n",
      seconds, killed, restarts, terminations, exitedAtStart, runs.size());
  std::printf("  boards: %d placed, %d flashed, %d ok records, %d records in all\n", placed,
              flashed, oks, records);
  std::printf(
      "  log lines: %d, in the database: %zu; %d serial lines listing unknown values, "
      "%ld values unaccounted for in the database\n",
      lines, stored.size(), unknownLines, unaccounted);
  std::printf("  values: %zu in flashes, %zu taken from the pool\n", inFlash.size(), pool.size());
  for (const auto& [outcome, count] : outcomes) {
    std::printf("  records %s: %d\n", outcome.c_str(), count);
  }
  for (const auto& [what, value] : leftBeforeEnd) {
    // Looked up by value, so the line shows whether the station still recorded this board as ok
    // although the end command did not reach it.
    const auto it = okAt.find(std::to_string(value));
    std::printf("  taken away between its finish's ok and the end command: %s, serial %llu, %s\n",
                what.c_str(), value,
                it == okAt.end() ? "no ok record" : ("ok record at " + it->second).c_str());
  }
  return SoakVerdict(violations, problems, dir, "the fixtures' reports and the logs");
}

}  // namespace uartburn::bench
