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
      {"a\x1b[2Jb", "holds a control character"},  // ESC: a terminal's screen cleared
      {"a\xc2\x85"
       "b",
       "holds a control character"},  // U+0085 (C1): a line break to readers
      {"a\xe2\x80\xa8"
       "b",
       "holds a control character"},  // U+2028, a line separator
      {"Zo\xeb K", "is not valid UTF-8 (a scanner or terminal set to another character set?)"},
      {"\xc3", "is not valid UTF-8 (a scanner or terminal set to another character set?)"},
      {"\xc0\xaf", "is not valid UTF-8 (a scanner or terminal set to another character set?)"},
      {"\xed\xa0\x80", "is not valid UTF-8 (a scanner or terminal set to another character set?)"},
      {"\xf0\x9f\x98\x80 K", ""},  // beyond the BMP
  };
  for (const auto& c : cases) EXPECT_EQ(ProductionTextProblem(c.text), c.problem) << c.text;
}

}  // namespace
}  // namespace uartburn::station
