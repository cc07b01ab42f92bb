#pragma once

#include <functional>
#include <memory>
#include <string>

#include <mutex>
#include <vector>

#include "cli/cli_options.h"
#include "database/line_database.h"
#include "station/slot_view.h"

namespace uartburn::cli {

// The line database beside a run of uartburn-cli: every line of the --log is also stored
// there, sent in order on a thread of its own, so that no download waits for it.
class DatabaseForwarding {
 public:
  DatabaseForwarding(std::unique_ptr<database::LineDatabase> line, std::string logPath,
                     std::function<void(const std::string&)> say);
  ~DatabaseForwarding();
  // Says a change in what waits for the database ("database unreachable since 10:32: 37
  // records waiting", then "the database has every record again").
  void Look();
  // At the end: the log's last lines go in; says what still waits, and where.
  void Finish();
  // `inner` as the run's view, each slot's status also kept in the database's row for it.
  station::SlotView& Watching(station::SlotView& inner, const std::vector<std::string>& labels);
  // What waits for the database, for the run's bound on new boards.
  station::RecordForwarding& Records() { return *line_; }

 private:
  class StatusView;
  std::unique_ptr<database::LineDatabase> line_;
  std::unique_ptr<StatusView> view_;
  std::string logPath_;
  std::function<void(const std::string&)> say_;
  std::string said_;
};

// Nothing without --database (or UARTBURN_DATABASE) and a --log. Throws with the cause when the
// database refuses (a schema of another version, a role without rights); one that is away now
// only makes the lines wait in the log. `runId`: the prepared run's.
std::unique_ptr<DatabaseForwarding> StartDatabaseForwarding(
    const CliOptions& options, const std::string& stationId, const std::string& runId,
    std::function<void(const std::string&)> say);

}  // namespace uartburn::cli
