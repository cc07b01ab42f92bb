/*
 * Puts the line database beside a run: it starts the forwarding of the log, mirrors each slot's
 * status into a database row, and tells the user when the backlog changes. StartDatabaseForwarding
 * builds the object, Watching slips a StatusView between the run and its own view, Look is meant
 * to be called again during the run, and Finish ends it. The view writes through a reference
 * obtained from the LineDatabase, so both live in the same object.
 */
#include "cli/database_forwarding.h"

#include <chrono>
#include <cstdlib>

#include "database/conninfo.h"
#include "station/status_words.h"

namespace uartburn::cli {

// Hands every call on to the run's own view, and each slot's status to the database's row.
class DatabaseForwarding::StatusView : public station::SlotView {
 public:
  // `last_` takes its size from `labels_`, not from the moved-from parameter. Members are
  // initialised in the order they are declared, so `labels_` must stay declared before `last_`.
  StatusView(station::SlotView& inner, database::SlotStatusWriter& writer,
             std::vector<std::string> labels)
      : inner_(inner), writer_(writer), labels_(std::move(labels)), last_(labels_.size()) {}

  void Status(std::size_t slot, const station::SlotStatus& status) override {
    inner_.Status(slot, status);
    database::SlotStatus row;
    row.slot = static_cast<int>(slot);
    row.port = slot < labels_.size() ? labels_[slot] : std::to_string(slot);
    row.state = station::SlotStateName(status.state);
    if (const std::string reason = station::StatusReason(status); !reason.empty()) {
      row.cause = reason;
    }
    // A board number of 0 or less leaves the row's field unset.
    if (status.board > 0) row.board = status.board;
    row.time = std::chrono::system_clock::now();
    {
      // Guards `last_` alone; the row is local, and the writer is called after the lock is
      // released. A state other than these three keeps the earlier result, so a slot that passed
      // and now waits for its next board still shows "ok".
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
  void Note(const std::string& line) override { inner_.Note(line); }

 private:
  station::SlotView& inner_;
  database::SlotStatusWriter& writer_;
  const std::vector<std::string> labels_;
  std::mutex mutex_;
  std::vector<std::optional<std::string>> last_;  // each slot's last result
};

DatabaseForwarding::DatabaseForwarding(std::unique_ptr<database::LineDatabase> line,
                                       std::string logPath,
                                       std::function<void(const std::string&)> say)
    : line_(std::move(line)), logPath_(std::move(logPath)), say_(std::move(say)) {}

// Defined here because the header only declares StatusView, and destroying the unique_ptr to it
// needs the complete class.
DatabaseForwarding::~DatabaseForwarding() = default;

// The view keeps a reference to `inner`, which must outlive it. A second call destroys the view
// that the first one returned.
station::SlotView& DatabaseForwarding::Watching(station::SlotView& inner,
                                                const std::vector<std::string>& labels) {
  view_ = std::make_unique<StatusView>(inner, line_->Status(), labels);
  return *view_;
}

void DatabaseForwarding::Look() {
  const std::string now = line_->HeaderText();
  // `said_` starts empty, so a run that begins with nothing waiting says nothing; the all-clear
  // comes only after an earlier message.
  if (now == said_) return;
  say_(now.empty() ? "uartburn-cli: the database has every record again" : "uartburn-cli: " + now);
  said_ = now;
}

void DatabaseForwarding::Finish() {
  // Stops first, so that the count read below is the final one.
  line_->Stop();
  if (line_->Forwarder().Status().waiting == 0) return;
  say_("uartburn-cli: " + line_->HeaderText() + ", kept in " + logPath_ +
       " and sent at the next start with --database");
}

std::unique_ptr<DatabaseForwarding> StartDatabaseForwarding(
    const CliOptions& options, const std::string& stationId, const std::string& runId,
    std::function<void(const std::string&)> say) {
  if (options.logPath.empty()) return nullptr;  // UARTBURN_DATABASE alone: nothing to send
  const std::optional<database::ChosenConninfo> chosen = database::ChooseConninfo(
      options.database, std::getenv(database::DatabaseVariable), std::nullopt);
  if (!chosen) return nullptr;
  database::LineDatabaseSettings settings;
  settings.conninfo = chosen->conninfo;
  settings.identity.station = stationId;
  settings.identity.run = runId;
  settings.logPath = options.logPath;
  auto line = std::make_unique<database::LineDatabase>(settings);
  auto forwarding =
      std::make_unique<DatabaseForwarding>(std::move(line), options.logPath, std::move(say));
  // Reports a backlog or an absent database at the start, before the run makes its own calls.
  forwarding->Look();
  return forwarding;
}

}  // namespace uartburn::cli
