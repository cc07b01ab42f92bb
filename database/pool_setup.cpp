/*
 * Checks and reads what a serial pool is made from, then writes the pool to the database. One part
 * refuses unfit pool names, one reads a list of values from a file, and one finds the highest
 * serial in earlier station logs. CreatePool inserts the pool, and its list if it has one, in a
 * single transaction. It does not check a range itself: the last value must not be below the first
 * when it is called. Input that does not fit is refused by an exception that carries the problem
 * as data too.
 */
#include "database/pool_setup.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "common/native_text.h"
#include "station/host_files.h"
#include "station/log_lines.h"

namespace uartburn::database {

namespace {

constexpr std::uintmax_t MaxListBytes = 16u * 1024 * 1024;

// A serial in a log that is not of the pool's format, told apart from a log that cannot be read.
struct NotOfTheFormat : station::SerialError {
  using station::SerialError::SerialError;
};

}  // namespace

// Kinds with a fixed size are a bare word, the text kinds carry their width: Ascii with width 8
// gives "ascii:8". The return after the switch covers a value outside the enum.
std::string FormatText(const station::SerialFormat& format) {
  using Kind = station::SerialFormat::Kind;
  switch (format.kind) {
    case Kind::U32Le:
      return "u32le";
    case Kind::U32Be:
      return "u32be";
    case Kind::U64Le:
      return "u64le";
    case Kind::Ascii:
      return "ascii:" + std::to_string(format.width);
    case Kind::Hex:
      return "hex:" + std::to_string(format.width);
  }
  return "u32le";
}

void CheckPoolName(const std::string& name) {
  if (name.empty() || name.size() > 64) {
    throw PoolNameError("--pool needs a name of 1 to 64 characters", name);
  }
  // Compared with plain ranges instead of isalnum, so the locale has no say and the bytes of a
  // UTF-8 letter such as é are refused.
  for (const char c : name) {
    const bool fine = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
    if (!fine) {
      throw PoolNameError(
          "--pool '" + name + "': a pool's name holds letters, digits, '-', '_' and '.' only",
          name);
    }
  }
}

std::vector<std::uint64_t> ReadValueList(const std::string& path,
                                         const station::SerialFormat& format) {
  using Problem = station::RunProblem::Kind;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(NativePath(path), error);
  if (error) {
    const bool missing = station::KindOfPath(path) == station::PathKind::Missing;
    throw station::SerialError(
        "--serial-list " + path + ": " + error.message(),
        missing ? station::RunProblem{Problem::SerialListMissing, {path}}
                : station::RunProblem{Problem::SerialFileUnreadable, {path, "list"}});
  }
  if (size > MaxListBytes) {
    throw station::SerialError("--serial-list " + path + " is larger than 16 MiB; split it",
                               {Problem::PoolListTooLarge, {path, "16"}});
  }
  std::ifstream in(NativePath(path));
  if (!in) {
    throw station::SerialError("--serial-list " + path + " cannot be read",
                               {Problem::SerialFileUnreadable, {path, "list"}});
  }
  std::vector<std::uint64_t> values;
  std::map<std::uint64_t, int> lineOf;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Trimming '\r' lets a list with Windows line ends through. A '#' marks a comment only as the
    // first visible character; after a value it is part of the text to parse.
    const std::size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::size_t end = line.find_last_not_of(" \t\r");
    const std::string text = line.substr(start, end - start + 1);
    std::uint64_t value = 0;
    try {
      value = station::ParseSerialValue(format, text);
    } catch (const station::SerialError& e) {
      throw station::SerialError(
          "--serial-list " + path + " line " + std::to_string(number) + ": " + e.what(),
          {Problem::SerialListBadLine, {path, std::to_string(number), text}});
    }
    // Repeats are found by parsed value, not by spelling. emplace leaves an earlier entry as it
    // was, so the error can name the line where the value first stood.
    if (const auto seen = lineOf.emplace(value, number); !seen.second) {
      throw station::SerialError(
          "--serial-list " + path + " line " + std::to_string(number) + ": '" + text +
              "' is in the list twice",
          {Problem::SerialListRepeat,
           {path, std::to_string(seen.first->second), std::to_string(number)}});
    }
    values.push_back(value);
  }
  if (values.empty()) {
    throw station::SerialError("--serial-list " + path + " holds no value",
                               {Problem::SerialListEmpty, {path}});
  }
  return values;
}

