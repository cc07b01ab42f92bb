// Figures of the line database, not assertions: values taken per second with 32 slots
// contending (each its own connection, as 32 slots on several stations), the time a slot waits
// for its value, and log lines forwarded per second. Against a throwaway PostgreSQL with fsync
// on, as a line's server runs. Prints a table and writes JSON.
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

namespace {

using namespace uartburn::database;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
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
  std::ofstream json(out);
  json << "{\"slots\": " << Slots << ", \"values\": " << total
       << ", \"values_per_second\": " << static_cast<long>(perSecond)
       << ", \"unique\": " << (all.size() == total ? "true" : "false")
       << ", \"wait_ms_p50\": " << Percentile(allWaits, 0.5)
       << ", \"wait_ms_p99\": " << Percentile(allWaits, 0.99)
       << ", \"lines_forwarded_per_second\": "
       << static_cast<long>(static_cast<double>(sent) / forwardSeconds) << "}\n";
  return all.size() == total && total == Values ? 0 : 1;
}
