// Figures of the log forwarder, not assertions: a station's log of 100,000 and 200,000 records
// written while the database was away, counted while it stays away, then forwarded when it is
// back (lines per second, bytes read from the log against its size, read calls), and the cost
// of a poll while the database is away and of an idle poll once every line is in (CPU, page
// faults, bytes read). Against a throwaway PostgreSQL with fsync on, as a line's server runs.
// Bytes and read calls come from /proc/self/io (file reads only: libpq's socket goes by recv).
// Prints a table and writes JSON.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "database/log_forwarder.h"
#include "database/pg_connection.h"
#include "database/schema.h"
#include "station/json_line.h"
#include "tests/database/pg_cluster.h"

namespace {

using namespace uartburn::database;
using Clock = std::chrono::steady_clock;

struct Io {
  long long rchar = 0;  // bytes passed to read()
  long long syscr = 0;  // read calls
};

Io ReadIo() {
  Io io;
  std::ifstream in("/proc/self/io");
  std::string key;
  long long value = 0;
  while (in >> key >> value) {
    if (key == "rchar:") io.rchar = value;
    if (key == "syscr:") io.syscr = value;
  }
  return io;
}

// This thread's CPU time in seconds and its minor page faults.
struct Cpu {
  double seconds = 0;
  long faults = 0;
};

Cpu ThreadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return {static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9, usage.ru_minflt};
}

// A record as a station writes it (about 500 bytes).
std::string Record(int n, int i) {
  uartburn::station::JsonLine line;
  line.Add("time", "2026-12-25T08:00:00.000Z").Add("port", "ttyUSB" + std::to_string(i % 32));
  line.Add("result", "ok").AddNull("step").AddNull("reason").Add("attempt", 1).Add("board", i);
  line.Add("station", "line-1").Add("run", "r" + std::to_string(n)).Add("operator", "Zoë K");
  line.Add("lot", "L-2026-12-25-A").Add("work_order", "WO-88123").Add("serial", std::to_string(i));
  line.Add("serial_use", "passed").Add("image", "/srv/images/line-3/firmware-2.4.1-release.bin");
  line.Add("image_sha256", std::string(64, 'a')).Add("sent_sha256", std::string(64, 'a'));
  line.Add("blocks", 114).Add("seconds", 12.43, 2).Add("retries", 0);
  line.Add("record_id", "line-1/r" + std::to_string(n) + "/" + std::to_string(i));
  return line.Text();
}

struct Polls {
  double cpuMicros = 0;  // per poll
  double faults = 0;     // per poll
  double bytes = 0;      // per poll
};

Polls MeasurePolls(LogForwarder& forwarder, int count) {
  const Io io = ReadIo();
  const Cpu cpu = ThreadCpu();
  for (int i = 0; i < count; ++i) forwarder.ForwardOnce();
  const Cpu cpuAfter = ThreadCpu();
  const Io ioAfter = ReadIo();
  return {(cpuAfter.seconds - cpu.seconds) * 1e6 / count,
          static_cast<double>(cpuAfter.faults - cpu.faults) / count,
          static_cast<double>(ioAfter.rchar - io.rchar) / count};
}

struct Figure {
  int lines = 0;
  long long logBytes = 0;
  std::size_t counted = 0;     // waiting after the first poll while the database was away
  long long countBytes = 0;    // read by that poll
  Polls away;                  // later polls while it stays away
  std::size_t sent = 0;        // by the poll once it is back
  double seconds = 0;          // that poll's wall time
  long long sendBytes = 0;     // read by it
  long long sendReads = 0;     // read calls by it
  double cpuSeconds = 0;       // that poll's CPU on this thread
  Polls idle;                  // once all is in
  double steadyReadRatio = 0;  // then bytes read against bytes written, 10 lines a poll
  std::size_t steadySent = 0;
  long long stored = 0;
};

