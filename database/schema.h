#pragma once

#include <string>

#include "database/pg_connection.h"

namespace uartburn::database {

// The version of the tables, views and functions this program reads and writes. A database
// of another version is refused by stations; --db-setup brings an older one up to it.
inline constexpr int SchemaVersion = 3;

// The version the database holds now; 0 when it holds no uartburn schema.
int DatabaseSchemaVersion(PgConnection& connection);

// Creates the schema, or upgrades an older one, in one transaction (other set-ups wait).
// Returns the version found before. Throws DatabaseError, also for a newer version.
int SetUpSchema(PgConnection& connection);

// Throws DatabaseError (Schema) unless the database holds this program's version, naming both
// and what to do.
void CheckSchema(PgConnection& connection);

}  // namespace uartburn::database
