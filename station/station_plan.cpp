/*
 * Fills a StationPlan from a command line or from a profile's keys and checks the finished plan.
 * One table of options serves both ways in: Read and ReadStationSetting find the row by name, and
 * Apply converts the text and stores it. Numbers are checked against their bounds as they are
 * read, while rules that join several settings, such as a database needing a log, are left to
 * CheckStationPlan, which has to run once the last setting is in. A refused value ends in a
 * PlanError that carries the problem both in words and as data.
 */
#include "station/station_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "station/command_words.h"
#include "station/port_argument.h"
#include "station/serial_choices.h"

namespace uartburn::station {
namespace {

// How an option's value goes into the plan.
enum class Kind {
  Port,      // repeatable
  Text,      // one non-empty text
  Optional,  // one non-empty text that may be absent (the operator's fields)
  Settle,
  Attempts,
  Count,
  HookSeconds,
  Flag,
  Lease,
  Backlog,
};

// One row of the option table. A Text row has to set `text` and an Optional row `optional`, since
// Apply writes through whichever pointer is not null; the other kinds leave both null and are
// stored by their own case in Apply.
struct Option {
  const char* key;  // the profile's key; the option is "--" with '-' for '_'
  Kind kind;
  // Read collects this into stationOnly_, which stays set once any such option was seen.
  bool stationOnly = false;
  std::string StationPlan::*text = nullptr;
  std::optional<std::string> StationPlan::*optional = nullptr;
};

// The station options of both programs' command lines.
const Option Options[] = {
    {"port", Kind::Port},
    {"log", Kind::Text, false, &StationPlan::logPath},
    {"settle", Kind::Settle, true},
    {"max_attempts", Kind::Attempts, true},
    {"station_id", Kind::Text, false, &StationPlan::stationId},
    {"operator", Kind::Optional, false, nullptr, &StationPlan::operatorName},
    {"lot", Kind::Optional, false, nullptr, &StationPlan::lot},
    {"work_order", Kind::Optional, false, nullptr, &StationPlan::workOrder},
    {"count", Kind::Count, true},
    {"serial_at", Kind::Text, false, &StationPlan::serialAt},
    {"serial_format", Kind::Text, false, &StationPlan::serialFormat},
    {"serial_start", Kind::Text, false, &StationPlan::serialStart},
    {"serial_end", Kind::Text, false, &StationPlan::serialEnd},
    {"serial_list", Kind::Text, false, &StationPlan::serialList},
    {"serial_state", Kind::Text, false, &StationPlan::serialState},
    {"database", Kind::Optional, false, nullptr, &StationPlan::database},
    {"serial_pool", Kind::Text, false, &StationPlan::serialPool},
    {"serial_lease", Kind::Lease},
    {"database_backlog", Kind::Backlog, true},
    {"on_result", Kind::Text, false, &StationPlan::onResult},
    {"on_result_timeout", Kind::HookSeconds},
    {"on_result_required", Kind::Flag},
};

// Parses the whole text as a decimal number from `min` to `max`, both included. "12x" is refused
// because parsing stops at the x.
int CountValue(const std::string& option, const std::string& text, long min, long max) {
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  // The empty text needs its own test: strtol stops at once on the terminating zero, which looks
  // like a complete number 0. A number too large for a long comes back as LONG_MAX and fails
  // against any smaller `max`.
  if (text.empty() || *end != '\0' || n < min || n > max) {
    throw PlanError(
        option + " needs a count from " + std::to_string(min) + " to " + std::to_string(max) +
            ", got '" + text + "'",
        {RunProblem::Kind::BadCount, {option, std::to_string(min), std::to_string(max), text}});
  }
  return static_cast<int>(n);
}

// The value `text` of `option`, named `name` in messages, into `plan`; a flag given on a
// command line has none, a profile's says "true" or "false". Throws UsageError.
void Apply(const Option& option, const std::string& name, const std::optional<std::string>& text,
           StationPlan& plan) {
  const std::string value = text.value_or("");
  switch (option.kind) {
    case Kind::Port:
      if (const std::string problem = PortArgumentProblem(value); !problem.empty()) {
        throw PlanError(name + " " + problem, {RunProblem::Kind::BadPort, {name, value}});
      }
      plan.ports.push_back(value);
      break;
    case Kind::Text:
    case Kind::Optional:
      if (option.text) plan.*(option.text) = value;
      if (option.optional) plan.*(option.optional) = value;
      break;
    case Kind::Settle:
      plan.settleSeconds = SecondsValue(name, value, MaxSettleSeconds);
      break;
    case Kind::Attempts:
      plan.maxAttempts = CountValue(name, value, 1, MaxAttempts);
      break;
    case Kind::Count:
      plan.count = CountValue(name, value, 1, MaxCount);
      break;
    case Kind::HookSeconds:
      plan.onResultTimeoutSeconds = SecondsValue(name, value, MaxHookSeconds);
      break;
    case Kind::Flag:
      // Only a missing text means a bare flag. A profile's empty text is present, matches neither
      // word and is refused.
      if (text && value != "true" && value != "false") {
        throw PlanError(name + " must be true or false, not '" + value + "'",
                        {RunProblem::Kind::BadChoice, {name, value, "true, false"}});
      }
      plan.onResultRequired = !text || value == "true";
      break;
    case Kind::Lease:
      plan.serialLease = CountValue(name, value, 1, MaxSerialLease);
      break;
    case Kind::Backlog:
      plan.databaseBacklog = CountValue(name, value, 1, MaxDatabaseBacklog);
      break;
  }
}

// An absent field passes; one that is present but empty still goes through the rule.
void CheckText(const std::optional<std::string>& text, const std::string& name) {
  if (!text) return;
  if (const std::string problem = ProductionTextProblem(*text); !problem.empty()) {
    throw PlanError(name + " " + problem + "; give 1 to " +
                        std::to_string(MaxProductionTextLength) +
                        " characters without control characters",
                    {RunProblem::Kind::BadText, {name, std::to_string(MaxProductionTextLength)}});
  }
}

}  // namespace

double SecondsValue(const std::string& option, const std::string& text, double max) {
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  // The finite test is needed for "nan", which strtod accepts and which compares false with both
  // bounds, so it would slip through them. "1e3" is read as 1000 and passes when `max` is 3600.
  if (text.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > max) {
    const std::string most = std::to_string(static_cast<long>(max));
    throw PlanError(
        option + " needs a positive number of seconds up to " + most + ", got '" + text + "'",
        {RunProblem::Kind::BadSeconds, {option, most, text}});
  }
  return seconds;
}

// Keeps messages in the terms the user typed: "max_attempts" stays so for a profile and becomes
// "--max-attempts" for a command line.
std::string SettingName(const std::string& key, SettingNames names) {
  if (names == SettingNames::ProfileKeys) return key;
  std::string option = "--" + key;
  std::replace(option.begin(), option.end(), '_', '-');
  return option;
}

// Returns false for an argument that is not in the table, leaving it to the caller, and throws for
// one that is but has a bad value. --json is handled ahead of the table, so it sets neither any_
// nor stationOnly_ and may be repeated.
bool StationOptionReader::Read(ArgumentReader& reader, StationPlan& plan) {
  const std::string arg = reader.Current();
  if (arg == "--json") {
    plan.json = true;
    return true;
  }
  const Option* option = nullptr;
  for (const Option& o : Options) {
    if (arg == SettingName(o.key, SettingNames::Options) || (o.kind == Kind::Port && arg == "-p")) {
      option = &o;
    }
  }
  if (!option) return false;
  any_ = true;
  stationOnly_ = stationOnly_ || option->stationOnly;
  // A value given twice is a mistake in a script: which one counts would be a guess.
  if (option->kind != Kind::Port) {
    // Comparing the argument as typed is enough, since only the port, which may be repeated, has a
    // second spelling.
    if (std::find(given_.begin(), given_.end(), arg) != given_.end()) {
      throw PlanError(arg + " given twice; give it once", {RunProblem::Kind::GivenTwice, {arg}});
    }
    given_.push_back(arg);
  }
  // A flag does not ask the reader for a value; Apply takes the missing one as true.
  const std::optional<std::string> value =
      option->kind == Kind::Flag ? std::nullopt : std::optional<std::string>(reader.Value());
  // Reading through `value` is fine here because only a flag leaves it unset.
  if ((option->kind == Kind::Text || option->kind == Kind::Optional) && value->empty()) {
    throw PlanError(arg + " needs a value", {RunProblem::Kind::MissingValue, {arg}});
  }
  Apply(*option, arg, value, plan);
  return true;
}

// Tells whether ReadStationSetting will take the key. Ports are left out, as they are not read as
// settings.
bool IsStationSetting(const std::string& key) {
  return std::any_of(std::begin(Options), std::end(Options),
                     [&key](const Option& o) { return o.kind != Kind::Port && key == o.key; });
}

void ReadStationSetting(const std::string& key, const std::string& text, StationPlan& plan) {
  for (const Option& option : Options) {
    if (option.kind == Kind::Port || key != option.key) continue;
    // An empty text is one not given (a profile saved without a log says "log="); an operator's
    // field given empty is kept, for the plan's checks to refuse.
    if (option.kind == Kind::Text && text.empty()) return;
    return Apply(option, key, text, plan);
  }
  // An unknown key, or "port", is the caller's mistake and not the user's, so it is not a
  // PlanError; ask IsStationSetting first.
  throw std::logic_error("no station setting " + key);
}

// An empty id is put to the rule here too, while CheckStationPlan lets it pass as the host name.
std::string StationIdProblem(const std::string& id) {
  return ProductionTextProblem(id);
}

// The bounds of SecondsValue for a number that is already parsed. The data has no third entry, as
// there is no typed text to quote.
void CheckSettleSeconds(const std::string& what, double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0 || seconds > MaxSettleSeconds) {
    const std::string most = std::to_string(static_cast<int>(MaxSettleSeconds));
    throw PlanError(what + " needs a positive number of seconds up to " + most,
                    {RunProblem::Kind::BadSeconds, {what, most}});
  }
}

