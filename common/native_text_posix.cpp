#include "common/native_text.h"

#include "common/text.h"

namespace uartburn {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::FILE* OpenFile(const std::string& utf8, const char* mode) {
  return std::fopen(utf8.c_str(), mode);
}

std::string Utf8FromProgramOutput(const std::string& bytes) {
  // What is not UTF-8 becomes U+FFFD, byte by byte; the rest stays.
  std::string text;
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Point point = DecodeUtf8At(bytes, i);
    text += point.valid ? bytes.substr(i, point.length) : std::string("\xEF\xBF\xBD");
    i += point.length;
  }
  return text;
}

}  // namespace uartburn
