#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "common/argument_reader.h"

namespace uartburn::cli {

// `uartburn-cli --database CONNINFO --db-setup [--pool ...]` and `... --report [--lot L]`:
// the line database's set-up and its report, apart from any port.
struct DatabaseCommand {
  enum class Kind { Setup, Report };
  Kind kind = Kind::Setup;
  std::optional<std::string> database;  // --database; else UARTBURN_DATABASE
  std::optional<std::string> pool, format, start, end, list;
  std::vector<std::string> pastLogs;  // --serial-past-log: the pool starts past their values
  std::optional<std::string> lot;
  bool json = false;
};

// Whether the arguments ask for one of these commands.
bool IsDatabaseCommand(const std::vector<std::string>& args);
// Throws UsageError.
DatabaseCommand ParseDatabaseCommand(const std::vector<std::string>& args);
// 0 done, 1 the database failed (said on `err`), 2 settings that cannot be used.
int RunDatabaseCommand(const DatabaseCommand& command, std::ostream& out, std::ostream& err);

}  // namespace uartburn::cli
