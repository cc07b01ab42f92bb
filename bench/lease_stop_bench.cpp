// Figures of a clean stop with a lease, not assertions: the time PoolStore::Stop takes to give a
// lease of 200 values back to the pool and empty its journal, against a throwaway PostgreSQL
// with fsync on (as a line's server runs) and the journal on the local disk. Prints the median
// and the spread of several stops and writes JSON.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "database/pool_setup.h"
#include "database/pool_store.h"
#include "database/schema.h"
#include "tests/database/pg_cluster.h"

namespace {

using namespace uartburn::database;
using Clock = std::chrono::steady_clock;

constexpr std::size_t Lease = 200;
constexpr int Rounds = 7;

}  // namespace

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "bench/lease-stop-results.json";
  testing::PgCluster cluster(true);
  {
    PgConnection c(cluster.Conninfo());
    SetUpSchema(c);
    PoolDefinition pool;
    pool.name = "bench";
    pool.format = uartburn::station::ParseSerialFormat("u32le");
    pool.formatText = "u32le";
    pool.first = 1;
    pool.last = 1000000;
    CreatePool(c, pool);
  }
  const auto folder = std::filesystem::temp_directory_path() / "uartburn-lease-stop-bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::vector<double> stops;
  bool allBack = true;
  for (int round = 0; round < Rounds; ++round) {
    PoolStoreSettings s;
    s.link.conninfo = cluster.Conninfo();
    s.pool = "bench";
    s.identity = {"bench-station", "run-" + std::to_string(round)};
    s.lease = Lease;
    s.journalPath = (folder / "boards.jsonl.lease").string();
    PoolStore store(s);  // fills its lease as it starts
    if (store.LeaseLeft() != Lease) {
      std::printf("the lease holds %zu values, not %zu\n", store.LeaseLeft(), Lease);
      return 1;
    }
    const auto start = Clock::now();
    store.Stop();
    stops.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    allBack =
        allBack && store.LeaseLeft() == 0 &&
        cluster.Sql("SELECT count(*) FROM uartburn.pool_values WHERE state = 'taken'") == "0\n";
  }
  std::filesystem::remove_all(folder);
  std::sort(stops.begin(), stops.end());
  const double median = stops[stops.size() / 2];
  std::printf(
      "clean stop with a lease of %zu values (PostgreSQL with fsync on), %d stops: median %.1f "
      "ms, min %.1f ms, max %.1f ms; every value back: %s\n",
      Lease, Rounds, median, stops.front(), stops.back(), allBack ? "yes" : "NO");
  std::ofstream json(out);
  json << "{\"lease\": " << Lease << ", \"stops\": " << Rounds << ", \"stop_ms_median\": " << median
       << ", \"stop_ms_min\": " << stops.front() << ", \"stop_ms_max\": " << stops.back()
       << ", \"all_back\": " << (allBack ? "true" : "false") << "}\n";
  return allBack ? 0 : 1;
}
