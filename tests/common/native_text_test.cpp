#include "common/native_text.h"

#include <gtest/gtest.h>

namespace uartburn {
namespace {

TEST(NativeTextTest, TellsWellFormedUtf8) {
  const struct {
    const char* text;
    bool utf8;
  } cases[] = {
      {"", true},
      {"plain ASCII", true},
      {"\xE5\xBC\xA0\xE4\xB8\x89", true},  // 张三
      {"Zo\xC3\xAB \xE2\x82\xAC", true},   // Zoë €
      {"\xF0\x9F\x98\x80", true},          // a character beyond 16 bits
      {"\xD5\xC5\xC8\xFD", false},         // 张三 in code page 936
      {"Zo\xEB", false},                   // Zoë in code page 1252
      {"\xE5\xBC", false},                 // cut short
      {"\xC0\xAF", false},                 // overlong '/'
      {"\xED\xA0\x80", false},             // a surrogate
      {"\xF4\x90\x80\x80", false},         // past U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(IsUtf8(c.text), c.utf8) << c.text;
}

#ifndef _WIN32
// (Windows reads its own command line instead: tests/windows/unicode_files_test.cpp.)
TEST(NativeTextTest, ProgramArgumentsAreThoseAfterTheName) {
  char name[] = "uartburn-cli", first[] = "--operator", second[] = "\xE5\xBC\xA0\xE4\xB8\x89";
  char* argv[] = {name, first, second, nullptr};
  EXPECT_EQ(ProgramArguments(3, argv), (std::vector<std::string>{first, second}));
  EXPECT_TRUE(ProgramArguments(1, argv).empty());
}

TEST(NativeTextTest, OutputThatIsNoUtf8KeepsWhatIs) {
  EXPECT_EQ(Utf8FromProgramOutput("Zo\xC3\xAB ok"), "Zo\xC3\xAB ok");
  EXPECT_EQ(Utf8FromProgramOutput("Zo\xEB ok"), "Zo\xEF\xBF\xBD ok");
  EXPECT_EQ(Utf8FromProgramOutput("\xE5\xBC"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}
#endif

}  // namespace
}  // namespace uartburn
