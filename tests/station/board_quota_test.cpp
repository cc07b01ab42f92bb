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

TEST(BoardQuota, NoCountTakesEveryBoard) {
  BoardQuota quota(0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(quota.TryClaim(), Claim::Take);
  quota.Finish(true);
  EXPECT_EQ(quota.TryClaim(), Claim::Take);
}

}  // namespace
}  // namespace uartburn::station
