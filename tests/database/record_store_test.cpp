/*
 * Checks how log lines reach the database through StoreLines: which columns are filled from a
 * line, and which lines count as new. A line is kept once under its key, so a batch can be sent
 * again without doubling rows. Damaged input must neither stop the batch nor vanish. Each test
 * sends lines over its own connection and then reads the rows back with plain SQL.
 */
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
  // The order is reversed, so the repeats must be found by their keys and not by their place in
  // the batch.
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

TEST(RecordStore, ADamagedLineIsKeptAsUnreadableAndStrangeFieldsLoseOnlyTheirColumn) {
  testing::PgCluster cluster;
  testing::SetUpLine(cluster, 1, 10);
  PgConnection c(cluster.Conninfo());
  LineFields a, b;
  a.recordId = "a";
  b.recordId = "b";
  // Valid JSON with unusable values: month 13, a board in words, an attempt far beyond an integer.
  // It also has no event, and its row below still reads "result".
  const std::string strange =
      R"({"record_id":"c","time":"2026-13-45T99:00:00Z","board":"seven","attempt":1e99,)"
      R"("seconds":"NaN","result":"ok"})";
  // The bad lines stand between two good ones, so one of them failing the whole batch would show
  // in the count. "[1,2]" is valid JSON but not an object, and is kept as unreadable like the torn
  // line.
  const StoredLines stored =
      StoreLines(c, {RecordLine(a), "{\"torn\":\"li", "[1,2]", strange, RecordLine(b)});
  EXPECT_EQ(stored.added, 5u);
  EXPECT_TRUE(stored.refused.empty());
  EXPECT_EQ(cluster.Sql("SELECT string_agg(event || ' ' || coalesce(result, '-') || ' ' || "
                        "coalesce(line->>'unreadable', '-'), ',' ORDER BY stored_order) FROM "
                        "uartburn.lines"),
            "result ok -,unreadable - {\"torn\":\"li,unreadable - [1,2],result ok -,result ok -\n");
  // The three columns that could not be read are null, while the same row kept its result "ok"
  // above.
  EXPECT_EQ(
      cluster.Sql("SELECT coalesce(time::text, 'null') || coalesce(board::text, 'null') || "
                  "coalesce(attempt::text, 'null') FROM uartburn.lines WHERE record_id = 'c'"),
      "nullnullnull\n");
}

}  // namespace
}  // namespace uartburn::database