void CheckMaxAttempts(const std::string& what, long attempts) {
  if (attempts < 1 || attempts > MaxAttempts) {
    throw PlanError(what + " needs a count from 1 to " + std::to_string(MaxAttempts),
                    {RunProblem::Kind::BadCount, {what, "1", std::to_string(MaxAttempts)}});
  }
}

// Throws on the first problem. The lease's range comes first, then a pool takes its own route, and
// only without a pool are the plain serial choices checked.
std::optional<SerialSettings> SerialSettingsOf(const StationPlan& plan, SettingNames names) {
  // An empty setting is one not given.
  const auto given = [](const std::string& value) {
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
  };
  const auto name = [names](const char* key) { return SettingName(key, names); };
  // Zero passes as a lease not given: Apply refuses it, so it cannot come from a typed value.
  if (plan.serialLease < 0 || plan.serialLease > MaxSerialLease) {
    throw PlanError(
        name("serial_lease") + " needs a count from 1 to " + std::to_string(MaxSerialLease),
        {RunProblem::Kind::BadCount, {name("serial_lease"), "1", std::to_string(MaxSerialLease)}});
  }
  if (!plan.serialPool.empty()) {
    // The values are matched by position, so serialEnd has to stay last, after the log path, here
    // and in the call below.
    return CheckPoolChoices(
        {given(plan.serialAt), given(plan.serialFormat), given(plan.serialStart),
         given(plan.serialList), given(plan.serialState), plan.logPath, given(plan.serialEnd)},
        plan.serialPool, name);
  }
  // The pool case has already returned, so a lease here has no pool to draw on.
  if (plan.serialLease > 0) {
    throw PlanError(name("serial_lease") + " needs " + name("serial_pool"),
                    {RunProblem::Kind::SettingNeeds, {name("serial_lease"), name("serial_pool")}});
  }
  return CheckSerialChoices(
      {given(plan.serialAt), given(plan.serialFormat), given(plan.serialStart),
       given(plan.serialList), given(plan.serialState), plan.logPath, given(plan.serialEnd)},
      [names](const char* key) { return SettingName(key, names); });
}