Figure Run(testing::PgCluster& cluster, const std::filesystem::path& folder, int lines) {
  Figure f;
  f.lines = lines;
  ForwarderSettings settings;
  settings.link.conninfo = cluster.Conninfo();
  settings.link.retryAfter = std::chrono::milliseconds(0);
  settings.logPath = (folder / ("boards-" + std::to_string(lines) + ".jsonl")).string();
  {
    std::ofstream log(settings.logPath, std::ios::binary);
    for (int i = 0; i < lines; ++i) log << Record(lines, i) << "\n";
  }
  f.logBytes = static_cast<long long>(std::filesystem::file_size(settings.logPath));
  cluster.StopImmediately();
  LogForwarder forwarder(settings);
  {
    const Io io = ReadIo();
    forwarder.ForwardOnce();
    f.countBytes = ReadIo().rchar - io.rchar;
    f.counted = forwarder.Status().waiting;
  }
  f.away = MeasurePolls(forwarder, 20);
  cluster.Start();
  {
    const Io io = ReadIo();
    const Cpu cpu = ThreadCpu();
    const auto start = Clock::now();
    f.sent = forwarder.ForwardOnce();
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    f.cpuSeconds = ThreadCpu().seconds - cpu.seconds;
    const Io after = ReadIo();
    f.sendBytes = after.rchar - io.rchar;
    f.sendReads = after.syscr - io.syscr;
  }
  f.idle = MeasurePolls(forwarder, 1000);
  {
    const Io io = ReadIo();
    long long written = 0;
    for (int poll = 0; poll < 100; ++poll) {
      std::string more;
      for (int i = 0; i < 10; ++i) more += Record(lines, lines + poll * 10 + i) + "\n";
      std::ofstream(settings.logPath, std::ios::binary | std::ios::app) << more;
      written += static_cast<long long>(more.size());
      f.steadySent += forwarder.ForwardOnce();
    }
    f.steadyReadRatio =
        static_cast<double>(ReadIo().rchar - io.rchar) / static_cast<double>(written);
  }
  f.stored = std::stoll(cluster.Sql("SELECT count(*) FROM uartburn.lines WHERE run = 'r" +
                                    std::to_string(lines) + "'"));
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "bench/forwarder-results.json";
  testing::PgCluster cluster(true);
  {
    PgConnection c(cluster.Conninfo());
    SetUpSchema(c);
  }
  const auto folder = std::filesystem::temp_directory_path() /
                      ("uartburn-forwarder-bench-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::vector<Figure> figures;
  for (const int lines : {100000, 200000}) figures.push_back(Run(cluster, folder, lines));
  std::filesystem::remove_all(folder);

  bool ok = true;
  std::printf("log forwarder (PostgreSQL with fsync on; a backlog written while it was away)\n");
  for (const Figure& f : figures) {
    const bool whole = f.counted == static_cast<std::size_t>(f.lines) &&
                       f.sent == static_cast<std::size_t>(f.lines) && f.steadySent == 1000 &&
                       f.stored == f.lines + 1000;
    ok = ok && whole;
    std::printf("  %d lines, %.1f MB%s\n", f.lines, static_cast<double>(f.logBytes) / 1e6,
                whole ? "" : "  (NOT ALL COUNTED, SENT AND STORED)");
    std::printf("    counted while away: %zu waiting, %.2f x the log read\n", f.counted,
                static_cast<double>(f.countBytes) / static_cast<double>(f.logBytes));
    std::printf("    a poll while away: %.0f us CPU, %.0f page faults, %.0f bytes read\n",
                f.away.cpuMicros, f.away.faults, f.away.bytes);
    std::printf(
        "    sent when back: %.0f lines/s (%.2f s, %.2f s CPU here), %.2f x the log read in "
        "%lld read calls\n",
        static_cast<double>(f.sent) / f.seconds, f.seconds, f.cpuSeconds,
        static_cast<double>(f.sendBytes) / static_cast<double>(f.logBytes), f.sendReads);
    std::printf("    an idle poll, all in: %.1f us CPU, %.1f page faults, %.0f bytes read\n",
                f.idle.cpuMicros, f.idle.faults, f.idle.bytes);
    std::printf("    then 10 lines written a poll, 100 polls: %.2f x what was written read\n",
                f.steadyReadRatio);
  }
  std::ofstream json(out);
  json << "{";
  for (std::size_t i = 0; i < figures.size(); ++i) {
    const Figure& f = figures[i];
    const std::string k = "\"backlog_" + std::to_string(f.lines) + "_";
    json << (i ? ", " : "") << k << "log_bytes\": " << f.logBytes << ", " << k
         << "count_read_ratio\": "
         << static_cast<double>(f.countBytes) / static_cast<double>(f.logBytes) << ", " << k
         << "away_poll_cpu_us\": " << f.away.cpuMicros << ", " << k
         << "away_poll_bytes\": " << f.away.bytes << ", " << k
         << "lines_per_second\": " << static_cast<long>(static_cast<double>(f.sent) / f.seconds)
         << ", " << k << "send_read_ratio\": "
         << static_cast<double>(f.sendBytes) / static_cast<double>(f.logBytes) << ", " << k
         << "send_read_calls\": " << f.sendReads << ", " << k
         << "idle_poll_cpu_us\": " << f.idle.cpuMicros << ", " << k
         << "idle_poll_faults\": " << f.idle.faults << ", " << k
         << "idle_poll_bytes\": " << f.idle.bytes << ", " << k
         << "steady_read_ratio\": " << f.steadyReadRatio << ", " << k
         << "all_stored\": " << (f.stored == f.lines + 1000 ? "true" : "false");
  }
  json << "}\n";
  return ok ? 0 : 1;
}
