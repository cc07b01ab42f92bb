#include "station/station_run.h"

#include <QThread>
#include <chrono>
#include <cstdio>

#include "download/download.h"
#include "station/hook_process.h"
#include "station/host_files.h"
#include "station/run_id.h"
#include "station/run_mark.h"
#include "station/serial_log_scan.h"
#include "station/station_summary.h"

namespace uartburn::station {

namespace {

// The run so far with one entry per port (none yet: nothing done).
RunSoFar PerPort(RunSoFar soFar, std::size_t ports) {
  soFar.boards.resize(ports, 0);
  soFar.counts.resize(ports);
  soFar.portsOpened.resize(ports, false);
  return soFar;
}

}  // namespace

struct StationRun::Port {
  PortJob job;
  std::atomic<int> resumeGeneration{0};
  Broadcast wakes;  // a resume wakes the slot's thread at once
  std::unique_ptr<QThread> thread;
  SlotCounts counts;
  bool portOpened = false;  // station: the slot's port opened at some time of the run
  int boards = 0;           // station: the last board number given
};

RunProblem ImageProblem(const ImageError& e, const std::string& path) {
  using Kind = RunProblem::Kind;
  switch (e.kind) {
    case ImageError::Kind::Unreadable:
      return {Kind::ImageUnreadable, {path, std::to_string(e.systemCode)}};
    case ImageError::Kind::NotAFile:
      return {Kind::ImageNotAFile, {path}};
    case ImageError::Kind::TooLarge:
      return {Kind::ImageTooLarge, {path, std::to_string(e.size)}};
    case ImageError::Kind::IntelHex:
    case ImageError::Kind::SRecord:
      return {Kind::ImageText, {path}};
    case ImageError::Kind::NothingToWrite:
      break;
  }
  return {Kind::ImageEmpty, {path}};
}

std::unique_ptr<PreparedRun> PrepareRun(const StationPlan& plan, RunMode mode, SettingNames names) {
  auto prepared = std::make_unique<PreparedRun>();
  prepared->plan = plan;
  try {
    CheckStationPlan(plan, names);
  } catch (const PlanError& e) {
    throw RunError(e.what(), true, e.problem);
  } catch (const UsageError& e) {
    throw RunError(e.what(), true);
  }
  // Everything that can be wrong with the image is said before any port is opened.
  try {
    prepared->image = LoadFirmwareImage(plan.imagePath, mode.allowEmpty);
    if (mode.checkImage) mode.checkImage(prepared->image);
  } catch (const RunError&) {
    throw;
  } catch (const ImageError& e) {
    throw RunError(e.what(), false, ImageProblem(e, plan.imagePath));
  } catch (const std::exception& e) {
    throw RunError(e.what(), false);
  }
  prepared->labels = plan.ports;
  std::vector<std::string> named;
  for (const std::string& port : plan.ports) {
    named.push_back(mode.portName ? mode.portName(port) : port);
  }
  prepared->devices = ResolvePorts(named);
  if (const auto same = FindSameDevice(prepared->devices)) {
    throw RunError(
        "the ports " + plan.ports[same->first] + " and " + plan.ports[same->second] +
            " are the same device (" + prepared->devices[same->first] + "); give each port once",
        true,
        {RunProblem::Kind::SameDevice,
         {plan.ports[same->first], plan.ports[same->second], prepared->devices[same->first]}});
  }
  prepared->stationId = plan.stationId.empty() ? HostName() : plan.stationId;
  prepared->runId = NewRunId();
  std::optional<std::map<std::string, std::string>> logged;  // the log's serial values, if read
  if (!plan.logPath.empty()) {
    if (const std::string problem = LogPathProblem(plan.logPath, plan.imagePath);
        !problem.empty()) {
      throw RunError(problem, true, {RunProblem::Kind::LogPath, {plan.logPath}});
    }
    try {
      // Locked for the run: a second station on this log is refused, naming this one.
      prepared->log = std::make_unique<RecordLog>(plan.logPath, "station " + prepared->stationId);
      // The ports a board of an earlier run may be left in (for the first run; StationRun
      // looks again for later ones) and the serial values the log holds, from one read.
      if (mode.station) {
        LogScan scan = ScanLog(plan.logPath, prepared->stationId);
        logged = std::move(scan.serials);  // to the serial source; the run keeps the ports
        prepared->scanned = std::move(scan);
      }
    } catch (const std::exception& e) {
      throw RunError(e.what(), true, {RunProblem::Kind::LogOpen, {plan.logPath}});
    }
  }
  prepared->production = ProductionOf(plan);
  try {
    prepared->hookWords = HookWordsOf(plan, names);
    if (!prepared->hookWords.empty()) {
      // Found before the first board, not after it has passed.
      if (const std::string problem = HookProgramProblem(prepared->hookWords); !problem.empty()) {
        throw RunError(problem, false, {RunProblem::Kind::HookProgram, {prepared->hookWords[0]}});
      }
    }
    if (auto serial = SerialSettingsOf(plan, names)) {
      serial->stationId = prepared->stationId;  // who takes, in the journal of takes
      serial->runId = prepared->runId;
      if (serial->pool.empty()) {
        prepared->serials = std::make_unique<SerialSource>(*serial, std::move(logged));
      } else if (mode.serialPool) {
        prepared->serials = mode.serialPool(*serial, plan, plan.ports);
      } else {
        const std::string setting = SettingName("serial_pool", names);
        throw RunError(setting + ": this build has no database client (libpq)", true,
                       {RunProblem::Kind::NoDatabaseClient, {setting}});
      }
      // One-shot: every port gets a value, or none is sent anything; a station needs one to
      // begin with (one that runs out later pauses its slots).
      const std::size_t needed = mode.station ? 1 : plan.ports.size();
      if (prepared->serials->Remaining() < needed) {
        throw SerialError(
            prepared->serials->UsedUpReason() +
                (mode.station ? std::string()
                              : " (" + std::to_string(needed) + " ports need a value each)"),
            prepared->serials->UsedUpProblem());
      }
    }
  } catch (const RunError&) {
    throw;
  } catch (const PlanError& e) {
    throw RunError(e.what(), true, e.problem);
  } catch (const UsageError& e) {
    throw RunError(e.what(), true);
  } catch (const SerialError& e) {
    throw RunError(e.what(), false, e.problem);
  } catch (const std::exception& e) {
    throw RunError(e.what(), false);
  }
  prepared->mode = std::move(mode);
  return prepared;
}

StationRun::StationRun(PreparedRun& prepared, SlotView& view, std::FILE* out)
    : prepared_(prepared),
      reporter_(prepared.labels, view, prepared.log.get(), prepared.plan.json, prepared.image,
                prepared.runId, out),
      quota_(prepared.mode.station ? prepared.plan.count : 0,
             SumCounts(prepared.soFar.counts).Passed()),
      before_(PerPort(prepared.soFar, prepared.labels.size())) {
  reporter_.SetStationId(prepared.stationId);
  // Started again after a Stop (the window): the same run goes on, no line id given twice.
  reporter_.ContinueLineIds(before_.lineIds);
  reporter_.SetProduction(prepared.production);
  if (prepared.mode.station && prepared.log) {
    // A board an earlier run passed and left in its fixture is waited out, not flashed twice.
    // Looked at for every run of one preparation: the window's Stop, then Start. After a run
    // that did not end cleanly, a board may have passed after its port's last record.
    const std::string& log = prepared.plan.logPath;
    if (LastRunLeftUnended(log)) {
      // A run that died: a port's first board may have passed with no record yet, so every
      // port is looked at, not only those the log has records of.
      prepared.servedBefore = {prepared.labels.begin(), prepared.labels.end()};
    } else {
      const bool clean = LastRunEndedCleanly(log);
      try {
        const LogScan scan =
            prepared.scanned ? *prepared.scanned : ScanLog(log, prepared.stationId);
        prepared.servedBefore = clean ? scan.portsLastPassed : scan.portsRecorded;
      } catch (const std::runtime_error&) {
        // Which boards passed cannot be told: any may still be in place.
        prepared.servedBefore = {prepared.labels.begin(), prepared.labels.end()};
      }
    }
    prepared.scanned.reset();  // the log grows: a later run of this preparation reads it again
    // Until this run has ended cleanly, the next start looks at every port recorded.
    // Neither replaced nor removed: the last run's mark may still say it ended.
    if (const std::string error = MarkRunStarted(log, reporter_.Run()); !error.empty()) {
      reporter_.Noted({StationNote::Kind::RunMarkLeft,
                       {RunMarkPath(log)},
                       0,
                       "warning: cannot remove " + RunMarkPath(log) + " (" + error +
                           "): remove it, or a crash of this run may go unseen at the next start"});
    }
    markRun_ = true;
  }
  if (prepared.serials) {
    for (StationNote warning : prepared.serials->Warnings()) {
      warning.said = "warning: " + warning.said;
      reporter_.Noted(warning);
    }
    // What an earlier run took and never recorded goes into the log first.
    for (const SerialTake& take : prepared.serials->Unaccounted()) {
      reporter_.SerialUnaccounted(take);
    }
  }
  const StationPlan& plan = prepared.plan;
  if (!prepared.hookWords.empty()) {
    const auto timeout =
        std::chrono::milliseconds(static_cast<long long>(plan.onResultTimeoutSeconds * 1000));
    hooks_ = std::make_unique<ResultHooks>(
        prepared.labels.size(),
        [words = prepared.hookWords, timeout, this](const HookJob& job) {
          return RunHookProcess(words, job, timeout, hooksCutShort_);
        },
        [this](const HookJob& job, const HookOutcome& outcome) {
          reporter_.HookEnded(job, outcome, prepared_.plan.onResult);
        });
    reporter_.SetResultHooks(hooks_.get());
    // A slot that waits for its hook (on_result_required) looks again once the hook has ended.
    hooks_->onSettled = [this](std::size_t slot) { Wake(slot); };
  }
  // Nobody reads the events any more: the run stops as on Ctrl-C, its records still logged.
  reporter_.onOutputFailed = [this] { Stop(); };
  // The events' reader caught up: the slots that wait for it look again at once.
  reporter_.onEventsCaughtUp = [this] { WakeAll(); };
  run_.image = &prepared.image;
  run_.reporter = &reporter_;
  run_.syncTimeout = prepared.mode.syncTimeout;
  run_.interrupted = &interrupted_;
  run_.stops = &stops_;
  run_.retries = prepared.mode.retries;
  run_.settings.settle = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(plan.settleSeconds));
  run_.settings.maxAttempts = plan.maxAttempts;
  if (plan.count > 0) run_.quota = &quota_;
  run_.resultHooks = hooks_.get();
  run_.hookRequired = plan.onResultRequired;
  run_.serials = prepared.serials.get();
  // A freed place or the count reached: every waiting slot looks again at once.
  quota_.onChange = [this] { WakeAll(); };
}

