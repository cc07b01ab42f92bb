#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "download/image_checks.h"
#include "station/attempt_record.h"
#include "station/board_quota.h"
#include "station/broadcast.h"
#include "station/port_download.h"
#include "station/production_info.h"
#include "station/record_backlog.h"
#include "station/reporter.h"
#include "station/result_hooks.h"
#include "station/serial_log_scan.h"
#include "station/serial_source.h"
#include "station/station_plan.h"
#include "station/waiting_room.h"

class QThread;

namespace uartburn::station {

// A plan that cannot be run; the message names the thing and the fix. `Usage()`: a mistake in
// the command line (the CLI adds where to read about it).
class RunError : public std::runtime_error {
 public:
  RunError(const std::string& message, bool usage, RunProblem problem_ = {})
      : std::runtime_error(message), problem(std::move(problem_)), usage_(usage) {}
  bool Usage() const { return usage_; }
  RunProblem problem;  // the same as data, for a front end in another language

 private:
  bool usage_;
};

// How a plan is run.
struct RunMode {
  bool station = true;                         // board after board; otherwise one download per port
  bool allowEmpty = false;                     // an image with nothing to write is still sent
  std::optional<Clock::duration> syncTimeout;  // one-shot: give up synchronisation after it
  int retries = 0;  // one-shot: failed downloads started again from synchronisation
  // The port as given turned into a name or path to resolve (the window's "usb-serial:..."),
  // throwing RunError where it names nothing; none: as given.
  std::function<std::string(const std::string&)> portName;
  // A further check of the image read (a profile's SHA-256), throwing where it is not the one.
  std::function<void(const FirmwareImage&)> checkImage;
  // The store of a --serial-pool (the line database), from the front end that links it; none:
  // a pool is refused.
  SerialPoolOpener serialPool;
};

// What a station's run has done so far, kept over the window's Stop for its next Start: a Stop
// is no new run (nor a new lot), so the run's id stays and its line ids, board numbers, counts,
// --count and time go on from here.
struct RunSoFar {
  unsigned long long lineIds = 0;  // line ids given: the last record_id's sequence
  std::vector<int> boards;         // per port: the last board number given
  std::vector<SlotCounts> counts;  // per port
  std::vector<bool> portsOpened;   // per port: whether it opened at some time of the run
  double seconds = 0;              // running time
};

// A plan checked and made ready: the image read and checked, every port resolved to its
// device, the log open, the serial values ready. Nothing is sent to any port yet.
struct PreparedRun {
  StationPlan plan;
  RunMode mode;
  FirmwareImage image;               // its warnings for the front end to say
  std::vector<std::string> labels;   // the ports as named
  std::vector<std::string> devices;  // what opening each opens
  std::unique_ptr<RecordLog> log;
  std::string stationId;  // the plan's, or the host name
  // This run's id, made once: in every line it logs, in the pool's takes and the database's rows.
  std::string runId;
  ProductionInfo production;
  std::unique_ptr<SerialAllocator> serials;  // none without serial_at
  std::vector<std::string> hookWords;        // the result hook; empty: none
  // The ports where a board an earlier run passed may still be in place (made again by each
  // StationRun from the log and LOG.run).
  std::set<std::string> servedBefore;
  std::optional<LogScan> scanned;  // station: the log as read at the preparation, for its run
  // What earlier StationRuns of this preparation did (the window's Stop, then Start): the next
  // one goes on from it.
  RunSoFar soFar;
};

// An image that cannot be used (at `path`), as data.
RunProblem ImageProblem(const ImageError& error, const std::string& path);

// Throws RunError: the plan's checks, the image, a port that names no device, two ports of one
// device, a log that cannot be opened, serial settings that cannot be used, too few values.
std::unique_ptr<PreparedRun> PrepareRun(const StationPlan& plan, RunMode mode,
                                        SettingNames names = SettingNames::Options);

// What a run ended with. Exit status 0 only when every board's last attempt passed (one-shot:
// every port's download), every record was saved, no required hook failed and (station) every
// slot's port opened: a slot that never had its port burned nothing, which is no success.
struct RunVerdict {
  bool boardsPassed = true;
  bool recordsUnsaved = false;
  bool hookFailed = false;       // with --on-result-required
  bool portNeverOpened = false;  // station: a slot whose port did not open all the run
  int ExitStatus() const {
    return boardsPassed && !recordsUnsaved && !hookFailed && !portNeverOpened ? 0 : 1;
  }
};

// One run of a prepared plan, for either program: the reporter (view, records, events), the
// result hooks, and a thread per port (a station slot, or one download). Front ends start it,
// hear from it through their SlotView, and ask it to stop or resume; they never wait on a port.
// Control calls return at once and may come from any thread.
class StationRun {
 public:
  // `view` hears every slot; with --json the events go to `out`.
  StationRun(PreparedRun& prepared, SlotView& view, std::FILE* out = stdout);
  // Stops the run and waits for its threads and hooks.
  ~StationRun();
  StationRun(const StationRun&) = delete;
  StationRun& operator=(const StationRun&) = delete;

