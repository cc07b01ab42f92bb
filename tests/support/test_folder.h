#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace uartburn::testing {

// A fresh, empty folder for the running test, named by `kind`, the test and this process:
// the same suite may run in several processes at once (ctest -j, or two builds' suites).
inline std::filesystem::path FreshTestFolder(const std::string& kind) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("uartburn-" + kind + "-" + std::to_string(getpid()) + "-" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace uartburn::testing
