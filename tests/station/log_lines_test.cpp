/*
 * Checks how a log is read back: LogStringField takes one string value out of a line, and ScanLog
 * goes through a whole file for the serials and a station's ports. Lines cut off in the middle and
 * files that do not exist must give nothing rather than an error.
 */
#include "station/log_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "station/json_line.h"
#include "station/serial_log_scan.h"
#include "tests/support/test_folder.h"

namespace uartburn::station {
namespace {

TEST(LogStringField, ReadsBackWhatTheLogWroteAsItWasGiven) {
  // Each value as a record holds it after JsonString's escaping.
  for (const std::string given : {"ttyUSB0", "\\\\.\\COM12", "line \"3\"", "back\\slash", "张三"}) {
    // Another field follows the port, so the value must end at its own closing quote and not at an
    // escaped one inside it.
    const std::string line =
        "{\"event\": \"result\", \"port\": " + JsonString(given) + ", \"station\": \"s\"}";
    std::string value;
    ASSERT_TRUE(LogStringField(line, "port", value)) << line;
    EXPECT_EQ(value, given) << line;
  }
}

// On false the output argument keeps what it held, so a caller's earlier value survives.
TEST(LogStringField, NullMissingAndTornValuesAreNone) {
  std::string value = "kept";
  EXPECT_FALSE(LogStringField("{\"port\": null}", "port", value));
  EXPECT_FALSE(LogStringField("{\"serial\": \"1\"}", "port", value));
  EXPECT_FALSE(LogStringField("{\"port\": \"ttyUS", "port", value));
  EXPECT_EQ(value, "kept");
}

TEST(ScanLog, OneReadGivesTheSerialsLastUsesAndTheStationsRecordedPorts) {
  const std::filesystem::path dir = testing::FreshTestFolder("log-scan");
  const std::string log = (dir / "boards.jsonl").string();
  // The last line stops inside its port value and has no newline, as an interrupted write leaves
  // it.
  std::ofstream(log)
      << "{\"station\": \"line-1\", \"port\": \"ttyUSB0\", \"serial\": \"00000007\", "
         "\"serial_use\": \"held\"}\n"
         "{\"station\": \"line-2\", \"port\": \"ttyUSB1\", \"serial\": \"00000008\", "
         "\"serial_use\": \"passed\"}\n"
         "{\"event\": \"serial\", \"station\": \"line-1\", \"port\": "
      << JsonString("\\\\.\\COM12")
      << ", \"serial\": \"00000007\", \"serial_use\": \"passed\"}\n"
         "{\"station\": \"line-1\", \"port\": \"ttyUS";
  // Serial 00000007 goes from held to passed because the later line wins. Serials count from both
  // stations, but ttyUSB1 is left out of the ports since line-2 recorded it.
  const LogScan scan = ScanLog(log, "line-1");
  EXPECT_EQ(scan.serials,
            (std::map<std::string, std::string>{{"00000007", "passed"}, {"00000008", "passed"}}));
  EXPECT_EQ(scan.portsRecorded, (std::set<std::string>{"ttyUSB0", "\\\\.\\COM12"}));
  EXPECT_TRUE(ScanLog(log, "").portsRecorded.empty());
  EXPECT_EQ(SerialsInLog(log), scan.serials);
  const LogScan none = ScanLog((dir / "absent.jsonl").string(), "line-1");
  EXPECT_TRUE(none.serials.empty() && none.portsRecorded.empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace uartburn::station
