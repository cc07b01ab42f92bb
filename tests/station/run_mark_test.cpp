#include "station/run_mark.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/support/command.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_folder.h"

namespace uartburn::station {
namespace {

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A run's start leaves a mark that says "not ended" by what is on the disk, not by a file's
// absence: the removal of the last run's "ended" lasted only once its folder reached the disk,
// and a power cut before that brought it back, so that the next start skipped the look for
// boards left in place. Where nothing can be written (a full disk) the mark is removed instead.
TEST(RunMarkTest, AStartLeavesAMarkThatIsNotEndedWhateverWasThereAndWhateverRoomIsLeft) {
  const struct {
    const char* name;
    const char* before;  // nullptr: no mark (a log an older version kept)
    bool full;
  } cases[] = {
      {"after a clean end", "ended 20261225T090000Z-aaaaaa\n", false},
      {"after a crash", "started 20261225T090000Z-aaaaaa\n", false},
      {"with no mark yet", nullptr, false},
      {"after a clean end, on a full disk", "ended 20261225T090000Z-aaaaaa\n", true},
  };
  const std::string dir = testing::FreshTestFolder("run-mark").string();
  const testing::SmallDisk small(dir + "/disk");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.full && !small.Mounted()) continue;  // said below
    const std::string log = (c.full ? small.Path() : dir) + "/boards.jsonl";
    const std::string mark = RunMarkPath(log);
    std::remove(mark.c_str());
    if (c.before) WriteText(mark, c.before);
    EXPECT_EQ(LastRunEndedCleanly(log), c.before && std::string(c.before).rfind("ended", 0) == 0);
    // Only a mark says a run died; none says nothing of how the last one ended.
    EXPECT_EQ(LastRunLeftUnended(log), c.before && std::string(c.before).rfind("started", 0) == 0);
    const std::string filler = small.Path() + "/filler";
    if (c.full) {
      (void)!std::system(("dd if=/dev/zero of=" + filler + " bs=1k count=64 2>/dev/null").c_str());
    }
    EXPECT_EQ(MarkRunStarted(log, "20261225T100000Z-bbbbbb"), "");
    EXPECT_FALSE(LastRunEndedCleanly(log));
    EXPECT_EQ(LastRunLeftUnended(log), !c.full);  // a removed mark says no more than none
    if (c.full) {
      EXPECT_EQ(testing::Slurp(mark), "");  // removed: there is no room for another
      std::remove(filler.c_str());
    } else {
      EXPECT_EQ(testing::Slurp(mark), "started 20261225T100000Z-bbbbbb\n");
    }
    EXPECT_EQ(MarkRunEnded(log, "20261225T100000Z-bbbbbb"), "");
    EXPECT_TRUE(LastRunEndedCleanly(log));
    EXPECT_FALSE(LastRunLeftUnended(log));
  }
  if (!small.Mounted())
    GTEST_SKIP() << "mounting a small tmpfs needs root: the full disk is untested";
}

}  // namespace
}  // namespace uartburn::station
