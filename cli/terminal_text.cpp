/*
 * Measures, cuts and wraps UTF-8 text by terminal columns instead of bytes. The walks decode one
 * point at a time and step by its length, so a cut never splits a character. FitToColumns and
 * CutAtWord build on CutToColumns, while both other wrapping functions end up in WrapAfter.
 * Control characters count as one column here, so text should pass through TerminalSafe before it
 * is measured.
 */
#include "cli/terminal_text.h"

#include <algorithm>

#include "common/text.h"

namespace uartburn::cli {
namespace {

using Decoded = Utf8Point;

Decoded DecodeAt(const std::string& text, std::size_t i) {
  return DecodeUtf8At(text, i);
}

// Combining marks and zero-width characters take no column, East Asian wide characters and many
// emoji take two: "e" plus a combining accent counts 1.
std::size_t PointColumns(char32_t c) {
  const auto in = [c](char32_t low, char32_t high) { return c >= low && c <= high; };
  if (in(0x0300, 0x036F) || in(0x1AB0, 0x1AFF) || in(0x1DC0, 0x1DFF) || in(0x200B, 0x200F) ||
      in(0x20D0, 0x20FF) || in(0xFE00, 0xFE0F) || in(0xFE20, 0xFE2F))
    return 0;
  if (in(0x1100, 0x115F) || in(0x2E80, 0x303E) || in(0x3041, 0x33FF) || in(0x3400, 0x4DBF) ||
      in(0x4E00, 0x9FFF) || in(0xA000, 0xA4CF) || in(0xAC00, 0xD7A3) || in(0xF900, 0xFAFF) ||
      in(0xFE30, 0xFE4F) || in(0xFF00, 0xFF60) || in(0xFFE0, 0xFFE6) || in(0x1F300, 0x1F64F) ||
      in(0x1F900, 0x1F9FF) || in(0x20000, 0x3FFFD))
    return 2;
  return 1;
}

// The range from 0x80 counts too, since some terminals obey those codes like escape sequences.
bool IsControl(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

}  // namespace

std::string TerminalSafe(const std::string& text) {
  std::string safe;
  safe.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = DecodeAt(text, i);
    if (!d.valid) {
      safe += "\xEF\xBF\xBD";
    } else if (IsControl(d.point)) {
      safe += '?';
    } else {
      safe.append(text, i, d.length);
    }
    i += d.length;
  }
  return safe;
}

std::size_t TextColumns(const std::string& text) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = DecodeAt(text, i);
    columns += PointColumns(d.point);
    i += d.length;
  }
  return columns;
}

std::string CutToColumns(const std::string& text, std::size_t columns) {
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const Decoded d = DecodeAt(text, i);
    const std::size_t width = PointColumns(d.point);
    // A wide character that would cross the edge stays out, so two of them cut to 3 columns leave
    // 2 used. A combining mark after the last character still fits, as its width is 0.
    if (used + width > columns) break;
    used += width;
    i += d.length;
  }
  return text.substr(0, i);
}

std::string FitToColumns(const std::string& text, std::size_t columns) {
  std::string fitted = CutToColumns(text, columns);
  // The cut text is never wider than `columns`, so this unsigned difference cannot wrap around.
  fitted.append(columns - TextColumns(fitted), ' ');
  return fitted;
}

std::string CutAtWord(const std::string& text, std::size_t columns) {
  const std::string cut = CutToColumns(text, columns);
  // A word ends before a space, or before the comma that follows it.
  if (cut.size() == text.size() || text[cut.size()] == ' ' || text[cut.size()] == ',') {
    // "12 passed, 1 rejected" at 10 columns is cut after the comma, which is then dropped: "12
    // passed".
    return cut.substr(0, cut.find_last_not_of(" ,") + 1);
  }
  const std::size_t space = cut.rfind(' ');
  // A single word longer than the width has no place to break and is cut inside.
  if (space == std::string::npos) return cut;
  return cut.substr(0, cut.find_last_not_of(" ,", space) + 1);
}

std::string WrapToColumns(const std::string& text, std::size_t columns, const std::string& indent) {
  return WrapAfter("", text, columns, indent);
}

std::string WrapAfter(const std::string& lead, const std::string& text, std::size_t columns,
                      const std::string& indent) {
  // Zero means no bound, and the text then keeps its runs of spaces, which the loop below
  // collapses.
  if (columns == 0) return lead + text;
  std::string wrapped, line = lead;
  std::size_t lineColumns = TextColumns(lead);
  bool words = false;  // a word is on the line
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    const std::size_t width = TextColumns(word);
    // A line that holds no more than its indent takes the word, however long.
    const bool hasText = words || (!line.empty() && line != indent);
    // At 10 columns "aaaa bbbb cc" breaks before "cc": 9 columns are used, and a space plus 2
    // makes 12. No space is put between the lead and the first word, so the lead must bring its
    // own.
    if (hasText && lineColumns + (words ? 1 : 0) + width > columns) {
      wrapped += line + "\n";
      line = indent;
      lineColumns = TextColumns(indent);
      words = false;
    }
    if (words) {
      line += ' ';
      ++lineColumns;
    }
    line += word;
    lineColumns += width;
    words = true;
  }
  return wrapped + line;
}

std::string WrapLinesToColumns(const std::string& text, std::size_t columns,
                               const std::string& indent) {
  std::string wrapped;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    wrapped += WrapToColumns(text.substr(at, end - at), columns, indent);
    // A newline is added only where the text had one, so a missing final newline stays missing and
    // empty lines survive.
    if (end < text.size()) wrapped += '\n';
    at = end + 1;
  }
  return wrapped;
}

}  // namespace uartburn::cli
