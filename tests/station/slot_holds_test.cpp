#include "station/slot_holds.h"
#include "station/status_words.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "station/serial_source.h"
#include "tests/support/test_folder.h"

namespace uartburn::station {
namespace {

using InPlace = StationSlot::InPlace;

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A slot's holds with a count, serial values and a required hook, against a real state file.
class SlotHoldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::FreshTestFolder("holds");
    image.bytes = ByteString(0x4000, 0x01);
    SerialSettings settings;
    settings.format = ParseSerialFormat("u32le");
    settings.offset = 0x3000;
    settings.start = 7;
    settings.statePath = (dir / "state").string();
    serials = std::make_unique<SerialSource>(settings);
  }
  void TearDown() override {
    serials.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string State() const { return Slurp(dir / "state"); }
  // The state's next value and its journal of open takes (position and slot, board).
  std::string Next() const {
    const std::string state = State();
    const std::size_t at = state.find("next-value ");
    return at == std::string::npos ? "" : state.substr(at + 11, state.find('\n', at) - at - 11);
  }
  std::string Journal() const {
    std::string open;
    std::istringstream lines(State());
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("taken ", 0) != 0) continue;
      std::istringstream fields(line.substr(6));
      std::string position, text, station, slot, board;
      std::getline(fields, position, '\t');
      std::getline(fields, text, '\t');
      std::getline(fields, station, '\t');
      std::getline(fields, slot, '\t');
      std::getline(fields, board, '\t');
      open += (open.empty() ? "" : " ") + text + "@" + slot + "#" + board;
    }
    return open;
  }

  std::filesystem::path dir;
  FirmwareImage image;
  std::unique_ptr<SerialSource> serials;
  BoardQuota quota{2};
};

TEST_F(SlotHoldsTest, ABoardKeepsItsValueAndPlaceUntilItLeavesAndTheCountEndsTheSlot) {
  SlotHolds holds({0, &image, &quota, serials.get(), nullptr, false, "p0"});
  EXPECT_FALSE(holds.Hold(InPlace::None));
  EXPECT_FALSE(holds.Board());  // no value is spent while the fixture may stay empty
  EXPECT_EQ(Next(), "7");
  EXPECT_EQ(holds.TakeForBoard(1), "");  // its loader took the start
  ASSERT_TRUE(holds.Board());
  EXPECT_EQ(holds.Board()->SerialText(), std::optional<std::string>("7"));
  EXPECT_EQ(holds.Image()[0x3000], 7);  // the value in the image this board gets
  EXPECT_EQ(Next(), "8");
  EXPECT_EQ(Journal(), "7@p0#1");  // taken for the slot's first board until its use is known
  // Its retries keep the value.
  EXPECT_FALSE(holds.Hold(InPlace::Failed));
  EXPECT_EQ(holds.TakeForBoard(1), "");
  EXPECT_EQ(holds.Board()->SerialText(), std::optional<std::string>("7"));
  const std::function<void()> settle = holds.SettleWhenSaved(SerialUse::Passed);
  holds.BoardEnded(StationSlot::BoardEnd::Passed);
  EXPECT_EQ(holds.Board(), nullptr);
  // In the journal until the record that says it passed is in the log.
  EXPECT_EQ(Journal(), "7@p0#1");
  ASSERT_TRUE(settle);
  settle();
  EXPECT_EQ(Journal(), "");
  // The passed board still in place claims the next place of the count, not a value.
  EXPECT_FALSE(holds.Hold(InPlace::Passed));
  EXPECT_FALSE(holds.Board());
  EXPECT_EQ(holds.TakeForBoard(2), "");
  EXPECT_EQ(holds.Board()->SerialText(), std::optional<std::string>("8"));
  EXPECT_EQ(Journal(), "8@p0#2");
  holds.BoardEnded(StationSlot::BoardEnd::Passed);
  EXPECT_EQ(quota.Passed(), 2);
  const std::optional<StationSlot::Hold> done = holds.Hold(InPlace::Passed);
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->ends);
}

TEST_F(SlotHoldsTest, AValueTakenForABoardThatNeverCameIsGivenBack) {
  {
    SlotHolds holds({0, &image, nullptr, serials.get(), nullptr, false, "p0"});
    EXPECT_EQ(holds.TakeForBoard(1), "");
    EXPECT_EQ(Next(), "8");
  }
  EXPECT_EQ(Next(), "7");
  EXPECT_EQ(Journal(), "");
  // A rejected board's value is not.
  {
    SlotHolds holds({0, &image, nullptr, serials.get(), nullptr, false, "p0"});
    EXPECT_EQ(holds.TakeForBoard(1), "");
    const std::function<void()> settle = holds.SettleWhenSaved(SerialUse::Rejected);
    holds.BoardEnded(StationSlot::BoardEnd::Rejected);
    settle();
  }
  EXPECT_EQ(Next(), "8");
  EXPECT_EQ(Journal(), "");
}

