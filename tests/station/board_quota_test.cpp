#include "station/board_quota.h"

#include <gtest/gtest.h>

namespace uartburn::station {
namespace {

using Claim = BoardQuota::Claim;

TEST(BoardQuota, BoardsInFlightHoldTheirPlacesAndAFailedOneFreesIt) {
  BoardQuota quota(2);
  int changes = 0;
  quota.onChange = [&] { ++changes; };
  EXPECT_EQ(quota.TryClaim(), Claim::Take);
  EXPECT_EQ(quota.TryClaim(), Claim::Take);
  EXPECT_EQ(quota.TryClaim(), Claim::Wait);  // both places are on boards being flashed
  quota.Finish(false);                       // rejected: its place is free again
  EXPECT_EQ(quota.TryClaim(), Claim::Take);
  quota.Finish(true);
  quota.Release();  // a claim no board came for
  EXPECT_EQ(quota.Passed(), 1);
  EXPECT_EQ(quota.TryClaim(), Claim::Take);
  quota.Finish(true);
  EXPECT_EQ(quota.TryClaim(), Claim::Done);
  EXPECT_EQ(quota.Passed(), 2);
  EXPECT_EQ(changes, 4);
}

// Which held places have a board being flashed, so that a slot held back says flashing only
// while one is.
TEST(BoardQuota, ThePlacesOnBoardsAreCountedUntilTheirBoardsEnd) {
  BoardQuota quota(2);
  int changes = 0;
  quota.onChange = [&] { ++changes; };
  EXPECT_EQ(quota.TryClaim(), Claim::Take);
  EXPECT_EQ(quota.TryClaim(), Claim::Take);
  EXPECT_EQ(quota.OnBoards(), 0);  // both wait for their boards
  quota.BoardOn();
  EXPECT_EQ(quota.OnBoards(), 1);
  EXPECT_EQ(changes, 1);  // the slots held back say it again
  quota.Release();        // the one that waited: no board came
  EXPECT_EQ(quota.OnBoards(), 1);
  quota.Finish(true, true);
  EXPECT_EQ(quota.OnBoards(), 0);
  EXPECT_EQ(quota.Passed(), 1);
}

// Started again after a Stop, the count goes on from the boards the run passed before.
TEST(BoardQuota, BoardsPassedBeforeCountTowardsTheTarget) {
  BoardQuota quota(3, 2);
  EXPECT_EQ(quota.Passed(), 2);
  EXPECT_EQ(quota.TryClaim(), Claim::Take);
  EXPECT_EQ(quota.TryClaim(), Claim::Wait);  // the last place is on a board in flight
  quota.Finish(true);
  EXPECT_EQ(quota.TryClaim(), Claim::Done);
  EXPECT_EQ(BoardQuota(3, 3).TryClaim(), Claim::Done);
}

TEST(BoardQuota, NoCountTakesEveryBoard) {
  BoardQuota quota(0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(quota.TryClaim(), Claim::Take);
  quota.Finish(true);
  EXPECT_EQ(quota.TryClaim(), Claim::Take);
}

}  // namespace
}  // namespace uartburn::station
