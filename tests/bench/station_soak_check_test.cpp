#include "bench/station_soak_check.h"

#include <gtest/gtest.h>

namespace uartburn::bench {
namespace {

SimBoard Board(int n, bool replied, bool flashed, const char* fault = "none") {
  SimBoard b;
  b.board = n;
  b.fault = fault;
  b.startReplied = replied;
  b.flashEqualsImage = flashed;
  b.ends = flashed ? 1 : 0;
  return b;
}

StationRecord Record(const char* result, std::optional<int> board, const char* step = "") {
  StationRecord r;
  r.port = "/dev/slot0";
  r.result = result;
  r.step = step;
  r.board = board;
  return r;
}

TEST(StationSoakCheck, EachWayABoardAndItsRecordsDisagreeIsAViolation) {
  // Fixture boards 1..4: flashed, rejected start, hung up during sync (never seen), flashed.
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
       {Record("failed", 1, "chunk_write"), Record("ok", 1), Record("failed", 2, "start"),
        Record("ok", 3)},
       nullptr},
      {"a rejected start without a record",
       {Record("ok", 1), Record("ok", 2)},
       "board 3 (none, fixture board 4): its loader answered a start, but it has no record"},
      {"a flashed board counted twice",
       {Record("ok", 1), Record("ok", 1), Record("failed", 2, "start"), Record("ok", 3)},
       "2 ok records for one board"},
      {"a false success",
       {Record("ok", 1), Record("ok", 2), Record("ok", 3)},
       "ok recorded, but its flash does not hold the image"},
      {"a flashed board whose only record failed",
       {Record("ok", 1), Record("failed", 2, "start"), Record("failed", 3, "finish")},
       "its flash holds the image, but no record says ok"},
      {"a record for a board that never was",
       {Record("ok", 1), Record("failed", 2, "start"), Record("ok", 3), Record("failed", 4)},
       "a board the fixture never had"},
  };
  for (const Case& c : cases) {
    const SoakFindings f = CheckStation({{"/dev/slot0", boards, c.records}});
    EXPECT_EQ(f.boards, 4) << c.what;
    EXPECT_EQ(f.boardsReplied, 3) << c.what;
    EXPECT_EQ(f.boardsFlashed, 2) << c.what;
    if (c.violation == nullptr) {
      EXPECT_TRUE(f.violations.empty()) << c.what << ": " << f.violations.front();
      continue;
    }
    std::string all;
    for (const std::string& v : f.violations) all += v + "\n";
    EXPECT_NE(all.find(c.violation), std::string::npos) << c.what << ":\n" << all;
  }
}

TEST(StationSoakCheck, WithoutBoardNumbersCountsStillCatchTheCoarseFaults) {
  const std::vector<SimBoard> boards = {Board(1, true, true), Board(2, true, false)};
  struct Case {
    std::vector<StationRecord> records;
    const char* violation;
  };
  const Case cases[] = {
      {{Record("ok", std::nullopt), Record("failed", std::nullopt, "start")}, nullptr},
      {{Record("ok", std::nullopt), Record("ok", std::nullopt)}, "2 ok record(s) for 1 flashed"},
      {{Record("ok", std::nullopt)}, "2 board(s) answered a start, but there are only 1"},
  };
  for (const Case& c : cases) {
    const SoakFindings f = CheckStation({{"/dev/slot0", boards, c.records}});
    EXPECT_FALSE(f.boardNumbers);
    std::string all;
    for (const std::string& v : f.violations) all += v + "\n";
    if (c.violation == nullptr) {
      EXPECT_TRUE(all.empty()) << all;
    } else {
      EXPECT_NE(all.find(c.violation), std::string::npos) << all;
    }
  }
}

TEST(StationSoakCheck, LinesAreRead) {
  const std::optional<SimBoard> b = ParseSimBoard(
      "{\"board\": 7, \"fault\": \"rejects start\", \"start_replied\": true, \"ends\": 0, "
      "\"flash_equals_image\": false, \"hung_up\": false}");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->board, 7);
  EXPECT_EQ(b->fault, "rejects start");
  EXPECT_TRUE(b->startReplied);
  EXPECT_FALSE(b->flashEqualsImage);
  const std::optional<StationRecord> r = ParseStationRecord(
      "{\"time\": \"t\", \"port\": \"/tmp/a \\\"b\\\"\", \"result\": \"failed\", \"step\": "
      "\"start\", \"reason\": \"x \\\"board\\\": 9\", \"attempt\": 2, \"board\": 3}");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->port, "/tmp/a \"b\"");
  EXPECT_EQ(r->step, "start");
  EXPECT_EQ(r->board, 3);
  EXPECT_EQ(r->attempt, 2);
  EXPECT_FALSE(ParseStationRecord("torn {\"port"));
}

}  // namespace
}  // namespace uartburn::bench
