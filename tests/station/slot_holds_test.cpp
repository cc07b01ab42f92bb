#include "station/slot_holds.h"
#include "station/status_words.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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

  std::filesystem::path dir;
  FirmwareImage image;
  std::unique_ptr<SerialSource> serials;
  BoardQuota quota{2};
};

TEST_F(SlotHoldsTest, ABoardKeepsItsValueAndPlaceUntilItLeavesAndTheCountEndsTheSlot) {
  SlotHolds holds({0, &image, &quota, serials.get(), nullptr, false});
  EXPECT_FALSE(holds.Hold(InPlace::None));
  ASSERT_TRUE(holds.Board());
  EXPECT_EQ(holds.Board()->SerialText(), std::optional<std::string>("7"));
  EXPECT_EQ(holds.Image()[0x3000], 7);  // the value in the image this board gets
  EXPECT_EQ(State(), "uartburn serial state\nnext-value 8\n");
  // Its retries keep the value.
  EXPECT_FALSE(holds.Hold(InPlace::Failed));
  EXPECT_EQ(holds.Board()->SerialText(), std::optional<std::string>("7"));
  holds.BoardEnded(StationSlot::BoardEnd::Passed);
  EXPECT_EQ(holds.Board(), nullptr);
  // The next value is taken while the passed board is still in place.
  EXPECT_FALSE(holds.Hold(InPlace::Passed));
  EXPECT_EQ(holds.Board()->SerialText(), std::optional<std::string>("8"));
  holds.BoardEnded(StationSlot::BoardEnd::Passed);
  EXPECT_EQ(quota.Passed(), 2);
  const std::optional<StationSlot::Hold> done = holds.Hold(InPlace::Passed);
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->ends);
}

TEST_F(SlotHoldsTest, AValueTakenForABoardThatNeverCameIsGivenBack) {
  {
    SlotHolds holds({0, &image, nullptr, serials.get(), nullptr, false});
    EXPECT_FALSE(holds.Hold(InPlace::None));
    EXPECT_EQ(State(), "uartburn serial state\nnext-value 8\n");
  }
  EXPECT_EQ(State(), "uartburn serial state\nnext-value 7\n");
  // A rejected board's value is not.
  {
    SlotHolds holds({0, &image, nullptr, serials.get(), nullptr, false});
    EXPECT_FALSE(holds.Hold(InPlace::None));
    holds.BoardEnded(StationSlot::BoardEnd::Rejected);
  }
  EXPECT_EQ(State(), "uartburn serial state\nnext-value 8\n");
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
  SlotHolds holds({0, &image, nullptr, nullptr, &hooks, true});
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
