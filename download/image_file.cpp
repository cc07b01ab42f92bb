#include "download/image_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace uartburn {
namespace {

std::runtime_error FileError(const std::string& path, int error) {
  return std::runtime_error("cannot read " + path + ": " + std::strerror(error));
}

}  // namespace

ByteString ReadImageFile(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) throw FileError(path, errno);
  ByteString bytes;
  unsigned char buffer[65536];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (n < sizeof buffer) {
      // A directory opens on Linux but fails here with EISDIR.
      if (std::ferror(file.get())) throw FileError(path, errno);
      break;
    }
  }
  return bytes;
}

}  // namespace uartburn
