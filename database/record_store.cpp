/*
 * Stores lines in the database as one batch and, when the server refuses the data, sends them one
 * by one to single out the bad ones.
 */
#include "database/record_store.h"

namespace uartburn::database {

namespace {

std::size_t StoreJoined(PgConnection& c, const std::string& joined) {
  return static_cast<std::size_t>(
      std::stoll(c.Exec("SELECT uartburn.store_lines($1)", {joined}).Text(0, 0)));
}

}  // namespace

StoredLines StoreLines(PgConnection& c, const std::vector<std::string>& lines) {
  StoredLines stored;
  if (lines.empty()) return stored;
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  try {
    stored.added = StoreJoined(c, joined);
    // Five lines with three added leave 2 as already there.
    stored.already = lines.size() - stored.added;
    return stored;
  } catch (const DatabaseError& e) {
    // A lone line needs no second pass: the refusal can only be index 0.
    if (e.Kind() != FaultKind::Data || lines.size() == 1) {
      if (e.Kind() == FaultKind::Data) {
        stored.refused.push_back(0);
        return stored;
      }
      throw;
    }
  }
  // The failed statement kept nothing, so this starts from the first line.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    try {
      const std::size_t added = StoreJoined(c, lines[i] + "\n");
      stored.added += added;
      stored.already += 1 - added;
    } catch (const DatabaseError& e) {
      // Another fault ends the pass; lines stored before it stay stored.
      if (e.Kind() != FaultKind::Data) throw;
      stored.refused.push_back(i);
    }
  }
  return stored;
}

}  // namespace uartburn::database
