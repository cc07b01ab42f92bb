#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define STDERR_FILENO 2
#define STDIN_FILENO 0
#else
#include <fcntl.h>
#include <unistd.h>
#include <QSocketNotifier>
#endif

#include "cli/cli_options.h"
#include "cli/doctor.h"
#include "cli/port_listing.h"
#include "cli/progress_display.h"
#include "common/version.h"
#include "download/image_checks.h"
#include "protocol/port_list.h"
#include "station/attempt_record.h"
#include "station/broadcast.h"
#include "station/port_download.h"
#include "station/reporter.h"
#include "station/station.h"
#include "station/station_summary.h"

namespace {

using namespace uartburn;
using namespace uartburn::cli;
using namespace uartburn::station;

std::atomic<bool> interrupted{false};
// The station in service, if any: what Ctrl-C stops and Enter resumes.
std::atomic<Station*> stationInService{nullptr};

// The operator resumes every paused station slot.
void ResumePaused(Broadcast& resumes) {
  if (Station* station = stationInService) station->ResumeAll();
  resumes.CallAll();
}

#ifndef _WIN32
int wakePipe[2] = {-1, -1};
constexpr char InterruptByte = 'i';
constexpr char ResumeByte = 'r';

void OnInterrupt(int) {
  interrupted = true;
  (void)!write(wakePipe[1], &InterruptByte, 1);
}
void OnResume(int) {
  (void)!write(wakePipe[1], &ResumeByte, 1);
}

// Ctrl-C and SIGTERM ask every download to stop; the same signal again ends the program at
// once (SA_RESETHAND puts that signal's default back). SIGUSR1 resumes paused station slots.
void CatchSignals(Broadcast& stops, Broadcast& resumes, QObject* context) {
  if (pipe(wakePipe) != 0) return;
  fcntl(wakePipe[0], F_SETFD, FD_CLOEXEC);
  fcntl(wakePipe[1], F_SETFD, FD_CLOEXEC);
  fcntl(wakePipe[1], F_SETFL, O_NONBLOCK);
  auto* notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [&stops, &resumes] {
    char bytes[16];
    const ssize_t n = read(wakePipe[0], bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; ++i) {
      if (bytes[i] == InterruptByte) {
        if (Station* station = stationInService) station->Stop();
        stops.CallAll();
      }
      if (bytes[i] == ResumeByte) ResumePaused(resumes);
    }
  });
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  struct sigaction resume {};
  resume.sa_handler = OnResume;
  sigemptyset(&resume.sa_mask);
  resume.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &resume, nullptr);
}

// Enter on the terminal resumes every paused slot.
void ResumeOnEnter(Broadcast& resumes, QObject* context) {
  if (!isatty(STDIN_FILENO)) return;
  auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [&resumes, notifier] {
    char bytes[256];
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n <= 0) {
      notifier->setEnabled(false);  // end of input: nothing more to wait for
      return;
    }
    ResumePaused(resumes);
  });
}
#else
void OnInterrupt(int signal) {
  interrupted = true;
  std::signal(signal, SIG_DFL);
}
void CatchSignals(Broadcast&, Broadcast&, QObject*) {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
}
void ResumeOnEnter(Broadcast&, QObject*) {}
#endif

int Usage(const std::string& message) {
  std::cerr << "uartburn-cli: " << message << "\n(see uartburn-cli --help)\n";
  return 2;
}

// Runs `work(i)` for every port on a thread of its own with its own event loop, so that one
// slow device holds up no other; the main thread waits in its event loop, where signals and
// Enter reach it.
template <typename Work>
void RunOnPortThreads(QCoreApplication& app, std::size_t count, Work work) {
  std::vector<std::unique_ptr<QThread>> threads;
  std::size_t running = count;
  for (std::size_t i = 0; i < count; ++i) {
    threads.emplace_back(QThread::create([&work, i] { work(i); }));
    QObject::connect(threads.back().get(), &QThread::finished, &app, [&running, &app] {
      if (--running == 0) app.quit();
    });
    threads.back()->start();
  }
  if (count > 0) app.exec();
  for (auto& thread : threads) thread->wait();
}

}  // namespace

