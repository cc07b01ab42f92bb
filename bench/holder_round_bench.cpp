// A figure, not an assertion: what the check for other holders costs when 1 and when 32 ports
// are opened (a station's slots whose ports another program holds, tried again each second),
// against a generated /proc of 1,235 processes of 20 handles each and against the host's own
// /proc (as it is, and with 1,000 more processes). In every case another process holds the
// ports, so each check finds and names a holder. Prints lines and writes JSON.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/holder_cache.h"
#include "protocol/port_probe.h"

namespace {

namespace fs = std::filesystem;
using namespace uartburn;
using Clock = std::chrono::steady_clock;

constexpr int Ports = 32;
constexpr int FakeProcesses = 1235;
constexpr int HandlesPerProcess = 20;
constexpr int ExtraProcesses = 1000;

struct Ptys {
  std::vector<int> masters;
  std::vector<std::string> paths;
};

Ptys OpenPtys(int count) {
  Ptys ptys;
  for (int i = 0; i < count; ++i) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) break;
    ptys.masters.push_back(master);
    ptys.paths.push_back(ptsname(master));
  }
  return ptys;
}

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A process's handles as a host has them: the standard three on /dev/null, files, sockets,
// pipes and event handles (whose links name no file), and in the last `held` processes one of
// the ports each.
void MakeFakeProc(const fs::path& root, const std::vector<std::string>& ports) {
  const fs::path files = root / "files";
  for (int i = 0; i < 8; ++i) WriteFile(files / ("lib" + std::to_string(i) + ".so"), "x");
  const char* unnamed[] = {"socket:[", "pipe:[", "anon_inode:[eventfd", "anon_inode:[eventpoll"};
  for (int p = 0; p < FakeProcesses; ++p) {
    const long pid = 1000 + p;
    const fs::path proc = root / "proc" / std::to_string(pid);
    WriteFile(proc / "comm", "worker" + std::to_string(p) + "\n");
    fs::create_directories(proc / "fd");
    for (int fd = 0; fd < HandlesPerProcess; ++fd) {
      std::string target;
      if (fd < 3) {
        target = "/dev/null";
      } else if (fd < 8) {
        target = (files / ("lib" + std::to_string(fd) + ".so")).string();
      } else {
        target = std::string(unnamed[fd % 4]) + std::to_string(pid * 100 + fd) + "]";
      }
      fs::create_symlink(target, proc / "fd" / std::to_string(fd));
    }
    const int held = p - (FakeProcesses - static_cast<int>(ports.size()));
    if (held >= 0) {
      fs::remove(proc / "fd" / "19");
      fs::create_symlink(ports[static_cast<std::size_t>(held)], proc / "fd" / "19");
    }
  }
}

int CountProcesses(const std::string& proc) {
  int count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(proc)) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) ++count;
  }
  return count;
}

struct Figure {
  double median = 0;
  double worst = 0;
};

// Milliseconds of one round: every port of `ports` checked once, each found held.
Figure Measure(const std::function<bool(const std::string&)>& held,
               const std::vector<std::string>& ports, int repeats) {
  std::vector<double> ms;
  for (int r = 0; r < repeats; ++r) {
    const Clock::time_point start = Clock::now();
    for (const std::string& port : ports) {
      if (!held(port)) std::fprintf(stderr, "%s: unexpectedly free\n", port.c_str());
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.back()};
}

// A figure for one way of checking: a walk of /proc for every check, or checks through one
// shared cache.
struct Way {
  Figure one;        // one port opened
  Figure all;        // every port opened, one after the other
  double core = 0;   // share of a core with every slot trying its held port once a second
  double walks = 0;  // walks of /proc per second then
};

struct Row {
  std::string where;
  int processes = 0;
  Way walk;
  Way cached;
};

constexpr int Seconds = 5;

// Every slot tries its port once a second, the slots evenly spread over the second, for
// Seconds seconds of the cache's clock (which moves only as told, so the figure is the checks'
// own cost): the share of a core those checks take.
double CoreShare(const std::vector<std::string>& ports,
                 const std::function<bool(const std::string&)>& held,
                 HolderCache::Clock::time_point& now) {
  const Clock::time_point start = Clock::now();
  for (int s = 0; s < Seconds; ++s) {
    for (std::size_t i = 0; i < ports.size(); ++i) {
      now = HolderCache::Clock::time_point{} + std::chrono::seconds(s) +
            std::chrono::microseconds(1000000 * static_cast<long>(i) /
                                      static_cast<long>(ports.size()));
      if (!held(ports[i])) std::fprintf(stderr, "%s: unexpectedly free\n", ports[i].c_str());
    }
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / Seconds;
}

Row MeasureAt(const std::string& where, const HostRoot& root, const std::vector<std::string>& ports,
              int processes) {
  const long self = static_cast<long>(getpid());
  Row row{where, processes, {}, {}};
  const auto walked = [&](const std::string& port) {
    return HeldElsewhere(port, self, root).has_value();
  };
  HolderCache::Clock::time_point unused{};
  row.walk = {Measure(walked, {ports.front()}, 21), Measure(walked, ports, 5),
              CoreShare(ports, walked, unused), static_cast<double>(ports.size())};

  // A fresh cache for each round: the first check walks, the rest are answered by that walk.
  std::unique_ptr<HolderCache> cache;
  const auto cached = [&](const std::string& port) {
    return HeldElsewhere(port, *cache).has_value();
  };
  const auto fresh = [&](const std::vector<std::string>& round, int repeats) {
    std::vector<double> ms;
    for (int r = 0; r < repeats; ++r) {
      cache = std::make_unique<HolderCache>(root, self);
      ms.push_back(Measure(cached, round, 1).median);
    }
    std::sort(ms.begin(), ms.end());
    return Figure{ms[ms.size() / 2], ms.back()};
  };
  row.cached.one = fresh({ports.front()}, 21);
  row.cached.all = fresh(ports, 5);
  HolderCache::Clock::time_point now{};
  cache = std::make_unique<HolderCache>(root, self, [&now] { return now; });
  row.cached.core = CoreShare(ports, cached, now);
  row.cached.walks = static_cast<double>(cache->Walks()) / Seconds;
  return row;
}

// Children that sleep until killed, each with only the standard handles of its own; the first
// holds every port open.
std::vector<pid_t> StartChildren(int count, const Ptys& ptys,
                                 const std::vector<std::string>& holdPorts) {
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      for (const int master : ptys.masters) close(master);
      if (i == 0) {
        for (const std::string& port : holdPorts) open(port.c_str(), O_RDWR | O_NOCTTY);
      }
      pause();
      _exit(0);
    }
    if (pid > 0) children.push_back(pid);
  }
  return children;
}

