/*
 * Does the host's file work through Win32 calls and the C runtime's wide functions, with UTF-8
 * paths widened first. Lasting writes take two routes: an append flushes the open log and cuts a
 * failed line back off, while a replacement is flushed under a temporary name and then moved over
 * the old file. Both hand errors back as text, and an empty string means success.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/native_text.h"
#include "common/wide_text_windows.h"
#include "station/host_files.h"

namespace uartburn::station {

PathKind KindOfPath(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
  // The call also fails for a path that exists but cannot be looked at, so Missing does not prove
  // that the name is free.
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Directory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
  return PathKind::RegularFile;
}

namespace {

// Opens with no access rights and full sharing, so a file that another program holds open can
// still be identified. FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory.
bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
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
  // A file index is unique within one volume, so the serial number has to match too.
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

std::string AppendLineDurably(const std::string& path, const std::string& line, int* systemCode) {
  int unused = 0;
  int& code = systemCode ? *systemCode : unused;
  code = 0;
  // Binary mode keeps "\n" from turning into "\r\n". Append mode sends the write to the end of the
  // file, wherever the look at the last byte left the position.
  const int fd = _wopen(WideFromUtf8(path).c_str(), _O_RDWR | _O_APPEND | _O_CREAT | _O_BINARY,
                        _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    code = errno;
    return std::string("cannot open it for appending: ") + std::strerror(errno);
  }
  std::string error;
  // The old size is both the place to look for a torn tail and the length to cut back to. With 10
  // bytes ending in "x", the line "{}\n" goes out as the 4 bytes "\n{}\n"; if 2 of them arrive,
  // the file is cut back to 10.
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
    // A short write sets no errno, so the code stays 0 and the words alone tell of it.
    if (n < 0) code = errno;
    error = n < 0 ? std::strerror(errno) : "only part of the line was written";
  } else if (_commit(fd) != 0) {
    code = errno;
    error = std::string("cannot sync it: ") + std::strerror(errno);
  }
  // The cut is committed as well, so that a power cut does not bring the torn line back.
  if (!error.empty() && _chsize_s(fd, before) == 0) _commit(fd);
  _close(fd);
  return error;
}

std::string ReplaceFileDurably(const std::string& path, const std::string& content) {
  const std::string temporary = path + ".tmp";
  // Share mode 0 keeps others from opening the temporary file while it is written. It lies beside
  // the target, so the later move is a rename within one folder.
  const HANDLE file = CreateFileW(WideFromUtf8(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return "cannot create " + DisplayPathOf(temporary) + ": " + Win32ErrorText(GetLastError());
  }
  DWORD written = 0;
  // The flush comes before the move: otherwise the new name could reach the disk ahead of its
  // content.
  const bool ok =
      WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) != 0 &&
      written == content.size() && FlushFileBuffers(file) != 0;
  // Read before CloseHandle and DeleteFileW, which may set an error of their own.
  const DWORD writeError = GetLastError();
  CloseHandle(file);
  if (!ok) {
    DeleteFileW(WideFromUtf8(temporary).c_str());
    return "cannot write " + DisplayPathOf(temporary) + ": " + Win32ErrorText(writeError);
  }
  // Write-through makes the call return only once the move is on the disk.
  if (MoveFileExW(WideFromUtf8(temporary).c_str(), WideFromUtf8(path).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    const DWORD moveError = GetLastError();
    DeleteFileW(WideFromUtf8(temporary).c_str());
    return "cannot rename " + DisplayPathOf(temporary) + " to " + DisplayPathOf(path) + ": " +
           Win32ErrorText(moveError);
  }
  return "";
}

std::string RemoveFileDurably(const std::string& path) {
  // Nothing portable syncs a folder on Windows (a volume's flush needs an administrator): the
  // removal is as lasting as NTFS's journal makes it, which is why callers that can write
  // rather than remove do (MoveFileEx with MOVEFILE_WRITE_THROUGH in ReplaceFileDurably).
  if (DeleteFileW(WideFromUtf8(path).c_str()) == 0) {
    const DWORD error = GetLastError();
    // A file already gone, or a folder that is not there, counts as removed.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return "";
    return "cannot remove " + DisplayPathOf(path) + ": " + Win32ErrorText(error);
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
  const std::filesystem::path absolute = std::filesystem::absolute(NativePath(path), error);
  return error ? path : DisplayPath(absolute);
}

std::string HostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  // Going in, the size is the buffer's room with the terminating null; coming back, it is the
  // length without it, so the string built below holds no null.
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size) || size == 0) return "unknown";
  return Utf8FromWide(std::wstring(name, size));
}

}  // namespace uartburn::station
