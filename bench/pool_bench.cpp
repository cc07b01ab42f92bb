// Figures of the line database, not assertions: values taken per second with 32 slots
// contending (each its own connection, as 32 slots on several stations), the time a slot waits
// for its value, log lines forwarded per second, and the wall time of a full image through
// uartburn-cli with --database against without (1 and 32 ports). Against a throwaway
// PostgreSQL with fsync on, as a line's server runs. Prints a table and writes JSON.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "database/log_forwarder.h"
#include "database/pool_setup.h"
#include "database/pool_store.h"
#include "database/schema.h"
#include "station/json_line.h"
#include "tests/database/pg_cluster.h"
#include "tests/support/image_fixture.h"
#include "tests/support/sim_process.h"

namespace {

using namespace uartburn::database;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A full image to `ports` simulated devices at 115200 baud, one-shot, with a --log and, when
// `conninfo` is given, --database: the run's wall time in seconds, or -1 when it failed.
double FullImageWall(const std::string& dir, const std::string& image, int ports,
                     const std::string& conninfo) {
  using uartburn::testing::ChildProcess;
  std::vector<std::unique_ptr<ChildProcess>> sims;
  std::vector<std::string> args = {"--log", dir + "/boards.jsonl"};
  if (!conninfo.empty()) args.insert(args.end(), {"--database", conninfo});
  for (int i = 0; i < ports; ++i) {
    // A device measured alone keeps its pace exactly; many would compete for the cores.
    std::vector<std::string> simArgs = {"--once", "--baud", "115200"};
    if (ports == 1) simArgs.push_back("--precise");
    sims.push_back(std::make_unique<ChildProcess>(UARTBURN_SIM_BINARY, simArgs, true, "/dev/null"));
    args.insert(args.end(), {"--port", sims.back()->ReadLine(std::chrono::seconds(5))});
  }
  args.push_back(image);
  const auto start = Clock::now();
  ChildProcess cli(UARTBURN_CLI_BINARY, args, true, dir + "/cli.err");
  const int exit = cli.Wait(std::chrono::seconds(600));
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  for (auto& sim : sims) sim->Wait(std::chrono::seconds(10));
  return exit == 0 ? wall : -1;
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

PoolStoreSettings Settings(const std::string& conninfo, int slot) {
  PoolStoreSettings s;
  s.link.conninfo = conninfo;
  s.pool = "bench";
  s.identity = {"station-" + std::to_string(slot % 4), "run-" + std::to_string(slot)};
  s.format = uartburn::station::ParseSerialFormat("u32le");
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "bench/pool-results.json";
  constexpr int Slots = 32, Values = 32 * 500, Lines = 20000;
  testing::PgCluster cluster(true);
  {
    PgConnection c(cluster.Conninfo());
    SetUpSchema(c);
    PoolDefinition pool;
    pool.name = "bench";
    pool.format = uartburn::station::ParseSerialFormat("u32le");
    pool.formatText = "u32le";
    pool.first = 1;
    pool.last = Values;
    CreatePool(c, pool);
  }
  // Each slot takes a value, settles it as passed at once (two transactions a board, as a
  // station without a lease does), until the pool is used up.
  std::vector<std::vector<double>> waits(Slots);
  std::vector<std::vector<std::uint64_t>> got(Slots);
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int slot = 0; slot < Slots; ++slot) {
    threads.emplace_back([&, slot] {
      PoolStore store(Settings(cluster.Conninfo(), slot));
      for (long long board = 1;; ++board) {
        const auto before = Clock::now();
        const auto value = store.Take(slot, board);
        waits[slot].push_back(Ms(Clock::now() - before));
        if (!value) return;
        got[slot].push_back(value->value);
        store.Settle(*value, ValueUse::Passed);
        store.Maintain();
      }
    });
  }
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::set<std::uint64_t> all;
  std::size_t total = 0;
  std::vector<double> allWaits;
  for (int slot = 0; slot < Slots; ++slot) {
    total += got[slot].size();
    all.insert(got[slot].begin(), got[slot].end());
    allWaits.insert(allWaits.end(), waits[slot].begin(), waits[slot].end());
  }
  const double perSecond = static_cast<double>(total) / seconds;

  // The forwarder on a log of 20,000 records.
  const auto folder = std::filesystem::temp_directory_path() / "uartburn-pool-bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  ForwarderSettings forward;
  forward.link.conninfo = cluster.Conninfo();
  forward.logPath = (folder / "boards.jsonl").string();
  {
    std::ofstream log(forward.logPath);
    for (int i = 0; i < Lines; ++i) {
      uartburn::station::JsonLine line;
      line.Add("time", "2026-12-25T08:00:00.000Z").Add("port", "ttyUSB" + std::to_string(i % 32));
      line.Add("result", "ok").AddNull("step").AddNull("reason").Add("attempt", 1).Add("board", i);
      line.Add("station", "line-1")
          .Add("run", "r1")
          .Add("lot", "L-1")
          .Add("serial", std::to_string(i));
      line.Add("serial_use", "passed").Add("record_id", "line-1/r1/" + std::to_string(i));
      log << line.Text() << "\n";
    }
  }
  LogForwarder forwarder(forward);
  const auto forwardStart = Clock::now();
  const std::size_t sent = forwarder.ForwardOnce();
  const double forwardSeconds = std::chrono::duration<double>(Clock::now() - forwardStart).count();

  // A full image with --database against without, alternating, the log the same in both.
  const std::string image = (folder / "full.bin").string();
  uartburn::testing::WriteBytes(image, uartburn::testing::RandomImage(1));
  struct WallFigure {
    int ports;
    double without, with;
  };
  std::vector<WallFigure> walls;
  bool wallsOk = true;
  for (const int ports : {1, 32}) {
    std::vector<double> without, with;
    for (int r = 0; r < 3; ++r) {
      without.push_back(FullImageWall(folder.string(), image, ports, ""));
      with.push_back(FullImageWall(folder.string(), image, ports, cluster.Conninfo()));
    }
    for (const double w : without) wallsOk = wallsOk && w > 0;
    for (const double w : with) wallsOk = wallsOk && w > 0;
    walls.push_back({ports, Median(without), Median(with)});
  }
  std::filesystem::remove_all(folder);

  std::printf(
      "line database (PostgreSQL with fsync on, %d slots contending, each its own connection)\n",
      Slots);
  std::printf("  values taken and settled: %zu in %.2f s = %.0f values/s; none twice: %s\n", total,
              seconds, perSecond, all.size() == total && total == Values ? "yes" : "NO");
  std::printf("  a slot's wait for its value: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
              Percentile(allWaits, 0.5), Percentile(allWaits, 0.99),
              *std::max_element(allWaits.begin(), allWaits.end()));
  std::printf("  log lines forwarded: %zu in %.2f s = %.0f lines/s\n", sent, forwardSeconds,
              static_cast<double>(sent) / forwardSeconds);
  for (const WallFigure& w : walls) {
    std::printf(
        "  full image @115200 to %2d port(s), median of 3: %.3f s without --database, "
        "%.3f s with: %.4f x (target <= 1.01)\n",
        w.ports, w.without, w.with, w.with / w.without);
  }
  if (!wallsOk) std::printf("  A FULL-IMAGE RUN FAILED (see its cli.err)\n");
  std::ofstream json(out);
  json << "{\"slots\": " << Slots << ", \"values\": " << total
       << ", \"values_per_second\": " << static_cast<long>(perSecond)
       << ", \"unique\": " << (all.size() == total ? "true" : "false")
       << ", \"wait_ms_p50\": " << Percentile(allWaits, 0.5)
       << ", \"wait_ms_p99\": " << Percentile(allWaits, 0.99)
       << ", \"lines_forwarded_per_second\": "
       << static_cast<long>(static_cast<double>(sent) / forwardSeconds);
  for (const WallFigure& w : walls) {
    const std::string key = "full_image_" + std::to_string(w.ports) + "_port";
    json << ", \"" << key << "_wall_s\": " << w.without << ", \"" << key
         << "_database_wall_s\": " << w.with << ", \"" << key
         << "_database_ratio\": " << w.with / w.without;
  }
  json << "}\n";
  return all.size() == total && total == Values && wallsOk ? 0 : 1;
}
