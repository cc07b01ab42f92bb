#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "database/pg_connection.h"

namespace uartburn::database {

// What a front end says of the line database while a station cannot use it, as values, so
// that each front end words it in its own language.
struct DatabaseOutage {
  // Unreachable since then (the first of the station's connections to find it away); nothing
  // while it answers.
  std::optional<std::chrono::system_clock::time_point> awaySince;
  // It answers but does not take the records: why (no rights, another schema, too slow).
  std::optional<FaultKind> refused;
  std::size_t recordsWaiting = 0;        // lines of the log the database does not have yet
  std::optional<std::size_t> leaseLeft;  // with a pool's lease: the values left in it
  bool pool = false;                     // the station takes its values from the line's pool

  // Something to tell the operator: away, or refusing the records.
  bool Any() const { return awaySince.has_value() || refused.has_value(); }
  bool operator==(const DatabaseOutage& o) const {
    return awaySince == o.awaySince && refused == o.refused && recordsWaiting == o.recordsWaiting &&
           leaseLeft == o.leaseLeft && pool == o.pool;
  }
  bool operator!=(const DatabaseOutage& o) const { return !(*this == o); }
};

}  // namespace uartburn::database
