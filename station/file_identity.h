#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace uartburn::station {

// What tells one file from another whatever its name: the device and the inode (Windows: the
// volume serial number and the file index). A file renamed over another one has a new one.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && file == other.file;
  }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// The identity of the file at `path` (links followed); nothing when there is none to look at.
// One implementation per system.
std::optional<FileIdentity> IdentifyFile(const std::string& path);

}  // namespace uartburn::station
