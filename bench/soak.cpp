// Downloads through uartburn-cli against uartburn-sim with random faults. Every run must end ok
// with the flash equal to the image, or failed with a reason; never a false success, a hang or
// a crash. With --station: station slots against fixtures whose every board has its own fault
// (bench/station_soak.cpp).
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/random_image.h"
#include "bench/serial_soak.h"
#include "bench/station_soak.h"
#include "protocol/loader_protocol.h"
#include "tests/support/command.h"
#include "tests/support/image_fixture.h"
#include "tests/support/sim_process.h"

namespace {

using namespace std::chrono_literals;
using uartburn::ByteString;
using uartburn::testing::ChildProcess;

constexpr auto RunBound = 90s;  // no download may take longer, whatever the faults

// A fault and how to cause it: outcomes are grouped under the text in what, and simArgs go after
// the simulator's common options.
struct Plan {
  std::string what;
  std::vector<std::string> simArgs;
};

std::string Hex2(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", v & 0xFF);
  return text;
}

// One random fault (or none) for run `run`.
Plan RandomPlan(std::mt19937& random) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  static const char* const opcodes[] = {"02", "05", "03", "06", "04", "07", "08"};
  const std::string op = opcodes[pick(7)];
  // Opcode 06 may be hit anywhere in its first 40 occurrences, the others in their first 5; a
  // target then reads 06:17, for instance.
  const std::string occurrence = std::to_string(1 + pick(op == "06" ? 40 : 5));
  const std::string target = op + ":" + occurrence;
  switch (pick(10)) {
    case 0:
      return {"no fault", {}};
    case 1: {
      // Rates run from 0.00002 to 0.0004 in steps of 0.00002, which the six decimals of
      // std::to_string can hold.
      const std::string rate = std::to_string(0.00002 * (1 + pick(20)));
      // The simulator's noise is seeded from the run's own generator, so its seed repeats along
      // with the plan.
      return {"line bit flips", {"--flip-rate", rate, "--seed", std::to_string(random())}};
    }
    case 2: {
      const std::string rate = std::to_string(0.00002 * (1 + pick(20)));
      return {"line byte drops", {"--drop-rate", rate, "--seed", std::to_string(random())}};
    }
    case 3:
      // Draws 01 to FE; 00 and FF are left out.
      return {"device status", {"--status", target + ":" + Hex2(1 + pick(254))}};
    case 4:
      return {"corrupted reply", {"--corrupt-crc", target}};
    case 5:
      return {"swapped check", {"--swap-check", std::to_string(1 + pick(5))}};
    case 6:
      return {"delay near deadline", {"--delay", target + ":" + std::to_string(1300 + pick(500))}};
    case 7:
      return {"hang-up", {"--hang-up-after", std::to_string(pick(60))}};
    case 8:
      return {"bytes around reply",
              {pick(2) ? "--prefix" : "--suffix", target + ":" + (pick(2) ? "00" : "0000")}};
    default:
      return {"dropped reply", {"--drop", target}};
  }
}

}  // namespace

