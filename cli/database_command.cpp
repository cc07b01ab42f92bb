/*
 * Reads the arguments of the set-up and report commands and carries them out against the line
 * database. ParseDatabaseCommand settles which options go together before a connection is opened,
 * so SetUp can dereference the fields that belong to a pool without testing them again.
 * RunDatabaseCommand then chooses the connection settings, connects, and either passes on to SetUp
 * or checks the schema and prints the report. Only the report goes to `out`; messages go to `err`,
 * and the exit code tells a database failure (1) from unusable settings (2).
 */
#include "cli/database_command.h"

#include <cstdlib>
#include <iostream>

#include "database/conninfo.h"
#include "database/pg_connection.h"
#include "database/pool_setup.h"
#include "database/report.h"
#include "database/schema.h"
#include "station/serial_format.h"

namespace uartburn::cli {

using namespace uartburn::database;

namespace {

// A filled optional marks the option as seen, so a repeat is refused rather than the later value
// quietly winning.
void Once(std::optional<std::string>& value, const std::string& option, ArgumentReader& reader) {
  if (value) throw UsageError(option + " given twice; give it once");
  value = reader.Value();
}

}  // namespace

// The search ends at "--", so a word after it that looks like one of these options does not select
// a database command.
bool IsDatabaseCommand(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--db-setup" || arg == "--report") return true;
  }
  return false;
}

DatabaseCommand ParseDatabaseCommand(const std::vector<std::string>& args) {
  DatabaseCommand c;
  ArgumentReader reader(args);
  bool setup = false, report = false;
  while (reader.Next()) {
    const std::string arg = reader.Current();
    if (reader.IsPositional()) {
      throw UsageError("--db-setup and --report take no IMAGE or other argument ('" + arg + "')");
    } else if (arg == "--db-setup") {
      setup = true;
    } else if (arg == "--report") {
      report = true;
    } else if (arg == "--database") {
      Once(c.database, arg, reader);
    } else if (arg == "--pool") {
      Once(c.pool, arg, reader);
    } else if (arg == "--serial-format") {
      Once(c.format, arg, reader);
    } else if (arg == "--serial-start") {
      Once(c.start, arg, reader);
    } else if (arg == "--serial-end") {
      Once(c.end, arg, reader);
    } else if (arg == "--serial-list") {
      Once(c.list, arg, reader);
    } else if (arg == "--serial-past-log") {
      c.pastLogs.push_back(reader.Value());
    } else if (arg == "--lot") {
      Once(c.lot, arg, reader);
    } else if (arg == "--json") {
      c.json = true;
    } else {
      throw UsageError("'" + arg + "' does not go with --db-setup or --report");
    }
  }
  // Equal flags mean both or neither were given; past this line exactly one is set, so `setup`
  // alone decides the kind.
  if (setup == report) throw UsageError("give --db-setup or --report, not both");
  c.kind = setup ? DatabaseCommand::Kind::Setup : DatabaseCommand::Kind::Report;
  const bool poolSettings = c.format || c.start || c.end || c.list || !c.pastLogs.empty();
  if (report && (c.pool || poolSettings)) {
    throw UsageError("--report takes --lot and --json only");
  }
  if (setup && (c.lot || c.json)) throw UsageError("--lot and --json go with --report");
  // SetUp returns before it looks at these settings when there is no pool name, so they would be
  // ignored without a word.
  if (setup && poolSettings && !c.pool) {
    throw UsageError(
        "--serial-format, --serial-start, --serial-end, --serial-list and "
        "--serial-past-log go with --pool NAME");
  }
  if (c.pool) {
    try {
      CheckPoolName(*c.pool);
    } catch (const std::invalid_argument& e) {
      throw UsageError(e.what());
    }
    if (!c.format) throw UsageError("--pool needs --serial-format");
    // Equal means both or neither: a start together with a list is refused, and so is a pool with
    // no values at all. SetUp relies on this when it reads *c.start in the absence of a list.
    if (c.start.has_value() == c.list.has_value()) {
      throw UsageError(
          "--pool needs --serial-start (a range) or --serial-list (a list), one of them");
    }
    if (c.list && (c.end || !c.pastLogs.empty())) {
      throw UsageError("--serial-end and --serial-past-log go with --serial-start, not a list");
    }
  }
  return c;
}

