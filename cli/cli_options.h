#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace uartburn::cli {

struct CliOptions {
  bool help = false;
  bool list = false;
  bool trace = false;
  std::vector<std::string> ports;
  std::string image;
  std::optional<double> syncTimeoutSeconds;  // none: wait until interrupted
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the arguments (without the program name). Throws UsageError.
CliOptions ParseCliOptions(const std::vector<std::string>& args);

extern const char* const CliUsage;

}  // namespace uartburn::cli
