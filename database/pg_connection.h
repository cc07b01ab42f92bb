#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "station/run_problem.h"

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace uartburn::database {

// What kind of trouble a database call met, so that callers can tell a database that is away
// (wait and try again) from one that refuses (say so and stop).
enum class FaultKind {
  Unreachable,  // no connection, or it was lost: try again later
  Slow,         // a statement ran past its time (a held lock, an overloaded server)
  Rights,       // the role may not do this (SQLSTATE 42501 and the like)
  Schema,       // the schema is missing or of another version
  Data,         // the statement itself was refused (a bad value, a broken JSON line)
};

// A database call that failed; the message names the database (its password hidden) and the
// cause, and never holds a password. `Problem()` is the same as data, for a front end in
// another language (Other where only the message says it).
class DatabaseError : public std::runtime_error {
 public:
  DatabaseError(FaultKind kind, const std::string& message, std::string sqlstate = {},
                station::RunProblem problem = {})
      : std::runtime_error(message),
        kind_(kind),
        sqlstate_(std::move(sqlstate)),
        problem_(std::move(problem)) {}
  DatabaseError(FaultKind kind, const std::string& message, station::RunProblem problem)
      : DatabaseError(kind, message, {}, std::move(problem)) {}
  FaultKind Kind() const { return kind_; }
  const std::string& SqlState() const { return sqlstate_; }
  const station::RunProblem& Problem() const { return problem_; }

 private:
  FaultKind kind_;
  std::string sqlstate_;
  station::RunProblem problem_;
};

// A statement's parameter: text, or SQL NULL.
using Param = std::optional<std::string>;

// The rows a statement returned, read as text.
class PgRows {
 public:
  explicit PgRows(PGresult* result);
  PgRows(PgRows&&) noexcept;
  PgRows& operator=(PgRows&&) noexcept;
  ~PgRows();
  int Count() const;
  bool IsNull(int row, int column) const;
  std::string Text(int row, int column) const;  // "" for NULL
  std::optional<std::string> Optional(int row, int column) const;
  // The number of rows a statement without RETURNING touched.
  long long Affected() const;

 private:
  PGresult* result_;
};

struct ConnectionSettings {
  std::chrono::seconds connectTimeout{5};
  // A statement that takes longer (a held lock) fails as Slow instead of holding a slot.
  std::chrono::milliseconds statementTimeout{10000};
  std::string applicationName = "uartburn";
};

// One libpq connection. Every statement goes with its values as parameters, never in its
// text. Not shared between threads without a lock of the caller's.
class PgConnection {
 public:
  // Connects; throws DatabaseError (Unreachable, or Rights for a refused login).
  explicit PgConnection(const std::string& conninfo, ConnectionSettings settings = {});
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  PgRows Exec(const std::string& sql, const std::vector<Param>& params = {});
  // Several statements of the program's own text at once (the schema's upgrades); nothing
  // from outside ever goes into it.
  void ExecScript(const char* sql);
  // Whether the connection still looks usable (it may still fail at the next statement).
  bool Usable() const;
  // The connection string with its password hidden, for messages.
  const std::string& Shown() const { return shown_; }
  // The server's process for this connection (pg_backend_pid()).
  int BackendPid() const;

 private:
  [[noreturn]] void Fail(PGresult* result, const std::string& what);
  std::string conninfo_;
  std::string shown_;
  PGconn* conn_ = nullptr;
};

// BEGIN ... COMMIT; rolled back when left without Commit().
class PgTransaction {
 public:
  explicit PgTransaction(PgConnection& connection);
  ~PgTransaction();
  void Commit();

 private:
  PgConnection& connection_;
  bool done_ = false;
};

}  // namespace uartburn::database