namespace {

int SetUp(const DatabaseCommand& c, PgConnection& connection, std::ostream& err) {
  // The version found before the set-up: 0 is reported as created, the current version as no
  // change, anything else as an upgrade.
  const int before = SetUpSchema(connection);
  err << "uartburn-cli: the database (" << connection.Shown() << ") holds uartburn schema version "
      << SchemaVersion
      << (before == SchemaVersion ? " (no change)"
          : before == 0           ? " (created)"
                                  : " (upgraded from version " + std::to_string(before) + ")")
      << "\n";
  if (!c.pool) return 0;
  PoolDefinition pool;
  pool.name = *c.pool;
  try {
    pool.format = station::ParseSerialFormat(*c.format);
    pool.formatText = FormatText(pool.format);
    if (c.list) {
      pool.list = ReadValueList(*c.list, pool.format);
    } else {
      pool.first = station::ParseSerialValue(pool.format, *c.start);
      pool.last = c.end ? station::ParseSerialValue(pool.format, *c.end)
                        : station::MaxSerialValue(pool.format);
      // Moves the start past what the logs already gave out. With a start of 100 and a highest
      // logged value of 140 the pool begins at 141; with a highest of 90 it stays at 100.
      if (!c.pastLogs.empty()) {
        if (const auto highest = HighestSerialInLogs(c.pastLogs, pool.format);
            highest && *highest >= pool.first) {
          // Checked before adding 1, which would otherwise give a first value that the format
          // cannot hold.
          if (*highest == station::MaxSerialValue(pool.format)) {
            throw station::SerialError("the logs gave out the format's last value already");
          }
          pool.first = *highest + 1;
          err << "uartburn-cli: the logs gave out values up to "
              << station::SerialText(pool.format, *highest) << "; the pool starts past it, at "
              << station::SerialText(pool.format, pool.first) << "\n";
        }
      }
      // Catches an end below the start, and also logs that used up the range: start 100, end 140
      // and highest 140 make the first value 141.
      if (pool.last < pool.first) {
        throw station::SerialError("the pool's range " +
                                   station::SerialText(pool.format, pool.first) + ".." +
                                   station::SerialText(pool.format, pool.last) + " is empty");
      }
    }
  } catch (const std::exception& e) {
    err << "uartburn-cli: --pool " << pool.name << ": " << e.what() << "\n";
    return 2;
  }
  // Stands outside the try above, so a DatabaseError from here reaches RunDatabaseCommand and
  // gives 1, not the 2 of unusable settings.
  const PoolCreation done = CreatePool(connection, pool);
  // An empty list marks a range. Both ends of a range count, hence the + 1: 100 to 140 is 41
  // values.
  const std::string what =
      pool.list.empty()
          ? "a range of " + std::to_string(pool.last - pool.first + 1) + " " + pool.formatText +
                " values, " + station::SerialText(pool.format, pool.first) + " to " +
                station::SerialText(pool.format, pool.last)
          : "a list of " + std::to_string(pool.list.size()) + " " + pool.formatText + " values";
  err << "uartburn-cli: pool " << pool.name << ": " << what
      << (done == PoolCreation::Created ? " (created)" : " (there already, unchanged)") << "\n";
  return 0;
}

}  // namespace

int RunDatabaseCommand(const DatabaseCommand& c, std::ostream& out, std::ostream& err) {
  std::optional<ChosenConninfo> chosen;
  try {
    chosen = ChooseConninfo(c.database, std::getenv(DatabaseVariable), std::nullopt);
  } catch (const std::invalid_argument& e) {
    err << "uartburn-cli: " << e.what() << "\n";
    return 2;
  }
  if (!chosen) {
    err << "uartburn-cli: " << (c.kind == DatabaseCommand::Kind::Setup ? "--db-setup" : "--report")
        << " needs --database CONNINFO (or UARTBURN_DATABASE), e.g. --database service=line3\n";
    return 2;
  }
  try {
    // Connecting inside the try gives a DatabaseError at this point the same message and exit code
    // as one from a later query.
    PgConnection connection(chosen->conninfo);
    if (c.kind == DatabaseCommand::Kind::Setup) return SetUp(c, connection, err);
    CheckSchema(connection);
    const LineReport report = ReadLineReport(connection, c.lot);
    out << (c.json ? ReportJson(report) : ReportText(report)) << std::flush;
    return 0;
  } catch (const DatabaseError& e) {
    err << "uartburn-cli: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace uartburn::cli