void StopChildren(const std::vector<pid_t>& children) {
  for (const pid_t pid : children) kill(pid, SIGKILL);
  for (const pid_t pid : children) waitpid(pid, nullptr, 0);
}

void Print(const Row& row) {
  const auto line = [&](const char* way, const Way& w) {
    std::printf(
        "holder check, %s (%d processes), %s: 1 port %.2f ms (worst %.2f), %d ports "
        "%.2f ms (worst %.2f); %d slots trying held ports each second: %.1f %% of a "
        "core, %.1f walks/s\n",
        row.where.c_str(), row.processes, way, w.one.median, w.one.worst, Ports, w.all.median,
        w.all.worst, Ports, 100 * w.core, w.walks);
  };
  line("a walk per check", row.walk);
  line("one shared cache", row.cached);
}

void Json(std::ostream& json, const Way& w) {
  json << "{\"one_port_ms\": " << w.one.median << ", \"one_port_worst_ms\": " << w.one.worst
       << ", \"all_ports_ms\": " << w.all.median << ", \"all_ports_worst_ms\": " << w.all.worst
       << ", \"core_share\": " << w.core << ", \"walks_per_s\": " << w.walks << "}";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string jsonPath = argc > 1 ? argv[1] : "bench/holder-round-results.json";
  const Ptys ptys = OpenPtys(Ports);
  if (static_cast<int>(ptys.paths.size()) != Ports) {
    std::fprintf(stderr, "uartburn-holder-round-bench: cannot open %d pseudo-terminals\n", Ports);
    return 1;
  }
  char folder[] = "/tmp/uartburn-holder-round-XXXXXX";
  if (!mkdtemp(folder)) {
    std::perror("uartburn-holder-round-bench: mkdtemp in /tmp");
    return 1;
  }
  std::vector<Row> rows;
  MakeFakeProc(folder, ptys.paths);
  rows.push_back(MeasureAt("generated /proc", HostRoot{folder}, ptys.paths, FakeProcesses));
  fs::remove_all(folder);

  std::vector<pid_t> children = StartChildren(1, ptys, ptys.paths);
  usleep(100000);  // the holder has opened its ports
  rows.push_back(MeasureAt("this host", HostRoot{}, ptys.paths, CountProcesses("/proc")));
  const std::vector<pid_t> more = StartChildren(ExtraProcesses, ptys, {});
  rows.push_back(
      MeasureAt("this host, 1,000 more", HostRoot{}, ptys.paths, CountProcesses("/proc")));
  StopChildren(more);
  StopChildren(children);
  for (const int master : ptys.masters) close(master);

  std::ofstream json(jsonPath);
  json << "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    Print(r);
    json << (i ? ", " : "") << "{\"where\": \"" << r.where << "\", \"processes\": " << r.processes
         << ", \"ports\": " << Ports << ", \"walk_per_check\": ";
    Json(json, r.walk);
    json << ", \"shared_cache\": ";
    Json(json, r.cached);
    json << "}";
  }
  json << "]\n";
  return 0;
}
