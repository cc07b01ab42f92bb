#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/sim_process.h"

namespace uartburn::bench {

// What the station soaks share: their folder, their simulated fixtures, their verdict.

// A folder of the soak's own, "/tmp/uartburn-NAME-XXXXXX"; empty (said) when none can be made.
std::string MakeSoakFolder(const std::string& name);

// The non-empty lines of a file: a report's boards, a log's records.
std::vector<std::string> Lines(const std::string& path);

// One simulated fixture a slot, each on the link dir/slotN, which is the slot's port; its
// report of boards and standard error beside it (dir/slotN.boards.jsonl, dir/slotN.sim.log).
struct Fixtures {
  std::vector<std::string> ports;
  std::vector<std::unique_ptr<testing::ChildProcess>> processes;
};
// How the fixtures' boards come and go (the simulator's --talk-for, --away, --give-up, in ms),
// and the flash each new board holds.
struct FixtureBoards {
  const char* talkForMs;
  const char* awayMs;
  const char* giveUpMs;
  std::string flashIn;
};
// `options(slot)`: the slot's own simulator options (its boards, their faults). None when one
// did not start (said).
std::optional<Fixtures> StartFixtures(
    const std::string& dir, int slots, const FixtureBoards& boards,
    const std::function<std::vector<std::string>(int slot)>& options);

// How long a board stays and talks after its flash, how long the fixture is then empty, and
// when a board left in a fixture over a restart is taken away (the "operator" gives up on one
// that never took a flash), for the soaks of real stations.
constexpr const char* StationTalkForMs = "400";
constexpr const char* StationAwayMs = "2500";
constexpr const char* StationGiveUpMs = "6000";

// The u32le value in a board's reported flash bytes (8 hex digits); none when it holds none.
std::optional<unsigned long long> FlashValue(const std::string& hex);

// A uartburn-cli station process of a soak, started again after each kill.
struct SoakStation {
  std::string id;
  std::vector<std::string> args;
  std::unique_ptr<testing::ChildProcess> process;
  int starts = 0;
};
// Starts (again) `station`, its result lines to a file of its own in `dir` (nobody reads a
// pipe here) and its standard error beside it.
void StartSoakStation(const std::string& dir, SoakStation& station);
// Stops every station with Ctrl-C (a problem each for one that does not end cleanly), then
// the fixtures.
void StopSoakStations(std::vector<SoakStation>& stations, Fixtures& fixtures,
                      std::vector<std::string>& problems);

// Prints the violations (the first few one by one), the other problems and the verdict; the
// folder is kept for a look, with `kept` saying what it holds, when anything was wrong, else
// removed. 0 when nothing was wrong.
int SoakVerdict(const std::vector<std::string>& violations,
                const std::vector<std::string>& problems, const std::string& dir,
                const std::string& kept);

}  // namespace uartburn::bench
