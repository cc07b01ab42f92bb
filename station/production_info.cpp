#include "station/production_info.h"

#include <cstdint>

namespace uartburn::station {
namespace {

// The next character of UTF-8 `text` at `at`, moving `at` past it; false when the bytes there
// are no well-formed UTF-8 (a Latin-1 "Zoë" from a scanner, a cut sequence, an overlong form).
bool NextCharacter(const std::string& text, std::size_t& at, std::uint32_t& character) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  int length = 0;
  std::uint32_t least = 0;
  if (lead < 0x80) {
    character = lead;
    ++at;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    character = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    character = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    character = lead & 0x07;
    least = 0x10000;
  } else {
    return false;
  }
  if (at + static_cast<std::size_t>(length) > text.size()) return false;
  for (int i = 1; i < length; ++i) {
    const unsigned char next = byte(at + static_cast<std::size_t>(i));
    if ((next & 0xC0) != 0x80) return false;
    character = character << 6 | (next & 0x3F);
  }
  if (character < least || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) {
    return false;
  }
  at += static_cast<std::size_t>(length);
  return true;
}

}  // namespace

TextProblem ProductionTextKind(const std::string& text) {
  if (text.empty()) return TextProblem::Empty;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::uint32_t c = 0;
    if (!NextCharacter(text, at, c)) return TextProblem::NotUtf8;
    // C1 controls too: U+0085 is a line break to many readers of the records.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
      return TextProblem::ControlCharacter;
    }
    ++characters;
  }
  return characters > MaxProductionTextLength ? TextProblem::TooLong : TextProblem::None;
}

std::string ProductionTextProblem(const std::string& text) {
  switch (ProductionTextKind(text)) {
    case TextProblem::Empty:
      return "is empty";
    case TextProblem::NotUtf8:
      return "is not valid UTF-8 (a scanner or terminal set to another character set?)";
    case TextProblem::ControlCharacter:
      return "holds a control character";
    case TextProblem::TooLong:
      return "is longer than " + std::to_string(MaxProductionTextLength) + " characters";
    case TextProblem::None:
      break;
  }
  return "";
}

}  // namespace uartburn::station
