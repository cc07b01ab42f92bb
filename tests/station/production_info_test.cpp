#include "station/production_info.h"

#include <gtest/gtest.h>

namespace uartburn::station {
namespace {

TEST(ProductionTextProblem, CountsCharactersAndRefusesControlCharacters) {
  std::string twoHundredUmlauts;
  for (int i = 0; i < 200; ++i) twoHundredUmlauts += "ü";  // 400 bytes, 200 characters
  const struct {
    std::string text, problem;
  } cases[] = {
      {"Zoë K", ""},
      {std::string(200, 'a'), ""},
      {twoHundredUmlauts, ""},
      {std::string(201, 'a'), "is longer than 200 characters"},
      {twoHundredUmlauts + "a", "is longer than 200 characters"},
      {"", "is empty"},
      {"LOT7\r", "holds a control character"},  // a scanner's Enter left in it
      {"a\tb", "holds a control character"},
      {"a\x7f", "holds a control character"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProductionTextProblem(c.text), c.problem) << c.text;
}

}  // namespace
}  // namespace uartburn::station
