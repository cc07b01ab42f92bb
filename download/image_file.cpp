#include "download/image_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "common/native_text.h"

namespace uartburn {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t MaxShownPath = 160;

// The path's prefixes from the top down, the whole path last.
std::vector<fs::path> Prefixes(const std::string& path) {
  std::vector<fs::path> prefixes;
  fs::path prefix;
  for (const fs::path& part : NativePath(path)) {
    prefix /= part;
    prefixes.push_back(prefix);
  }
  return prefixes;
}

// The first folder on the way that this user may not enter: the one above the first prefix
// whose status is refused.
std::optional<fs::path> RefusingFolder(const std::string& path) {
  for (const fs::path& prefix : Prefixes(path)) {
    std::error_code error;
    static_cast<void>(fs::status(prefix, error));
    if (error == std::errc::permission_denied) return prefix.parent_path();
  }
  return std::nullopt;
}

// The first folder on the way that does not exist, when it is not the file itself.
std::optional<fs::path> MissingFolder(const std::string& path) {
  const std::vector<fs::path> prefixes = Prefixes(path);
  for (std::size_t i = 0; i + 1 < prefixes.size(); ++i) {
    if (prefixes[i].relative_path().empty()) continue;  // "/" or "C:" is no folder to name
    std::error_code error;
    if (!fs::exists(fs::status(prefixes[i], error))) return prefixes[i];
  }
  return std::nullopt;
}

std::runtime_error ReadError(const std::string& path, int error) {
  return std::runtime_error(FileErrorText(path, std::error_code(error, std::generic_category())));
}

}  // namespace

std::string ShownPath(const std::string& path) {
  if (path.size() <= MaxShownPath) return path;
  return path.substr(0, MaxShownPath / 2) + "..." + path.substr(path.size() - MaxShownPath / 2) +
         " (" + std::to_string(path.size()) + " characters)";
}

std::string FileErrorText(const std::string& path, std::error_code error) {
  std::string text = "cannot read " + ShownPath(DisplayPathOf(path)) + ": " + error.message();
  if (error == std::errc::permission_denied) {
    const std::optional<fs::path> folder = RefusingFolder(path);
    text += folder ? " (this user may not enter the folder " + ShownPath(DisplayPath(*folder)) +
                         "; its owner can allow it: chmod o+x, or a group the user is in)"
                   : " (the file's permissions do not let this user read it)";
  } else if (error == std::errc::no_such_file_or_directory) {
    if (const std::optional<fs::path> folder = MissingFolder(path)) {
      text += " (there is no folder " + ShownPath(DisplayPath(*folder)) + ")";
    }
  } else if (error == std::errc::filename_too_long) {
    text += " (the path, or a name in it, is longer than the system allows)";
  } else if (error == std::errc::not_a_directory) {
    text += " (a part of the path that should be a folder is a file)";
  } else if (error == std::errc::too_many_symbolic_link_levels) {
    text += " (its symbolic links go round in a loop)";
  }
  return text;
}

ByteString ReadImageFile(const std::string& path) {
  errno = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFile(path, "rb"), std::fclose);
  if (!file) throw ReadError(path, errno != 0 ? errno : ENOENT);
  ByteString bytes;
  unsigned char buffer[65536];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (bytes.size() > MaxImageFileSize) {
      // A device or a /proc file can give bytes without end.
      throw std::runtime_error(ShownPath(DisplayPathOf(path)) +
                               " gives more than 16 MiB: no firmware image is that large");
    }
    if (n < sizeof buffer) {
      // A directory opens on Linux but fails here with EISDIR.
      if (std::ferror(file.get())) throw ReadError(path, errno != 0 ? errno : EIO);
      break;
    }
  }
  return bytes;
}

}  // namespace uartburn