StationRun::~StationRun() {
  Stop();
  Wait();
  // Every event written before what the event stream calls back into goes.
  reporter_.FlushEvents();
  // What the next Start of this preparation goes on from.
  if (started_) {
    RunSoFar& soFar = prepared_.soFar;
    soFar.lineIds = reporter_.LineIdsGiven();
    soFar.counts = Counts();
    soFar.portsOpened = PortsOpened();
    soFar.seconds = Seconds();
    soFar.boards = before_.boards;
    for (std::size_t i = 0; i < ports_.size(); ++i) soFar.boards[i] = ports_[i]->boards;
  }
}

void StationRun::AllEnded() {
  // The last records' hooks run before the front end hears that the run has ended, on this
  // thread: a window never waits for a hook.
  if (hooks_) {
    if (interrupted_) {
      // Stopped: a service manager may cut a long wait short, so the hooks still queued are
      // not run, each said in a line of its own to replay from the log; the running ones get
      // their time, said so.
      hooks_->SkipQueued("not run: the station was stopped; replay it from its record");
      // The hooks of the boards stopped just now usually end at once: only a wait an operator
      // would notice is said, with the hooks still running as each ends, and its end.
      constexpr auto QuietWait = std::chrono::milliseconds(500);
      if (!hooks_->WaitIdleUntil(std::chrono::steady_clock::now() + QuietWait)) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", prepared_.plan.onResultTimeoutSeconds);
        for (int running = hooks_->Running(); running > 0;
             running = hooks_->WaitFewerRunning(running)) {
          char line[160];
          std::snprintf(line, sizeof line,
                        "waiting up to %.1f s for %d result hook(s) to end; Ctrl-C again kills "
                        "them",
                        prepared_.plan.onResultTimeoutSeconds, running);
          reporter_.Noted(
              {StationNote::Kind::HooksAtStop, {seconds, std::to_string(running)}, 0, line});
        }
        reporter_.Noted({StationNote::Kind::HooksEnded, {}, 0, "the result hooks have ended"});
      }
    }
    hooks_->WaitIdle();
  }
  // Ended with every record saved: the next start knows the last records tell the fixtures.
  if (markRun_ && reporter_.UnsavedRecords().empty()) {
    MarkRunEnded(prepared_.plan.logPath, reporter_.Run());
  }
  if (onFinished) onFinished();
}

