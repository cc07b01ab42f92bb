/*
 * Wraps libpq so that a failed connection or statement leaves as a DatabaseError with a kind and a
 * redacted message. Opening a connection sets its timeouts; statements then go through Exec() or
 * ExecScript(), and a failed one ends in Fail(), which sorts it by SQLSTATE and connection state.
 * PgRows owns a result, and PgTransaction rolls back what was not committed. Nothing here
 * reconnects: once libpq sees the connection as lost, later statements throw Unreachable.
 */
#include "database/pg_connection.h"

#include <libpq-fe.h>

#include <cstdlib>

#include "database/conninfo.h"
#include "database/line_text.h"

namespace uartburn::database {

namespace {

// rfind(..., 0) tests a prefix, so "08006" is Unreachable through its class "08". "57014" is a
// cancelled statement, which is how the statement_timeout set at connecting shows up. A state not
// listed, such as "23505", is Data.
FaultKind KindOfState(const std::string& state) {
  if (state.rfind("08", 0) == 0 || state == "57P01" || state == "57P02" || state == "57P03") {
    return FaultKind::Unreachable;  // connection exceptions, admin shutdown, cannot connect now
  }
  if (state == "57014" || state == "55P03" || state == "40P01") return FaultKind::Slow;
  if (state == "42501" || state.rfind("28", 0) == 0) return FaultKind::Rights;
  if (state == "42P01" || state == "3F000" || state == "42883") return FaultKind::Schema;
  return FaultKind::Data;
}

}  // namespace

// Takes ownership of the result and frees it once; a moved-from PgRows holds null, which PQclear()
// ignores.
PgRows::PgRows(PGresult* result) : result_(result) {}
PgRows::PgRows(PgRows&& other) noexcept : result_(other.result_) {
  other.result_ = nullptr;
}
PgRows& PgRows::operator=(PgRows&& other) noexcept {
  if (this != &other) {
    PQclear(result_);
    result_ = other.result_;
    other.result_ = nullptr;
  }
  return *this;
}
PgRows::~PgRows() {
  PQclear(result_);
}
int PgRows::Count() const {
  return result_ ? PQntuples(result_) : 0;
}
bool PgRows::IsNull(int row, int column) const {
  return PQgetisnull(result_, row, column) != 0;
}
// NULL and an empty value both come out as ""; Optional() tells them apart.
std::string PgRows::Text(int row, int column) const {
  return IsNull(row, column) ? std::string() : std::string(PQgetvalue(result_, row, column));
}
std::optional<std::string> PgRows::Optional(int row, int column) const {
  if (IsNull(row, column)) return std::nullopt;
  return Text(row, column);
}
long long PgRows::Affected() const {
  const char* n = result_ ? PQcmdTuples(result_) : "";
  return *n ? std::atoll(n) : 0;
}

PgConnection::PgConnection(const std::string& conninfo, ConnectionSettings settings)
    : conninfo_(conninfo), shown_(RedactConninfo(conninfo)) {
  const std::string timeout = std::to_string(settings.connectTimeout.count());
  // connect_timeout is in seconds, tcp_user_timeout in milliseconds: 5 seconds become "5" and 5000
  // * 2 = "10000".
  const std::string userTimeout = std::to_string(
      std::chrono::duration_cast<std::chrono::milliseconds>(settings.connectTimeout).count() * 2);
  // Ahead of the expanded string, so that what the user gave wins: a dead server on a shared
  // network is noticed within seconds instead of the system's TCP timeout of many minutes.
  const char* keys[] = {"connect_timeout",           "keepalives",       "keepalives_idle",
                        "keepalives_interval",       "keepalives_count", "tcp_user_timeout",
                        "fallback_application_name", "dbname",           nullptr};
  // Matched to `keys` by position, both lists ending in null. An idle connection is probed after 5
  // seconds, then every 2; three unanswered probes end it after about 5 + 3 * 2 = 11 seconds.
  const char* values[] = {timeout.c_str(),
                          "1",
                          "5",
                          "2",
                          "3",
                          userTimeout.c_str(),
                          settings.applicationName.c_str(),
                          conninfo_.c_str(),
                          nullptr};
  // The 1 lets libpq expand "dbname" as a whole connection string. Null means that memory ran out;
  // other failures show in PQstatus().
  conn_ = PQconnectdbParams(keys, values, 1);
  if (!conn_) {
    throw DatabaseError(FaultKind::Unreachable, "the database (" + shown_ + "): out of memory",
                        {station::RunProblem::Kind::DatabaseUnreachable, {shown_}});
  }
  if (PQstatus(conn_) != CONNECTION_OK) {
    // Copied before PQfinish() frees libpq's text. A constructor that throws does not run its
    // destructor, so the connection is closed here.
    const std::string message = RedactSecrets(JoinedMessageLines(PQerrorMessage(conn_)), conninfo_);
    PQfinish(conn_);
    conn_ = nullptr;
    const bool refused = message.find("authentication failed") != std::string::npos ||
                         message.find("no pg_hba.conf entry") != std::string::npos ||
                         message.find("does not exist") != std::string::npos;
    // libpq says no more than its words of a TLS refusal (a certificate, SSL required).
    bool tls = false;
    for (const char* words :
         {"certificate", "SSL error", "support SSL", "SSL support", "sslmode", "SSL connection"}) {
      tls = tls || message.find(words) != std::string::npos;
    }
    using Problem = station::RunProblem::Kind;
    // TLS outweighs a refusal: "certificate authentication failed" matches both word lists and is
    // reported as DatabaseTls with kind Unreachable, not as a refused login.
    throw DatabaseError(refused && !tls ? FaultKind::Rights : FaultKind::Unreachable,
                        "the database (" + shown_ + ") cannot be reached: " + message,
                        {tls       ? Problem::DatabaseTls
                         : refused ? Problem::DatabaseLoginRefused
                                   : Problem::DatabaseUnreachable,
                         {shown_}});
  }
  // The server's notices ("terminating connection due to ...") would go to stderr through the
  // live display; what matters of them reaches the caller as the next statement's error.
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);
  // set_config() takes the value as a parameter, which SET cannot; false keeps it for the session,
  // not just this transaction.
  Exec("SELECT set_config('statement_timeout', $1, false)",
       {std::to_string(settings.statementTimeout.count())});
}