  // Before Start: every frame sent and received, decoded (--trace).
  void SetTrace(std::function<void(const std::string& line)> trace) {
    run_.trace = std::move(trace);
  }
  // Runs on the last port's thread once every port has ended and every hook has run.
  std::function<void()> onFinished;

  void Start();
  // Downloads in flight end as stopped (and are recorded so); then every port ends.
  void Stop();
  // The operator resumes every paused slot, or one.
  void ResumeAll();
  void Resume(std::size_t slot);
  // Has the slot look again at once at what holds it (a hook that ended, a freed place).
  void Wake(std::size_t slot);
  // Blocks until every port has ended and every hook has run.
  void Wait();

  // Final once Wait() has returned.
  RunVerdict Verdict() const;
  // Station: each slot's board counts; the seconds run (with the run's earlier parts: the
  // window's Stop, then Start).
  std::vector<SlotCounts> Counts() const;
  // Station: whether each slot's port opened at some time of the run.
  std::vector<bool> PortsOpened() const;
  double Seconds() const;
  // Station: the summary for people, one line per slot and the totals.
  std::string SummaryText() const;
  // Station: the summary event (with --json).
  void EmitSummary();
  // One-shot: each port's result.
  const std::vector<PortResult>& Results() const { return results_; }

  const std::vector<std::string>& Labels() const { return prepared_.labels; }
  // Before Start: where the log goes on to the line database; past the plan's
  // database_backlog lines waiting there, no slot takes a new board.
  void SetRecordForwarding(RecordForwarding* forwarding);
  // Before Start: a flag set (from a signal handler too) by a second stop request; running
  // hooks are then killed at once.
  void SetHooksCutShort(const std::atomic<bool>* flag) { hooksCutShort_ = flag; }
  Reporter& Events() { return reporter_; }

 private:
  // A port's thread (station: a slot serving board after board; one-shot: one download), each
  // with its own event loop, so that one slow device holds up no other.
  struct Port;
  void AllEnded();  // on the last port's thread
  void WakeAll();
  bool HookFailed() const;

  PreparedRun& prepared_;
  Reporter reporter_;
  std::atomic<bool> interrupted_{false};
  const std::atomic<bool>* hooksCutShort_ = nullptr;
  bool markRun_ = false;  // station with a log: LOG.run says how this run ended
  Broadcast stops_;
  BoardQuota quota_;
  // Before the ports: they hand records to the hooks until they end.
  std::unique_ptr<ResultHooks> hooks_;
  PortRun run_;
  // Before the ports: their threads wait there until they end.
  std::unique_ptr<LineWatch> lineWatch_;
  std::unique_ptr<WaitingRoom> waitingRoom_;
  std::vector<std::unique_ptr<Port>> ports_;
  std::vector<PortResult> results_;
  std::atomic<int> running_{0};
  std::atomic<bool> started_{false};
  Clock::time_point start_{};
  RunSoFar before_;  // what the run did before this Start, one entry per port
};

}  // namespace uartburn::station
