#include "station/file_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

namespace uartburn::station {
namespace {

// Two stations started together on one log: one takes its lock, and the other is refused
// naming exactly that one, never an empty file or the holder before (the moment between the
// winner's lock and its note). Raced many times from a file that still names an earlier
// holder, as a lock file left by the last run does.
TEST(FileLockTest, OfTwoTakersAtOnceOneHoldsAndTheOtherNamesIt) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("uartburn-file-lock-" + std::to_string(ThisProcessId()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "boards.jsonl.lock").string();
  const std::string names[2] = {"station line-a, pid 1", "station line-b, pid 2"};
  int refusedWrongly = 0;
  for (int round = 0; round < 600; ++round) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "station line-old, pid 3";
    std::promise<void> go;
    const std::shared_future<void> start = go.get_future().share();
    std::unique_ptr<FileLock> held[2];
    std::string heldBy[2];
    auto take = [&](int i) {
      start.wait();
      held[i] = FileLock::TryTake(path, names[i], heldBy[i]);
    };
    std::thread a(take, 0), b(take, 1);
    go.set_value();
    a.join();
    b.join();
    ASSERT_NE(held[0] == nullptr, held[1] == nullptr) << "round " << round;
    const int winner = held[0] ? 0 : 1;
    if (heldBy[1 - winner] != names[winner]) {
      ++refusedWrongly;
      ADD_FAILURE() << "round " << round << ": refused naming \"" << heldBy[1 - winner]
                    << "\", held by \"" << names[winner] << "\"";
    }
    if (refusedWrongly > 5) break;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace uartburn::station
