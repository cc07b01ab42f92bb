// uartburn-cli --station against uartburn-sim fixtures with a fault per board.
#include "bench/station_soak.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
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

// A fixture's pace: short enough for thousands of boards, long enough that the station can tell
// one board from the next: the empty fixture outlasts a reply's wait and the settle time after
// it, and a board is taken away (given up on) well after its first attempts failed.
constexpr const char* TalkForMs = "500";
constexpr const char* AwayMs = "3000";
constexpr const char* GiveUpMs = "6000";
constexpr const char* SettleSeconds = "0.3";
// The operator never resumes a slot: resuming says the board was replaced, and SIGUSR1 resumes
// every slot at once. Failed boards are retried until they are taken away instead.
constexpr const char* MaxAttempts = "1000";
// Multiplied below by the boards of the fullest fixture, so 3 boards there allow 60 s.
constexpr auto BoundPerBoard = 20s;  // a fixture must be through its boards by then

}  // namespace

// The fixtures start first because the station takes their port names as arguments. The station is
// stopped before the fixtures, and both have been waited for before the board reports and the log
// are read, so the check sees what they wrote up to their end.
int RunStationSoak(int boards, unsigned seed, int slots) {
  // No slot is left without a board: 3 boards on 8 slots become 3 slots with one board each.
  slots = std::min(slots, boards);
  const std::string dir = MakeSoakFolder("station-soak");
  if (dir.empty()) return 1;
  std::mt19937 random(seed);
  const ByteString image = RandomImage(random);
  const std::string imagePath = dir + "/image.bin";
  const std::string zeros = dir + "/zeros.bin";
  const std::string log = dir + "/records.jsonl";
  uartburn::testing::WriteBytes(imagePath, image);
  uartburn::testing::WriteBytes(zeros, ByteString(FlashSize, 0x00));
  std::printf("station soak: %d boards on %d slots, seed %u\n", boards, slots, seed);
  std::fflush(stdout);

  // Set by the callback below while the fixtures start, so the deadline can only be worked out
  // after StartFixtures.
  int mostBoards = 0;
  std::optional<Fixtures> started =
      StartFixtures(dir, slots, {TalkForMs, AwayMs, GiveUpMs, zeros}, [&](int s) {
        // The first slots take the remainder: 10 boards on 4 slots make 3, 3, 2 and 2, and
        // mostBoards 3.
        const int count = boards / slots + (s < boards % slots ? 1 : 0);
        mostBoards = std::max(mostBoards, count);
        // Each slot gets a fault seed of its own, the same again for the same arguments: seed 7
        // gives slot 2 the value 7002. The ull keeps a large seed from wrapping at 32 bits.
        return std::vector<std::string>{
            "--boards",       std::to_string(count),
            "--board-faults", std::to_string(seed * 1000ull + static_cast<unsigned>(s)),
            "--expect-image", imagePath};
      });
  if (!started) return 1;
  const std::vector<std::string>& ports = started->ports;
  std::vector<std::unique_ptr<ChildProcess>>& fixtures = started->processes;
  std::vector<std::string> cliArgs = {"--station", "--settle",       SettleSeconds, "--log",
                                      log,         "--max-attempts", MaxAttempts};
  for (const std::string& port : ports) {
    cliArgs.push_back("--port");
    cliArgs.push_back(port);
  }
  cliArgs.push_back(imagePath);
  const auto began = std::chrono::steady_clock::now();
  ChildProcess station(UARTBURN_CLI_BINARY, cliArgs, true, dir + "/station.log");

  // Until every fixture is through its boards.
  std::vector<std::string> problems;
  const auto deadline = began + BoundPerBoard * mostBoards;
  std::vector<int> simExit(fixtures.size(), -1);
  for (bool running = true; running;) {
    running = false;
    for (std::size_t s = 0; s < fixtures.size(); ++s) {
      if (simExit[s] < 0) simExit[s] = fixtures[s]->Wait(0ms);
      running = running || simExit[s] < 0;
    }
    // The station is meant to run until the SIGINT below, so an earlier end is a problem, even one
    // first seen on the pass that finds the last fixture done.
    if (station.Wait(0ms) >= 0) {
      problems.push_back("the station ended by itself before the fixtures were through (status " +
                         std::to_string(station.Wait(0ms)) + ")");
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      problems.push_back("HANG: fixtures not through their boards within the bound");
      break;
    }
    // The pause also follows the pass that finds all fixtures done, so the seconds below can
    // include some 400 ms after the last one ended.
    std::this_thread::sleep_for(200ms);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  station.Signal(SIGINT);
  const int stationExit = station.Wait(60s);
  if (stationExit < 0) problems.push_back("HANG: the station did not end after Ctrl-C");
  // A status from 128 up is read as death by a signal, as shells report it: 139 is 128 + 11,
  // SIGSEGV. A lower one that is not 0 is only printed, not counted as a problem.
  if (stationExit >= 128) {
    problems.push_back("CRASH of the station (status " + std::to_string(stationExit) + ")");
  }
  for (std::size_t s = 0; s < fixtures.size(); ++s) {
    fixtures[s]->Signal(SIGTERM);
    // A fixture that ended in the loop keeps that status; one stopped only now has 10 s and must
    // end with 0 too.
    const int status = simExit[s] >= 0 ? simExit[s] : fixtures[s]->Wait(10s);
    if (status != 0) {
      problems.push_back("the simulator of slot " + std::to_string(s) + " ended with status " +
                         std::to_string(status));
    }
  }

  std::vector<SlotFacts> facts(ports.size());
  for (std::size_t s = 0; s < ports.size(); ++s) {
    facts[s].port = ports[s];
    for (const std::string& line : Lines(ports[s] + ".boards.jsonl")) {
      if (const auto board = ParseSimBoard(line)) facts[s].boards.push_back(*board);
    }
  }
  int unreadable = 0;
  for (const std::string& line : Lines(log)) {
    const auto record = ParseStationRecord(line);
    // An unreadable line and a record of a port not given to the station both end up as
    // ports.end() and are counted together.
    const auto slot = record ? std::find(ports.begin(), ports.end(), record->port) : ports.end();
    if (slot == ports.end()) {
      ++unreadable;
      continue;
    }
    facts[static_cast<std::size_t>(slot - ports.begin())].records.push_back(*record);
  }
  if (unreadable > 0) {
    problems.push_back(std::to_string(unreadable) + " line(s) of the log are no record of a slot");
  }
  const SoakFindings f = CheckStation(facts);

  std::printf(
      "boards: %d placed, %d answered a start, %d flashed with the image; %d attempts "
      "recorded; %.0f s (station exit %d)\n",
      f.boards, f.boardsReplied, f.boardsFlashed, f.attempts, seconds, stationExit);
  std::printf("records by outcome:\n");
  for (const auto& [outcome, count] : f.recordOutcomes)
    std::printf("%7d  %s\n", count, outcome.c_str());
  std::printf("boards by fault -> verdict:\n");
  for (const auto& [outcome, count] : f.boardOutcomes)
    std::printf("%7d  %s\n", count, outcome.c_str());
  // One record without a number is enough for the note; CheckStation has still checked the numbers
  // that are there.
  if (f.boardNumbers) {
    std::printf(
        "board numbers: %d board(s) split over several numbers, %d number(s) shared by "
        "several boards\n",
        f.boardsSplit, f.numbersMerged);
  } else {
    std::printf(
        "NOTE: the records carry no \"board\" number; records were matched to boards by "
        "time only\n");
  }
  return SoakVerdict(f.violations, problems, dir,
                     "the fixtures' reports, the records and the logs");
}

}  // namespace uartburn::bench
