// A figure, not an assertion: what the check for other holders costs at each port open, a walk
// of every process's handles in /proc. Measured on this host as it is, and with 1,000 more
// processes (each holding this one's handles, as forked children do). Prints lines and writes
// JSON.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/port_probe.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Opens = 50;
constexpr int ExtraProcesses = 1000;

struct Host {
  int processes = 0;
  int handles = 0;  // those this user can read
};

Host Count() {
  Host host;
  DIR* proc = opendir("/proc");
  while (const dirent* entry = proc ? readdir(proc) : nullptr) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    ++host.processes;
    DIR* fds = opendir(("/proc/" + std::string(entry->d_name) + "/fd").c_str());
    while (const dirent* fd = fds ? readdir(fds) : nullptr) {
      if (fd->d_name[0] != '.') ++host.handles;
    }
    if (fds) closedir(fds);
  }
  if (proc) closedir(proc);
  return host;
}

// Median and worst milliseconds of one check.
std::pair<double, double> Measure(const std::string& device) {
  std::vector<double> ms;
  for (int i = 0; i < Opens; ++i) {
    const Clock::time_point start = Clock::now();
    if (uartburn::HeldElsewhere(device)) std::fprintf(stderr, "unexpectedly held\n");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string jsonPath = argc > 1 ? argv[1] : "bench/port-holder-results.json";
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 1;
  const std::string device = ptsname(master);

  const Host before = Count();
  const auto [median, worst] = Measure(device);
  std::vector<pid_t> children;
  for (int i = 0; i < ExtraProcesses; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      pause();
      _exit(0);
    }
    if (pid > 0) children.push_back(pid);
  }
  const Host busy = Count();
  const auto [busyMedian, busyWorst] = Measure(device);
  for (const pid_t pid : children) kill(pid, SIGKILL);
  for (const pid_t pid : children) waitpid(pid, nullptr, 0);
  close(master);

  std::printf("held-elsewhere check, %d processes, %d handles: median %.2f ms, worst %.2f ms\n",
              before.processes, before.handles, median, worst);
  std::printf("held-elsewhere check, %d processes, %d handles: median %.2f ms, worst %.2f ms\n",
              busy.processes, busy.handles, busyMedian, busyWorst);
  std::ofstream(jsonPath) << "{\"host\": {\"processes\": " << before.processes
                          << ", \"handles\": " << before.handles << ", \"median_ms\": " << median
                          << ", \"worst_ms\": " << worst
                          << "}, \"busy_host\": {\"processes\": " << busy.processes
                          << ", \"handles\": " << busy.handles << ", \"median_ms\": " << busyMedian
                          << ", \"worst_ms\": " << busyWorst << "}}\n";
  return 0;
}
