#include "station/production_info.h"

namespace uartburn::station {

TextProblem ProductionTextKind(const std::string& text) {
  if (text.empty()) return TextProblem::Empty;
  std::size_t characters = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return TextProblem::ControlCharacter;
    if ((byte & 0xC0) != 0x80) ++characters;  // UTF-8 continuation bytes are no characters
  }
  return characters > MaxProductionTextLength ? TextProblem::TooLong : TextProblem::None;
}

std::string ProductionTextProblem(const std::string& text) {
  switch (ProductionTextKind(text)) {
    case TextProblem::Empty:
      return "is empty";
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
