// Figures for the station window, not assertions: start-up to the first tiles, and a 32-slot
// station at 115200 baud flashing 3 boards per slot in the window against the CLI station
// (wall time, CPU share, the window's event-loop latency). Prints a table and writes JSON.
#include <time.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "protocol/loader_protocol.h"
#include "tests/support/command.h"
#include "tests/support/image_fixture.h"
#include "tests/support/sim_process.h"

namespace {

using namespace std::chrono_literals;
using uartburn::testing::ChildProcess;
using Clock = std::chrono::steady_clock;

constexpr int Slots = 32;
constexpr int Baud = 115200;
constexpr int Repeats = 3;

double ProcessCpuSeconds(pid_t pid) {
  clockid_t clock = 0;
  timespec t{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return -1;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The ok records and all records in the log.
std::pair<int, int> CountRecords(const std::string& log) {
  int ok = 0, all = 0;
  std::istringstream records(uartburn::testing::Slurp(log));
  for (std::string line; std::getline(records, line);) {
    ok += line.find("\"result\": \"ok\"") != std::string::npos;
    ++all;
  }
  return {ok, all};
}

// A value behind `key` in the probe's summary line ("samples N p50_ms X p99_ms Y max_ms Z").
double Field(const std::string& summary, const std::string& key) {
  const std::size_t at = summary.find(key + " ");
  return at == std::string::npos ? -1 : std::atof(summary.c_str() + at + key.size() + 1);
}

struct Run {
  double wall = 0;
  double cpu = 0;
  int ok = 0;
  int records = 0;  // more than `ok`: attempts that failed and were retried
  int stuck = 0;    // fixtures still waiting for a board to be flashed after two minutes
};

// One station program against `Slots` fixtures of 3 boards each; the wall time runs until the
// last fixture's last board has gone. The fixture stays empty 2 s, well over the twice the
// settle time (0.5 s) the station needs to see a board gone.
Run RunStation(const std::string& program, std::vector<std::string> args, const std::string& dir,
               const std::string& image, const std::string& name) {
  std::vector<std::unique_ptr<ChildProcess>> fixtures;
  const std::string log = dir + "/" + name + ".jsonl";
  args.insert(args.end(), {"--settle", "0.5", "--log", log});
  for (int i = 0; i < Slots; ++i) {
    fixtures.push_back(std::make_unique<ChildProcess>(
        UARTBURN_SIM_BINARY,
        std::vector<std::string>{"--baud", std::to_string(Baud), "--boards", "3", "--talk-for",
                                 "1000", "--away", "2000"},
        true, "/dev/null"));
    args.insert(args.end(), {"--port", fixtures.back()->ReadLine(5s)});
  }
  args.push_back(image);
  Run run;
  const Clock::time_point start = Clock::now();
  ChildProcess station(program, args, true, dir + "/" + name + ".err");
  // A fixture whose board is never taken for new (the station missed its removal) would wait
  // for ever; such a run is counted apart.
  for (auto& f : fixtures)
    run.stuck += f->Wait(std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::max(Clock::duration(0), start + 120s - Clock::now()))) < 0;
  run.wall = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpu = ProcessCpuSeconds(station.Pid());
  station.Signal(SIGTERM);
  station.Wait(20s);
  std::tie(run.ok, run.records) = CountRecords(log);
  std::remove(log.c_str());
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it is taken
  const std::string jsonPath = argc > 1 ? argv[1] : "station-window-results.json";
  const std::string dir = uartburn::testing::TempDir();
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::map<std::string, double> results;

  uartburn::ByteString bytes(uartburn::FlashSize, 0x00);
  const uartburn::ByteString random = uartburn::testing::RandomImage(3);
  std::copy(random.begin() + uartburn::FirstBlock * uartburn::BlockSize, random.begin() + 44 * 1024,
            bytes.begin() + uartburn::FirstBlock * uartburn::BlockSize);
  const std::string image = dir + "/station.bin";
  uartburn::testing::WriteBytes(image, bytes);

  std::printf("%-48s %12s  %s\n", "figure", "value", "target");
  // 1. Start-up: process start to the window shown with its 32 tiles (silent fixtures).
  {
    std::vector<std::unique_ptr<ChildProcess>> fixtures;
    std::vector<std::string> args = {"--quiet"};
    for (int i = 0; i < Slots; ++i) {
      fixtures.push_back(std::make_unique<ChildProcess>(
          UARTBURN_SIM_BINARY, std::vector<std::string>{"--silent"}, true, "/dev/null"));
      args.insert(args.end(), {"--port", fixtures.back()->ReadLine(5s)});
    }
    args.push_back(image);
    setenv("UARTBURN_EXIT_WHEN_SHOWN", "1", 1);
    std::vector<double> times;
    for (int r = 0; r < 10; ++r) {
      const Clock::time_point start = Clock::now();
      ChildProcess window(UARTBURN_STATION_BINARY, args, true, "/dev/null");
      if (window.ReadLine(10s) == "shown") {
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
      window.Wait(10s);
    }
    unsetenv("UARTBURN_EXIT_WHEN_SHOWN");
    results["startup_ms_median"] = Median(times);
    std::printf("%-48s %10.1fms  < 500 ms\n", "1. start-up to 32 tiles shown (offscreen)",
                Median(times));
  }

  // 2. 32 slots x 3 boards: the CLI station and the window, in turns, Repeats times each; the
  // medians are compared (the fixtures' own timing varies from run to run on a busy machine).
  std::vector<double> cliWall, windowWall, cliCpu, windowCpu, p50, p99, worst;
  int cliOk = 0, windowOk = 0, cliRecords = 0, windowRecords = 0, incomplete = 0;
  const std::string latencyPath = dir + "/latency.txt";
  for (int r = 0; r < Repeats; ++r) {
    const Run cli = RunStation(UARTBURN_CLI_BINARY, {"--station"}, dir, image, "cli");
    setenv("UARTBURN_LOOP_LATENCY", latencyPath.c_str(), 1);
    const Run window = RunStation(UARTBURN_STATION_BINARY, {"--quiet"}, dir, image, "window");
    unsetenv("UARTBURN_LOOP_LATENCY");
    const std::string latency = uartburn::testing::Slurp(latencyPath);
    std::printf(
        "   run %d: CLI %.3fs (%d records, %d stuck), window %.3fs (%d records, %d stuck)\n", r + 1,
        cli.wall, cli.records, cli.stuck, window.wall, window.records, window.stuck);
    if (cli.stuck > 0 || window.stuck > 0) {
      ++incomplete;
      continue;  // its wall time says nothing of the station's pace
    }
    cliWall.push_back(cli.wall);
    windowWall.push_back(window.wall);
    cliCpu.push_back(100.0 * cli.cpu / cli.wall);
    windowCpu.push_back(100.0 * window.cpu / window.wall);
    p50.push_back(Field(latency, "p50_ms"));
    p99.push_back(Field(latency, "p99_ms"));
    worst.push_back(Field(latency, "max_ms"));
    cliOk += cli.ok;
    windowOk += window.ok;
    cliRecords += cli.records;
    windowRecords += window.records;
  }
  const double ratio = Median(windowWall) / Median(cliWall);
  std::printf("%-48s %12d  0\n", "   pairs left out (a fixture stuck)", incomplete);
  results["pairs_left_out"] = incomplete;
  std::printf("%-48s %11.3fs\n", "2. CLI station, 32 slots x 3 boards: wall", Median(cliWall));
  std::printf("%-48s %11.3fs\n", "   window, 32 slots x 3 boards: wall", Median(windowWall));
  std::printf("%-48s %12.4f  <= 1.02\n", "   window / CLI (medians)", ratio);
  std::printf("%-48s %11.2f%%\n", "   CLI CPU share of one core", Median(cliCpu));
  std::printf("%-48s %11.2f%%\n", "   window CPU share of one core", Median(windowCpu));
  std::printf("%-48s %12d  %d\n", "   boards recorded ok, CLI", cliOk, 3 * Slots * Repeats);
  std::printf("%-48s %12d  %d\n", "   boards recorded ok, window", windowOk, 3 * Slots * Repeats);
  std::printf("%-48s %12d\n", "   records (with retried attempts), CLI", cliRecords);
  std::printf("%-48s %12d\n", "   records (with retried attempts), window", windowRecords);
  std::printf("%-48s %10.2fms\n", "   window event-loop latency p50", Median(p50));
  std::printf("%-48s %10.2fms  <= 50 ms\n", "   window event-loop latency p99", Median(p99));
  std::printf("%-48s %10.2fms\n", "   window event-loop latency max",
              *std::max_element(worst.begin(), worst.end()));
  results["cli_wall_s"] = Median(cliWall);
  results["window_wall_s"] = Median(windowWall);
  results["window_to_cli"] = ratio;
  results["cli_cpu_percent"] = Median(cliCpu);
  results["window_cpu_percent"] = Median(windowCpu);
  results["cli_boards_ok"] = cliOk;
  results["window_boards_ok"] = windowOk;
  results["cli_records"] = cliRecords;
  results["window_records"] = windowRecords;
  results["loop_latency_p50_ms"] = Median(p50);
  results["loop_latency_p99_ms"] = Median(p99);
  results["loop_latency_max_ms"] = *std::max_element(worst.begin(), worst.end());

  std::ofstream json(jsonPath, std::ios::trunc);
  json << "{";
  bool first = true;
  for (const auto& [name, value] : results) {
    json << (first ? "\n  \"" : ",\n  \"") << name << "\": " << value;
    first = false;
  }
  json << "\n}\n";
  std::printf("\nwritten to %s\n", jsonPath.c_str());
  return 0;
}
