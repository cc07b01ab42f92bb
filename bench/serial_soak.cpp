// Four uartburn-cli stations of eight slots each on one serial state file, killed at random and
// started again, the state rotated away under them now and then: every board's flash checked
// against the records and the state's journal.
#include "bench/serial_soak.h"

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
#include "tests/support/image_fixture.h"
#include "tests/support/sim_process.h"

namespace uartburn::bench {
namespace {

using namespace std::chrono_literals;
using uartburn::testing::ChildProcess;

constexpr int Stations = 4;
constexpr int SlotsPerStation = 8;
constexpr unsigned SerialAt = 0x3010;  // in block 12, which the random image fills
constexpr unsigned long long SerialStart = 1000;
// Multiplied by the boards each slot gets, not by all boards, because the slots work side by side.
constexpr auto BoundPerBoard = 20s;

}  // namespace

// Starts fixtures and stations, disturbs the stations until the fixtures have exited or the
// deadline passes, then stops everything and compares the files left behind. Violations are
// contradictions between those files; problems are hangs and unclean ends. Either kind makes the
// result 1, as does a folder or fixture that cannot be set up.
int RunSerialSoak(int boards, int kills, unsigned seed) {
  const std::string dir = MakeSoakFolder("serial-soak");
  if (dir.empty()) return 1;
  std::mt19937 random(seed);
  const ByteString image = RandomImage(random);
  const std::string imagePath = dir + "/image.bin";
  const std::string erased = dir + "/erased.bin";
  const std::string state = dir + "/serial.state";
  uartburn::testing::WriteBytes(imagePath, image);
  uartburn::testing::WriteBytes(erased, ByteString(FlashSize, 0xFF));
  const int slots = Stations * SlotsPerStation;
  // Rounded up so that every slot has the same number and none has zero: 2000 boards on 32 slots
  // give (2000 + 31) / 32 = 63 each, 2016 in all.
  const int perSlot = std::max(1, (boards + slots - 1) / slots);
  std::printf("serial soak: %d stations x %d slots, %d boards each (%d), up to %d kills, seed %u\n",
              Stations, SlotsPerStation, perSlot, perSlot * slots, kills, seed);
  std::fflush(stdout);

  std::optional<Fixtures> started = StartFixtures(
      dir, slots, {StationTalkForMs, StationAwayMs, StationGiveUpMs, erased}, [&](int) {
        // Four bytes from SerialAt go into each board's report; FlashValue below needs exactly
        // that width, eight hex digits.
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
    // The id and log differ from station to station while the state path is the same for all four,
    // so a value handed out by one must not be handed out by another.
    station.args = {"--station",
                    "--settle",
                    "0.3",
                    "--max-attempts",
                    "1000",
                    "--station-id",
                    station.id,
                    "--log",
                    dir + "/" + station.id + ".jsonl",
                    "--serial-at",
                    std::to_string(SerialAt),
                    "--serial-format",
                    "u32le",
                    "--serial-start",
                    std::to_string(SerialStart),
                    "--serial-state",
                    state};
    for (int s = 0; s < SlotsPerStation; ++s) {
      station.args.push_back("--port");
      // Consecutive ranges keep a port from being given to two stations: station index 2 takes
      // slots 16 to 23.
      station.args.push_back(ports[static_cast<std::size_t>(t * SlotsPerStation + s)]);
    }
    station.args.push_back(imagePath);
  }
  const auto start = [&](SoakStation& station) { StartSoakStation(dir, station); };
  for (SoakStation& station : stations) start(station);

  // Kills and rotations at random moments until every fixture is through its boards.
  const auto began = std::chrono::steady_clock::now();
  const auto deadline = began + BoundPerBoard * perSlot;
  std::vector<std::string> problems;
  int killed = 0, rotations = 0;
  auto nextEvent = began + std::chrono::milliseconds(1000 + random() % 4000);
  for (bool running = true; running;) {
    running = false;
    // Wait(0ms) only polls; a negative result means the fixture has not exited. One such fixture
    // is enough to keep the loop going.
    for (auto& fixture : fixtures) running = running || fixture->Wait(0ms) < 0;
    if (!running) break;
    if (std::chrono::steady_clock::now() > deadline) {
      problems.push_back("HANG: fixtures not through their boards within the bound");
      break;
    }
    if (std::chrono::steady_clock::now() >= nextEvent) {
      // While kills remain, seven events in eight are kills; once they are used up, each event is
      // a rotation.
      if (killed < kills && random() % 8 != 0) {
        SoakStation& victim = stations[random() % Stations];
        victim.process->Signal(SIGKILL);
        // The old process has to be gone before start() replaces it, since the new one uses the
        // same ports, log and state.
        victim.process->Wait(5s);
        ++killed;
        std::this_thread::sleep_for(std::chrono::milliseconds(200 + random() % 1500));
        start(victim);
      } else {
        // Housekeeping moves the state away and puts it back; the stations that noticed pause
        // until the operator resumes them.
        std::error_code error;
        std::filesystem::rename(state, state + ".rotated", error);
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + random() % 700));
        // Moved back only if the first rename worked; otherwise this round made no rotated copy to
        // put back.
        if (!error) std::filesystem::rename(state + ".rotated", state, error);
        ++rotations;
        for (SoakStation& station : stations) station.process->Signal(SIGUSR1);
      }
      nextEvent =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(300 + random() % 1500);
    }
    std::this_thread::sleep_for(100ms);
  }
  // Read before the stations are stopped, so the time for shutting down is not in the figure.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  // The stations and fixtures are stopped before the files are read, or a line still being written
  // could look like a missing record.
  StopSoakStations(stations, *started, problems);

