#include "database/schema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/pg_connection.h"
#include "tests/database/pg_cluster.h"

namespace uartburn::database {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(DatabaseConnection, APasswordInTheStringWorksAndIsNeverShown) {
  testing::PgCluster cluster;
  cluster.Sql("CREATE ROLE bench LOGIN PASSWORD 'Sup3r-secret'");
  PgConnection good(cluster.TcpConninfo("bench", "Sup3r-secret"));
  EXPECT_EQ(good.Exec("SELECT current_user").Text(0, 0), "bench");
  EXPECT_THAT(good.Shown(), HasSubstr("password=***"));
  EXPECT_THAT(good.Shown(), Not(HasSubstr("Sup3r")));
  try {
    good.Exec("SELECT 1/0");
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Kind(), FaultKind::Data);
    EXPECT_THAT(e.what(), HasSubstr("division by zero"));
    EXPECT_THAT(e.what(), Not(HasSubstr("Sup3r")));
  }
  try {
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
    EXPECT_THAT(e.what(), HasSubstr("No such file or directory"));
  }
}

TEST(DatabaseSchema, SetUpCreatesThenFindsItDoneAndAStationAcceptsIt) {
  testing::PgCluster cluster;
  PgConnection connection(cluster.Conninfo());
  EXPECT_THROW(CheckSchema(connection), DatabaseError);
  EXPECT_EQ(SetUpSchema(connection), 0);
  EXPECT_EQ(SetUpSchema(connection), SchemaVersion);
  EXPECT_NO_THROW(CheckSchema(connection));
  EXPECT_EQ(DatabaseSchemaVersion(connection), SchemaVersion);
}

TEST(DatabaseSchema, AStationRefusesAnotherVersionNamingBoth) {
  testing::PgCluster cluster;
  PgConnection connection(cluster.Conninfo());
  try {
    CheckSchema(connection);
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Kind(), FaultKind::Schema);
    EXPECT_THAT(e.what(),
                HasSubstr("no uartburn schema (version 0; this program knows version 1)"));
    EXPECT_THAT(e.what(), HasSubstr("--db-setup"));
  }
  SetUpSchema(connection);
  cluster.Sql("UPDATE uartburn.schema_version SET version = 7");
  try {
    CheckSchema(connection);
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_THAT(e.what(), HasSubstr("schema version 7; this program knows version 1"));
  }
  // Nor does a set-up turn a newer schema into an older one.
  try {
    SetUpSchema(connection);
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_THAT(e.what(), HasSubstr("version 7, newer than this program's version 1"));
  }
  EXPECT_EQ(cluster.Sql("SELECT version FROM uartburn.schema_version"), "7\n");
}

}  // namespace
}  // namespace uartburn::database
