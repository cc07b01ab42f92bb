#include "common/native_text.h"

#include "common/text.h"

namespace uartburn {

std::filesystem::path NativePath(const std::string& utf8) {
  return std::filesystem::u8path(utf8);
}

std::string DisplayPath(const std::filesystem::path& path) {
  std::filesystem::path shown = path;
  shown.make_preferred();
  return shown.u8string();
}

std::string DisplayPathOf(const std::string& utf8) {
  return DisplayPath(NativePath(utf8));
}

bool IsUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Point point = DecodeUtf8At(text, i);
    if (!point.valid) return false;
    i += point.length;
  }
  return true;
}

}  // namespace uartburn