void StationRun::SetRecordForwarding(RecordForwarding* forwarding) {
  run_.forwarding = forwarding;
  run_.backlogBound = static_cast<std::size_t>(prepared_.plan.databaseBacklog);
  reporter_.onLineSaved = [forwarding] {
    if (forwarding) forwarding->LineSaved();
  };
}

void StationRun::Start() {
  if (started_.exchange(true)) return;
  start_ = Clock::now();
  run_.start = start_;
  const std::size_t count = prepared_.labels.size();
  const bool station = prepared_.mode.station;
  if (!station) results_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    ports_.push_back(std::make_unique<Port>());
    Port& port = *ports_.back();
    port.job = {i,
                prepared_.labels[i],
                prepared_.devices[i],
                &run_,
                prepared_.servedBefore.count(prepared_.labels[i]) > 0,
                before_.boards[i],
                before_.counts[i]};
    port.counts = before_.counts[i];
    port.boards = before_.boards[i];
  }
  if (station && !waitingRoom_) {
    // Slots waiting for a board are served by one thread where the system allows it.
    lineWatch_ = MakeSystemLineWatch();
    if (lineWatch_) {
      waitingRoom_ = std::make_unique<WaitingRoom>(*lineWatch_, StepSleep);
      waitingRoom_->Start();
      run_.waitingRoom = waitingRoom_.get();
    }
  }
  running_ = static_cast<int>(count);
  for (std::size_t i = 0; i < count; ++i) {
    Port* port = ports_[i].get();
    port->thread.reset(QThread::create([this, port, i, station] {
      if (station) {
        const SlotEnd end = RunStationSlot(port->job, port->resumeGeneration, &port->wakes);
        port->counts = end.counts;
        port->portOpened = end.portOpened;
        port->boards = end.boards;
      } else {
        results_[i] = RunPortDownload(port->job);
      }
      if (--running_ == 0) AllEnded();
    }));
    port->thread->start();
  }
  if (count == 0) AllEnded();
}

