#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <iostream>
#include <memory>
#include <vector>

#include "cli/cli_options.h"
#ifdef UARTBURN_WITH_DATABASE
#include "cli/database_command.h"
#include "database/pool_allocator.h"
#include "database/station_database.h"
#endif
#include "cli/doctor.h"
#include "cli/port_listing.h"
#include "cli/progress_display.h"
#include "cli/terminal_session.h"
#include "cli/terminal_text.h"
#include "common/native_text.h"
#include "common/version.h"
#include "frontend/operator_signals.h"
#include "station/port_download.h"
#include "station/station_run.h"

namespace {

using namespace uartburn;
using namespace uartburn::cli;
using namespace uartburn::frontend;
using namespace uartburn::station;

std::atomic<bool> interrupted{false};
// The run in service, if any: what a stop request stops and a resume resumes.
std::atomic<StationRun*> runInService{nullptr};

// Records the log could not take were said as they failed; the count is said once more at the
// end.
void SayUnsaved(const Reporter& reporter) {
  const std::size_t unsaved = reporter.UnsavedRecords().size();
  if (unsaved == 0) return;
  std::cerr << "uartburn-cli: " << unsaved << (unsaved == 1 ? " record" : " records")
            << " could not be saved (shown above as 'unsaved record'): "
            << reporter.RecordsFailing() << "\n";
}

int Usage(const std::string& message) {
  std::cerr << "uartburn-cli: " << message << "\n(see uartburn-cli --help)\n";
  return 2;
}

RunMode ModeOf(const CliOptions& options) {
  RunMode mode;
  mode.station = options.station;
  mode.allowEmpty = options.allowEmpty;
  mode.retries = options.retries;
  if (options.syncTimeoutSeconds) {
    mode.syncTimeout = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(*options.syncTimeoutSeconds));
  }
  return mode;
}

}  // namespace

