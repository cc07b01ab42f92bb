#include "station/serial_log_scan.h"

#include <gtest/gtest.h>

#include "tests/support/command.h"
#include "tests/support/image_fixture.h"

namespace uartburn::station {
namespace {

// The ports a restarted station looks at for a board left in place: after a clean end those
// whose last board it recorded passed, else every one it recorded. What came after a pass on
// the port decides; another station's records, hook and serial lines and open failures do not.
TEST(ScanLog, PortsWhoseLastBoardPassedAreThoseWhoseLastAttemptOfThisStationPassed) {
  const std::string log = testing::TempDir() + "/boards.jsonl";
  const auto record = [](const std::string& station, const std::string& port,
                         const std::string& result, const std::string& step = "null") {
    return "{\"time\": \"t\", \"port\": \"" + port + "\", \"result\": \"" + result +
           "\", \"step\": " + step + ", \"station\": \"" + station + "\"}\n";
  };
  const std::string text =
      record("s", "passed", "ok") + record("s", "passed then failed", "ok") +
      record("s", "passed then failed", "failed", "\"chunk_write\"") +
      record("s", "failed then passed", "failed", "\"start\"") +
      record("s", "failed then passed", "ok") +
      record("s", "stopped", "stopped", "\"block_select\"") +
      record("s", "passed, then not opened", "ok") +
      record("s", "passed, then not opened", "failed", "\"open\"") +
      record("other", "another station's", "ok") + record("s", "hook after a failure", "failed") +
      "{\"event\": \"hook\", \"port\": \"hook after a failure\", \"result\": \"ok\", \"station\": "
      "\"s\"}\n" +
      "{\"event\": \"serial\", \"port\": \"unknown\", \"serial\": \"5\", \"serial_use\": "
      "\"unknown\", \"station\": \"s\"}\n";
  testing::WriteBytes(log, ByteString(text.begin(), text.end()));
  const LogScan scan = ScanLog(log, "s");
  EXPECT_EQ(scan.portsLastPassed,
            (std::set<std::string>{"passed", "failed then passed", "passed, then not opened"}));
  EXPECT_EQ(scan.portsRecorded,
            (std::set<std::string>{"passed", "passed then failed", "failed then passed", "stopped",
                                   "passed, then not opened", "hook after a failure", "unknown"}));
  EXPECT_TRUE(ScanLog(testing::TempDir() + "/none.jsonl", "s").portsLastPassed.empty());
}

}  // namespace
}  // namespace uartburn::station
