#include "cli/cli_options.h"

#include <cmath>
#include <cstdlib>

namespace uartburn::cli {

const char* const CliUsage = R"(usage: uartburn-cli --list
       uartburn-cli --doctor [--port PORT ...]
       uartburn-cli --port PORT [--port PORT ...] [--sync-timeout SECONDS] [--trace] IMAGE

Burns the raw firmware image IMAGE into the device behind every PORT, all ports in parallel,
with the same procedure as the window: synchronisation with "+", the opening commands, blocks
12 to 125 (empty blocks skipped) with a CRC check each, the closing commands.

  --list                 print the ports the window would list, one per line, and exit
  --doctor               check the host for what gets in a download's way (the device's
                         group, ModemManager, brltty, another program holding the port, the
                         FTDI latency timer) and print each finding with its fix; reads
                         only, changes nothing; exit 1 when a problem was found
  --port PORT            a listed port name (ttyUSB0, COM3) or a device path; repeatable
  --sync-timeout SECONDS give up synchronisation after this long (default: wait until Ctrl-C)
  --trace                write every byte string sent and received, in hex, with direction and
                         milliseconds since start, to standard error
  --version, -V          print the version and exit
  --help, -h             this text

Progress goes to standard error: a live bar per port on a terminal, otherwise a line per port
at every 10%. At the end, one line per port on standard output:
  PORT: ok, N blocks in T s
  PORT: failed: REASON
Ctrl-C asks every download to stop at its next stop test.

Extra ports for the list (virtual ports, the simulator): UARTBURN_PORTS, separated by ':'.

Exit status: 0 every port succeeded; 1 any port failed or was stopped; 2 bad usage or an image
file that cannot be read.
)";

CliOptions ParseCliOptions(const std::vector<std::string>& args) {
  CliOptions options;
  std::vector<std::string> positional;
  ArgumentReader reader(args);
  while (reader.Next()) {
    const std::string& arg = reader.Current();
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version" || arg == "-V") {
      options.version = true;
    } else if (arg == "--doctor") {
      options.doctor = true;
    } else if (arg == "--list") {
      options.list = true;
    } else if (arg == "--trace") {
      options.trace = true;
    } else if (arg == "--port") {
      const std::string& port = reader.Value();
      if (port.empty()) throw UsageError("--port needs a port name or device path, got ''");
      options.ports.push_back(port);
    } else if (arg == "--sync-timeout") {
      const std::string& text = reader.Value();
      char* end = nullptr;
      const double seconds = std::strtod(text.c_str(), &end);
      if (text.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 ||
          seconds > MaxSyncTimeoutSeconds) {
        throw UsageError("--sync-timeout needs a positive number of seconds up to a day (" +
                         std::to_string(static_cast<int>(MaxSyncTimeoutSeconds)) + "), got '" +
                         text + "'");
      }
      options.syncTimeoutSeconds = seconds;
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError("unknown option '" + arg + "'");
    } else {
      positional.push_back(arg);
    }
  }
  if (options.help || options.version || options.list) return options;
  if (options.doctor) {
    if (!positional.empty()) throw UsageError("--doctor takes no IMAGE");
    return options;
  }
  if (options.ports.empty()) throw UsageError("no --port given");
  if (positional.size() != 1) throw UsageError("exactly one IMAGE file is needed");
  options.image = positional[0];
  return options;
}

}  // namespace uartburn::cli