void StationRun::Stop() {
  interrupted_ = true;
  stops_.CallAll();
}

void StationRun::ResumeAll() {
  for (std::size_t i = 0; i < ports_.size(); ++i) Resume(i);
}

void StationRun::Resume(std::size_t slot) {
  if (slot >= ports_.size()) return;
  ++ports_[slot]->resumeGeneration;
  ports_[slot]->wakes.CallAll();
}

void StationRun::Wake(std::size_t slot) {
  if (slot < ports_.size()) ports_[slot]->wakes.CallAll();
}

void StationRun::WakeAll() {
  for (auto& port : ports_) port->wakes.CallAll();
}

void StationRun::Wait() {
  for (auto& port : ports_) {
    if (port->thread) port->thread->wait();
  }
  if (hooks_) hooks_->WaitIdle();
}

bool StationRun::HookFailed() const {
  return hooks_ && prepared_.plan.onResultRequired && hooks_->Failures() > 0;
}

RunVerdict StationRun::Verdict() const {
  RunVerdict verdict;
  verdict.recordsUnsaved = !reporter_.UnsavedRecords().empty();
  verdict.hookFailed = HookFailed();
  if (prepared_.mode.station) {
    for (const SlotCounts& c : Counts()) {
      verdict.boardsPassed = verdict.boardsPassed && c.rejected == 0 && c.stopped == 0;
    }
    for (const bool opened : PortsOpened()) verdict.portNeverOpened |= !opened;
  } else {
    for (const PortResult& result : results_) {
      verdict.boardsPassed = verdict.boardsPassed && result.ok;
    }
  }
  return verdict;
}

std::vector<SlotCounts> StationRun::Counts() const {
  std::vector<SlotCounts> counts = before_.counts;
  for (std::size_t i = 0; i < ports_.size(); ++i) counts[i] = ports_[i]->counts;
  return counts;
}

std::vector<bool> StationRun::PortsOpened() const {
  std::vector<bool> opened = before_.portsOpened;
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    opened[i] = opened[i] || ports_[i]->portOpened;
  }
  return opened;
}

double StationRun::Seconds() const {
  return before_.seconds +
         (started_ ? std::chrono::duration<double>(Clock::now() - start_).count() : 0.0);
}

std::string StationRun::SummaryText() const {
  return FormatStationSummary(prepared_.labels, Counts(), Seconds(), prepared_.plan.count,
                              PortsOpened());
}

void StationRun::EmitSummary() {
  reporter_.Emit(reporter_.Stamped(
      StationSummaryEvent(prepared_.labels, Counts(), Seconds(), prepared_.plan.count)));
}

}  // namespace uartburn::station