PgConnection::~PgConnection() {
  if (conn_) PQfinish(conn_);
}

// This is libpq's own view, without asking the server: a connection cut meanwhile looks usable
// until a statement fails.
bool PgConnection::Usable() const {
  return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

int PgConnection::BackendPid() const {
  return conn_ ? PQbackendPID(conn_) : 0;
}

// `sql` holds one statement. The values point into `params`, which must live until the blocking
// call returns; an empty Param is sent as SQL NULL. Results come back as text, as PgRows reads
// them.
PgRows PgConnection::Exec(const std::string& sql, const std::vector<Param>& params) {
  if (!Usable()) {
    throw DatabaseError(FaultKind::Unreachable,
                        "the database (" + shown_ + "): the connection was lost",
                        {station::RunProblem::Kind::DatabaseUnreachable, {shown_}});
  }
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const Param& p : params) values.push_back(p ? p->c_str() : nullptr);
  PGresult* result = PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr,
                                  values.data(), nullptr, nullptr, 0);
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(result, "a statement");
  return PgRows(result);
}

// PQexec() takes several statements in one string and stops at the first error; without
// transaction commands of its own, the script is one transaction.
void PgConnection::ExecScript(const char* sql) {
  if (!Usable()) {
    throw DatabaseError(FaultKind::Unreachable,
                        "the database (" + shown_ + "): the connection was lost",
                        {station::RunProblem::Kind::DatabaseUnreachable, {shown_}});
  }
  PGresult* result = PQexec(conn_, sql);
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(result, "the schema's set-up");
  PQclear(result);
}

// Always throws, and takes over `result`, which may be null. State and message are copied out
// before PQclear() frees them.
void PgConnection::Fail(PGresult* result, const std::string& what) {
  const char* stateField = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const std::string state = stateField ? stateField : "";
  std::string message =
      JoinedMessageLines(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
  if (message.empty()) message = JoinedMessageLines(PQerrorMessage(conn_));
  PQclear(result);
  message = RedactSecrets(message, conninfo_);
  // No SQLSTATE is taken as a failure of the connection, not of the statement. A connection no
  // longer good outweighs any state: with "57014" it is Unreachable, not Slow.
  FaultKind kind = state.empty() ? FaultKind::Unreachable : KindOfState(state);
  if (PQstatus(conn_) != CONNECTION_OK) kind = FaultKind::Unreachable;
  std::string cause;
  using Problem = station::RunProblem::Kind;
  Problem problem = Problem::Other;  // a refused statement: its caller knows what it meant
  switch (kind) {
    case FaultKind::Unreachable:
      cause = "the connection was lost: ";
      problem = Problem::DatabaseUnreachable;
      break;
    case FaultKind::Slow:
      cause = "the database answers too slowly: ";
      problem = Problem::DatabaseSlow;
      break;
    case FaultKind::Rights:
      cause = "the database role may not do this: ";
      problem = Problem::DatabaseRights;
      break;
    case FaultKind::Schema:
      problem = Problem::DatabaseSchemaBroken;
      break;
    case FaultKind::Data:
      break;
  }
  throw DatabaseError(
      kind, "the database (" + shown_ + "): " + what + " failed: " + cause + message, state,
      problem == Problem::Other ? station::RunProblem{} : station::RunProblem{problem, {shown_}});
}

// If BEGIN throws, the destructor does not run and no ROLLBACK is sent. The connection must
// outlive this object.
PgTransaction::PgTransaction(PgConnection& connection) : connection_(connection) {
  connection_.Exec("BEGIN");
}

PgTransaction::~PgTransaction() {
  if (done_) return;
  try {
    if (connection_.Usable()) connection_.Exec("ROLLBACK");
  } catch (const DatabaseError&) {
    // The connection is gone; the server rolls back by itself.
  }
}

void PgTransaction::Commit() {
  connection_.Exec("COMMIT");
  // Set only after COMMIT succeeds: if it throws, the destructor still tries a rollback while the
  // connection is usable.
  done_ = true;
}

}  // namespace uartburn::database
