#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "database/database_outage.h"
#include "database/line_database.h"
#include "station/slot_view.h"
#include "station/station_plan.h"

namespace uartburn::database {

class PoolStore;

// The line database beside a station's run, as both front ends keep it: every line of the
// log is also stored there (sent in order on a thread of its own, so that no download waits
// for it), each slot's status goes into its row, and what the database's absence means for
// the station is kept as values for the front end's words.
class StationDatabase {
 public:
  // A line for the terminal, in English, without the program's name.
  using Say = std::function<void(const std::string&)>;

  // `pool`: the run's serial pool, if it takes its values from one (its lease is shown).
  StationDatabase(std::unique_ptr<LineDatabase> line, std::string logPath,
                  std::vector<std::string> labels, PoolStore* pool, bool leased, Say say);
  // Finish() if it was not called.
  ~StationDatabase();
  StationDatabase(const StationDatabase&) = delete;
  StationDatabase& operator=(const StationDatabase&) = delete;

  // `inner` as the run's view, each slot's status also kept in the database's row for it. A
  // new run of the same station calls it again with its own view.
  station::SlotView& Watching(station::SlotView& inner);
  // Says a change in what waits for the database ("database unreachable since 10:32: 37
  // records waiting", then "the database has every record again").
  void Look();
  // At the end: the log's last lines go in; says what still waits, and where.
  void Finish();
  // What the database's absence means now. Returns at once: a thread of its own asks the
  // pool, which may be waiting for the database.
  DatabaseOutage Outage() const;
  // What waits for the database, for the run's bound on new boards (StationRun's
  // SetRecordForwarding).
  station::RecordForwarding& Records() { return *line_; }

 private:
  class StatusView;
  void Watch();
  DatabaseOutage Measure() const;

  std::unique_ptr<LineDatabase> line_;
  std::string logPath_;
  std::vector<std::string> labels_;
  PoolStore* pool_;
  bool leased_;
  Say say_;
  std::string said_;
  std::unique_ptr<StatusView> view_;
  bool finished_ = false;

  mutable std::mutex mutex_;  // outage_, stopping_
  std::condition_variable wake_;
  DatabaseOutage outage_;
  bool stopping_ = false;
  std::thread watcher_;
};

// For a prepared run: its plan, station id, ports as named and the store of its serial pool, if
// it takes its values from one (its lease is shown; PoolAllocatorOpener tells it). Nothing
// without a connection string (the plan's database, else UARTBURN_DATABASE) and a log. Throws
// with the cause when the database refuses (a schema of another version, a role without
// rights); one that is away now only makes the lines wait in the log. `runId`: the prepared
// run's (PreparedRun::runId).
std::unique_ptr<StationDatabase> StartStationDatabase(const station::StationPlan& plan,
                                                      const std::string& stationId,
                                                      const std::vector<std::string>& labels,
                                                      PoolStore* pool, StationDatabase::Say say,
                                                      const std::string& runId = {});

}  // namespace uartburn::database
