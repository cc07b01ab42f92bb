// Figures, not assertions: wire efficiency at 115200 baud, host time per transaction, parallel
// devices, window start-up. Prints a table and writes JSON.
#include <time.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>

#include <QCoreApplication>

#include "download/download.h"
#include "protocol/loader_protocol.h"
#include "protocol/qt_event_loop.h"
#include "protocol/qt_serial_port.h"
#include "protocol/serial_link.h"
#include "tests/support/command.h"
#include "tests/support/image_fixture.h"
#include "tests/support/sim_process.h"

namespace {

using namespace std::chrono_literals;
using uartburn::testing::ChildProcess;
using Clock = std::chrono::steady_clock;

constexpr int Baud = 115200;
constexpr double BitsPerByte = 10;
constexpr double ProcedureSleeps = (1 + 114 + 1) * 0.010;  // sync attempt, block starts, finish
constexpr int Repeats = 3;

struct Spread {
  double median = 0, min = 0, max = 0;
};

Spread Of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return {};
  return {v[v.size() / 2], v.front(), v.back()};
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

struct Sim {
  std::unique_ptr<ChildProcess> process;
  std::string path;
  std::string log;
  std::string timings;
};

// `precise` for a device measured alone; many devices watching awake would compete for cores.
Sim StartSim(const std::string& dir, int index, int baud, bool timings, bool precise,
             const std::vector<std::string>& extra = {}) {
  Sim sim;
  sim.log = dir + "/sim" + std::to_string(index) + ".log";
  sim.timings = dir + "/timings" + std::to_string(index) + ".txt";
  std::vector<std::string> args = {"--once", "--baud", std::to_string(baud)};
  if (timings) args.insert(args.end(), {"--timings", sim.timings});
  if (precise) args.push_back("--precise");
  args.insert(args.end(), extra.begin(), extra.end());
  sim.process = std::make_unique<ChildProcess>(UARTBURN_SIM_BINARY, args, true, sim.log);
  sim.path = sim.process->ReadLine(5s);
  return sim;
}

// Bytes in and out from the simulator's closing line.
std::pair<double, double> LineBytes(const std::string& log) {
  const std::string text = uartburn::testing::Slurp(log);
  double in = 0, out = 0;
  const auto at = text.find(" bytes in, ");
  if (at != std::string::npos) {
    const auto begin = text.rfind(", ", at) + 2;
    in = std::stod(text.substr(begin, at - begin));
    out = std::stod(text.substr(at + 11));
  }
  return {in, out};
}

struct CliRun {
  double wall = 0;
  double cpu = 0;
  int exit = -1;
};

CliRun RunCli(const std::vector<Sim>& sims, const std::string& image, const std::string& dir) {
  std::vector<std::string> args;
  for (const Sim& s : sims) args.insert(args.end(), {"--port", s.path});
  args.push_back(image);
  const Clock::time_point start = Clock::now();
  ChildProcess cli(UARTBURN_CLI_BINARY, args, true, dir + "/cli.log");
  CliRun run;
  run.exit = cli.Wait(600s);
  run.wall = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpu = cli.CpuSeconds();
  return run;
}

// CPU time of all of a process's threads so far, in seconds, from its CPU-time clock.
double ProcessCpuSeconds(pid_t pid) {
  clockid_t clock = 0;
  timespec t{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return -1;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string Json(const std::map<std::string, double>& values) {
  std::ostringstream out;
  out << "{";
  bool first = true;
  for (const auto& [key, value] : values) {
    out << (first ? "" : ", ") << "\"" << key << "\": " << value;
    first = false;
  }
  out << "}";
  return out.str();
}

// The download procedure's host with nothing to show: only the pump and the sleep.
class QuietHost : public uartburn::DownloadHost {
 public:
  explicit QuietHost(uartburn::EventLoop& events) : events_(events) {}
  void SetDownloadEnabled(bool) override {}
  void SetStopEnabled(bool) override {}
  void SetProgressMaximum(int maximum) override { maximum_ = maximum; }
  void SetProgressPosition(int position) override { position_ = position; }
  int ProgressPosition() const override { return position_; }
  void StepProgress(int amount) override { position_ = std::min(position_ + amount, maximum_); }
  void ShowProgress() override {}
  void HideProgress() override {}
  void ShowWarning(const std::string&) override {}
  void ShowError(const std::string&) override {}
  void PumpEvents() override { events_.PumpPending(); }
  void Sleep(uartburn::Milliseconds duration) override { events_.Sleep(duration); }

 private:
  uartburn::EventLoop& events_;
  int maximum_ = 0;
  int position_ = 0;
};

// The calling thread's voluntary context switches so far: every time it blocked and was woken.
long ThreadWakes() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

struct WakeCount {
  double pumpReturns = 0;  // SendCommand's wait woke from the event loop
  double threadWakes = 0;  // the thread blocked and was woken, the procedure's sleeps left out
  double transactions = 0;
  bool ok = false;
};

// One full download in this process, through the same port, link and procedure as the tool.
enum class WaitMode { PerNotification, WholeReplies, Paced };

WakeCount CountWakes(const std::string& dir, const uartburn::ByteString& image, WaitMode mode) {
  Sim sim = StartSim(dir, 0, Baud, false, true);
  uartburn::QtEventLoop events;
  uartburn::QtSerialPort port;
  uartburn::SerialLink link(port, events);
  link.SetWaitForWholeReplies(mode == WaitMode::WholeReplies);
  link.SetPaceReplyWaits(mode == WaitMode::Paced);
  link.Open(sim.path);
  QuietHost host(events);
  bool stop = false;
  const long wakesBefore = ThreadWakes();
  const uartburn::DownloadOutcome outcome = uartburn::RunDownload(link, host, stop, image);
  const long wakes = ThreadWakes() - wakesBefore;
  link.Close();
  sim.process->Wait(10s);
  WakeCount count;
  count.ok = outcome.ok();
  // Every valid reply was timed; with none failing, that is every transaction.
  count.transactions = static_cast<double>(link.ReplyTimes().size());
  const double sleeps = static_cast<double>(outcome.blocksSent) + 2;  // block starts, finish
  if (count.transactions > 0) {
    count.pumpReturns = static_cast<double>(link.WaitWakes()) / count.transactions;
    count.threadWakes = (static_cast<double>(wakes) - sleeps) / count.transactions;
  }
  return count;
}

// Fixtures on simulated lines and `uartburn-cli` over them; its CPU share of one core between
// `settle` and `settle + measure` after it started, or over its whole run when `measure` is 0.
double CliCpuShare(const std::vector<std::string>& simArgs, int slots,
                   const std::vector<std::string>& cliArgs, const std::string& image,
                   Clock::duration settle, Clock::duration measure, const std::string& log) {
  std::vector<std::unique_ptr<ChildProcess>> fixtures;
  std::vector<std::string> args = cliArgs;
  for (int i = 0; i < slots; ++i) {
    fixtures.push_back(
        std::make_unique<ChildProcess>(UARTBURN_SIM_BINARY, simArgs, true, "/dev/null"));
    args.insert(args.end(), {"--port", fixtures.back()->ReadLine(5s)});
  }
  args.push_back(image);
  const Clock::time_point start = Clock::now();
  ChildProcess cli(UARTBURN_CLI_BINARY, args, true, log);
  double share = 0;
  if (measure > Clock::duration::zero()) {
    std::this_thread::sleep_for(settle);
    const double before = ProcessCpuSeconds(cli.Pid());
    const Clock::time_point from = Clock::now();
    std::this_thread::sleep_for(measure);
    share = 100.0 * (ProcessCpuSeconds(cli.Pid()) - before) /
            std::chrono::duration<double>(Clock::now() - from).count();
    cli.Signal(SIGINT);
    cli.Wait(10s);
  } else {
    cli.Wait(600s);
    share = 100.0 * cli.CpuSeconds() / std::chrono::duration<double>(Clock::now() - start).count();
  }
  for (auto& f : fixtures) f->Signal(SIGTERM);
  for (auto& f : fixtures) f->Wait(10s);
  return share;
}

// What an idle slot's round costs at the least, without the tool: 32 pseudo-terminals, each
// sent "+", polled and slept 10 ms per round, by a thread of its own or all by one thread. The
// CPU share of one core over `measure`. Nothing reads the other ends: 5 s of "+" fit their
// buffers.
double IdleRoundFloor(bool oneThread, Clock::duration measure) {
  constexpr int Slots = 32;
  std::vector<int> masters, fds;
  for (int i = 0; i < Slots; ++i) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    const int fd = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    termios raw{};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    masters.push_back(master);
    fds.push_back(fd);
  }
  std::atomic<bool> stop{false};
  const auto rounds = [&stop](std::vector<int> mine) {
    const char plus = '+';
    Clock::time_point next = Clock::now();
    while (!stop) {
      for (const int fd : mine) {
        if (write(fd, &plus, 1) != 1) return;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 0);
      }
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
  };
  std::vector<std::thread> threads;
  if (oneThread) {
    threads.emplace_back(rounds, fds);
  } else {
    for (const int fd : fds) threads.emplace_back(rounds, std::vector<int>{fd});
  }
  std::this_thread::sleep_for(500ms);
  const double before = ProcessCpuSeconds(getpid());
  const Clock::time_point from = Clock::now();
  std::this_thread::sleep_for(measure);
  const double share = 100.0 * (ProcessCpuSeconds(getpid()) - before) /
                       std::chrono::duration<double>(Clock::now() - from).count();
  stop = true;
  for (std::thread& t : threads) t.join();
  for (const int fd : fds) close(fd);
  for (const int fd : masters) close(fd);
  return share;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string jsonPath = argc > 1 ? argv[1] : "bench/results.json";
  // A second argument picks figures, e.g. "7,8"; all of them without it.
  const std::string picked = argc > 2 ? "," + std::string(argv[2]) + "," : "";
  const auto Wanted = [&picked](const std::string& figure) {
    return picked.empty() || picked.find("," + figure + ",") != std::string::npos;
  };
  const std::string dir = uartburn::testing::TempDir();
  const unsigned cores = std::thread::hardware_concurrency();
  std::map<std::string, std::map<std::string, double>> results;
  std::printf("machine: %u cores\n\n", cores);
  std::printf("%-44s %12s %12s %12s  %s\n", "figure", "median", "min", "max", "target");

  const std::string fullImage = dir + "/full.bin";
  uartburn::testing::WriteBytes(fullImage, uartburn::testing::RandomImage(1));

  // 1. Full image at 115200 baud against the paced simulator.
  if (Wanted("1")) {
    std::vector<double> walls, bounds, ratios, cpus;
    for (int r = 0; r < Repeats; ++r) {
      std::vector<Sim> sims;
      sims.push_back(StartSim(dir, 0, Baud, false, true));
      const CliRun run = RunCli(sims, fullImage, dir);
      sims[0].process->Wait(10s);
      const auto [in, out] = LineBytes(sims[0].log);
      const double bound = (in + out) * BitsPerByte / Baud + ProcedureSleeps;
      walls.push_back(run.wall);
      bounds.push_back(bound);
      ratios.push_back(run.wall / bound);
      cpus.push_back(100.0 * run.cpu / run.wall);
    }
    const Spread wall = Of(walls), bound = Of(bounds), ratio = Of(ratios), cpu = Of(cpus);
    std::printf("%-44s %11.3fs %11.3fs %11.3fs\n", "1. full image @115200: wall time", wall.median,
                wall.min, wall.max);
    std::printf("%-44s %11.3fs %11.3fs %11.3fs\n", "   lower bound (wire + sleeps)", bound.median,
                bound.min, bound.max);
    std::printf("%-44s %12.4f %12.4f %12.4f  <= 1.01\n", "   wall / lower bound", ratio.median,
                ratio.min, ratio.max);
    std::printf("%-44s %11.2f%% %11.2f%% %11.2f%%  <= 2%%\n", "   CLI CPU share of one core",
                cpu.median, cpu.min, cpu.max);
    results["full_image_115200"] = {{"wall_s", wall.median},  {"lower_bound_s", bound.median},
                                    {"ratio", ratio.median},  {"ratio_min", ratio.min},
                                    {"ratio_max", ratio.max}, {"cpu_percent", cpu.median}};
  }

  // 2. No line model: transactions per second and the host's own time per transaction.
  if (Wanted("2")) {
    std::vector<double> rates, gaps;
    for (int r = 0; r < Repeats; ++r) {
      std::vector<Sim> sims;
      sims.push_back(StartSim(dir, 0, 0, true, true));
      RunCli(sims, fullImage, dir);
      sims[0].process->Wait(10s);
      std::ifstream in(sims[0].timings);
      std::vector<std::pair<double, double>> frames;  // first byte in, reply out (s)
      std::vector<std::string> opcodes;
      std::string op;
      long long first = 0, reply = 0;
      while (in >> op >> first >> reply) {
        frames.push_back({first / 1e9, reply / 1e9});
        opcodes.push_back(op);
      }
      if (frames.size() < 2) continue;
      rates.push_back(static_cast<double>(frames.size()) /
                      (frames.back().second - frames.front().first));
      for (std::size_t i = 1; i < frames.size(); ++i) {
        // A block select follows the procedure's own 10 ms sleep: not host latency.
        if (opcodes[i] == "03" || frames[i - 1].second == 0) continue;
        gaps.push_back((frames[i].first - frames[i - 1].second) * 1e6);
      }
    }
    const Spread rate = Of(rates);
    const double median = Percentile(gaps, 0.5), p99 = Percentile(gaps, 0.99);
    std::printf("%-44s %12.0f %12.0f %12.0f\n", "2. no line model: transactions/s", rate.median,
                rate.min, rate.max);
    std::printf("%-44s %10.1fus %12s %12s  <= 50 us\n", "   host time per transaction, median",
                median, "", "");
    std::printf("%-44s %10.1fus %12s %12s  <= 1000 us\n", "   host time per transaction, p99", p99,
                "", "");
    results["no_line_model"] = {{"transactions_per_s", rate.median},
                                {"host_us_median", median},
                                {"host_us_p99", p99},
                                {"samples", static_cast<double>(gaps.size())}};
  }

  // 3. Parallel devices at 115200, a 32-block image to keep the run short.
  if (Wanted("3")) {
    uartburn::ByteString image(uartburn::FlashSize, 0x00);
    const uartburn::ByteString random = uartburn::testing::RandomImage(2);
    std::copy(random.begin() + uartburn::FirstBlock * uartburn::BlockSize,
              random.begin() + 44 * 1024,
              image.begin() + uartburn::FirstBlock * uartburn::BlockSize);
    const std::string partImage = dir + "/part.bin";
    uartburn::testing::WriteBytes(partImage, image);
    double single = 0;
    for (int devices : {1, 4, 8, 16}) {
      std::vector<double> walls;
      for (int r = 0; r < Repeats; ++r) {
        std::vector<Sim> sims;
        for (int d = 0; d < devices; ++d) sims.push_back(StartSim(dir, d, Baud, false, false));
        walls.push_back(RunCli(sims, partImage, dir).wall);
        for (Sim& s : sims) s.process->Wait(10s);
      }
      const Spread wall = Of(walls);
      if (devices == 1) single = wall.median;
      char label[64];
      std::snprintf(label, sizeof label, "3. %2d device(s) @115200, 32 blocks: wall", devices);
      std::printf("%-44s %11.3fs %11.3fs %11.3fs  %s\n", label, wall.median, wall.min, wall.max,
                  devices == 1 ? "" : "<= 1.05 x one");
      std::printf("%-44s %12.4f\n", "   ratio to one device", wall.median / single);
      results["parallel_" + std::to_string(devices)] = {{"wall_s", wall.median},
                                                        {"ratio_to_one", wall.median / single}};
    }
  }

  // 2b. While a transaction waits: the device never answers the start command, so the tool
  // waits out its 1500 ms deadline; CPU is sampled well inside that wait.
  if (Wanted("2b")) {
    std::vector<double> shares;
    for (int r = 0; r < Repeats; ++r) {
      ChildProcess sim(UARTBURN_SIM_BINARY, {"--drop", "02:1"}, true, "/dev/null");
      const std::string path = sim.ReadLine(5s);
      ChildProcess cli(UARTBURN_CLI_BINARY, {"--port", path, fullImage}, true, "/dev/null");
      std::this_thread::sleep_for(300ms);  // synchronised, the start command is out
      const double before = ProcessCpuSeconds(cli.Pid());
      const Clock::time_point from = Clock::now();
      std::this_thread::sleep_for(1000ms);
      const double used = ProcessCpuSeconds(cli.Pid()) - before;
      shares.push_back(100.0 * used / std::chrono::duration<double>(Clock::now() - from).count());
      cli.Wait(10s);
    }
    const Spread share = Of(shares);
    std::printf("%-44s %11.3f%% %11.3f%% %11.3f%%  < 5%%\n", "2b. CPU while a transaction waits",
                share.median, share.min, share.max);
    results["waiting"] = {{"cpu_percent", share.median}};
  }

  // 5. What a USB adapter's latency timer costs: the full image at 115200 behind an FTDI-like
  // timer of 0, 1, 4 and 16 ms (once each: the 16 ms run alone takes half a minute).
  if (Wanted("5"))
    for (int latency : {0, 1, 4, 16}) {
      std::vector<Sim> sims;
      sims.push_back(
          StartSim(dir, 0, Baud, false, true, {"--adapter-latency", std::to_string(latency)}));
      const CliRun run = RunCli(sims, fullImage, dir);
      sims[0].process->Wait(10s);
      const auto [in, out] = LineBytes(sims[0].log);
      const double bound = (in + out) * BitsPerByte / Baud + ProcedureSleeps;
      char label[64];
      std::snprintf(label, sizeof label, "5. adapter latency %2d ms: wall, x wire bound", latency);
      std::printf("%-44s %11.3fs %12.3f\n", label, run.wall, run.wall / bound);
      results["adapter_latency_" + std::to_string(latency)] = {{"wall_s", run.wall},
                                                               {"ratio", run.wall / bound}};
    }

  // 6. A production station: 1 and 32 slots at 115200, each fixture flashing 3 boards of 32
  // blocks (a flashed board talks 1 s, the fixture is then empty 0.8 s). The wall time runs
  // until the last fixture's last board has gone.
  if (Wanted("6")) {
    uartburn::ByteString image(uartburn::FlashSize, 0x00);
    const uartburn::ByteString random = uartburn::testing::RandomImage(3);
    std::copy(random.begin() + uartburn::FirstBlock * uartburn::BlockSize,
              random.begin() + 44 * 1024,
              image.begin() + uartburn::FirstBlock * uartburn::BlockSize);
    const std::string stationImage = dir + "/station.bin";
    uartburn::testing::WriteBytes(stationImage, image);
    double single = 0;
    for (int slots : {1, 32}) {
      std::vector<std::unique_ptr<ChildProcess>> fixtures;
      const std::string log = dir + "/station" + std::to_string(slots) + ".jsonl";
      std::vector<std::string> args = {"--station", "--settle", "0.5", "--log", log};
      for (int i = 0; i < slots; ++i) {
        fixtures.push_back(std::make_unique<ChildProcess>(
            UARTBURN_SIM_BINARY,
            std::vector<std::string>{"--baud", std::to_string(Baud), "--boards", "3", "--talk-for",
                                     "1000", "--away", "1500"},
            true, "/dev/null"));
        args.insert(args.end(), {"--port", fixtures.back()->ReadLine(5s)});
      }
      args.push_back(stationImage);
      const Clock::time_point start = Clock::now();
      ChildProcess cli(UARTBURN_CLI_BINARY, args, true, dir + "/station.log");
      for (auto& f : fixtures) f->Wait(600s);
      const double wall = std::chrono::duration<double>(Clock::now() - start).count();
      const double cpu = ProcessCpuSeconds(cli.Pid());
      cli.Signal(SIGINT);
      cli.Wait(10s);
      int boardsOk = 0;
      std::istringstream records(uartburn::testing::Slurp(log));
      for (std::string line; std::getline(records, line);) {
        boardsOk += line.find("\"result\": \"ok\"") != std::string::npos;
      }
      if (slots == 1) single = wall;
      char label[64];
      std::snprintf(label, sizeof label, "6. station, %2d slot(s) x 3 boards: wall", slots);
      std::printf("%-44s %11.3fs %12s %12s  %s\n", label, wall, "", "",
                  slots == 1 ? "" : "<= 1.03 x one");
      std::printf("%-44s %12.4f %12s %12s\n", "   ratio to one slot", wall / single, "", "");
      std::printf("%-44s %11.2f%% %12s %12s  <= 5%%\n", "   CLI CPU share of one core",
                  100.0 * cpu / wall, "", "");
      std::printf("%-44s %12d %12s %12s  %d\n", "   boards recorded ok", boardsOk, "", "",
                  3 * slots);
      results["station_" + std::to_string(slots)] = {{"wall_s", wall},
                                                     {"ratio_to_one", wall / single},
                                                     {"cpu_percent", 100.0 * cpu / wall},
                                                     {"boards_ok", static_cast<double>(boardsOk)}};
    }
  }

  // 7. Waking per reply byte: a full image at 115200 in this process, the link waking at every
  // notification and asking the driver for whole replies. Counted per transaction: returns of
  // SendCommand's wait from the event loop, and the thread's own wake-ups (voluntary context
  // switches, the procedure's sleeps left out), which also count wakes that the driver
  // handles without returning to the program.
  if (Wanted("7"))
    for (const WaitMode mode :
         {WaitMode::PerNotification, WaitMode::WholeReplies, WaitMode::Paced}) {
      std::vector<double> pumps, wakes;
      for (int r = 0; r < Repeats; ++r) {
        const WakeCount count = CountWakes(dir, uartburn::testing::RandomImage(1), mode);
        if (!count.ok) continue;
        pumps.push_back(count.pumpReturns);
        wakes.push_back(count.threadWakes);
      }
      const Spread pump = Of(pumps), wake = Of(wakes);
      const char* name = mode == WaitMode::WholeReplies ? "whole replies"
                         : mode == WaitMode::Paced      ? "paced (stations)"
                                                        : "per notification";
      char label[64];
      std::snprintf(label, sizeof label, "7. %s: wait wakes / transaction", name);
      std::printf("%-44s %12.2f %12.2f %12.2f\n", label, pump.median, pump.min, pump.max);
      std::printf("%-44s %12.2f %12.2f %12.2f\n", "   thread wake-ups / transaction", wake.median,
                  wake.min, wake.max);
      results[mode == WaitMode::WholeReplies ? "wakes_whole_replies"
              : mode == WaitMode::Paced      ? "wakes_paced"
                                             : "wakes_per_notification"] = {
          {"pump_returns_per_transaction", pump.median},
          {"thread_wakes_per_transaction", wake.median}};
    }

  // 8. CPU of a station's slots: 32 boards flashing the full image at once at 115200 (over the
  // whole run, synchronisation included), and 32 slots whose fixtures stay empty, sending "+"
  // (sampled for 5 s once they all wait); then the idle rounds' own floor, without the tool.
  if (Wanted("8")) {
    const std::vector<std::string> paced = {"--once", "--baud", std::to_string(Baud)};
    std::vector<double> flashing, idle;
    for (int r = 0; r < Repeats; ++r) {
      flashing.push_back(CliCpuShare(paced, 32, {}, fullImage, {}, {}, dir + "/flash32.log") / 32);
      idle.push_back(CliCpuShare({"--silent"}, 32, {"--station", "--log", dir + "/idle32.jsonl"},
                                 fullImage, 2s, 5s, dir + "/idle32.log"));
    }
    std::vector<double> perThread, shared;
    for (int r = 0; r < Repeats; ++r) {
      perThread.push_back(IdleRoundFloor(false, 3s));
      shared.push_back(IdleRoundFloor(true, 3s));
    }
    const Spread flash = Of(flashing), waiting = Of(idle);
    const Spread floorPerThread = Of(perThread), floorShared = Of(shared);
    std::printf("%-44s %11.3f%% %11.3f%% %11.3f%%  <= 0.2%%\n",
                "8. 32 slots flashing: CPU per slot", flash.median, flash.min, flash.max);
    std::printf("%-44s %11.2f%% %11.2f%% %11.2f%%  <= 3%%\n", "   32 idle slots: CPU of one core",
                waiting.median, waiting.min, waiting.max);
    std::printf("%-44s %11.2f%% %11.2f%% %11.2f%%\n", "   idle rounds alone, a thread per slot",
                floorPerThread.median, floorPerThread.min, floorPerThread.max);
    std::printf("%-44s %11.2f%% %11.2f%% %11.2f%%\n", "   idle rounds alone, one thread for 32",
                floorShared.median, floorShared.min, floorShared.max);
    results["station_cpu"] = {{"flashing_percent_per_slot", flash.median},
                              {"idle_32_percent", waiting.median},
                              {"idle_floor_thread_per_slot_percent", floorPerThread.median},
                              {"idle_floor_one_thread_percent", floorShared.median}};
  }

  // 4. Window start-up, offscreen: process start to the window shown.
  if (Wanted("4")) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("UARTBURN_EXIT_WHEN_SHOWN", "1", 1);
    std::vector<double> times;
    for (int r = 0; r < 10; ++r) {
      const Clock::time_point start = Clock::now();
      ChildProcess app(UARTBURN_APP_BINARY, {}, true, "/dev/null");
      if (app.ReadLine(10s) == "shown") {
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
      app.Wait(10s);
    }
    const Spread t = Of(times);
    std::printf("%-44s %10.1fms %10.1fms %10.1fms  < 300 ms\n", "4. window start-up (offscreen)",
                t.median, t.min, t.max);
    results["startup"] = {{"ms_median", t.median}, {"ms_min", t.min}, {"ms_max", t.max}};
  }

  std::ofstream json(jsonPath, std::ios::trunc);
  json << "{\n  \"cores\": " << cores;
  for (const auto& [name, values] : results) json << ",\n  \"" << name << "\": " << Json(values);
  json << "\n}\n";
  std::printf("\nwritten to %s\n", jsonPath.c_str());
  return 0;
}
