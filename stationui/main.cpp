#include <QApplication>
#include <QSysInfo>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>

#include "common/native_text.h"
#include "common/version.h"
#include "frontend/operator_signals.h"
#include "stationui/loop_latency_probe.h"
#include "stationui/profile_words.h"
#include "stationui/start_failure.h"
#include "stationui/station_header.h"
#include "stationui/station_language.h"
#include "stationui/station_options.h"
#include "stationui/station_page.h"
#include "stationui/station_profile.h"
#include "stationui/station_window.h"

namespace {

using namespace uartburn::stationui;

// Whether a person could see a dialog: a window system that shows windows (not the offscreen
// one of tests and scripts, unless they ask for it).
bool DialogSeen() {
  const std::string platform = std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
  if (platform == "offscreen" || platform == "minimal") {
    return std::getenv("UARTBURN_EXIT_WHEN_SHOWN") != nullptr;
  }
  return QSysInfo::kernelType() == "winnt" || std::getenv("DISPLAY") ||
         std::getenv("WAYLAND_DISPLAY");
}

// Said on standard error; started without a terminal (from the desktop entry) also in a
// dialog, or nobody would see why nothing happened.
// `words`: the message in the window's language, where it has its own; empty: `message`.
int StartFailed(int argc, char** argv, const std::string& lang, const std::string& message,
                const std::function<QString()>& words = {}) {
  std::cerr << "uartburn-station: " << message << "\n(see uartburn-station --help)\n";
  if (uartburn::frontend::StderrIsTerminal() || !DialogSeen()) return 2;
  QApplication app(argc, argv);
  const StationLanguage language(StationLocale(lang));
  ShowStartFailure(words ? words() : QString::fromStdString(message));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  uartburn::frontend::KeepStandardStreamsOpen();
  StationOptions options;
  const std::vector<std::string> args = uartburn::ProgramArguments(argc, argv);
  try {
    options = ParseStationOptions(args);
  } catch (const uartburn::UsageError& e) {
    return StartFailed(argc, argv, LanguageAsked(args), e.what(), [&e] { return UsageWords(e); });
  }
  // Answered before any window system is asked for.
  if (options.help) {
    std::cout << StationUsage << "\nuartburn-station " << uartburn::ToolVersion << "\n";
    return 0;
  }
  if (options.version) {
    std::cout << "uartburn-station " << uartburn::ToolVersion << "\n";
    return 0;
  }
  StationSetup setup = options.setup;
  if (!options.profilePath.empty()) {
    try {
      setup = LoadStationProfile(options.profilePath);
      setup.json = options.setup.json;  // how this run reports, beside the profile's settings
    } catch (const ProfileError& e) {
      return StartFailed(argc, argv, options.lang, e.what(), [&e] { return ProfileWords(e); });
    }
  }
  // Everything wrong with the setup is said before the window opens and any port is touched.
  std::unique_ptr<PreparedStation> prepared;
  if (options.startNow || !options.profilePath.empty()) {
    try {
      prepared = PrepareStation(setup);
    } catch (const LaunchError& e) {
      return StartFailed(argc, argv, options.lang, e.what(), [&e] { return LaunchWords(e); });
    }
    for (const std::string& warning : prepared->image.warnings) {
      std::cerr << "uartburn-station: warning: " << setup.imagePath << ": " << warning << "\n";
    }
  }

  QApplication app(argc, argv);
  app.setApplicationName("uartburn-station");
  const StationLanguage language(StationLocale(options.lang));
  StationWindow window;
  window.SetQuiet(options.quiet);
  if (prepared) {
    window.Launch(std::move(prepared));
  } else {
    window.ShowSetup(setup);
  }
  window.show();
  // Ctrl-C, SIGTERM or SIGHUP stop every slot (in-flight attempts recorded as stopped) and
  // close the window; SIGUSR1 resumes paused slots, as with the CLI.
  std::atomic<bool> interrupted{false};
  uartburn::frontend::OperatorActions actions;
  actions.stop = [&window] { window.StopAndClose(); };
  actions.resume = [&window] { window.ResumeAll(); };
  // A second stop signal kills the hooks still running, as a second close does.
  actions.cutShort = window.HooksCutShortFlag();
  uartburn::frontend::CatchOperatorSignals(&app, interrupted, actions);
  // For the benchmark: how late the event loop runs, written at the end.
  std::unique_ptr<LoopLatencyProbe> probe;
  const char* latencyPath = std::getenv("UARTBURN_LOOP_LATENCY");
  if (latencyPath) probe = std::make_unique<LoopLatencyProbe>();
  // For the start-up benchmark and the README's picture: say when the tiles are up (saving
  // what the window shows where asked, after UARTBURN_SCREENSHOT_AFTER_MS), then leave.
  if (std::getenv("UARTBURN_EXIT_WHEN_SHOWN")) {
    const char* after = std::getenv("UARTBURN_SCREENSHOT_AFTER_MS");
    QTimer::singleShot(after ? std::atoi(after) : 0, &window, [&window, &app] {
      if (const char* path = std::getenv("UARTBURN_SCREENSHOT")) window.grab().save(path);
      std::printf("shown\n");
      // What the header says of who flashes, for the tests of text outside ASCII on each system.
      if (StationPage* page = window.Page()) {
        std::printf("header: %s\n", page->Header()->ProductionText().toUtf8().constData());
      }
      std::fflush(stdout);
      // exit(), not quit(): Qt 6.4's quit() asks every window to close, which loops for ever
      // offscreen on Windows.
      if (window.Running()) {
        window.Stop();  // exits once every slot has ended
      } else {
        QCoreApplication::exit(0);
      }
    });
    QObject::connect(&window, &StationWindow::stopped, &app, [] { QCoreApplication::exit(0); });
  }
  const int status = app.exec();
  if (probe && !probe->WriteTo(latencyPath)) {
    std::cerr << "uartburn-station: cannot write " << latencyPath << "\n";
  }
  return status != 0 ? status : window.ExitStatus();
}
