#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/log_forwarder.h"
#include "database/pool_store.h"
#include "database/slot_status.h"
#include "station/record_backlog.h"

namespace uartburn::database {

struct LineDatabaseSettings {
  std::string conninfo;
  StationIdentity identity;
  std::string logPath;              // the station's JSON Lines log, forwarded line by line
  std::optional<std::string> pool;  // --serial-pool; nothing: values come from elsewhere
  station::SerialFormat format;     // the pool's
  std::size_t lease = 0;            // --serial-lease
  std::chrono::milliseconds retryAfter{2000};
  LinkClocks clocks;
};

// What a station keeps of the line database, in one place: the pool (with its lease,
// journalled beside the log), the forwarder of its log and the slots' status rows, each on its
// own connection and thread so that no slot and no download waits for the database.
class LineDatabase : public station::RecordForwarding {
 public:
  // Connects and checks the schema, the pool and its format; claims what earlier runs left
  // unsettled. A station does not start without it: throws DatabaseError or
  // station::SerialError with the cause.
  explicit LineDatabase(LineDatabaseSettings settings);
  ~LineDatabase() override;

  // Nothing without a pool.
  PoolStore* Pool() { return pool_.get(); }
  LogForwarder& Forwarder() { return *forwarder_; }
  SlotStatusWriter& Status() { return *status_; }
  // The clocks its links keep time by (a test's own), for what the station stamps.
  const LinkClocks& Clocks() const { return settings_.clocks; }

  // The log's lines for the values earlier runs took and never settled (`event` `serial`,
  // `serial_use` `unknown`), one each, to be appended at the start so that the log accounts
  // for every value ever given out; `portOf` names a slot's port.
  std::vector<std::string> UnknownValueLines(const std::function<std::string(int)>& portOf) const;
  // The same for people: "value 1025 was taken for slot 3 board 7 at 2026-12-25T10:32:11.000Z
  // and never recorded: check that board".
  std::vector<std::string> UnknownValueNotes() const;

  // For the header and the terminal: "database unreachable since 10:32: 37 records waiting";
  // empty while all is well.
  std::string HeaderText() const;
  // The log's lines the database does not have yet, and why ("database unreachable since
  // 10:32", or its refusal); the station holds new boards past its bound.
  station::RecordBacklog Backlog() const override;
  // Sends the new line soon.
  void LineSaved() override { forwarder_->Notify(); }

  // A clean stop: the last lines go out, the lease goes back, the threads end. Throws
  // DatabaseError when the lease cannot be given back (it stays journalled for the next start).
  void Stop();

 private:
  LineDatabaseSettings settings_;
  std::unique_ptr<PoolStore> pool_;
  std::unique_ptr<LogForwarder> forwarder_;
  std::unique_ptr<SlotStatusWriter> status_;
};

}  // namespace uartburn::database
