#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "station/host_files.h"

namespace uartburn::station {

PathKind KindOfPath(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Directory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
  return PathKind::RegularFile;
}

namespace {

bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  const HANDLE file =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  return ok;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  if (!FileIdentity(a, first) || !FileIdentity(b, second)) return false;
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

std::string AppendLineDurably(const std::string& path, const std::string& line) {
  const int fd =
      _open(path.c_str(), _O_RDWR | _O_APPEND | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return std::string("cannot open it for appending: ") + std::strerror(errno);
  std::string error;
  const long long before = _lseeki64(fd, 0, SEEK_END);
  std::string bytes = line;
  if (before > 0) {
    char last = '\n';
    if (_lseeki64(fd, before - 1, SEEK_SET) >= 0 && _read(fd, &last, 1) == 1 && last != '\n') {
      bytes.insert(0, "\n");
    }
  }
  const int n = _write(fd, bytes.data(), static_cast<unsigned>(bytes.size()));
  if (n != static_cast<int>(bytes.size())) {
    error = n < 0 ? std::strerror(errno) : "only part of the line was written";
  } else if (_commit(fd) != 0) {
    error = std::string("cannot sync it: ") + std::strerror(errno);
  }
  if (!error.empty() && _chsize_s(fd, before) == 0) _commit(fd);
  _close(fd);
  return error;
}

std::string ReplaceFileDurably(const std::string& path, const std::string& content) {
  const std::string temporary = path + ".tmp";
  const HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return "cannot create " + temporary + " (error " + std::to_string(GetLastError()) + ")";
  }
  DWORD written = 0;
  const bool ok =
      WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) != 0 &&
      written == content.size() && FlushFileBuffers(file) != 0;
  const DWORD writeError = GetLastError();
  CloseHandle(file);
  if (!ok) {
    DeleteFileA(temporary.c_str());
    return "cannot write " + temporary + " (error " + std::to_string(writeError) + ")";
  }
  if (MoveFileExA(temporary.c_str(), path.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    const DWORD moveError = GetLastError();
    DeleteFileA(temporary.c_str());
    return "cannot rename " + temporary + " to " + path + " (error " + std::to_string(moveError) +
           ")";
  }
  return "";
}

std::string AbsolutePath(const std::string& path) {
  // A device (\\.\COM3) or an already whole path (\\?\...) is no file under this folder;
  // the runtime's own absolute() would put it on the current drive.
  if (path.empty() || path.compare(0, 4, "\\\\.\\") == 0 || path.compare(0, 4, "\\\\?\\") == 0) {
    return path;
  }
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

std::string HostName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  if (!GetComputerNameA(name, &size) || size == 0) return "unknown";
  return std::string(name, size);
}

}  // namespace uartburn::station
