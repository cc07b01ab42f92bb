/*
 * Identifies a file by the device and inode numbers stat reports; any stat failure gives nothing.
 */
#include <sys/stat.h>

#include "station/file_identity.h"

namespace uartburn::station {

std::optional<FileIdentity> IdentifyFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace uartburn::station