int main(int argc, char** argv) {
  CliOptions options;
  try {
    options = ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    return Usage(e.what());
  }
  if (options.help) {
    std::cout << CliUsage << "\nuartburn-cli " << ToolVersion << "\n";
    return 0;
  }
  if (options.version) {
    std::cout << "uartburn-cli " << ToolVersion << "\n";
    return 0;
  }
  // Qt's own event dispatcher wakes faster than the GLib one, and nothing here needs GLib.
  qputenv("QT_NO_GLIB", "1");
  QCoreApplication app(argc, argv);
  if (options.doctor) return RunDoctor(ResolvePorts(options.ports), std::cout);
  if (options.list) {
    PrintPortList(std::cout, options.json);
    return 0;
  }

  // Everything that can be wrong with the image is said before any port is opened.
  FirmwareImage image;
  try {
    image = LoadFirmwareImage(options.image, options.allowEmpty);
  } catch (const ImageError& e) {
    std::cerr << "uartburn-cli: " << e.what() << "\n";
    return 2;
  }
  for (const std::string& warning : image.warnings) {
    std::cerr << "uartburn-cli: warning: " << options.image << ": " << warning << "\n";
  }
  const std::vector<std::string> devices = ResolvePorts(options.ports);
  if (const auto same = FindSameDevice(devices)) {
    return Usage("--port " + options.ports[same->first] + " and --port " +
                 options.ports[same->second] + " are the same device (" + devices[same->first] +
                 "); give each port once");
  }
  std::unique_ptr<RecordLog> log;
  if (!options.logPath.empty()) {
    try {
      log = std::make_unique<RecordLog>(options.logPath);
    } catch (const std::exception& e) {
      return Usage(e.what());
    }
  }

  Broadcast stops;
  Broadcast resumes;
  CatchSignals(stops, resumes, &app);
  if (options.station) ResumeOnEnter(resumes, &app);
  const Clock::time_point start = Clock::now();
  const bool live = !options.trace && isatty(STDERR_FILENO);
  ProgressDisplay display(options.ports, live, stderr);
  Reporter reporter(options.ports, display, log.get(), options.json, image);
  std::optional<Clock::duration> syncTimeout;
  if (options.syncTimeoutSeconds) {
    syncTimeout = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(*options.syncTimeoutSeconds));
  }

  const std::size_t count = options.ports.size();
  std::vector<PortJob> jobs(count);
  for (std::size_t i = 0; i < count; ++i) {
    PortJob& job = jobs[i];
    job.index = i;
    job.label = options.ports[i];
    job.device = devices[i];
    job.image = &image;
    job.reporter = &reporter;
    job.syncTimeout = syncTimeout;
    job.interrupted = &interrupted;
    job.stops = &stops;
    job.start = start;
    if (options.trace) job.trace = [&display](const std::string& line) { display.Print(line); };
    job.note = [&display](const std::string& line) { display.Print(line); };
  }
  // With --json, standard output holds JSON lines only.
  std::ostream& lines = options.json ? std::cerr : std::cout;

  if (options.station) {
    StationConfig config;
    config.labels = options.ports;
    config.devices = devices;
    config.settings.settle = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(options.settleSeconds));
    config.settings.maxAttempts = options.maxAttempts;
    config.syncTimeout = syncTimeout;
    if (options.trace) config.trace = jobs[0].trace;
    Station station(config, image, reporter);
    station.onFinished = [&app] { QMetaObject::invokeMethod(&app, "quit", Qt::QueuedConnection); };
    stationInService = &station;
    station.Start();
    if (count > 0) app.exec();
    station.Wait();
    stationInService = nullptr;
    const std::vector<SlotCounts> counts = station.Counts();
    const double seconds = station.Seconds();
    lines << FormatStationSummary(options.ports, counts, seconds);
    reporter.Emit(StationSummaryEvent(options.ports, counts, seconds));
    if (reporter.LogFailed()) return 1;
    for (const SlotCounts& c : counts) {
      if (c.failedAttempts > 0) return 1;
    }
    return 0;
  }

  std::vector<PortResult> results(count);
  RunOnPortThreads(app, count, [&](std::size_t i) { results[i] = RunPortDownload(jobs[i]); });
  bool allOk = true;
  for (std::size_t i = 0; i < count; ++i) {
    lines << FormatResultLine(options.ports[i], results[i]) << "\n";
    allOk = allOk && results[i].ok;
  }
  return allOk && !reporter.LogFailed() ? 0 : 1;
}
