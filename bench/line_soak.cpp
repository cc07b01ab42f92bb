// A line's database under fire: 4 station processes x 8 slots on one database and one pool,
// each board taking its value (a lease of 4 ahead), "flashing" for a few milliseconds, failing
// now and then and retried with its value, recorded in the station's own JSON Lines log and
// forwarded; meanwhile random SIGKILLs of stations (restarted as new runs), database restarts
// (pg_ctl stop -m immediate) and killed connections. Then every station stops cleanly and the
// logs and the database are checked: no value in two boards, one ok per board, every line of
// every log in the database exactly once by record_id, no value of any record free again.
// Usage: uartburn-line-soak [BOARDS] [SEED]
//        uartburn-line-soak --stations [BOARDS] [SEED]   (real uartburn-cli stations and
//                                                       simulators instead: line_station_soak)
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/line_station_soak.h"
#include "database/line_database.h"
#include "database/pool_setup.h"
#include "database/schema.h"
#include "station/host_files.h"
#include "station/json_line.h"
#include "tests/database/pg_cluster.h"

// Passed to posix_spawn below, so a station runs with the same environment as the parent.
extern char** environ;

namespace {

using namespace uartburn;
using namespace uartburn::database;
using namespace std::chrono_literals;

constexpr int Stations = 4, Slots = 8;
// Atomic because the signal handler writes it while the slot threads read it. It interrupts
// nothing: a slot notices it between steps, after the attempt in hand is recorded.
std::atomic<bool> stopping{false};

void OnTerm(int) {
  stopping = true;
}

// Finds a value by text search, not by parsing, so the key must be followed by a colon and exactly
// one space. From "board": 12, it gives 12. A missing key and null both give an empty string, and
// a quoted value ends at the next quote, with no escapes decoded.
std::string Field(const std::string& line, const std::string& key) {
  const std::string needle = "\"" + key + "\": ";
  const std::size_t at = line.find(needle);
  if (at == std::string::npos) return {};
  std::size_t i = at + needle.size();
  if (line.compare(i, 4, "null") == 0) return {};
  if (line[i] == '"') {
    const std::size_t end = line.find('"', i + 1);
    return line.substr(i + 1, end - i - 1);
  }
  std::size_t end = i;
  while (end < line.size() && line[end] != ',' && line[end] != '}') ++end;
  return line.substr(i, end - i);
}

// One station process: 8 slots until SIGTERM (a clean stop) or SIGKILL.
int RunStation(const std::string& conninfo, const std::string& folder, int station, unsigned seed) {
  // The handler goes in before the signal is unblocked, so a SIGTERM already pending runs OnTerm
  // instead of ending the process. The slot threads start later and inherit the unblocked mask.
  signal(SIGTERM, OnTerm);
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_UNBLOCK, &term, nullptr);  // blocked by the parent until the handler is set
  const std::string name = "st-" + std::to_string(station);
  // A restarted station keeps its name and log but gets a new run. The record_id needs this,
  // because its sequence starts again at 1 in each process.
  const std::string run = std::to_string(getpid()) + "-" + std::to_string(seed);
  const std::string log = folder + "/" + name + ".jsonl";
  LineDatabaseSettings settings;
  settings.conninfo = conninfo;
  settings.identity = {name, run};
  settings.logPath = log;
  settings.pool = "line";
  settings.format = station::ParseSerialFormat("u32le");
  settings.lease = 4;
  settings.retryAfter = 200ms;
  std::unique_ptr<LineDatabase> line;
  while (!line) {  // the database may be down while the station starts: it tries again
    try {
      line = std::make_unique<LineDatabase>(settings);
    } catch (const std::exception& e) {
      // Stopping before the database was ever reached exits with 0, which the parent counts as a
      // clean stop.
      if (stopping) return 0;
      std::this_thread::sleep_for(300ms);
    }
  }
  // Logged before any slot starts. The lambda gives slot numbers the same names that the records
  // carry as their port.
  for (const std::string& l :
       line->UnknownValueLines([](int s) { return "slot" + std::to_string(s); })) {
    station::AppendLineDurably(log, l + "\n");
  }
  std::atomic<long> sequence{0};
  std::vector<std::thread> slots;
  for (int slot = 0; slot < Slots; ++slot) {
    slots.emplace_back([&, slot] {
      // Each slot has its own generator, as one must not be shared between threads unlocked. Seed
      // 2 gives the slots 62 to 69 and seed 3 gives 93 to 100, so neighbouring seeds do not
      // overlap.
      std::mt19937 random(seed * 31 + static_cast<unsigned>(slot));
      for (long long board = 1; !stopping; ++board) {
        std::optional<PooledValue> value;
        while (!value && !stopping) {
          try {
            value = line->Pool()->Take(slot, board);
            // An empty result ends this slot for good, while PoolUnavailable only means another
            // try after 50 ms.
            if (!value) return;  // used up
          } catch (const PoolUnavailable&) {
            std::this_thread::sleep_for(50ms);
          }
        }
        if (!value) return;
        for (int attempt = 1; attempt <= 3; ++attempt) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 200));
          // About 85 attempts in 100 pass, so three failures in a row, and with them a rejected
          // value, come about once in 300 boards.
          const bool ok = random() % 100 < 85;
          // A failed attempt is the last one on the third try or when a stop is wanted. Two
          // failures and a pass are recorded as held, held, passed; a failure during a stop is
          // recorded as rejected at once, so no value is left held.
          const bool last = ok || attempt == 3 || stopping;
          station::JsonLine record;
          record.Add("time", station::UtcNow()).Add("port", "slot" + std::to_string(slot));
          record.Add("result", ok ? "ok" : "failed").Add("attempt", attempt).Add("board", board);
          record.Add("station", name).Add("run", run).Add("lot", "L-soak");
          record.Add("serial", value->text)
              .Add("serial_use", ok     ? "passed"
                                 : last ? "rejected"
                                        : "held");
          record.Add("record_id", name + "/" + run + "/" + std::to_string(++sequence));
          // The record is in the log before the forwarder is woken and before the value is
          // settled. A SIGKILL between these steps therefore still leaves a record of which board
          // had the value.
          station::AppendLineDurably(log, record.Text() + "\n");
          line->Forwarder().Notify();
          if (last) {
            line->Pool()->Settle(*value, ok ? ValueUse::Passed : ValueUse::Rejected);
            break;
          }
        }
      }
    });
  }
  // The slots use the line and its pool, so all of them must have ended before the lease is given
  // back.
  for (auto& t : slots) t.join();
  // Up to 50 tries with 200 ms between them ride out a database outage of some ten seconds or
  // more. After that the exit code 1 makes the parent report an unclean stop.
  for (int i = 0; i < 50; ++i) {
    try {
      line->Stop();
      return 0;
    } catch (const std::exception& e) {
      std::this_thread::sleep_for(200ms);  // the database is away: try again
    }
  }
  std::fprintf(stderr, "%s: the lease could not be given back\n", name.c_str());
  return 1;
}

