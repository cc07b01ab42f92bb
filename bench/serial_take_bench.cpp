// A figure, not an assertion: serial values taken per second from a --serial-list of 100,000
// values whose first 99,000 are given out already, as a long-running line's list is. Each take
// reads the list again and checks its used part against the state file, then saves the state
// durably. Prints a line and writes JSON.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "download/sha256.h"
#include "station/serial_source.h"
#include "station/serial_state.h"

namespace {

using namespace uartburn;
using namespace uartburn::station;
using Clock = std::chrono::steady_clock;

constexpr std::size_t ListValues = 100000;
constexpr std::size_t GivenOut = 99000;
constexpr int Takes = 200;
constexpr int Repeats = 3;
constexpr std::uint64_t FirstValue = 100000;

// A fresh list and a state that has given out its first GivenOut values.
void WriteFiles(const std::string& list, const std::string& state) {
  std::string listText, used;
  for (std::size_t i = 0; i < ListValues; ++i) {
    const std::string line = std::to_string(FirstValue + i) + "\n";
    listText += line;
    if (i < GivenOut) used += line;
  }
  std::ofstream(list, std::ios::binary | std::ios::trunc) << listText;
  SerialState s;
  s.list = true;
  s.next = GivenOut;
  s.lastValue = FirstValue + GivenOut - 1;
  s.usedDigest = Sha256Hex(ByteString(used.begin(), used.end()));
  s.stateId = NewStateId();
  s.generation = 1;
  std::ofstream(state, std::ios::binary | std::ios::trunc) << FormatSerialState(s);
  std::filesystem::remove(state + ".lock");
}

double TakesPerSecond(const std::string& dir) {
  SerialSettings settings;
  settings.format = ParseSerialFormat("u32le");
  settings.listPath = dir + "/serials.txt";
  settings.statePath = dir + "/serials.state";
  settings.logPath = dir + "/boards.jsonl";
  settings.stationId = "bench";
  WriteFiles(settings.listPath, settings.statePath);
  SerialSource source(settings);
  Clock::duration taking{};
  for (int i = 0; i < Takes; ++i) {
    const Clock::time_point from = Clock::now();
    const std::optional<SerialValue> value = source.Take();
    taking += Clock::now() - from;
    if (!value) return 0;
    source.MarkUse(*value, SerialUse::Passed);  // as a board's record does; not timed
  }
  return Takes / std::chrono::duration<double>(taking).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string jsonPath = argc > 1 ? argv[1] : "bench/serial-take-results.json";
  char folder[] = "/tmp/uartburn-serial-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    std::perror("uartburn-serial-bench: mkdtemp in /tmp");
    return 1;
  }
  std::vector<double> rates;
  for (int r = 0; r < Repeats; ++r) rates.push_back(TakesPerSecond(folder));
  std::sort(rates.begin(), rates.end());
  std::printf("%-44s %12s %12s %12s\n", "figure", "median", "min", "max");
  std::printf("%-44s %12.1f %12.1f %12.1f\n", "11. list of 100,000: serial takes/s",
              rates[rates.size() / 2], rates.front(), rates.back());
  std::ofstream json(jsonPath, std::ios::trunc);
  json << "{\n  \"list_takes_per_s\": {\"values\": " << ListValues
       << ", \"given_out\": " << GivenOut << ", \"median\": " << rates[rates.size() / 2]
       << ", \"min\": " << rates.front() << ", \"max\": " << rates.back() << "}\n}\n";
  std::printf("\nwritten to %s\n", jsonPath.c_str());
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