// Picks one of three modes by the first argument; without a known mode word that argument is the
// number of runs. A set of threads then works through the runs, and the exit code is 0 only if
// none went wrong.
int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--serials") {
    const int boards = argc > 2 ? std::atoi(argv[2]) : 2000;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 20261222u;
    // A tenth of the boards, but at least one: 2000 boards give 200 kills, 5 give 1.
    const int kills = argc > 4 ? std::atoi(argv[4]) : std::max(1, boards / 10);
    if (boards < 1 || kills < 0) {
      std::fprintf(stderr, "usage: uartburn-soak --serials BOARDS [SEED [KILLS]]\n");
      return 2;
    }
    return uartburn::bench::RunSerialSoak(boards, kills, seed);
  }
  if (argc > 1 && std::string(argv[1]) == "--station") {
    const int boards = argc > 2 ? std::atoi(argv[2]) : 200;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 20261222u;
    const int slots = argc > 4 ? std::atoi(argv[4]) : 16;
    if (boards < 1 || slots < 1) {
      std::fprintf(stderr, "usage: uartburn-soak --station BOARDS [SEED [SLOTS]]\n");
      return 2;
    }
    return uartburn::bench::RunStationSoak(boards, seed, slots);
  }
  const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 20261222u;
  // hardware_concurrency may return 0 when it cannot tell; two threads are the least used.
  const int parallel = std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
  const std::string dir = uartburn::testing::TempDir();
  const std::string zeros = dir + "/zeros.bin";
  uartburn::testing::WriteBytes(zeros, ByteString(uartburn::FlashSize, 0x00));
  std::printf("soak: %d runs, seed %u, %d at a time\n", runs, seed, parallel);

  std::mutex mutex;
  std::map<std::string, int> outcomes;
  int bad = 0;
  std::atomic<int> next{0};
  auto worker = [&] {
    // The atomic counter hands each run number to one thread; a thread ends when it draws one past
    // the last.
    for (int run = next++; run < runs; run = next++) {
      // Each run's generator depends on the seed and run number alone, not on which thread takes
      // it. With seed 1, run 3 uses 1 + 3 * 7919 = 23758; a soak started with that seed repeats
      // the same plan and image as its run 0.
      std::mt19937 random(seed + static_cast<unsigned>(run) * 7919u);
      const Plan plan = RandomPlan(random);
      const ByteString image = uartburn::bench::RandomImage(random);
      const std::string tag = dir + "/run" + std::to_string(run);
      uartburn::testing::WriteBytes(tag + ".bin", image);
      std::vector<std::string> simArgs = {"--once", "--flash-in", zeros, "--flash-out",
                                          tag + ".flash"};
      simArgs.insert(simArgs.end(), plan.simArgs.begin(), plan.simArgs.end());

      std::string verdict;
      bool wrong = false;
      {
        ChildProcess sim(UARTBURN_SIM_BINARY, simArgs, true, tag + ".sim.log");
        // The first line the simulator prints is the port to give the tool.
        const std::string path = sim.ReadLine(10s);
        ChildProcess cli(UARTBURN_CLI_BINARY, {"--sync-timeout", "5", "--port", path, tag + ".bin"},
                         true, tag + ".cli.log");
        const int cliExit =
            cli.Wait(std::chrono::duration_cast<std::chrono::milliseconds>(RunBound));
        const std::string line = cli.ReadLine(1s);
        sim.Signal(SIGTERM);
        // The simulator has to end before its flash file is read below.
        const int simExit = sim.Wait(10s);
        if (cliExit < 0) {
          verdict = "HANG (no end within the bound)";
          wrong = true;
        } else if (simExit != 0) {
          // Checked before the tool's own result, so that a failure caused by a dead simulator is
          // not put down to the tool.
          verdict = "CRASH of the simulator (status " + std::to_string(simExit) + ")";
          wrong = true;
        } else if (cliExit == 0 && line.find(": ok, ") != std::string::npos) {
          const bool same = uartburn::testing::FlashHoldsImage(
              uartburn::testing::ReadBytes(tag + ".flash"), image);
          verdict = same ? "ok" : "FALSE SUCCESS (flash differs)";
          wrong = !same;
        } else if (cliExit == 1 && line.find(": failed: ") != std::string::npos) {
          // An exit of 1 with a reason counts as passed. The 10 is the length of the marker
          // searched for, so the reason starts right after it.
          std::string reason = line.substr(line.find(": failed: ") + 10);
          // Group by kind: mask block and chunk numbers and status values.
          const std::size_t status = reason.find("0x");
          // Masks the hex digits first, since the loop below would leave letters standing: block
          // 12, status 0x3A becomes block ##, status #x##.
          if (status != std::string::npos) reason.replace(status + 2, 2, "##");
          for (char& c : reason) {
            if (c >= '0' && c <= '9') c = '#';
          }
          verdict = "failed: " + reason.substr(0, reason.find(';'));
        } else {
          verdict = "CRASH of the tool (exit " + std::to_string(cliExit) + ": " + line + ")";
          wrong = true;
        }
      }
      // Taken only now, so the downloads run in parallel and just the shared tally is serialised.
      std::lock_guard<std::mutex> lock(mutex);
      // The !! prefix also sorts wrong outcomes to the top of the map.
      ++outcomes[(wrong ? "!! " : "") + plan.what + " -> " + verdict];
      if (wrong) {
        ++bad;
        std::printf("run %d (%s): %s; files in %s.*\n", run, plan.what.c_str(), verdict.c_str(),
                    tag.c_str());
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < parallel; ++t) threads.emplace_back(worker);
  // After the joins, outcomes and bad can be read without the mutex.
  for (auto& t : threads) t.join();

  for (const auto& [outcome, count] : outcomes) std::printf("%5d  %s\n", count, outcome.c_str());
  std::printf("%d passed, %d failed\n", runs - bad, bad);
  return bad == 0 ? 0 : 1;
}
