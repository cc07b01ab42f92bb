/*
 * Feeds CheckStation simulated fixture boards and station records built by hand, then compares the
 * totals and violations it returns. Board and Record put both on one time line with 10 s per
 * board, so a record can be tied to a board by the moment its attempt was announced. All joins the
 * violations into one text that is searched for the expected wording. The last test covers the
 * parsers that read boards and records from lines of JSON.
 */
#include "bench/station_soak_check.h"

#include <gtest/gtest.h>

namespace uartburn::bench {
namespace {

// Fixture board n is in place from n * 10 s for 5 s.
SimBoard Board(int n, bool replied, bool flashed, const char* fault = "none") {
  SimBoard b;
  b.board = n;
  b.fault = fault;
  b.startReplied = replied;
  b.flashEqualsImage = flashed;
  b.ends = flashed ? 1 : 0;
  // Board 2 is in place from 20000 to 25000 ms, which leaves the fixture empty for 5 s before
  // board 3.
  b.placedMs = n * 10000LL;
  b.leftMs = n * 10000LL + 5000;
  return b;
}

// An attempt announced 1 s after fixture board `during` was placed (or, with `outside`, 1 s
// after it left).
StationRecord Record(const char* result, std::optional<int> number, int during,
                     const char* step = "", bool outside = false) {
  StationRecord r;
  r.port = "/dev/slot0";
  r.result = result;
  r.step = step;
  r.board = number;
  r.seconds = 1.5;
  // A record holds its end and its duration, so the announcement is endMs less 1500 ms. For board
  // 2 that is 22500 - 1500 = 21000, during its stay; with `outside` it is 26000, after it left.
  r.endMs = during * 10000LL + (outside ? 6000 : 1000) + 1500;
  return r;
}

std::string All(const SoakFindings& f) {
  std::string all;
  for (const std::string& v : f.violations) all += v + "\n";
  return all;
}

// The cases share four boards and differ only in their records. The station numbers boards by its
// own count: board 3 never answers and gets no number, so in the correct case fixture board 4 is
// #3. That case also has a failure and then a success under #1, which is a retry and no violation.
TEST(StationSoakCheck, EachWayABoardAndItsRecordsDisagreeIsAViolation) {
  // Flashed, a rejected start, a hang-up during synchronisation (never seen), flashed.
  const std::vector<SimBoard> boards = {
      Board(1, true, true), Board(2, true, false, "rejects start"),
      Board(3, false, false, "hang-up during sync"), Board(4, true, true)};
  struct Case {
    const char* what;
    std::vector<StationRecord> records;
    const char* violation;  // nullptr: none
  };
  const Case cases[] = {
      {"all as it should be",
       {Record("failed", 1, 1, "chunk_write"), Record("ok", 1, 1), Record("failed", 2, 2, "start"),
        Record("ok", 3, 4)},
       nullptr},
      {"a rejected start without a record",
       {Record("ok", 1, 1), Record("ok", 2, 4)},
       "fixture board 2 (rejects start): its loader answered a start, but it has no record"},
      {"a flashed board counted twice",
       {Record("ok", 1, 1), Record("ok", 2, 1), Record("failed", 3, 2, "start"),
        Record("ok", 4, 4)},
       "2 ok records for one board"},
      {"a board split over two numbers",
       {Record("failed", 1, 1), Record("ok", 2, 1), Record("failed", 3, 2, "start"),
        Record("ok", 4, 4)},
       "fixture board 1 (none, recorded as #1, #2): one board counted as 2 boards"},
      {"two boards under one number",
       {Record("ok", 1, 1), Record("failed", 1, 2, "start"), Record("ok", 2, 4)},
       "#1: one number for fixture boards 1, 2"},
      {"a false success",
       {Record("ok", 1, 1), Record("ok", 2, 2), Record("ok", 3, 4)},
       "ok recorded, but its flash does not hold the image"},
      {"a flashed board whose only record failed",
       {Record("ok", 1, 1), Record("failed", 2, 2, "start"), Record("failed", 3, 4, "finish")},
       "its flash holds the image, but no record says ok"},
      {"a record while the fixture was empty",
       {Record("ok", 1, 1), Record("failed", 2, 2, "start"), Record("ok", 3, 4),
        Record("failed", 4, 4, "start", true)},
       "whose announcement came while no board was in place"},
      {"a record for a board that never answered",
       {Record("ok", 1, 1), Record("failed", 2, 2, "start"), Record("failed", 3, 3, "start"),
        Record("ok", 4, 4)},
       "recorded, but its loader never answered a start in time"},
  };
  for (const Case& c : cases) {
    const SoakFindings f = CheckStation({{"/dev/slot0", boards, c.records}});
    // The totals come from the boards, not the records, so they are the same for each case: 1, 2
    // and 4 replied, 1 and 4 were flashed.
    EXPECT_EQ(f.boards, 4) << c.what;
    EXPECT_EQ(f.boardsReplied, 3) << c.what;
    EXPECT_EQ(f.boardsFlashed, 2) << c.what;
    EXPECT_TRUE(f.boardNumbers) << c.what;
    if (c.violation == nullptr) {
      EXPECT_EQ(All(f), "") << c.what;
    } else {
      // Other violations beside the expected one do not fail the case, since one wrong record can
      // break several rules.
      EXPECT_NE(All(f).find(c.violation), std::string::npos) << c.what << ":\n" << All(f);
    }
  }
}

TEST(StationSoakCheck, RecordsWithoutNumbersAreMatchedByTime) {
  const std::vector<SimBoard> boards = {Board(1, true, true), Board(2, true, false)};
  const SoakFindings good = CheckStation(
      {{"/dev/slot0", boards, {Record("ok", std::nullopt, 1), Record("failed", std::nullopt, 2)}}});
  EXPECT_FALSE(good.boardNumbers);
  EXPECT_EQ(All(good), "");
  // Both records are announced at 11000 ms, during board 1's stay, so board 1 has one ok too many
  // and board 2, which answered, has no record.
  const SoakFindings twice = CheckStation(
      {{"/dev/slot0", boards, {Record("ok", std::nullopt, 1), Record("ok", std::nullopt, 1)}}});
  EXPECT_NE(All(twice).find("fixture board 1 (none): 2 ok records for one board"),
            std::string::npos)
      << All(twice);
  EXPECT_NE(All(twice).find("fixture board 2 (none): its loader answered a start, but it has no"),
            std::string::npos)
      << All(twice);
}

TEST(StationSoakCheck, LinesAreRead) {
  const std::optional<SimBoard> b = ParseSimBoard(
      "{\"board\": 7, \"fault\": \"rejects start\", \"start_replied\": true, \"finishes\": 1, "
      "\"ends\": 0, \"flash_equals_image\": false, \"hung_up\": false, \"placed_ms\": "
      "1766390001500, "
      "\"left_ms\": null}");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->board, 7);
  EXPECT_EQ(b->fault, "rejects start");
  EXPECT_TRUE(b->startReplied);
  EXPECT_EQ(b->finishes, 1);
  EXPECT_EQ(b->ends, 0);
  EXPECT_FALSE(b->flashEqualsImage);
  EXPECT_EQ(b->placedMs, 1766390001500LL);
  EXPECT_FALSE(b->leftMs);
  // The escaped quotes in the port must be undone, and the "board": 9 inside the reason text must
  // not be taken for the key, whose value is 3.
  const std::optional<StationRecord> r = ParseStationRecord(
      "{\"time\": \"2026-12-22T08:53:18.455Z\", \"port\": \"/tmp/a \\\"b\\\"\", \"seconds\": "
      "1.237, \"result\": \"failed\", \"step\": \"start\", \"reason\": \"x \\\"board\\\": 9\", "
      "\"attempt\": 2, \"board\": 3}");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->port, "/tmp/a \"b\"");
  EXPECT_EQ(r->step, "start");
  EXPECT_EQ(r->board, 3);
  EXPECT_EQ(r->attempt, 2);
  EXPECT_EQ(r->endMs, 1797929598455LL);
  EXPECT_DOUBLE_EQ(r->seconds, 1.237);
  // A torn line is refused, and so is a time with a space for the T and no Z.
  EXPECT_FALSE(ParseStationRecord("torn {\"port"));
  EXPECT_FALSE(UtcMilliseconds("2026-12-22 08:53:18"));
}

}  // namespace
}  // namespace uartburn::bench