// No command gives no words. The splitter's invalid_argument is turned into a PlanError, so that
// callers meet one kind of refusal and the message names the setting.
std::vector<std::string> HookWordsOf(const StationPlan& plan, SettingNames names) {
  if (plan.onResult.empty()) return {};
  try {
    return SplitCommandWords(plan.onResult);
  } catch (const std::invalid_argument& e) {
    const std::string setting = SettingName("on_result", names);
    throw PlanError(setting + " '" + plan.onResult + "': " + e.what(),
                    {RunProblem::Kind::BadCommand, {setting, plan.onResult}});
  }
}

// Stops at the first problem found. It repeats the bounds Apply enforces, so that a plan whose
// fields were set some other way is held to the same limits.
void CheckStationPlan(const StationPlan& plan, SettingNames names) {
  const auto name = [names](const char* key) { return SettingName(key, names); };
  CheckSettleSeconds(name("settle"), plan.settleSeconds);
  CheckMaxAttempts(name("max_attempts"), plan.maxAttempts);
  // Empty is the host name; anything given follows the operator's fields' rule.
  if (!plan.stationId.empty()) {
    CheckText(plan.stationId, name("station_id"));
  }
  CheckText(plan.operatorName, name("operator"));
  CheckText(plan.lot, name("lot"));
  CheckText(plan.workOrder, name("work_order"));
  // Unlike the count and the lease, zero is refused here, so a plan left untouched must already
  // hold a positive bound.
  if (plan.databaseBacklog < 1 || plan.databaseBacklog > MaxDatabaseBacklog) {
    const std::string most = std::to_string(MaxDatabaseBacklog);
    throw PlanError(name("database_backlog") + " needs a count from 1 to " + most,
                    {RunProblem::Kind::BadCount, {name("database_backlog"), "1", most}});
  }
  // Zero is let through as no count given; a typed 0 was refused by Apply.
  if (plan.count < 0 || plan.count > MaxCount) {
    throw PlanError(name("count") + " needs a count from 1 to " + std::to_string(MaxCount),
                    {RunProblem::Kind::BadCount, {name("count"), "1", std::to_string(MaxCount)}});
  }
  // Called only for its refusal; the words are dropped.
  HookWordsOf(plan, names);
  if (!std::isfinite(plan.onResultTimeoutSeconds) || plan.onResultTimeoutSeconds <= 0 ||
      plan.onResultTimeoutSeconds > MaxHookSeconds) {
    const std::string most = std::to_string(static_cast<int>(MaxHookSeconds));
    throw PlanError(name("on_result_timeout") + " needs a positive number of seconds up to " + most,
                    {RunProblem::Kind::BadSeconds, {name("on_result_timeout"), most}});
  }
  // Without a command, a timeout counts as given when it is not 10. A new plan's timeout therefore
  // has to start at 10, or every plan without a hook would be refused.
  if (plan.onResult.empty() && (plan.onResultRequired || plan.onResultTimeoutSeconds != 10)) {
    throw PlanError(name("on_result_timeout") + " and " + name("on_result_required") + " need " +
                        name("on_result"),
                    {RunProblem::Kind::HookNeeded,
                     {name("on_result_timeout"), name("on_result_required"), name("on_result")}});
  }
  SerialSettingsOf(plan, names);
  // Only presence is tested, so a database given as an empty text still needs the log.
  if (plan.database && plan.logPath.empty()) {
    throw PlanError(name("database") + " needs " + name("log") +
                        ": the log is the journal the database is fed from",
                    {RunProblem::Kind::SettingNeeds, {name("database"), name("log")}});
  }
}

// Fields not given stay absent. They are matched by position, so their order has to follow
// ProductionInfo's.
ProductionInfo ProductionOf(const StationPlan& plan) {
  return {plan.operatorName, plan.lot, plan.workOrder};
}

}  // namespace uartburn::station
