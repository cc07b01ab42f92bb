#pragma once

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sim_process.h"

namespace uartburn::database::testing {

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A field of a JSON line as text ("" when it is not there).
inline std::string Field(const std::string& line, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(line, m, std::regex("\"" + name + "\": ?\"?([^\",}]*)"))) return "";
  return m[1];
}

// A u32le value as the sim's report shows its flash bytes.
inline std::string LittleEndianHex(unsigned long value) {
  char text[9];
  std::snprintf(text, sizeof text, "%02lx%02lx%02lx%02lx", value & 0xFF, (value >> 8) & 0xFF,
                (value >> 16) & 0xFF, (value >> 24) & 0xFF);
  return text;
}

// Reads a program's standard output on a thread of its own, so that a station's JSON events
// never wait for the test.
class OutputReader {
 public:
  explicit OutputReader(uartburn::testing::ChildProcess& program)
      : thread_([this, &program] {
          while (!stop_) {
            const std::string line = program.ReadLine(std::chrono::milliseconds(100));
            if (line.empty()) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
          }
        }) {}
  ~OutputReader() {
    stop_ = true;
    thread_.join();
  }
  // Whether a line read so far holds every one of `parts`.
  bool Any(const std::vector<std::string>& parts) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& line : lines_) {
      bool all = true;
      for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
      if (all) return true;
    }
    return false;
  }
  // How many lines read so far hold `part`.
  std::size_t Count(const std::string& part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        lines_.begin(), lines_.end(),
        [&part](const std::string& line) { return line.find(part) != std::string::npos; }));
  }
  // The lines read so far, for a failure's message.
  std::string Text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    for (const std::string& line : lines_) text += line + "\n";
    return text;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace uartburn::database::testing
