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
#else
#include <fcntl.h>
#include <unistd.h>
#include <QSocketNotifier>
#endif

#include "cli/cli_options.h"
#include "cli/doctor.h"
#include "cli/port_download.h"
#include "cli/progress_display.h"
#include "cli/stop_broadcast.h"
#include "common/version.h"
#include "download/image_file.h"
#include "protocol/port_list.h"

namespace {

std::atomic<bool> interrupted{false};

#ifndef _WIN32
int wakePipe[2] = {-1, -1};

void OnInterrupt(int) {
  interrupted = true;
  const char byte = 1;
  (void)!write(wakePipe[1], &byte, 1);
}

// Ctrl-C and SIGTERM ask every download to stop; the same signal again ends the program at
// once (SA_RESETHAND puts that signal's default back).
void CatchInterrupts(uartburn::cli::StopBroadcast& stops, QObject* context) {
  if (pipe(wakePipe) != 0) return;
  fcntl(wakePipe[0], F_SETFD, FD_CLOEXEC);
  fcntl(wakePipe[1], F_SETFD, FD_CLOEXEC);
  fcntl(wakePipe[1], F_SETFL, O_NONBLOCK);
  auto* notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [&stops] {
    char bytes[16];
    (void)!read(wakePipe[0], bytes, sizeof bytes);
    stops.StopAll();
  });
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}
#else
void OnInterrupt(int signal) {
  interrupted = true;
  std::signal(signal, SIG_DFL);
}
void CatchInterrupts(uartburn::cli::StopBroadcast&, QObject*) {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  using namespace uartburn;
  using namespace uartburn::cli;
  CliOptions options;
  try {
    options = ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::cerr << "uartburn-cli: " << e.what() << "\n(see uartburn-cli --help)\n";
    return 2;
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
    for (const PortEntry& port : ListPorts()) std::cout << port.name << "\n";
    return 0;
  }
  ByteString image;
  try {
    image = ReadImageFile(options.image);
  } catch (const std::exception& e) {
    std::cerr << "uartburn-cli: " << e.what() << "\n";
    return 2;
  }
  const std::vector<std::string> devices = ResolvePorts(options.ports);
  if (const auto same = FindSameDevice(devices)) {
    std::cerr << "uartburn-cli: --port " << options.ports[same->first] << " and --port "
              << options.ports[same->second] << " are the same device (" << devices[same->first]
              << "); give each port once\n(see uartburn-cli --help)\n";
    return 2;
  }

  StopBroadcast stops;
  CatchInterrupts(stops, &app);
  const Clock::time_point start = Clock::now();
  const bool live = !options.trace && isatty(STDERR_FILENO);
  ProgressDisplay display(options.ports, live, stderr);
  std::optional<Clock::duration> syncTimeout;
  if (options.syncTimeoutSeconds) {
    syncTimeout = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(*options.syncTimeoutSeconds));
  }

  const std::size_t count = options.ports.size();
  std::vector<PortResult> results(count);
  std::vector<std::unique_ptr<QThread>> threads;
  std::size_t running = count;
  for (std::size_t i = 0; i < count; ++i) {
    PortJob job;
    job.label = options.ports[i];
    job.device = devices[i];
    job.image = &image;
    job.syncTimeout = syncTimeout;
    job.interrupted = &interrupted;
    job.stops = &stops;
    job.start = start;
    job.progress = [&display, i](int sent, int total, double seconds) {
      display.Update(i, sent, total, seconds);
    };
    if (options.trace) job.trace = [&display](const std::string& line) { display.Print(line); };
    job.note = [&display](const std::string& line) { display.Print(line); };
    // Each port has its own thread and event loop, so one slow device holds up no other.
    threads.emplace_back(
        QThread::create([&results, i, job] { results[i] = RunPortDownload(job); }));
    QObject::connect(threads.back().get(), &QThread::finished, &app, [&running, &app] {
      if (--running == 0) app.quit();
    });
    threads.back()->start();
  }
  // The main thread waits in its event loop, where the interrupt reaches it.
  if (count > 0) app.exec();
  for (auto& thread : threads) thread->wait();

  bool allOk = true;
  for (std::size_t i = 0; i < count; ++i) {
    std::cout << FormatResultLine(options.ports[i], results[i]) << "\n";
    allOk = allOk && results[i].ok;
  }
  return allOk ? 0 : 1;
}
