/*
 * Joins a station's run to its line database. Statuses pass through StatusView, which shows them
 * in the run's own view and then gives them to the slot status writer. A watcher thread measures
 * the database's absence about once a second and leaves the result under mutex_, where Outage()
 * copies it. Look() and Finish() turn the line's header text into messages; they use finished_ and
 * said_ without a lock, so both belong on one thread. Finish() ends the watcher first, then the
 * line, and only then counts what still waits.
 */
#include "database/station_database.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "database/conninfo.h"
#include "database/pool_store.h"
#include "station/status_words.h"

namespace uartburn::database {

// Hands every call on to the run's own view, and each slot's status to the database's row.
class StationDatabase::StatusView : public station::SlotView {
 public:
  // last_ takes its size from labels_, the member, which is declared before it and so is already
  // filled.
  StatusView(station::SlotView& inner, SlotStatusWriter& writer,
             const std::vector<std::string>& labels, const LinkClocks& clocks)
      : inner_(inner), writer_(writer), labels_(labels), clocks_(clocks), last_(labels_.size()) {}

  // The run's own view comes first, then the row is built. A slot beyond the labels still gets a
  // row, with its number as the port and no last result.
  void Status(std::size_t slot, const station::SlotStatus& status) override {
    inner_.Status(slot, status);
    database::SlotStatus row;
    row.slot = static_cast<int>(slot);
    row.port = slot < labels_.size() ? labels_[slot] : std::to_string(slot);
    row.state = station::SlotStateName(status.state);
    if (const std::string reason = station::StatusReason(status); !reason.empty()) {
      row.cause = reason;
    }
    // A board number of 0 or less leaves the row's board empty.
    if (status.board > 0) row.board = status.board;
    row.time = clocks_.wall();
    {
      // The last result outlives the state that set it: a slot that passed and then waits for its
      // next board has the state of waiting and still "ok" as its last result. A failure or a stop
      // replaces it.
      std::lock_guard<std::mutex> lock(mutex_);
      if (slot < last_.size()) {
        if (status.state == station::SlotState::Passed) last_[slot] = "ok";
        if (status.state == station::SlotState::Failed) last_[slot] = "failed";
        if (status.state == station::SlotState::Stopped) last_[slot] = "stopped";
        row.lastResult = last_[slot];
      }
    }
    writer_.Update(row);
  }
  void AttemptStarted(std::size_t slot) override { inner_.AttemptStarted(slot); }
  void Progress(std::size_t slot, int sent, int total, double seconds) override {
    inner_.Progress(slot, sent, total, seconds);
  }
  void Counts(std::size_t slot, const station::SlotCounts& counts) override {
    inner_.Counts(slot, counts);
  }
  void Identity(std::size_t slot, const PortIdentity& identity) override {
    inner_.Identity(slot, identity);
  }
  // The typed reports too: the view shows them where it has a place for them (a tile's hook
  // result, the header's latency advice), not as lines of text.
  void HookEnded(std::size_t slot, int board, const station::HookOutcome& outcome,
                 const std::string& said) override {
    inner_.HookEnded(slot, board, outcome, said);
  }
  void RecordUnsaved(const std::string& why, const std::string& json) override {
    inner_.RecordUnsaved(why, json);
  }
  void LatencyNote(std::size_t slot, const LatencySetup& latency,
                   const std::string& said) override {
    inner_.LatencyNote(slot, latency, said);
  }
  void Noted(const station::StationNote& note) override { inner_.Noted(note); }
  void Note(const std::string& line) override { inner_.Note(line); }

