/*
 * Identifies a file by opening a handle to it and reading its volume serial number and index; a
 * failure of either step gives nothing.
 */
#include <windows.h>

#include "common/wide_text_windows.h"
#include "station/file_identity.h"

namespace uartburn::station {

std::optional<FileIdentity> IdentifyFile(const std::string& path) {
  // Attributes only, shared every way: looking must not stand in another writer's way.
  const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  // The handle is closed before the result is looked at, so both returns leave none open.
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL ok = GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  if (!ok) return std::nullopt;
  // Widened before the shift, which a 32-bit value could not take: high 1 and low 2 give
  // 0x100000002.
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace uartburn::station