// One maximum runs across all the logs. An empty result means that no serial was found, which is
// not the same as a highest serial of 0.
std::optional<std::uint64_t> HighestSerialInLogs(const std::vector<std::string>& logs,
                                                 const station::SerialFormat& format) {
  std::optional<std::uint64_t> highest;
  for (const std::string& path : logs) {
    if (station::KindOfPath(path) != station::PathKind::RegularFile) {
      throw station::SerialError(
          "--serial-past-log " + path + " cannot be read: it is no file; give a station's log",
          {station::RunProblem::Kind::PastLogNotAFile, {path}});
    }
    const auto each = [&](const std::string& line, long number) {
      std::string serial;
      // A line without a serial is passed over, but one whose serial does not parse ends the
      // search, since leaving it out could make the result too low.
      if (!station::LogStringField(line, "serial", serial)) return;
      try {
        const std::uint64_t value = station::ParseSerialValue(format, serial);
        if (!highest || value > *highest) highest = value;
      } catch (const station::SerialError& e) {
        throw NotOfTheFormat("--serial-past-log " + path + " line " + std::to_string(number) +
                                 ": serial '" + serial + "' is not of the pool's format " +
                                 FormatText(format) + ": " + e.what(),
                             {station::RunProblem::Kind::PastLogSerialFormat,
                              {path, std::to_string(number), serial, FormatText(format)}});
      }
    };
    try {
      station::ForEachNumberedLogLine(path, each);
    } catch (const NotOfTheFormat&) {
      // This error names the log, line and serial already, so it goes on as it is instead of being
      // reported as an unreadable log below.
      throw;
    } catch (const std::runtime_error& e) {
      throw station::SerialError("--serial-past-log: " + std::string(e.what()),
                                 {station::RunProblem::Kind::PastLogUnreadable, {path}});
    }
  }
  return highest;
}

PoolCreation CreatePool(PgConnection& connection, const PoolDefinition& pool) {
  const bool isList = !pool.list.empty();
  // Both ends belong to the range: 100 to 199 gives 199 - 100 + 1 = 100 values.
  const std::uint64_t size =
      isList ? pool.list.size() : pool.last - pool.first + 1;  // last >= first, checked before
  PgTransaction transaction(connection);
  // A taken name gives no row rather than an error, which would abort the transaction and make the
  // SELECT below fail. A list has NULL for its ends, and its next_position starts at its size
  // because the rows added below fill positions 0 to size - 1; a range starts at 0 and gets no
  // such rows.
  const PgRows inserted = connection.Exec(
      "INSERT INTO uartburn.pools (name, format, kind, first_value, last_value, size, "
      "next_position) VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (name) DO NOTHING "
      "RETURNING 1",
      {pool.name, pool.formatText, std::string(isList ? "list" : "range"),
       isList ? Param() : std::to_string(pool.first), isList ? Param() : std::to_string(pool.last),
       std::to_string(size), isList ? std::to_string(size) : std::string("0")});
  if (inserted.Count() == 0) {
    const PgRows existing = connection.Exec(
        "SELECT format, kind, coalesce(first_value::text, ''), coalesce(last_value::text, ''), "
        "size::text FROM uartburn.pools WHERE name = $1",
        {pool.name});
    const bool same = existing.Text(0, 0) == pool.formatText &&
                      existing.Text(0, 1) == (isList ? "list" : "range") &&
                      existing.Text(0, 2) == (isList ? "" : std::to_string(pool.first)) &&
                      existing.Text(0, 3) == (isList ? "" : std::to_string(pool.last)) &&
                      existing.Text(0, 4) == std::to_string(size);
    if (!same) {
      throw DatabaseError(
          FaultKind::Data,
          "a pool named '" + pool.name + "' exists already (" + existing.Text(0, 1) + " of " +
              existing.Text(0, 4) + " " + existing.Text(0, 0) + " values" +
              (existing.Text(0, 2).empty()
                   ? std::string()
                   : " from " + existing.Text(0, 2) + " to " + existing.Text(0, 3)) +
              "); give the new one another name",
          {station::RunProblem::Kind::PoolExists,
           {pool.name, existing.Text(0, 1), existing.Text(0, 4), existing.Text(0, 0),
            existing.Text(0, 2), existing.Text(0, 3)}});
    }
    return PoolCreation::AlreadyThere;
  }
  if (isList) {
    // One statement for the whole list: the values go as one parameter, split by the server.
    std::string values;
    for (const std::uint64_t v : pool.list) values += std::to_string(v) + "\n";
    // The values 5 and 9 go as two lines without a final newline. With it, the split would yield
    // an empty last element, and casting that to numeric fails.
    values.pop_back();
    // WITH ORDINALITY counts from 1, so n - 1 puts the list's first value at position 0 and keeps
    // the list's order.
    connection.Exec(
        "INSERT INTO uartburn.pool_values (pool, position, value, text, state) "
        "SELECT $1, t.n - 1, t.v::numeric, uartburn.serial_text($2, t.v::numeric), 'free' "
        "FROM unnest(string_to_array($3, E'\\n')) WITH ORDINALITY AS t (v, n)",
        {pool.name, pool.formatText, values});
  }
  // The pool and its values become visible to other connections together; an exception before this
  // point rolls both back.
  transaction.Commit();
  return PoolCreation::Created;
}

}  // namespace uartburn::database