 private:
  station::SlotView& inner_;
  SlotStatusWriter& writer_;
  const std::vector<std::string> labels_;
  const LinkClocks clocks_;  // the database link's: its rows carry the link's time
  std::mutex mutex_;
  std::vector<std::optional<std::string>> last_;  // each slot's last result
};

// The watcher starts in the body, when every member it reads has been set.
StationDatabase::StationDatabase(std::unique_ptr<LineDatabase> line, std::string logPath,
                                 std::vector<std::string> labels, PoolStore* pool, bool leased,
                                 Say say)
    : line_(std::move(line)),
      logPath_(std::move(logPath)),
      labels_(std::move(labels)),
      pool_(pool),
      leased_(leased),
      say_(std::move(say)) {
  watcher_ = std::thread([this] { Watch(); });
}

StationDatabase::~StationDatabase() {
  Finish();
}

// A second call destroys the view made by the first, so the reference returned earlier must no
// longer be in use by then.
station::SlotView& StationDatabase::Watching(station::SlotView& inner) {
  view_ = std::make_unique<StatusView>(inner, line_->Status(), labels_, line_->Clocks());
  return *view_;
}

void StationDatabase::Look() {
  if (finished_) return;
  const std::string now = line_->HeaderText();
  // said_ starts empty, so a database with nothing waiting is not mentioned at first. Later an
  // empty text after a non-empty one means that all has been sent, and is said once.
  if (now == said_) return;
  say_(now.empty() ? "the database has every record again" : now);
  said_ = now;
}

void StationDatabase::Finish() {
  if (finished_) return;
  finished_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Measure() reads the line and the pool, so the watcher has to be gone before the line is
  // stopped.
  if (watcher_.joinable()) watcher_.join();
  line_->Stop();
  if (line_->Forwarder().Status().waiting == 0) return;
  say_(line_->HeaderText() + ", kept in " + logPath_ +
       " and sent at the next start with --database");
}

DatabaseOutage StationDatabase::Outage() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outage_;
}

DatabaseOutage StationDatabase::Measure() const {
  DatabaseOutage outage;
  const ForwarderStatus records = line_->Forwarder().Status();
  outage.recordsWaiting = records.waiting;
  outage.awaySince = records.awaySince;
  // An unreachable database is told by awaySince alone; another fault means that it answered or
  // failed in a different way, and is kept as `refused`.
  if (records.fault && *records.fault != FaultKind::Unreachable) outage.refused = records.fault;
  outage.pool = pool_ != nullptr;
  if (pool_) {
    // The pool finds an outage first when no line waits to be sent.
    if (const auto since = pool_->AwaySince()) {
      // The earlier time counts: away since 10:32 for the records and 10:31 for the pool gives
      // 10:31.
      outage.awaySince = outage.awaySince ? std::min(*outage.awaySince, *since) : *since;
    }
    if (leased_) outage.leaseLeft = pool_->LeaseLeft();
  }
  return outage;
}

void StationDatabase::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    // The wait comes before the first measurement, so for about the first second Outage() returns
    // a default value. A stop ends the wait early.
    wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
    if (stopping_) break;
    // Unlocked while measuring, so that Outage() returns at once even when the pool keeps this
    // thread waiting.
    lock.unlock();
    const DatabaseOutage now = Measure();  // may wait for the pool's connection
    lock.lock();
    outage_ = now;
  }
}

std::unique_ptr<StationDatabase> StartStationDatabase(const station::StationPlan& plan,
                                                      const std::string& stationId,
                                                      const std::vector<std::string>& labels,
                                                      PoolStore* pool, StationDatabase::Say say,
                                                      const std::string& runId) {
  if (plan.logPath.empty()) return nullptr;  // UARTBURN_DATABASE alone: nothing to send
  const std::optional<ChosenConninfo> chosen =
      ChooseConninfo(plan.database, std::getenv(DatabaseVariable), std::nullopt);
  if (!chosen) return nullptr;
  LineDatabaseSettings settings;
  settings.conninfo = chosen->conninfo;
  settings.identity.station = stationId;
  settings.identity.run = runId;  // the prepared run's
  settings.logPath = plan.logPath;
  auto line = std::make_unique<LineDatabase>(settings);
  // The lease is shown only with a pool and a serialLease above 0.
  auto database = std::make_unique<StationDatabase>(std::move(line), plan.logPath, labels, pool,
                                                    pool && plan.serialLease > 0, std::move(say));
  // Says at once what already waits, before the caller's first Look().
  database->Look();
  return database;
}

}  // namespace uartburn::database
