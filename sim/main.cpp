#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "common/version.h"
#include "sim/pty_device.h"
#include "sim/sim_options.h"

namespace {

std::atomic<bool> stopRequested{false};

void OnSignal(int) {
  stopRequested = true;
}

uartburn::ByteString ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return uartburn::ByteString(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const uartburn::ByteString& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

long long Nanoseconds(uartburn::sim::Clock::time_point t) {
  if (t == uartburn::sim::Clock::time_point{}) return 0;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

void WriteTimings(const std::string& path, const std::vector<uartburn::sim::FrameTiming>& timings) {
  std::ofstream out(path, std::ios::trunc);
  for (const auto& t : timings) {
    char line[96];
    std::snprintf(line, sizeof line, "%02X %lld %lld\n", t.opcode, Nanoseconds(t.firstByteIn),
                  Nanoseconds(t.replyOut));
    out << line;
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace uartburn::sim;
  SimOptions options;
  try {
    options = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::cerr << "uartburn-sim: " << e.what() << "\n(see uartburn-sim --help)\n";
    return 2;
  }
  if (options.help) {
    std::cout << SimUsage << "\nuartburn-sim " << uartburn::ToolVersion << "\n";
    return 0;
  }
  if (options.version) {
    std::cout << "uartburn-sim " << uartburn::ToolVersion << "\n";
    return 0;
  }
  try {
    if (!options.flashIn.empty()) options.device.loader.initialFlash = ReadFile(options.flashIn);
    PtyDevice device(options.device);
    if (!options.linkPath.empty()) {
      unlink(options.linkPath.c_str());
      if (symlink(device.Path().c_str(), options.linkPath.c_str()) != 0) {
        throw std::runtime_error("cannot link " + options.linkPath);
      }
    }
    device.RecordTimings(!options.timingsOut.empty());
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    std::cout << device.Path() << std::endl;
    const PtyDevice::Exit exit = device.Run(stopRequested);
    if (!options.linkPath.empty()) unlink(options.linkPath.c_str());
    if (!options.flashOut.empty()) WriteFile(options.flashOut, device.Model().Flash());
    if (!options.timingsOut.empty()) WriteTimings(options.timingsOut, device.Timings());
    const LineCounters c = device.Counters();
    std::cerr << "uartburn-sim: " << device.Flashed()
              << (options.device.fixture ? " board(s) flashed, " : " download(s) ended, ")
              << device.Model().BlocksCommitted() << " block(s) written, " << c.bytesIn
              << " bytes in, " << c.bytesOut << " bytes out"
              << (exit == PtyDevice::Exit::HungUp ? ", hung up" : "") << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "uartburn-sim: " << e.what() << "\n";
    return 1;
  }
}
