#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/argument_reader.h"
#include "station/production_info.h"
#include "station/run_problem.h"
#include "station/serial_source.h"
#include "station/station_limits.h"

namespace uartburn::station {

// Everything a run is started with, whether it came from a command line (either program's), a
// profile or the set-up view. Checked as a whole by CheckStationPlan().
struct StationPlan {
  std::vector<std::string> ports;  // names, paths, stable names (the window: "usb-serial:SERIAL")
  std::string imagePath;
  std::optional<std::string> imageSha256;  // from a profile: the image must still be this one
  std::string logPath;                     // empty: no records
  double settleSeconds = 1;
  int maxAttempts = 3;
  std::string stationId;  // empty: the host name
  bool json = false;      // JSON Lines on standard output

  // Who flashes, for which lot and work order: into every record.
  std::optional<std::string> operatorName;
  std::optional<std::string> lot;
  std::optional<std::string> workOrder;
  int count = 0;  // passed boards in all, then no new board is taken; 0: no count

  // A value of its own in every board, as given (empty: not given); checked into engine
  // settings by SerialSettingsOf().
  std::string serialAt, serialFormat, serialStart, serialList, serialState;
  std::string serialEnd;  // --serial-end: the range's last value (inclusive)
  // The line's database, and a pool of values held there (instead of the local state file)
  // with up to serialLease values taken ahead for an outage (0: none).
  std::optional<std::string> database;
  std::string serialPool;
  int serialLease = 0;
  // Lines of the log waiting for the database, past which no new board is taken.
  int databaseBacklog = DefaultDatabaseBacklog;

  // The result hook: run after each record is in the log.
  std::string onResult;  // empty: none
  double onResultTimeoutSeconds = 10;
  bool onResultRequired = false;
};

// A plan's check that failed: the English message and the problem as data.
// A positive number of seconds up to `max` given to `option`; throws UsageError otherwise.
double SecondsValue(const std::string& option, const std::string& text, double max);

class PlanError : public UsageError {
 public:
  PlanError(const std::string& message, RunProblem problem_)
      : UsageError(message), problem(std::move(problem_)) {}
  RunProblem problem;
};

// Whose words a message uses: the command line's options or a profile's keys.
enum class SettingNames { Options, ProfileKeys };

// "--serial-at" or "serial_at" for the key `key` ("serial_at").
std::string SettingName(const std::string& key, SettingNames names);

// Reads the station options of both programs' command lines from one table: the option the
// reader is at, if it is one of them, goes into `plan` (true); any other is left to the caller
// (false). Throws UsageError for a value that cannot be used or an option given twice.
class StationOptionReader {
 public:
  bool Read(ArgumentReader& reader, StationPlan& plan);
  // An option that means something to a station only (--settle, --max-attempts, --count).
  bool StationOnlyGiven() const { return stationOnly_; }
  // Any option of the table (one that a profile also holds).
  bool AnyGiven() const { return any_; }

 private:
  std::vector<std::string> given_;
  bool stationOnly_ = false;
  bool any_ = false;
};

// The same table for a profile: whether `key` ("settle") is one of its settings (its ports are
// a list of their own), and the value `text` of that key read into `plan` with the checks of
// the option (a flag's value is "true" or "false"; an empty text is one not given). Throws
// UsageError naming the key.
bool IsStationSetting(const std::string& key);
void ReadStationSetting(const std::string& key, const std::string& text, StationPlan& plan);

// The one set of checks of a plan: throws UsageError, naming the option or key and what to
// give, unless the settle time, attempts, station id, operator, lot, work order, count, serial
// and hook settings can be used together. Ports and the image are checked as the run is
// prepared.
void CheckStationPlan(const StationPlan& plan, SettingNames names);

// What is wrong with `id` as a station id; empty when nothing is. The rule of the operator's
// fields: 1 to 200 characters, no control characters.
std::string StationIdProblem(const std::string& id);

// Throws UsageError naming `what` unless `seconds` is a settle time we accept.
void CheckSettleSeconds(const std::string& what, double seconds);
// Throws UsageError naming `what` unless `attempts` is a count we accept.
void CheckMaxAttempts(const std::string& what, long attempts);

// The serial settings as the engine takes them (the state file beside the log unless given);
// none without serial_at. With serial_pool the values come from the database's pool: no start,
// list or state, and the format may be left to the pool's. Throws UsageError as
// CheckStationPlan.
std::optional<SerialSettings> SerialSettingsOf(const StationPlan& plan, SettingNames names);

// The hook's words (no shell); empty without one. Throws UsageError for a command that cannot
// be split.
std::vector<std::string> HookWordsOf(const StationPlan& plan, SettingNames names);

// Opens the store of a plan's serial_pool (the line database, in a layer that links it): the
// serial settings checked, the plan, and the ports as given (a value's slot is its port's
// index). Throws UsageError for what the plan lacks, else with the cause.
using SerialPoolOpener = std::function<std::unique_ptr<SerialAllocator>(
    const SerialSettings&, const StationPlan&, const std::vector<std::string>& labels)>;

// Values taken ahead of the boards, at most.
constexpr int MaxSerialLease = 10000;

ProductionInfo ProductionOf(const StationPlan& plan);

}  // namespace uartburn::station
