#pragma once

#include <string>

namespace uartburn::database::testing {

// A throwaway PostgreSQL server of its own for one test: a cluster made by initdb in a
// temporary folder, listening on a Unix socket in that folder and on a free port of 127.0.0.1
// (password logins by SCRAM there), stopped and removed at the end. As root, the server runs
// as the `postgres` user, since PostgreSQL refuses to run as root. A server that cannot start
// throws std::runtime_error with the reason and the server's own log.
class PgCluster {
 public:
  // `durable`: fsync on, as a line's server runs (for figures); off by default for speed.
  explicit PgCluster(bool durable = false);
  ~PgCluster();
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  // Through the socket, no password: the superuser by default.
  std::string Conninfo(const std::string& user = "uartburn_admin",
                       const std::string& dbname = "uartburn") const;
  // Through TCP on 127.0.0.1, where a password is needed.
  std::string TcpConninfo(const std::string& user, const std::string& password,
                          const std::string& dbname = "uartburn") const;
  int Port() const { return port_; }

  // As the superuser through psql; throws with psql's output when it fails.
  std::string Sql(const std::string& sql, const std::string& dbname = "uartburn") const;

  // pg_ctl stop -m immediate: the server dies as in a crash or a pulled cable.
  void StopImmediately();
  void Start();

 private:
  std::string Run(const std::string& command, bool asServerUser) const;
  std::string folder_;
  std::string data_;
  int port_ = 0;
  bool running_ = false;
  bool durable_ = false;
};

}  // namespace uartburn::database::testing
