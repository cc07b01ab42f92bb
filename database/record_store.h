#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "database/pg_connection.h"

namespace uartburn::database {

struct StoredLines {
  std::size_t added = 0;             // new in the database
  std::size_t already = 0;           // there before (a line sent twice, by its record_id)
  std::vector<std::size_t> refused;  // indexes of lines the database refused (not UTF-8 text)
};

// Stores lines of a station's JSON Lines log (records, hook, serial, start, summary) in
// uartburn.lines: the documented fields as columns, the whole line as jsonb, each line once by
// its record_id; a line that is no JSON object is kept as event 'unreadable' with its text.
// One statement for the lot; should the database refuse one line (text that is not UTF-8:
// see LineForDatabase), the others are stored one by one and the refused ones named. Throws
// DatabaseError for anything else.
StoredLines StoreLines(PgConnection& connection, const std::vector<std::string>& lines);

}  // namespace uartburn::database
