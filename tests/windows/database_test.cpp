// The line database from Windows: libpq and OpenSSL as built for it, against a PostgreSQL
// server on the Linux host (tests/windows/pg_server.sh serve): TLS checked against the server's
// certificate (verify-full), the password from PGPASSFILE, values taken from several threads,
// and a station's log under a folder that no code page holds whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/native_text.h"
#include "database/log_forwarder.h"
#include "database/pg_connection.h"
#include "database/pool_setup.h"
#include "database/pool_store.h"
#include "database/schema.h"
#include "station/json_line.h"
#include "station/serial_format.h"

namespace uartburn::database {
namespace {

// Chinese (not in 1252), a Euro sign and a Latin letter with a diacritic (not in 936).
const std::string Folder = "线体 记录 €uro ë";

std::string Conninfo() {
  const char* file = std::getenv("UARTBURN_TEST_DATABASE_FILE");
  if (file == nullptr) return {};
  std::ifstream in(NativePath(file));
  std::string conninfo;
  std::getline(in, conninfo);
  return conninfo;
}

class WindowsDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    conninfo = Conninfo();
    ASSERT_FALSE(conninfo.empty())
        << "UARTBURN_TEST_DATABASE_FILE names no conninfo (the wine.Database fixture)";
    PgConnection connection(conninfo);
    SetUpSchema(connection);
    connection.Exec("TRUNCATE uartburn.lines");
  }
  // A pool of its own for each test: the server is shared by the suite's tests.
  void MakePool(const std::string& name, std::uint64_t first, std::uint64_t last) {
    PgConnection connection(conninfo);
    PoolDefinition pool;
    pool.name = name;
    pool.format = station::ParseSerialFormat("u32le");
    pool.formatText = FormatText(pool.format);
    pool.first = first;
    pool.last = last;
    CreatePool(connection, pool);
  }
  std::string conninfo;
};

TEST_F(WindowsDatabase, ConnectsOverVerifiedTlsWithThePasswordFromItsFile) {
  ASSERT_NE(conninfo.find("sslmode=verify-full"), std::string::npos) << conninfo;
  ASSERT_EQ(conninfo.find("password"), std::string::npos) << conninfo;
  PgConnection connection(conninfo);
  PgRows rows =
      connection.Exec("SELECT ssl::text, version FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
  ASSERT_EQ(rows.Count(), 1);
  EXPECT_EQ(rows.Text(0, 0), "true");
  EXPECT_EQ(rows.Text(0, 1).rfind("TLSv1.", 0), 0u) << rows.Text(0, 1);
}

TEST_F(WindowsDatabase, ThreadsTakingFromOnePoolNeverShareAValue) {
  MakePool("threads", 1, 1000);
  constexpr int Stations = 6, Each = 15;
  std::vector<std::vector<std::uint64_t>> taken(Stations);
  std::vector<std::string> failures(Stations);
  std::vector<std::thread> threads;
  for (int s = 0; s < Stations; ++s) {
    threads.emplace_back([&, s] {
      try {
        PoolStoreSettings settings;
        settings.link.conninfo = conninfo;
        settings.pool = "threads";
        settings.identity = {"win-" + std::to_string(s), "run-1"};
        settings.format = station::ParseSerialFormat("u32le");
        PoolStore store(settings);
        for (int board = 1; board <= Each; ++board) {
          const std::optional<PooledValue> value = store.Take(0, board);
          if (!value) throw std::runtime_error("the pool ran out");
          taken[s].push_back(value->value);
          store.Settle(*value, ValueUse::Passed);
        }
        store.Stop();
      } catch (const std::exception& e) {
        failures[s] = e.what();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<std::uint64_t> all;
  for (int s = 0; s < Stations; ++s) {
    EXPECT_EQ(failures[s], "") << "station " << s;
    all.insert(taken[s].begin(), taken[s].end());
  }
  EXPECT_EQ(all.size(), static_cast<std::size_t>(Stations * Each));
  PgConnection connection(conninfo);
  EXPECT_EQ(connection
                .Exec("SELECT count(*) FROM uartburn.pool_values WHERE pool = 'threads' AND "
                      "state = 'passed'")
                .Text(0, 0),
            std::to_string(Stations * Each));
}

TEST_F(WindowsDatabase, ALogUnderAFolderNoCodePageHoldsGoesInLineByLine) {
  // A folder of this run's own: the same prefix may hold an earlier run's.
  const std::string unique =
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / NativePath(Folder + " " + unique);
  std::filesystem::create_directories(folder);
  const std::string log = (folder / NativePath("记录.jsonl")).u8string();
  {
    std::ofstream out(NativePath(log), std::ios::binary);
    for (int board = 1; board <= 3; ++board) {
      station::JsonLine line;
      line.Add("time", "2026-12-25T08:00:00.000Z").Add("port", "COM3").Add("result", "ok");
      line.Add("board", board).Add("station", "win-log").Add("run", "r1");
      line.Add("operator", "张三").Add("record_id", "win-log/r1/" + std::to_string(board));
      out << line.Text() << "\n";
    }
  }
  ForwarderSettings settings;
  settings.link.conninfo = conninfo;
  settings.logPath = log;
  {
    LogForwarder forwarder(settings);
    EXPECT_EQ(forwarder.ForwardOnce(), 3u) << forwarder.Status().cause;
  }
  // Its place is kept beside the log: a second forwarder sends nothing again.
  EXPECT_TRUE(std::filesystem::exists(NativePath(log + ".db-position")));
  {
    LogForwarder forwarder(settings);
    EXPECT_EQ(forwarder.ForwardOnce(), 0u) << forwarder.Status().cause;
  }
  PgConnection connection(conninfo);
  EXPECT_EQ(connection
                .Exec("SELECT string_agg(operator, ',' ORDER BY board) FROM uartburn.lines "
                      "WHERE station = 'win-log'")
                .Text(0, 0),
            "张三,张三,张三");
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace uartburn::database
