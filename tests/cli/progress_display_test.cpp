#include <gtest/gtest.h>

#include "cli/progress_display.h"
#include "tests/support/bytes.h"

namespace uartburn::cli {
namespace {

using namespace std::chrono_literals;
using uartburn::testing::Bytes;

// What a display writes, as text.
class CapturedStream {
 public:
  CapturedStream() : file(open_memstream(&text_, &size_)) {}
  ~CapturedStream() { free(text_); }
  std::string Close() {
    std::fclose(file);
    return std::string(text_, size_);
  }
  std::FILE* file;

 private:
  char* text_ = nullptr;
  std::size_t size_ = 0;
};

TEST(ProgressLine, ShowsPercentRateAndTimeLeft) {
  EXPECT_EQ(PercentDone(0, 0), 100);
  EXPECT_EQ(PercentDone(57, 114), 50);
  EXPECT_EQ(FormatProgressLine("ttyUSB0", 57, 114, 5.0),
            "ttyUSB0  [##########----------]  50%    11.4 KiB/s  0:05 left");
  EXPECT_EQ(FormatProgressLine("p", 0, 114, 0.0), "p  [--------------------]   0%");
}

TEST(ProgressDisplay, PlainModePrintsEveryTenPercentOnce) {
  CapturedStream out;
  {
    ProgressDisplay display({"a", "b"}, false, out.file);
    display.Update(0, 5, 100, 1);
    display.Update(0, 12, 100, 1);
    display.Update(0, 19, 100, 1);
    display.Update(1, 100, 100, 1);
    display.Update(0, 35, 100, 1);
  }
  EXPECT_EQ(out.Close(), "a: 10%\nb: 100%\na: 30%\n");
}

TEST(ProgressDisplay, PlainModeWritesNoControlCodes) {
  CapturedStream out;
  {
    ProgressDisplay display({"a"}, false, out.file);
    display.Print("a +1.000 ms TX 2B");
  }
  EXPECT_EQ(out.Close(), "a +1.000 ms TX 2B\n");
}

TEST(ProgressDisplay, LiveModeRedrawsEveryLineInPlace) {
  CapturedStream out;
  {
    ProgressDisplay display({"a", "bbb"}, true, out.file);
    display.Update(1, 57, 114, 5.0);
    display.SetState(0, "FAILED (no reply) -- replace the board");
    display.SetFooter("total: 3 ok, 1 failed");
    display.Print("a +1.000 ms TX sync (2B)");
  }
  const std::string shown = out.Close();
  // Shown at once, before any progress, names padded to one width.
  EXPECT_EQ(shown.find(
                "\r\033[Ka    waiting for the device...\n\r\033[Kbbb  waiting for the device...\n"),
            0u)
      << shown;
  const std::string lines =
      "\r\033[Ka    FAILED (no reply) -- replace the board\n\r\033[Kbbb  [##########----------]  "
      "50%";
  EXPECT_NE(shown.find(lines), std::string::npos) << shown;
  EXPECT_NE(shown.find("\r\033[Ktotal: 3 ok, 1 failed\n"), std::string::npos) << shown;
  // A line that is not progress goes above the live lines (three with the totals), which are
  // drawn again below it; a failed port keeps its final state, not a stale rate.
  const std::size_t trace = shown.find("\033[3A\r\033[Ka +1.000 ms TX sync (2B)\n");
  ASSERT_NE(trace, std::string::npos) << shown;
  EXPECT_NE(shown.find(lines, trace), std::string::npos);
}

}  // namespace
}  // namespace uartburn::cli
