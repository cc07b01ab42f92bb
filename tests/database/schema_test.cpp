/*
 * Checks the connection to PostgreSQL and the versioned schema that a station relies on. The
 * connection tests provoke failures and look at the kind and the text of the DatabaseError:
 * passwords must stay out of it, and libpq's several lines must come as one. The schema tests pair
 * SetUpSchema, which creates or upgrades, with CheckSchema, which accepts the known version and
 * throws on the others tried here. Each test has its own cluster, so stopping the server or
 * editing the version row does not touch the others.
 */
#include "database/schema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/pg_connection.h"
#include "tests/database/pg_cluster.h"

namespace uartburn::database {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(DatabaseConnection, APasswordInTheStringWorksAndIsNeverShown) {
  testing::PgCluster cluster;
  cluster.Sql("CREATE ROLE bench LOGIN PASSWORD 'Sup3r-secret'");
  PgConnection good(cluster.TcpConninfo("bench", "Sup3r-secret"));
  EXPECT_EQ(good.Exec("SELECT current_user").Text(0, 0), "bench");
  EXPECT_THAT(good.Shown(), HasSubstr("password=***"));
  EXPECT_THAT(good.Shown(), Not(HasSubstr("Sup3r")));
  // A failing statement on a good connection is a Data fault, and its message must not carry the
  // connection's password either.
  try {
    good.Exec("SELECT 1/0");
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Kind(), FaultKind::Data);
    EXPECT_THAT(e.what(), HasSubstr("division by zero"));
    EXPECT_THAT(e.what(), Not(HasSubstr("Sup3r")));
  }
  try {
    // Connecting happens in the constructor, so the wrong password already throws here. FAIL()
    // records the failure and returns without throwing, so the handler below sees nothing but real
    // errors.
    PgConnection bad(cluster.TcpConninfo("bench", "Wrong-secret"));
    FAIL() << "a wrong password was let in";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Kind(), FaultKind::Rights);
    EXPECT_THAT(e.what(), HasSubstr("password authentication failed"));
    EXPECT_THAT(e.what(), Not(HasSubstr("Wrong-secret")));
  }
}

TEST(DatabaseConnection, AServerThatIsNotThereIsUnreachableWithTheCause) {
  testing::PgCluster cluster;
  const std::string conninfo = cluster.Conninfo();
  cluster.StopImmediately();
  try {
    PgConnection connection(conninfo);
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Kind(), FaultKind::Unreachable);
    EXPECT_THAT(e.what(), HasSubstr("cannot be reached"));
    // The connection goes through a socket file, which is gone with the server, hence this cause
    // and not a refused connection.
    EXPECT_THAT(e.what(), HasSubstr("No such file or directory"));
    // libpq's hint on its second line joins the first, with nothing a terminal shows as "?".
    EXPECT_THAT(e.what(), HasSubstr("No such file or directory; Is the server running"));
    EXPECT_EQ(std::string(e.what()).find_first_of("\t\r\n"), std::string::npos);
  }
}

// A connection the server ends under a statement: libpq's several lines ("server closed the
// connection unexpectedly" and its indented hint over two lines) come as one.
TEST(DatabaseConnection, AKilledConnectionsMessageIsOneLineJoinedWithSemicolons) {
  testing::PgCluster cluster;
  PgConnection connection(cluster.Conninfo());
  // Ends the session from the server's side, picking it out by its application name. The client
  // notices at its next statement, which is why the error is expected from Exec.
  cluster.Sql(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = "
      "'uartburn'");
  try {
    connection.Exec("SELECT 1");
    FAIL() << "a killed connection answered";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Kind(), FaultKind::Unreachable) << e.what();
    EXPECT_EQ(std::string(e.what()).find_first_of("\t\r\n"), std::string::npos) << e.what();
    // The closing "\\.$" also checks that nothing follows the hint, such as a trailing separator
    // left from the last line break.
    EXPECT_THAT(e.what(), ContainsRegex("server closed the connection unexpectedly; This probably "
                                        "means the server terminated abnormally before or while "
                                        "processing the request\\.$"))
        << e.what();
  }
}

TEST(DatabaseSchema, SetUpCreatesThenFindsItDoneAndAStationAcceptsIt) {
  testing::PgCluster cluster;
  PgConnection connection(cluster.Conninfo());
  EXPECT_THROW(CheckSchema(connection), DatabaseError);
  // SetUpSchema returns the version it found, not the one it leaves: 0 on an empty database, then
  // SchemaVersion on the second call, which has nothing left to do.
  EXPECT_EQ(SetUpSchema(connection), 0);
  EXPECT_EQ(SetUpSchema(connection), SchemaVersion);
  EXPECT_NO_THROW(CheckSchema(connection));
  EXPECT_EQ(DatabaseSchemaVersion(connection), SchemaVersion);
}

// A line's database set up by the version before: a station refuses it, --db-setup's upgrade
// adds what the start settles crashed runs' values by, and the station takes it.
TEST(DatabaseSchema, AVersion2DatabaseIsUpgradedAndThenTaken) {
  testing::PgCluster cluster;
  PgConnection connection(cluster.Conninfo());
  SetUpSchema(connection);
  // Makes a version 2 database out of a current one by dropping open_values and setting the number
  // back. A further schema version would need its additions undone here too.
  cluster.Sql(
      "DROP FUNCTION uartburn.open_values(text, text);"
      "UPDATE uartburn.schema_version SET version = 2");
  EXPECT_THROW(CheckSchema(connection), DatabaseError);
  EXPECT_EQ(SetUpSchema(connection), 2);
  EXPECT_NO_THROW(CheckSchema(connection));
  // The count of 0 matters less than the call itself, which would fail if the upgrade had raised
  // the number without creating the function again.
  EXPECT_EQ(cluster.Sql("SELECT count(*) FROM uartburn.open_values('s', 'r')"), "0\n");
}

TEST(DatabaseSchema, AStationRefusesAnotherVersionNamingBoth) {
  testing::PgCluster cluster;
  PgConnection connection(cluster.Conninfo());
  // With nothing set up yet, the check reports version 0 and points to --db-setup. The version 3
  // in these messages is written out, so the texts must change along with SchemaVersion.
  try {
    CheckSchema(connection);
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Kind(), FaultKind::Schema);
    EXPECT_THAT(e.what(),
                HasSubstr("no uartburn schema (version 0; this program knows version 3)"));
    EXPECT_THAT(e.what(), HasSubstr("--db-setup"));
  }
  SetUpSchema(connection);
  cluster.Sql("UPDATE uartburn.schema_version SET version = 7");
  try {
    CheckSchema(connection);
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_THAT(e.what(), HasSubstr("schema version 7; this program knows version 3"));
  }
  // Nor does a set-up turn a newer schema into an older one.
  try {
    SetUpSchema(connection);
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_THAT(e.what(), HasSubstr("version 7, newer than this program's version 3"));
  }
  // The refused set-up left the stored version as it was.
  EXPECT_EQ(cluster.Sql("SELECT version FROM uartburn.schema_version"), "7\n");
}

}  // namespace
}  // namespace uartburn::database
