#include <gtest/gtest.h>

#include "cli/terminal_text.h"

namespace uartburn::cli {
namespace {

TEST(TerminalText, NothingReachesTheTerminalThatMovesTheCursorOrIsNotUtf8) {
  const struct {
    const char* given;
    const char* safe;
  } cases[] = {
      {"ttyUSB0", "ttyUSB0"},
      {"Ger\xC3\xA4t \xE7\xAB\xAF\xE5\x8F\xA3", "Ger\xC3\xA4t \xE7\xAB\xAF\xE5\x8F\xA3"},
      {"a\033[2Jb", "a?[2Jb"},    // an escape sequence
      {"a\nb\tc\rd", "a?b?c?d"},  // line breaks, tab, return
      {"\xC2\x9B"
       "2J",
       "?2J"},                                                   // the one-byte CSI of C1
      {"x\xFFy", "x\xEF\xBF\xBDy"},                              // not UTF-8
      {"cut \xE7\xAB", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},          // a character cut short
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong '/'
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(TerminalSafe(c.given), c.safe) << c.given;
}

TEST(TerminalText, CutsBetweenCharactersByColumns) {
  const struct {
    const char* text;
    std::size_t columns;
    const char* cut;
  } cases[] = {
      {"abc", 10, "abc"},
      {"abc", 0, ""},
      {"Ger\xC3\xA4t", 4, "Ger\xC3\xA4"},               // two bytes, one column
      {"Ger\xC3\xA4t", 3, "Ger"},                       // never half of it
      {"\xE7\xAB\xAF\xE5\x8F\xA3", 3, "\xE7\xAB\xAF"},  // wide: two columns each
      {"\xE7\xAB\xAF\xE5\x8F\xA3", 4, "\xE7\xAB\xAF\xE5\x8F\xA3"},
      {"e\xCC\x81x", 1, "e\xCC\x81"},  // a combining accent
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CutToColumns(c.text, c.columns), c.cut) << c.text << " in " << c.columns;
    EXPECT_LE(TextColumns(CutToColumns(c.text, c.columns)), c.columns);
  }
  EXPECT_EQ(TextColumns("\xE7\xAB\xAF\xE5\x8F\xA3"), 4u);
  EXPECT_EQ(FitToColumns("\xE7\xAB\xAF\xE5\x8F\xA3", 3), "\xE7\xAB\xAF ");
  EXPECT_EQ(FitToColumns("ab", 4), "ab  ");
}

TEST(TerminalText, CutsAtAWordAndWrapsAtSpaces) {
  const struct {
    const char* text;
    std::size_t columns;
    const char* cut;
  } cuts[] = {
      {"total: 3 passed, 1 rejected", 80, "total: 3 passed, 1 rejected"},
      {"total: 3 passed, 1 rejected", 21, "total: 3 passed, 1"},  // inside a word: it goes
      {"total: 3 passed, 1 rejected", 15, "total: 3 passed"},     // before its comma
      {"total: 3 passed, 1 rejected", 16, "total: 3 passed"},     // its comma and the space go
      {"/dev/serial/by-id/usb-FTDI", 10, "/dev/seria"},           // one word: cut in it
      {"\xE5\xB7\xA5\xE4\xBD\x8D \xE7\xAB\xAF\xE5\x8F\xA3", 6, "\xE5\xB7\xA5\xE4\xBD\x8D"},
  };
  for (const auto& c : cuts) {
    EXPECT_EQ(CutAtWord(c.text, c.columns), c.cut) << c.text << " in " << c.columns;
  }
  const std::string warning =
      "uartburn-cli: warning: /srv/images/board-v2.bin: non-zero bytes at 0x00010..0x02FFF (below "
      "block 12) are not written: a download writes offsets 0x03000..0x1F7FF only";
  EXPECT_EQ(WrapToColumns(warning, 80, "  "),
            "uartburn-cli: warning: /srv/images/board-v2.bin: non-zero bytes at\n"
            "  0x00010..0x02FFF (below block 12) are not written: a download writes offsets\n"
            "  0x03000..0x1F7FF only");
  EXPECT_EQ(WrapToColumns(warning, 40, "  "),
            "uartburn-cli: warning:\n"
            "  /srv/images/board-v2.bin: non-zero\n"
            "  bytes at 0x00010..0x02FFF (below block\n"
            "  12) are not written: a download writes\n"
            "  offsets 0x03000..0x1F7FF only");
  EXPECT_EQ(WrapToColumns(warning, 0, "  "), warning);  // not a terminal: one line
  // A summary: each line on its own, none broken inside a word.
  EXPECT_EQ(WrapLinesToColumns("/dev/ttyUSB9: 0 passed\ntotal: 0 passed in 12 s, 0.0 boards per "
                               "hour\n",
                               30, "  "),
            "/dev/ttyUSB9: 0 passed\ntotal: 0 passed in 12 s, 0.0\n  boards per hour\n");
  // A word longer than a line is not broken.
  EXPECT_EQ(WrapToColumns("see /a/very/long/path/name here", 10, "  "),
            "see\n  /a/very/long/path/name\n  here");
}

// A slot's final line: the port's name and its padding as they are, the text after it broken.
TEST(TerminalText, WrapsTheTextAfterALeadKeptAsItIs) {
  const struct {
    const char* lead;
    const char* text;
    std::size_t columns;
    const char* indent;
    const char* wrapped;
  } cases[] = {
      {"p0     ", "ok, serial 00:11", 40, "       ", "p0     ok, serial 00:11"},
      {"p0     ", "failed: device status 0xE1, serial 00:11:22:33:02:01 rejected", 40, "       ",
       "p0     failed: device status 0xE1,\n       serial 00:11:22:33:02:01 rejected"},
      // Nothing of the text fits beside the lead: the lead stays alone on its row.
      {"/a/long/name  ", "0123456789", 20, "  ", "/a/long/name  \n  0123456789"},
      {"", "a b c", 3, "  ", "a b\n  c"},
      {"p  ", "a b", 0, "  ", "p  a b"},  // not a terminal: one line
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WrapAfter(c.lead, c.text, c.columns, c.indent), c.wrapped) << c.text;
  }
}

}  // namespace
}  // namespace uartburn::cli
