#include "stationui/engine_station.h"

#include <chrono>

#include "station/hook_process.h"
#include "station/serial_log_scan.h"
#include "station/station_summary.h"

namespace uartburn::stationui {
namespace {

station::StationConfig ConfigOf(const PreparedStation& prepared) {
  station::StationConfig config;
  config.labels = prepared.labels;
  config.devices = prepared.devices;
  config.settings.settle = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(prepared.setup.settleSeconds));
  config.settings.maxAttempts = prepared.setup.maxAttempts;
  config.count = prepared.setup.count;
  config.serials = prepared.serials.get();
  try {
    // A board an earlier run left in its fixture is waited out, not flashed twice.
    config.servedBefore = station::PortsRecordedBy(prepared.setup.logPath, prepared.stationId);
  } catch (const std::exception&) {
    // Unreadable now: the records' own failure says so once the first one is written.
  }
  config.hookRequired = prepared.setup.onResultRequired;
  return config;
}

}  // namespace

EngineStation::EngineStation(PreparedStation& prepared, station::SlotView& view,
                             std::function<void()> finished)
    : prepared_(prepared),
      reporter_(prepared.labels, view, prepared.log.get(), prepared.setup.json, prepared.image) {
  reporter_.SetStationId(prepared.stationId);
  reporter_.SetProduction(prepared.production);
  if (prepared.serials) {
    for (const std::string& warning : prepared.serials->Warnings()) {
      reporter_.Note("warning: " + warning);
    }
    for (const station::SerialTake& take : prepared.serials->Unaccounted()) {
      reporter_.SerialUnaccounted(take);
    }
  }
  if (!prepared.hookWords.empty()) {
    const auto timeout = std::chrono::milliseconds(
        static_cast<long long>(prepared.setup.onResultTimeoutSeconds * 1000));
    hooks_ = std::make_unique<station::ResultHooks>(
        prepared.labels.size(),
        [words = prepared.hookWords, timeout](const station::HookJob& job) {
          return station::RunHookProcess(words, job, timeout);
        },
        [this](const station::HookJob& job, const station::HookOutcome& outcome) {
          reporter_.HookEnded(job, outcome, prepared_.setup.onResult);
        });
    reporter_.SetResultHooks(hooks_.get());
  }
  station::StationConfig config = ConfigOf(prepared);
  config.resultHooks = hooks_.get();
  station_ = std::make_unique<station::Station>(std::move(config), prepared.image, reporter_);
  if (hooks_) {
    // A slot that waits for its hook (on_result_required) looks again once the hook has ended.
    hooks_->onSettled = [this](std::size_t slot) { station_->Wake(slot); };
  }
  // The last records' hooks run before the window hears that the station has ended, on the
  // slot's thread: the window never waits for a hook.
  station_->onFinished = [this, finished = std::move(finished)] {
    if (hooks_) {
      // Stopped: the running hooks get their time, the queued ones a "not run" line each.
      if (stopped_)
        hooks_->SkipQueued("not run: the station was stopped; replay it from its record");
      hooks_->WaitIdle();
    }
    finished();
  };
  // Nobody reads the events any more: the station stops, its records still logged.
  reporter_.onOutputFailed = [this] { station_->Stop(); };
}

EngineStation::~EngineStation() {
  station_->Stop();
  station_->Wait();
  if (hooks_) hooks_->WaitIdle();
  reporter_.Emit(reporter_.Stamped(station::StationSummaryEvent(
      station_->Labels(), station_->Counts(), station_->Seconds(), prepared_.setup.count)));
  station_.reset();
}

bool EngineStation::HookFailed() const {
  return hooks_ && prepared_.setup.onResultRequired && hooks_->Failures() > 0;
}

}  // namespace uartburn::stationui
