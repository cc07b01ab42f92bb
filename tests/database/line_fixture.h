#pragma once

#include <cstdint>
#include <string>

#include "database/pg_connection.h"
#include "database/pool_setup.h"
#include "database/pool_store.h"
#include "database/schema.h"
#include "station/serial_format.h"
#include "tests/database/pg_cluster.h"

namespace uartburn::database::testing {

// A set-up line database: the schema and a u32 range pool "line" of first..last.
inline void SetUpLine(const PgCluster& cluster, std::uint64_t first, std::uint64_t last,
                      const std::string& format = "u32le") {
  PgConnection connection(cluster.Conninfo());
  SetUpSchema(connection);
  PoolDefinition pool;
  pool.name = "line";
  pool.format = station::ParseSerialFormat(format);
  pool.formatText = FormatText(pool.format);
  pool.first = first;
  pool.last = last;
  CreatePool(connection, pool);
}

// A station's store settings on that pool, retrying at once after a failure.
inline PoolStoreSettings StoreSettings(const std::string& conninfo, const std::string& station,
                                       const std::string& run,
                                       const std::string& format = "u32le") {
  PoolStoreSettings settings;
  settings.link.conninfo = conninfo;
  settings.link.retryAfter = std::chrono::milliseconds(0);
  settings.link.connection.connectTimeout = std::chrono::seconds(2);
  settings.pool = "line";
  settings.identity = {station, run};
  settings.format = station::ParseSerialFormat(format);
  return settings;
}

}  // namespace uartburn::database::testing
