#include "common/native_text.h"

namespace uartburn {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::FILE* OpenFile(const std::string& utf8, const char* mode) {
  return std::fopen(utf8.c_str(), mode);
}

std::string Utf8FromProgramOutput(const std::string& bytes) {
  if (IsUtf8(bytes)) return bytes;
  // Byte by byte: what is not UTF-8 becomes U+FFFD, the rest stays.
  std::string text;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t length = 1;
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    if (lead >= 0xC2 && lead <= 0xDF)
      length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
      length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
      length = 4;
    const std::string piece = bytes.substr(i, length);
    if (lead < 0x80 || (piece.size() == length && IsUtf8(piece))) {
      text += piece;
      i += length;
    } else {
      text += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return text;
}

}  // namespace uartburn