// A failed board's value is kept for its retry, but not over a pause: the board in the fixture
// after the resume may be another one placed meanwhile, which must not get the same value.
TEST_F(SlotHoldsTest, AValueAFailedBoardHeldOverAPauseIsRejectedAndTheRetryTakesANewOne) {
  SlotHolds holds({0, &image, nullptr, serials.get(), nullptr, false, "p0"});
  EXPECT_EQ(holds.TakeForBoard(1), "");
  EXPECT_EQ(holds.TakeForBoard(1), "");  // a retry keeps it
  EXPECT_EQ(holds.Board()->SerialText(), std::optional<std::string>("7"));
  holds.Resumed();
  EXPECT_FALSE(holds.Board());
  EXPECT_EQ(Journal(), "");  // 7 is rejected: out of the journal, never given again
  EXPECT_EQ(holds.TakeForBoard(1), "");
  EXPECT_EQ(holds.Board()->SerialText(), std::optional<std::string>("8"));
  EXPECT_EQ(Journal(), "8@p0#1");
}

TEST_F(SlotHoldsTest, AStateMovedUnderTheStationPausesEverySlotUntilItIsBack) {
  SlotHolds first({0, &image, nullptr, serials.get(), nullptr, false, "p0"});
  SlotHolds second({1, &image, nullptr, serials.get(), nullptr, false, "p1"});
  EXPECT_EQ(first.TakeForBoard(1), "");
  EXPECT_EQ(second.TakeForBoard(1), "");
  first.BoardEnded(StationSlot::BoardEnd::Passed);
  std::filesystem::rename(dir / "state", dir / "state.1");  // a clean-up of the log folder
  const std::string why = first.TakeForBoard(2);
  EXPECT_NE(why.find("was moved or removed"), std::string::npos) << why;
  // The other slot, whose board holds its value, stops too: the next take could repeat one.
  const std::optional<StationSlot::Hold> paused = second.Hold(InPlace::Failed);
  ASSERT_TRUE(paused);
  EXPECT_TRUE(paused->untilResume);
  EXPECT_NE(paused->status.detail.find("was moved or removed"), std::string::npos);
  EXPECT_EQ(paused->status.cause, SlotCause::NoSerialLeft);
  EXPECT_EQ(first.SerialPause(why).status.cause, SlotCause::NoSerialLeft);
  first.Resumed();
  EXPECT_TRUE(first.Hold(InPlace::None));  // still gone
  std::filesystem::rename(dir / "state.1", dir / "state");
  // Not the database's outage: only the operator's resume looks at the state again.
  EXPECT_FALSE(second.PauseLifted(paused->status));
  first.Resumed();
  EXPECT_FALSE(first.Hold(InPlace::None));
  EXPECT_EQ(first.TakeForBoard(2), "");
  EXPECT_EQ(first.Board()->SerialText(), std::optional<std::string>("9"));
}

TEST_F(SlotHoldsTest, ARequiredHookHoldsTheNextBoardAndItsFailurePausesUntilResumed) {
  ResultHooks hooks(
      1,
      [](const HookJob&) {
        HookOutcome outcome;
        outcome.exitCode = 2;
        outcome.stderrTail = "MES: unknown lot";
        return outcome;
      },
      nullptr);
  SlotHolds holds({0, &image, nullptr, nullptr, &hooks, true, "p0"});
  EXPECT_FALSE(holds.Hold(InPlace::None));
  hooks.Submit(HookJob{});
  hooks.WaitIdle();
  EXPECT_FALSE(holds.Hold(InPlace::Passed));  // the passed board is still watched for removal
  const std::optional<StationSlot::Hold> paused = holds.Hold(InPlace::None);
  ASSERT_TRUE(paused);
  EXPECT_TRUE(paused->untilResume);
  EXPECT_EQ(StatusText(paused->status),
            "paused: the result hook failed: exit 2 in 0.00 s: MES: unknown lot");
  holds.Resumed();
  EXPECT_FALSE(holds.Hold(InPlace::None));
}

}  // namespace
}  // namespace uartburn::station
