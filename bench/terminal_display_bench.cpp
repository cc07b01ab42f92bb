// What the live display writes to the terminal while a station flashes, on virtual time: slots
// that wait for a board, flash it (a progress update per block, as the download reports them),
// hold it until it is removed and wait again, with the main thread's redraw tick every 100 ms.
// Prints bytes and rewritten lines per second for 16 and 32 slots on two terminal sizes.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/progress_display.h"

namespace {

using namespace uartburn;
using namespace uartburn::cli;
using station::SlotState;

constexpr int Blocks = 114;
constexpr double FlashSeconds = 12.4;
constexpr double RemoveSeconds = 2.0;
constexpr double PlaceSeconds = 3.0;
constexpr double RunSeconds = 120.0;
constexpr double StepSeconds = 0.001;

struct Written {
  std::size_t bytes = 0;
  std::size_t lines = 0;   // a line rewritten in place or drawn anew
  std::size_t writes = 0;  // one per drawing: the display flushes each drawing at once
};

ssize_t Count(void* cookie, const char* data, size_t size) {
  auto* written = static_cast<Written*>(cookie);
  written->bytes += size;
  ++written->writes;
  // A line rewritten in place ends with "erase to the end of the line"; one drawn anew, with a
  // line feed.
  const std::string text(data, size);
  for (std::size_t at = text.find("\033[K"); at != std::string::npos;
       at = text.find("\033[K", at + 1))
    ++written->lines;
  for (char c : text) written->lines += c == '\n';
  return static_cast<ssize_t>(size);
}

Written Run(std::size_t slots, TerminalSize size) {
  Written written;
  cookie_io_functions_t io{};
  io.write = Count;
  std::FILE* out = fopencookie(&written, "w", io);
  Clock::time_point now{};
  DisplaySettings settings;
  settings.now = [&now] { return now; };
  settings.size = [size] { return size; };
  settings.totals = true;
  settings.resumeHint = "press Enter to resume";
  std::vector<std::string> ports;
  for (std::size_t i = 0; i < slots; ++i) ports.push_back("/dev/ttyUSB" + std::to_string(i));
  {
    ProgressDisplay display(ports, true, out, settings);
    std::vector<int> sent(slots, -1);
    std::vector<int> boards(slots, 0);
    station::SlotCounts counts;
    const double cycle = PlaceSeconds + FlashSeconds + RemoveSeconds;
    double nextTick = 0.1;
    for (double t = 0; t < RunSeconds; t += StepSeconds) {
      now = Clock::time_point(
          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t)));
      for (std::size_t i = 0; i < slots; ++i) {
        // Staggered, as boards are placed by hand.
        const double offset = cycle * static_cast<double>(i) / static_cast<double>(slots);
        const double inCycle = std::fmod(t + offset, cycle);
        if (inCycle < PlaceSeconds) {
          if (sent[i] != -1) {
            display.Status(i, {SlotState::Waiting, "waiting for a board"});
            sent[i] = -1;
          }
        } else if (inCycle < PlaceSeconds + FlashSeconds) {
          const int block = static_cast<int>((inCycle - PlaceSeconds) / FlashSeconds * Blocks) + 1;
          if (sent[i] == -1) {
            display.AttemptStarted(i);
            sent[i] = 0;
          }
          if (block > sent[i] && block <= Blocks) {
            sent[i] = block;
            display.Progress(i, block, Blocks, inCycle - PlaceSeconds);
          }
        } else if (sent[i] != Blocks + 1) {
          sent[i] = Blocks + 1;
          station::SlotStatus passed(SlotState::Passed,
                                     "ok #" + std::to_string(++boards[i]) + " -- remove the board");
          passed.board = boards[i];
          display.Status(i, passed);
          ++counts.passedFirst;
          display.Counts(i, counts);
        }
      }
      if (t >= nextTick) {
        display.Tick();
        nextTick += 0.1;
      }
    }
    display.Finish();
  }
  std::fclose(out);
  return written;
}

// A one-shot run: every port downloads one image as fast as the device allows.
Written RunOneShot(std::size_t ports, double flashSeconds, TerminalSize size) {
  Written written;
  cookie_io_functions_t io{};
  io.write = Count;
  std::FILE* out = fopencookie(&written, "w", io);
  Clock::time_point now{};
  DisplaySettings settings;
  settings.now = [&now] { return now; };
  settings.size = [size] { return size; };
  std::vector<std::string> names;
  for (std::size_t i = 0; i < ports; ++i) names.push_back("/dev/ttyUSB" + std::to_string(i));
  {
    ProgressDisplay display(names, true, out, settings);
    double nextTick = 0.1;
    for (int block = 1; block <= Blocks; ++block) {
      const double t = flashSeconds * block / Blocks;
      now = Clock::time_point(
          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t)));
      for (std::size_t i = 0; i < ports; ++i) display.Progress(i, block, Blocks, t);
      if (t >= nextTick) {
        display.Tick();
        nextTick += 0.1;
      }
    }
    for (std::size_t i = 0; i < ports; ++i)
      display.Status(i, {SlotState::Passed, "ok, 114 blocks in 1.2 s, reply 0.4 ms"});
    display.Finish();
  }
  std::fclose(out);
  return written;
}

}  // namespace

int main() {
  {
    const Written w = RunOneShot(16, 1.2, {80, 24});
    std::printf(
        "one-shot, 16 ports, 1.2 s downloads, 80x24 terminal: %zu bytes, %zu lines, %zu writes\n",
        w.bytes, w.lines, w.writes);
  }
  std::printf("live display, %.0f s of a station (flash %.1f s, remove %.0f s, place %.0f s)\n",
              RunSeconds, FlashSeconds, RemoveSeconds, PlaceSeconds);
  for (std::size_t slots : {16u, 32u}) {
    for (TerminalSize size : {TerminalSize{80, 24}, TerminalSize{200, 60}}) {
      const Written w = Run(slots, size);
      std::printf("%2zu slots, %3dx%-2d terminal: %7.0f bytes/s, %5.1f lines/s, %4.1f writes/s\n",
                  slots, size.columns, size.rows, w.bytes / RunSeconds, w.lines / RunSeconds,
                  w.writes / RunSeconds);
    }
  }
  return 0;
}
