#include "station/log_lines.h"

#include <gtest/gtest.h>

#include "station/json_line.h"

namespace uartburn::station {
namespace {

TEST(LogStringField, ReadsBackWhatTheLogWroteAsItWasGiven) {
  // Each value as a record holds it after JsonString's escaping.
  for (const std::string given : {"ttyUSB0", "\\\\.\\COM12", "line \"3\"", "back\\slash", "张三"}) {
    const std::string line =
        "{\"event\": \"result\", \"port\": " + JsonString(given) + ", \"station\": \"s\"}";
    std::string value;
    ASSERT_TRUE(LogStringField(line, "port", value)) << line;
    EXPECT_EQ(value, given) << line;
  }
}

TEST(LogStringField, NullMissingAndTornValuesAreNone) {
  std::string value = "kept";
  EXPECT_FALSE(LogStringField("{\"port\": null}", "port", value));
  EXPECT_FALSE(LogStringField("{\"serial\": \"1\"}", "port", value));
  EXPECT_FALSE(LogStringField("{\"port\": \"ttyUS", "port", value));
  EXPECT_EQ(value, "kept");
}

}  // namespace
}  // namespace uartburn::station