// Starts this same program again with args after its own path as argv[0]. The casts only satisfy
// the signature of posix_spawn, which does not change the strings.
pid_t Spawn(const std::string& self, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(self.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // SIGTERM waits until the station has set its handler: a stop right after a start is clean.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  posix_spawnattr_setsigmask(&attributes, &term);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  const int failed = posix_spawn(&pid, self.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns its error number and does not report through errno.
  if (failed != 0) {
    throw std::runtime_error("cannot start a station process");
  }
  return pid;
}

// A log that does not exist yet gives an empty list, as for a station that has written nothing so
// far.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Reads every log afresh on each call and counts over all runs of a station, since they share one
// file.
long CountOk(const std::string& folder) {
  long ok = 0;
  for (int s = 0; s < Stations; ++s) {
    for (const auto& l : Lines(folder + "/st-" + std::to_string(s) + ".jsonl")) {
      if (l.find("\"result\": \"ok\"") != std::string::npos) ++ok;
    }
  }
  return ok;
}

}  // namespace

// Plays one of three roles: the soak with real stations, a single station process, or the parent.
// The parent sets up the database, starts the stations, disturbs them until enough boards are ok,
// stops them and then compares logs, database and pool.
int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--stations") {
    return uartburn::bench::RunLineStationSoak(
        argc > 2 ? std::stoi(argv[2]) : 4000,
        argc > 3 ? static_cast<unsigned>(std::stoul(argv[3])) : 20261225);
  }
  // The six arguments are the program, the flag and the four values that the start lambda below
  // passes, so both must change together.
  if (argc == 6 && std::string(argv[1]) == "--station") {
    return RunStation(argv[2], argv[3], std::stoi(argv[4]),
                      static_cast<unsigned>(std::stoul(argv[5])));
  }
  const long boards = argc > 1 ? std::stol(argv[1]) : 4000;
  // The same seed repeats the sequence of random draws, but not the timing of the processes.
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::stoul(argv[2])) : 20261225;
  std::printf("line soak: %ld boards, seed %u, %d stations x %d slots\n", boards, seed, Stations,
              Slots);
  std::mt19937 random(seed);
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  testing::PgCluster cluster(true);
  {
    PgConnection c(cluster.Conninfo());
    SetUpSchema(c);
    PoolDefinition pool;
    pool.name = "line";
    pool.format = station::ParseSerialFormat("u32le");
    pool.formatText = "u32le";
    pool.first = 1;
    // Far more values than the default 4000 boards need: slots end when the pool is used up, and
    // the loop below would then wait for ever.
    pool.last = 100000000;
    CreatePool(c, pool);
  }
  const auto folder =
      std::filesystem::temp_directory_path() / ("uartburn-line-soak-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string conninfo = cluster.Conninfo();
  std::vector<pid_t> pids(Stations);
  const auto start = [&](int s) {
    pids[s] = Spawn(self, {"--station", conninfo, folder.string(), std::to_string(s),
                           std::to_string(random())});
  };
  for (int s = 0; s < Stations; ++s) start(s);
  int kills = 0, restarts = 0, terminations = 0;
  const auto began = std::chrono::steady_clock::now();
  // A minimum, not an exact count, because the slots go on working until SIGTERM reaches them.
  while (CountOk(folder.string()) < boards) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200 + random() % 600));
    // Of six equally likely draws, three kill a station, one restarts the database and two cut its
    // connections.
    switch (random() % 6) {
      case 0:
      case 1:
      case 2: {
        const int s = static_cast<int>(random() % Stations);
        kill(pids[s], SIGKILL);
        // The killed station is reaped before its successor starts, so two processes of one
        // station never write the same log.
        waitpid(pids[s], nullptr, 0);
        start(s);
        ++kills;
        break;
      }
      case 3:
        cluster.StopImmediately();
        std::this_thread::sleep_for(std::chrono::milliseconds(500 + random() % 2500));
        cluster.Start();
        ++restarts;
        break;
      default:
        try {
          cluster.Sql(
              "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
              "application_name = 'uartburn'");
          ++terminations;
        } catch (const std::exception&) {
        }
    }
  }
  int unclean = 0;
  // All are signalled before any is waited for, so they stop side by side. The database is up by
  // now, as each restart above ends with Start.
  for (int s = 0; s < Stations; ++s) kill(pids[s], SIGTERM);
  for (int s = 0; s < Stations; ++s) {
    int status = 0;
    waitpid(pids[s], &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++unclean;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  // The checks.
  int faults = 0;
  // Every fault counts towards the result, but only the first 20 are printed.
  const auto fault = [&](const std::string& what) {
    if (++faults <= 20) std::printf("FAULT: %s\n", what.c_str());
  };
  std::map<std::string, std::set<std::string>> boardsOfValue;  // serial -> boards
  std::map<std::string, int> oksOfBoard;
  std::set<std::string> ids;
  std::set<std::string> recordedValues;
  long lines = 0, ok = 0, unknownLines = 0;
  for (int s = 0; s < Stations; ++s) {
    for (const auto& l : Lines(folder.string() + "/st-" + std::to_string(s) + ".jsonl")) {
      ++lines;
      const std::string id = Field(l, "record_id");
      if (!ids.insert(id).second) fault("record_id " + id + " twice in the logs");
      if (Field(l, "event") == "serial") {
        ++unknownLines;
        continue;
      }
      // Board numbers start at 1 in each slot of each run, so run and port are needed to tell
      // boards apart, as in st-0/4711-99/slot3/12.
      const std::string board = Field(l, "station") + "/" + Field(l, "run") + "/" +
                                Field(l, "port") + "/" + Field(l, "board");
      // A set, so a board's retries with its value count once; a second entry means that two
      // boards had the value.
      boardsOfValue[Field(l, "serial")].insert(board);
      recordedValues.insert(Field(l, "serial"));
      if (Field(l, "result") == "ok") {
        ++ok;
        if (++oksOfBoard[board] > 1) fault("two ok records for board " + board);
      }
    }
  }
  for (const auto& [serial, inBoards] : boardsOfValue) {
    if (inBoards.size() > 1)
      fault("value " + serial + " in " + std::to_string(inBoards.size()) + " boards");
  }
  // The count and the set of ids are both needed: the count shows a line stored twice, the set
  // shows one line missing while another is doubled.
  const long stored = std::stol(cluster.Sql("SELECT count(*) FROM uartburn.lines"));
  if (stored != lines)
    fault(std::to_string(lines) + " lines in the logs, " + std::to_string(stored) +
          " in the database");
  {
    PgConnection c(cluster.Conninfo());
    const PgRows rows = c.Exec("SELECT record_id FROM uartburn.lines");
    std::set<std::string> inDatabase;
    for (int i = 0; i < rows.Count(); ++i) inDatabase.insert(rows.Text(i, 0));
    if (inDatabase != ids) fault("the database's record_ids are not the logs' ones");
  }
  // A recorded value that is free again could be handed to a second board.
  const long freeRecorded = std::stol(cluster.Sql(
      "SELECT count(*) FROM uartburn.pool_values v WHERE v.state = 'free' AND EXISTS (SELECT 1 "
      "FROM uartburn.lines l WHERE l.serial = v.text)"));
  if (freeRecorded > 0)
    fault(std::to_string(freeRecorded) + " values in records are free in the pool");
  // Unknown and unaccounted values are printed but are no fault, since a SIGKILL can strike while
  // a station still holds values.
  const long unknown =
      std::stol(cluster.Sql("SELECT count(*) FROM uartburn.pool_values WHERE state = 'unknown'"));
  const long unaccounted =
      std::stol(cluster.Sql("SELECT count(*) FROM uartburn.unaccounted_values"));
  if (unclean > 0) fault(std::to_string(unclean) + " stations did not stop cleanly");
  std::printf("  %.0f s; %d SIGKILLs, %d database restarts, %d times all connections killed\n",
              seconds, kills, restarts, terminations);
  std::printf("  %ld boards ok, %zu values in records, %ld log lines, %ld in the database\n", ok,
              recordedValues.size(), lines, stored);
  std::printf(
      "  %ld values unknown after crashes (%ld serial lines listing them), %ld unaccounted for\n",
      unknown, unknownLines, unaccounted);
  std::printf("  %s\n", faults == 0 ? "no fault" : (std::to_string(faults) + " faults").c_str());
  std::filesystem::remove_all(folder);
  return faults == 0 ? 0 : 1;
}
