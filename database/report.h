#pragma once

#include <optional>
#include <string>
#include <vector>

#include "database/pg_connection.h"

namespace uartburn::database {

// A lot's (or every lot's) figures from the database's views.
struct YieldRow {
  std::optional<std::string> lot;
  std::optional<std::string> station;  // the per-station rows only
  long long boards = 0;
  long long passedFirst = 0;  // the first attempt passed
  long long passedFinal = 0;  // the last attempt passed
  double firstPassPercent = 0;
  double finalPercent = 0;
};

struct FailureRow {
  std::optional<std::string> lot;
  std::optional<std::string> step;
  std::optional<std::string> reason;
  long long attempts = 0;
};

// Board failures of one kind: the step and the transaction's result code (a device status, a
// timeout), whatever block and chunk each was at.
struct FailureKindRow {
  std::optional<std::string> lot;
  std::optional<std::string> step;
  std::optional<int> resultCode;  // nothing where no transaction failed (a synchronisation)
  long long attempts = 0;
  long long boards = 0;
  std::string exampleReason;  // one of the group's worded reasons
};

// A port's attempts at opening: no board was there to flash (a port not plugged in yet).
struct OpenFailureRow {
  std::optional<std::string> lot;
  std::string station, port;
  long long attempts = 0;
  std::string exampleReason;
};

struct UnaccountedRow {
  std::string pool, serial, state, station, run;
  std::optional<std::string> slot, board;
  std::string takenAt;
};

struct LineReport {
  std::optional<std::string> lot;  // --lot; nothing: every lot
  std::vector<YieldRow> lots;
  std::vector<YieldRow> stations;
  std::vector<FailureRow> failures;  // by the exact reason, the port's opening among them
  std::vector<FailureKindRow> failureKinds;
  std::vector<OpenFailureRow> openFailures;
  std::vector<UnaccountedRow> unaccounted;  // of the whole line (values know no lot)
};

// Reads the views (yield_by_lot, yield_by_station, failures_by_step, failures_by_kind,
// open_failures, unaccounted_values).
// Throws DatabaseError.
LineReport ReadLineReport(PgConnection& connection, const std::optional<std::string>& lot);

// For people: a few lines of text (failures by their kind, the ports' openings apart).
std::string ReportText(const LineReport& report);
// For programs: one JSON object on one line (lot, lots, stations, failures, unaccounted,
// failure_kinds, open_failures).
std::string ReportJson(const LineReport& report);

}  // namespace uartburn::database
