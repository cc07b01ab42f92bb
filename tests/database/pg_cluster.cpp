/*
 * Makes, starts, stops and removes a private PostgreSQL server by running its command-line tools
 * through the shell. The constructor makes the folder, runs initdb, finds a port, starts the
 * server and creates the database, in that order, since each step needs the ones before. The
 * commands go through Run, which turns a nonzero status into an exception with the command's
 * output and the server log. running_ tells the destructor whether a server is left to stop.
 */
#include "tests/database/pg_cluster.h"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace uartburn::database::testing {

namespace {

// Makes one shell word of the text. Inside single quotes only the quote itself is special, so each
// one closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A file that cannot be opened gives an empty text, so Run can ask for the server log before there
// is one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A port no one listens on now (the kernel's pick for port 0).
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) throw std::runtime_error("no socket for finding a free port");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(s);
    throw std::runtime_error("no free port on 127.0.0.1");
  }
  ::close(s);
  return ntohs(address.sin_port);
}

std::string BinDir() {
  const std::string dir = UARTBURN_PG_BINDIR;
  if (dir.empty() || !std::filesystem::exists(dir + "/initdb")) {
    throw std::runtime_error(
        "PostgreSQL's initdb and pg_ctl were not found when the tests were configured: install "
        "the Debian package postgresql (scripts/build-packages.txt) and configure again");
  }
  return dir;
}

}  // namespace

PgCluster::PgCluster(bool durable) : durable_(durable) {
  std::string pattern = (std::filesystem::temp_directory_path() / "uartburn-pg-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  folder_ = pattern;
  data_ = folder_ + "/data";
  if (::geteuid() == 0) {
    const passwd* user = ::getpwnam("postgres");
    if (!user) {
      throw std::runtime_error(
          "running as root and there is no 'postgres' user to run the server as: install the "
          "Debian package postgresql");
    }
    // mkdtemp makes the folder for its owner alone, so without this the postgres user could not
    // create the cluster in it.
    if (::chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0) {
      throw std::runtime_error("cannot give " + folder_ + " to the postgres user");
    }
  }
  // Socket logins need no password and TCP logins do. Locale C keeps the server's messages in
  // English, which tests compare with.
  Run(Quoted(BinDir() + "/initdb") + " -D " + Quoted(data_) +
          " -U uartburn_admin --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C"
          " --no-sync",
      true);
  // A free port may be taken by another test's server between the look and the start: a
  // few more looks.
  for (int attempt = 1;; ++attempt) {
    port_ = FreePort();
    try {
      Start();
      break;
    } catch (const std::runtime_error& e) {
      // Only a port clash is worth another port. It is recognised by the text of the server log
      // inside the exception; other failures, and the fifth attempt, go on to the caller.
      if (attempt == 5 || std::string(e.what()).find("already in use") == std::string::npos) throw;
    }
  }
  // The uartburn database does not exist yet, so this connects to the one initdb makes.
  Sql("CREATE DATABASE uartburn", "postgres");
}

PgCluster::~PgCluster() {
  try {
    if (running_)
      Run(Quoted(BinDir() + "/pg_ctl") + " -D " + Quoted(data_) + " stop -m immediate", true);
  } catch (const std::exception&) {
    // A server that will not stop is taken down with its folder below.
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string PgCluster::Conninfo(const std::string& user, const std::string& dbname) const {
  return "host=" + folder_ + " port=" + std::to_string(port_) + " user=" + user +
         " dbname=" + dbname;
}

std::string PgCluster::TcpConninfo(const std::string& user, const std::string& password,
                                   const std::string& dbname) const {
  return "host=127.0.0.1 port=" + std::to_string(port_) + " user=" + user +
         " password=" + password + " dbname=" + dbname;
}

std::string PgCluster::Sql(const std::string& sql, const std::string& dbname) const {
  // -X ignores the user's psqlrc, and -q -t -A leave bare rows, so a query for one value returns
  // that value and a newline.
  return Run("psql -X -q -t -A -v ON_ERROR_STOP=1 " + Quoted(Conninfo("uartburn_admin", dbname)) +
                 " -c " + Quoted(sql),
             false);
}

void PgCluster::StopImmediately() {
  Run(Quoted(BinDir() + "/pg_ctl") + " -D " + Quoted(data_) + " stop -m immediate", true);
  // Set only after the stop succeeded; if Run throws, the destructor still tries to stop the
  // server.
  running_ = false;
}

void PgCluster::Start() {
  // fsync off: a test's data need not outlive the machine, and syncs would slow the suite.
  const std::string fsync = durable_ ? "on" : "off";
  // -w returns once the server accepts connections, so callers may connect right away. A restart
  // uses the same port_ and folder, which keeps connection strings given out earlier valid.
  Run(Quoted(BinDir() + "/pg_ctl") + " -D " + Quoted(data_) + " -l " + Quoted(folder_ + "/log") +
          " -w -t 30 -o " +
          Quoted("-p " + std::to_string(port_) + " -k " + folder_ +
                 " -c listen_addresses=127.0.0.1 -c fsync=" + fsync + " -c max_connections=200") +
          " start",
      true);
  running_ = true;
}

std::string PgCluster::Run(const std::string& command, bool asServerUser) const {
  const std::string output = folder_ + "/command-output";
  std::string line = command;
  if (asServerUser && ::geteuid() == 0) line = "runuser -u postgres -- " + command;
  // The postgres user may have no access to the caller's current folder, hence the cd. The output
  // file is overwritten by each command, so one cluster must not run two at once.
  line = "cd / && " + line + " >" + Quoted(output) + " 2>&1";
  const int status = std::system(line.c_str());
  std::string text = ReadFile(output);
  if (status != 0) {
    throw std::runtime_error("the test's PostgreSQL: '" + command + "' failed (status " +
                             std::to_string(status) + "): " + text + "\nserver log:\n" +
                             ReadFile(folder_ + "/log"));
  }
  return text;
}

}  // namespace uartburn::database::testing
