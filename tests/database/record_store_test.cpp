#include "database/record_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/database/line_fixture.h"
#include "tests/database/log_lines.h"

namespace uartburn::database {
namespace {

using testing::LineFields;
using testing::RecordLine;

TEST(RecordStore, ColumnsAndTheWholeLineOnceByRecordId) {
  testing::PgCluster cluster;
  testing::SetUpLine(cluster, 1, 10);
  PgConnection c(cluster.Conninfo());
  LineFields f;
  f.recordId = "line-1/r1/1";
  f.lot = "L'); DROP TABLE uartburn.lines; --";  // data, never SQL
  f.serial = "00:11:22:33:44:55";
  const std::string record = RecordLine(f);
  const std::string hook =
      R"({"event":"hook","time":"2026-12-25T08:00:01.000Z","port":"ttyUSB0","board":1,"exit_code":0})";
  StoredLines first = StoreLines(c, {record, hook});
  EXPECT_EQ(first.added, 2u);
  StoredLines again = StoreLines(c, {hook, record});  // sent twice: kept once
  EXPECT_EQ(again.added, 0u);
  EXPECT_EQ(again.already, 2u);
  EXPECT_EQ(cluster.Sql("SELECT event, lot, serial, serial_use, operator, board, attempt, "
                        "line->>'record_id' FROM uartburn.lines ORDER BY stored_order"),
            "result|L'); DROP TABLE uartburn.lines; --|00:11:22:33:44:55|passed|Zoë "
            "K|1|1|line-1/r1/1\nhook|||||1||\n");
  // A line without a record_id (a log from before they were written) is keyed by its text.
  EXPECT_EQ(cluster.Sql("SELECT left(record_id, 7) FROM uartburn.lines WHERE event = 'hook'"),
            "sha256:\n");
}

TEST(RecordStore, ALineTheDatabaseCannotReadIsNamedAndTheOthersAreStored) {
  testing::PgCluster cluster;
  testing::SetUpLine(cluster, 1, 10);
  PgConnection c(cluster.Conninfo());
  LineFields a, b;
  a.recordId = "a";
  b.recordId = "b";
  const StoredLines stored = StoreLines(c, {RecordLine(a), "{\"torn\":\"li", RecordLine(b)});
  EXPECT_EQ(stored.added, 2u);
  EXPECT_EQ(stored.refused, (std::vector<std::size_t>{1}));
  EXPECT_EQ(
      cluster.Sql("SELECT string_agg(record_id, ',' ORDER BY stored_order) FROM uartburn.lines"),
      "a,b\n");
}

}  // namespace
}  // namespace uartburn::database
