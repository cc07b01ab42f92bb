/*
 * Sets up, stops and judges soaks of station processes against simulated fixtures. A soak makes
 * its folder first, starts one simulator per slot, and gives the resulting ports to the stations,
 * which it may start again after killing them. Stations and simulators leave their output in files
 * in that folder, to be read back once both have been stopped. The verdict comes last, because it
 * deletes the folder when nothing was wrong.
 */
#include "bench/soak_setup.h"

#include <stdlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace uartburn::bench {
namespace {

constexpr std::size_t MaxListed = 25;  // violations printed one by one

}  // namespace

std::optional<unsigned long long> FlashValue(const std::string& hex) {
  if (hex.size() != 8 || hex == "ffffffff") return std::nullopt;  // erased: never written
  unsigned long long value = 0;
  // The lowest byte comes first in the text, so the loop works from the last pair back: e8030000
  // is read as 00, 00, 03, e8, giving 0x3e8 = 1000.
  for (int i = 3; i >= 0; --i) value = value << 8 | std::stoul(hex.substr(2 * i, 2), nullptr, 16);
  return value;
}

void StartSoakStation(const std::string& dir, SoakStation& station) {
  // The counter gives each start its own files, run0, run1 and so on, so a restart keeps what the
  // killed process printed.
  const std::string run = dir + "/" + station.id + ".run" + std::to_string(station.starts++);
  // The shell only sets up the redirection: $0 is the binary and $@ its arguments, and exec puts
  // the tool in the shell's place so that signals sent to this process reach it.
  std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" > " + run + ".out",
                                   UARTBURN_CLI_BINARY};
  args.insert(args.end(), station.args.begin(), station.args.end());
  station.process = std::make_unique<testing::ChildProcess>("/bin/sh", args, false, run + ".err");
}

void StopSoakStations(std::vector<SoakStation>& stations, Fixtures& fixtures,
                      std::vector<std::string>& problems) {
  // All are signalled before the first is waited for, so they shut down together rather than one
  // after another.
  for (SoakStation& station : stations) station.process->Signal(SIGINT);
  for (SoakStation& station : stations) {
    const int status = station.process->Wait(std::chrono::seconds(60));
    if (status < 0 || status >= 128) {
      problems.push_back(station.id + " did not end cleanly after Ctrl-C (status " +
                         std::to_string(status) + ")");
    }
  }
  // Stopped only now, so that stations still finishing keep their ports.
  for (auto& fixture : fixtures.processes) {
    fixture->Signal(SIGTERM);
    fixture->Wait(std::chrono::seconds(10));
  }
}

std::string MakeSoakFolder(const std::string& name) {
  std::string folder = "/tmp/uartburn-" + name + "-XXXXXX";
  if (!mkdtemp(&folder[0])) {
    std::perror("uartburn-soak: mkdtemp in /tmp");
    return "";
  }
  return folder;
}

std::vector<std::string> Lines(const std::string& path) {
  // A file that cannot be opened gives no lines, just like an empty one.
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::optional<Fixtures> StartFixtures(
    const std::string& dir, int slots, const FixtureBoards& boards,
    const std::function<std::vector<std::string>(int slot)>& options) {
  using namespace std::chrono_literals;
  Fixtures fixtures;
  for (int s = 0; s < slots; ++s) {
    const std::string port = dir + "/slot" + std::to_string(s);
    std::vector<std::string> args = options(s);
    args.insert(args.end(), {"--link", port, "--board-report", port + ".boards.jsonl", "--flash-in",
                             boards.flashIn, "--talk-for", boards.talkForMs, "--away",
                             boards.awayMs, "--give-up", boards.giveUpMs});
    fixtures.ports.push_back(port);
    fixtures.processes.push_back(std::make_unique<testing::ChildProcess>(UARTBURN_SIM_BINARY, args,
                                                                         true, port + ".sim.log"));
    if (fixtures.processes.back()->ReadLine(10s).empty()) {
      std::printf("the simulator for slot %d did not start (see %s.sim.log)\n", s, port.c_str());
      return std::nullopt;
    }
  }
  return fixtures;
}

int SoakVerdict(const std::vector<std::string>& violations,
                const std::vector<std::string>& problems, const std::string& dir,
                const std::string& kept) {
  for (std::size_t i = 0; i < violations.size() && i < MaxListed; ++i) {
    std::printf("VIOLATION %s\n", violations[i].c_str());
  }
  // With 30 violations, 25 are listed and 5 are summed up here; problems are listed in full.
  if (violations.size() > MaxListed) {
    std::printf("... and %zu more violations\n", violations.size() - MaxListed);
  }
  for (const std::string& p : problems) std::printf("PROBLEM %s\n", p.c_str());
  const bool bad = !violations.empty() || !problems.empty();
  std::printf("%s: %zu violation(s), %zu other problem(s)\n", bad ? "FAILED" : "passed",
              violations.size(), problems.size());
  if (bad) {
    std::printf("%s are kept in %s\n", kept.c_str(), dir.c_str());
  } else {
    std::error_code ignored;  // leftovers in /tmp are not worth failing a passed soak over
    std::filesystem::remove_all(dir, ignored);
  }
  return bad ? 1 : 0;
}

}  // namespace uartburn::bench
