#pragma once

#include <cstddef>
#include <string>

namespace uartburn {

// One UTF-8 code point read from a byte string.
struct Utf8Point {
  char32_t point;      // U+FFFD where the bytes are not well formed
  std::size_t length;  // bytes taken: the sequence's, or 1 for a byte that starts none
  bool valid;
};

// The code point that starts at `text[at]`; a byte that starts no well-formed sequence
// (overlong, a surrogate, beyond U+10FFFF, cut short) is one invalid byte.
inline Utf8Point DecodeUtf8At(const std::string& text, std::size_t at) {
  constexpr char32_t Replacement = 0xFFFD;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t point = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, point = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, point = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, point = lead & 0x07, minimum = 0x10000;
  } else {
    return {Replacement, 1, false};
  }
  if (at + length > text.size()) return {Replacement, 1, false};
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return {Replacement, 1, false};
    point = (point << 6) | (byte(at + k) & 0x3F);
  }
  if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    return {Replacement, 1, false};
  }
  return {point, length, true};
}

// `text` without the spaces, tabs and line ends around it.
inline std::string Trimmed(const std::string& text) {
  const char* const space = " \t\r\n";
  const std::size_t begin = text.find_first_not_of(space);
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(space) - begin + 1);
}

}  // namespace uartburn