int main(int argc, char** argv) {
  KeepStandardStreamsOpen();
  const std::vector<std::string> args = uartburn::ProgramArguments(argc, argv);
#ifdef UARTBURN_WITH_DATABASE
  if (IsDatabaseCommand(args)) {
    try {
      return RunDatabaseCommand(ParseDatabaseCommand(args), std::cout, std::cerr);
    } catch (const UsageError& e) {
      return Usage(e.what());
    }
  }
#endif
  CliOptions options;
  try {
    options = ParseCliOptions(args);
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
  if (options.doctor) {
    return RunDoctor(ResolvePorts(options.ports), std::cout,
                     options.json ? DoctorFormat::JsonLines : DoctorFormat::Text);
  }
  if (options.list) {
    PrintPortList(std::cout, options.json);
    return 0;
  }
  std::unique_ptr<PreparedRun> prepared;
  RunMode mode = ModeOf(options);
#ifdef UARTBURN_WITH_DATABASE
  // The store of the run's serial pool, if it takes its values from one: opened by PrepareRun,
  // it lives with prepared->serials.
  database::PoolStore* pool = nullptr;
  mode.serialPool = database::PoolAllocatorOpener(
      options.database, "--database", [&pool](database::PoolStore& store) { pool = &store; });
#endif
  try {
    prepared = PrepareRun(options, std::move(mode));
  } catch (const RunError& e) {
    if (e.Usage()) return Usage(e.what());
    std::cerr << "uartburn-cli: " << e.what() << "\n";
    return 2;
  }
  // A second Ctrl-C while hooks run after the stop: they are killed at once, lines written.
  static std::atomic<bool> hooksCutShort{false};
  OperatorActions actions;
  actions.cutShort = &hooksCutShort;
  actions.stop = [] {
    if (StationRun* run = runInService) run->Stop();
  };
  actions.resume = [] {
    if (StationRun* run = runInService) run->ResumeAll();
  };
  CatchOperatorSignals(&app, interrupted, actions);
  if (options.station) ResumeOnEnter(&app, actions.resume);
  bool live = !options.trace && StderrIsTerminal();
  // After CatchOperatorSignals: the session calls the handlers installed before it.
  std::unique_ptr<TerminalSession> terminal;
  if (live) {
    terminal = std::make_unique<TerminalSession>(0, 2);
    live = terminal->MovesCursor();
    if (!live) terminal.reset();
  }
  // Broken at words to the terminal's width, as the live lines are: a line the terminal wraps
  // cuts an offset in two.
  const std::size_t columns = terminal ? LiveLineColumns(terminal->Size()) : 0;
  for (const std::string& warning : prepared->image.warnings) {
    std::cerr << WrapToColumns("uartburn-cli: warning: " + options.imagePath + ": " + warning,
                               columns, "  ")
              << "\n";
  }
  DisplaySettings displaySettings;
  displaySettings.resumeHint =
      ResumeHint(StdinIsTerminal(), static_cast<long>(QCoreApplication::applicationPid()));
  displaySettings.shortResumeHint =
      ShortResumeHint(StdinIsTerminal(), static_cast<long>(QCoreApplication::applicationPid()));
  displaySettings.totals = options.station;
  if (terminal) displaySettings.size = [&terminal] { return terminal->Size(); };
  ProgressDisplay display(options.ports, live, stderr, displaySettings);
  QTimer redraw;
  QObject::connect(&redraw, &QTimer::timeout, &app, [&display] { display.Tick(); });
  redraw.start(ProgressDisplay::RedrawSpacing);

#ifdef UARTBURN_WITH_DATABASE
  // Before the first board: a database that cannot be used is said now, not after a shift.
  std::unique_ptr<database::StationDatabase> database;
  try {
    database = database::StartStationDatabase(
        prepared->plan, prepared->stationId, prepared->labels, pool,
        [&display](const std::string& line) { display.Print("uartburn-cli: " + line); },
        prepared->runId);
  } catch (const std::exception& e) {
    display.Finish();
    terminal.reset();
    std::cerr << "uartburn-cli: " << e.what() << "\n";
    return 2;
  }
  QTimer databaseNotes;
  if (database) {
    QObject::connect(&databaseNotes, &QTimer::timeout, &app, [&database] { database->Look(); });
    databaseNotes.start(1000);
  }
#else
  if (options.database) {
    display.Finish();
    terminal.reset();
    return Usage("--database: this build of uartburn-cli has no database client (libpq)");
  }
#endif
  station::SlotView* view = &display;
#ifdef UARTBURN_WITH_DATABASE
  if (database) view = &database->Watching(display);
#endif
  StationRun run(*prepared, *view);
#ifdef UARTBURN_WITH_DATABASE
  if (database) run.SetRecordForwarding(&database->Records());
#endif
  run.SetHooksCutShort(&hooksCutShort);
  if (options.trace) run.SetTrace([&display](const std::string& line) { display.Print(line); });
  // The main thread waits in its event loop, where signals and Enter reach it.
  run.onFinished = [&app] { QMetaObject::invokeMethod(&app, "quit", Qt::QueuedConnection); };
  runInService = &run;
  run.Start();
  app.exec();
  run.Wait();
  runInService = nullptr;
#ifdef UARTBURN_WITH_DATABASE
  if (database) database->Finish();  // the log's last lines go in before the summary
#endif
  // The hooks' lines went out with the display's last.
  display.Finish();
  // With --json, standard output holds JSON lines only.
  std::ostream& lines = options.json ? std::cerr : std::cout;
  // The summary broken at words where it goes to the terminal, as the warnings are.
  const bool linesOnTerminal = terminal && (options.json || StdoutIsStderrTerminal());
  const std::size_t summaryColumns = linesOnTerminal ? LiveLineColumns(terminal->Size()) : 0;
  terminal.reset();
  if (options.station) {
    lines << WrapLinesToColumns(run.SummaryText(), summaryColumns, "  ") << std::flush;
    run.EmitSummary();
  } else if (!options.json && !(live && StdoutIsStderrTerminal())) {
    // With --json the display has said it on standard error already, and the live lines on
    // the terminal that is standard output too.
    for (std::size_t i = 0; i < options.ports.size(); ++i) {
      lines << FormatResultLine(options.ports[i], run.Results()[i]) << "\n";
    }
  }
  SayUnsaved(run.Events());
  return run.Verdict().ExitStatus();
}
