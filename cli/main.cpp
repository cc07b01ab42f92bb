#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include "cli/cli_options.h"
#include "cli/port_download.h"
#include "cli/progress_display.h"
#include "download/image_file.h"
#include "protocol/port_list.h"

namespace {

std::atomic<bool> interrupted{false};

void OnInterrupt(int) {
  interrupted = true;
  std::signal(SIGINT, SIG_DFL);  // a second Ctrl-C ends the program at once
}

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
    std::cout << CliUsage;
    return 0;
  }
  // Qt's own event dispatcher wakes faster than the GLib one, and nothing here needs GLib.
  qputenv("QT_NO_GLIB", "1");
  QCoreApplication app(argc, argv);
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

  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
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
  const std::vector<std::string> devices = ResolvePorts(options.ports);
  std::vector<std::unique_ptr<QThread>> threads;
  for (std::size_t i = 0; i < count; ++i) {
    PortJob job;
    job.label = options.ports[i];
    job.device = devices[i];
    job.image = &image;
    job.syncTimeout = syncTimeout;
    job.interrupted = &interrupted;
    job.start = start;
    job.progress = [&display, i](int sent, int total, double seconds) {
      display.Update(i, sent, total, seconds);
    };
    if (options.trace) job.trace = [&display](const std::string& line) { display.Print(line); };
    // Each port has its own thread and event loop, so one slow device holds up no other.
    threads.emplace_back(
        QThread::create([&results, i, job] { results[i] = RunPortDownload(job); }));
    threads.back()->start();
  }
  for (auto& thread : threads) thread->wait();

  bool allOk = true;
  for (std::size_t i = 0; i < count; ++i) {
    std::cout << FormatResultLine(options.ports[i], results[i]) << "\n";
    allOk = allOk && results[i].ok;
  }
  return allOk ? 0 : 1;
}
