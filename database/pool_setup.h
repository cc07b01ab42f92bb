#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/pg_connection.h"
#include "station/serial_format.h"

namespace uartburn::database {

// A pool of values for a whole line: a range counted up from `first` to `last` (inclusive),
// or the values of a list, each handed out at most once by any number of stations.
struct PoolDefinition {
  std::string name;
  std::string formatText;  // as --serial-format takes it, normalised ("hex:6")
  station::SerialFormat format;
  std::uint64_t first = 0;  // a range
  std::uint64_t last = 0;
  std::vector<std::uint64_t> list;  // a list, in order; empty for a range
};

// The --serial-format text of a format ("u32le", "ascii:8", "hex:6").
std::string FormatText(const station::SerialFormat& format);

// A pool's name that cannot be one, with the same as data.
class PoolNameError : public std::invalid_argument {
 public:
  PoolNameError(const std::string& message, const std::string& name)
      : std::invalid_argument(message), problem{station::RunProblem::Kind::PoolName, {name}} {}
  station::RunProblem problem;
};

// Pool names are the ones a line engineer types: letters, digits, '-', '_', '.', 1 to 64.
// Throws PoolNameError naming the fault.
void CheckPoolName(const std::string& name);

// The values of a list file (one a line; blank lines and '#' comments skipped), at most
// 16 MiB; a value twice or one that does not fit is refused with its line number.
// Throws station::SerialError, with its problem as data.
std::vector<std::uint64_t> ReadValueList(const std::string& path,
                                         const station::SerialFormat& format);

// The highest value any line of these JSON Lines logs carries in its "serial" field, read in
// `format`; nothing when none does. A log that cannot be read, or a serial that is not of the
// format, throws station::SerialError naming the file and line (and the same as data).
std::optional<std::uint64_t> HighestSerialInLogs(const std::vector<std::string>& logs,
                                                 const station::SerialFormat& format);

// What CreatePool did.
enum class PoolCreation { Created, AlreadyThere };

// Creates the pool in one transaction; the same definition again is no change, another
// definition under the same name is refused (DatabaseError, Data).
PoolCreation CreatePool(PgConnection& connection, const PoolDefinition& pool);

}  // namespace uartburn::database
