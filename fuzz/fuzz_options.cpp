// Any command line through the tool's and the simulator's option parsers: a parse either
// gives options within their documented bounds or ends in UsageError; nothing else escapes.
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "sim/sim_options.h"

using namespace uartburn;

namespace {

// NUL-separated arguments; a few common spellings are more likely than random bytes reach.
std::vector<std::string> Arguments(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  return args;
}

void CheckTool(const std::vector<std::string>& args) {
  cli::CliOptions o;
  try {
    o = cli::ParseCliOptions(args);
  } catch (const UsageError&) {
    return;
  }
  if (o.help || o.version || o.list || o.doctor) return;
  if (o.ports.empty()) std::abort();
  for (const std::string& port : o.ports) {
    if (port.empty()) std::abort();
  }
  if (!(o.settleSeconds > 0 && o.settleSeconds <= 3600)) std::abort();
  if (o.maxAttempts < 1 || o.maxAttempts > 1000) std::abort();
  if (o.syncTimeoutSeconds &&
      !(*o.syncTimeoutSeconds > 0 && *o.syncTimeoutSeconds <= cli::MaxSyncTimeoutSeconds)) {
    std::abort();
  }
}

void CheckSimulator(const std::vector<std::string>& args) {
  sim::SimOptions o;
  try {
    o = sim::ParseSimOptions(args);
  } catch (const UsageError&) {
    return;
  }
  if (o.device.loader.syncAfter < 1) std::abort();
  if (o.device.fixture && o.device.fixture->boards < 1) std::abort();
  if (!(o.device.flipRate >= 0 && o.device.flipRate <= 1)) std::abort();
  if (!(o.device.dropRate >= 0 && o.device.dropRate <= 1)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> args = Arguments(data, size);
  CheckTool(args);
  CheckSimulator(args);
  return 0;
}
