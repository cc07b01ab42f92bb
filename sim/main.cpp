/*
 * Turns the command line into a running simulated device and, once that stops, into result files
 * and a one-line summary. Options are parsed first and images loaded into the configuration,
 * because building the device already opens its line. Run then serves the line until a signal, the
 * end of the session or a hang-up, and the flash, timings and board reports are written from what
 * the device holds afterwards. During a run standard output carries only device paths; the summary
 * and errors go to standard error.
 */
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "common/version.h"
#include "download/image_file.h"
#include "sim/board_report.h"
#include "sim/pty_device.h"
#include "sim/sim_options.h"

namespace {

std::atomic<bool> stopRequested{false};

// Only sets the flag: Run tests it at the top of its loop, so files are still written after a
// signal.
void OnSignal(int) {
  stopRequested = true;
}

// A failed open leaves the stream failed and makes the write do nothing, so the check at the end
// also catches a path that cannot be opened.
void WriteFile(const std::string& path, const uartburn::ByteString& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// An unset time point, as for a frame without a reply, comes out as 0.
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

void WriteReports(const std::string& path, const uartburn::sim::BoardFixture& fixture) {
  std::ofstream out(path, std::ios::trunc);
  // The steady clock's times in the system clock's terms, for comparing with the tool's records.
  const auto offset = std::chrono::system_clock::now().time_since_epoch() -
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(
                          std::chrono::steady_clock::now().time_since_epoch());
  for (const auto& report : fixture.Reports()) out << BoardReportJson(report, offset) << "\n";
  // Flushing before the test makes an error in writing the buffered lines throw here.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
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
    if (!options.flashIn.empty())
      options.device.loader.initialFlash = uartburn::ReadImageFile(options.flashIn);
    if (!options.expectImage.empty()) {
      // The fixture is there to dereference: the parser refuses --expect-image without --boards,
      // and --boards creates it.
      options.device.fixture->expectImage = uartburn::ReadImageFile(options.expectImage);
    }
    options.device.linkPath = options.linkPath;
    PtyDevice device(options.device);
    // Each new device path on a line of its own, as the first: a test follows the port.
    device.OnPortBack([](const std::string& path) { std::cout << path << std::endl; });
    device.RecordTimings(!options.timingsOut.empty());
    // Handlers go in before the path is printed, since a script may send its signal as soon as it
    // has read the path.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    std::cout << device.Path() << std::endl;
    const PtyDevice::Exit exit = device.Run(stopRequested);
    // With --boards, Model() is the board in place or the last one, so one flash is written, not
    // one per board.
    if (!options.flashOut.empty()) WriteFile(options.flashOut, device.Model().Flash());
    if (!options.timingsOut.empty()) WriteTimings(options.timingsOut, device.Timings());
    if (!options.boardReportOut.empty()) WriteReports(options.boardReportOut, *device.Fixture());
    const LineCounters c = device.Counters();
    std::cerr << "uartburn-sim: ";
    if (const BoardFixture* fixture = device.Fixture()) {
      std::cerr << fixture->BoardsFlashed() << " of " << fixture->BoardsPlaced()
                << " board(s) flashed, ";
    } else {
      std::cerr << device.Flashed() << " download(s) ended, ";
    }
    std::cerr << device.BlocksWritten() << " block(s) written, " << c.bytesIn << " bytes in, "
              << c.bytesOut << " bytes out" << (exit == PtyDevice::Exit::HungUp ? ", hung up" : "")
              << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "uartburn-sim: " << e.what() << "\n";
    return 1;
  }
}
