#include "station/production_info.h"

namespace uartburn::station {

std::string ProductionTextProblem(const std::string& text) {
  if (text.empty()) return "is empty";
  std::size_t characters = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return "holds a control character";
    if ((byte & 0xC0) != 0x80) ++characters;  // UTF-8 continuation bytes are no characters
  }
  if (characters > MaxProductionTextLength) {
    return "is longer than " + std::to_string(MaxProductionTextLength) + " characters";
  }
  return "";
}

}  // namespace uartburn::station