  // What the boards hold, what the logs say, what the state still journals.
  std::map<unsigned long long, std::vector<std::string>> inFlash;  // value -> boards holding it
  int placed = 0, flashedTwice = 0, flashed = 0;
  // Counted by the finish's ok, not the end command (sent last, not waited on): a board given
  // up on between the two holds the image with every block checked.
  std::map<std::string, int> finishedOn;  // port -> boards whose finish was answered ok there
  for (std::size_t s = 0; s < ports.size(); ++s) {
    for (const std::string& line : Lines(ports[s] + ".boards.jsonl")) {
      const std::optional<SimBoard> board = ParseSimBoard(line);
      if (!board) continue;
      ++placed;
      if (board->ends > 1) ++flashedTwice;
      if (board->ends > 0) ++flashed;
      if (board->finishes > 0) ++finishedOn[ports[s]];
      const std::optional<std::string> hex = JsonField(line, "flash_bytes");
      // A board whose bytes are still erased gives no value and so cannot show up as a duplicate.
      if (const std::optional<unsigned long long> value = hex ? FlashValue(*hex) : std::nullopt) {
        inFlash[*value].push_back("slot" + std::to_string(s) + " board " +
                                  std::to_string(board->board));
      }
    }
  }
  std::map<unsigned long long, std::set<std::string>> uses;  // value -> serial_use seen
  std::map<std::string, int> okOn;                           // port -> ok records
  int records = 0, unknownLines = 0, runs = 0;
  std::set<std::string> runIds, recordIds;
  int duplicateIds = 0;
  for (const SoakStation& station : stations) {
    for (const std::string& line : Lines(dir + "/" + station.id + ".jsonl")) {
      const std::optional<std::string> serial = JsonField(line, "serial");
      const std::optional<std::string> use = JsonField(line, "serial_use");
      if (const std::optional<std::string> run = JsonField(line, "run")) runIds.insert(*run);
      if (const std::optional<std::string> id = JsonField(line, "record_id")) {
        // One set serves all four logs, so an id repeated by another station is caught too.
        if (!recordIds.insert(*id).second) ++duplicateIds;
      }
      // A line without an event field is taken as a board's record; the others are events, of
      // which only those with an unknown use are counted.
      if (!JsonField(line, "event")) {
        ++records;
        if (JsonField(line, "result") == std::optional<std::string>("ok")) {
          ++okOn[JsonField(line, "port").value_or("?")];
        }
      } else if (use == std::optional<std::string>("unknown")) {
        ++unknownLines;
      }
      // Event lines count here as well: a value is accounted for once a line names it together
      // with a use.
      if (serial && use) uses[std::stoull(*serial)].insert(*use);
    }
  }
  runs = static_cast<int>(runIds.size());
  // Without a next-value line this stays at the start, and the range checked below is empty.
  unsigned long long next = SerialStart;
  int journalled = 0;
  for (const std::string& line : Lines(state)) {
    if (line.rfind("next-value ", 0) == 0) next = std::stoull(line.substr(11));
    if (line.rfind("taken ", 0) == 0) ++journalled;
  }

  std::vector<std::string> violations;
  for (const auto& [value, holders] : inFlash) {
    if (holders.size() > 1) {
      violations.push_back("serial " + std::to_string(value) + " is in " +
                           std::to_string(holders.size()) + " boards: " + holders[0] + ", " +
                           holders[1]);
    }
    if (uses.count(value) == 0) {
      violations.push_back("serial " + std::to_string(value) + " is in " + holders[0] +
                           " but in no line of any log");
    }
  }
  int unaccounted = 0;
  for (unsigned long long value = SerialStart; value < next; ++value) {
    if (uses.count(value) == 0) ++unaccounted;
  }
  // A kill can leave a value taken but not logged, provided the state still journals it. With next
  // at 1100 and 98 of the 100 values logged, two are unaccounted for: two taken lines in the state
  // make that acceptable, one makes it a violation. Only the counts are compared, not the values
  // themselves.
  if (unaccounted > journalled) {
    violations.push_back(std::to_string(unaccounted) + " value(s) taken are in no log line (" +
                         std::to_string(journalled) + " still journalled)");
  }
  if (flashedTwice > 0) {
    violations.push_back(std::to_string(flashedTwice) + " board(s) were flashed twice");
  }
  for (const auto& [port, oks] : okOn) {
    // More ok records than answered finishes means a success was claimed that no board reported;
    // fewer is accepted. A port without finishes reads as 0 here, because the map creates the
    // entry.
    if (oks > finishedOn[port]) {
      violations.push_back(port + ": " + std::to_string(oks) + " ok records for " +
                           std::to_string(finishedOn[port]) + " boards whose finish was answered");
    }
  }
  if (duplicateIds > 0) {
    violations.push_back(std::to_string(duplicateIds) + " record_id(s) given twice");
  }

  int oks = 0;
  for (const auto& [port, count] : okOn) oks += count;
  std::printf(
      "boards: %d placed, %d flashed, %d ok records, %d records in all; %d kills, %d rotations, "
      "%d runs; %.0f s\n",
      placed, flashed, oks, records, killed, rotations, runs, seconds);
  std::printf(
      "serial values: %llu taken, %zu in flashes, %d reported unknown after a kill, %d in no log "
      "line, %d still journalled\n",
      next - SerialStart, inFlash.size(), unknownLines, unaccounted, journalled);
  // Comes last because a pass deletes the folder with all the files read above.
  return SoakVerdict(violations, problems, dir, "the fixtures' reports, the logs and the state");
}

}  // namespace uartburn::bench
