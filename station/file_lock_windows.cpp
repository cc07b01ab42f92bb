#include <windows.h>

#include <stdexcept>

#include "common/native_text.h"
#include "common/wide_text_windows.h"
#include "station/file_lock.h"

namespace uartburn::station {
namespace {

// The lock is on a range far past the file's end, so the holder's note at its start can be read
// by whoever finds it held (a Windows lock keeps others from reading the range it covers).
constexpr DWORD LockedOffsetHigh = 0x7FFFFFFF;

HANDLE OpenLockFile(const std::string& path) {
  const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot open the lock file " + DisplayPathOf(path) + ": " +
                             Win32ErrorText(GetLastError()));
  }
  return file;
}

bool Lock(HANDLE file, DWORD flags) {
  OVERLAPPED at{};
  at.OffsetHigh = LockedOffsetHigh;
  return LockFileEx(file, flags, 0, 1, 0, &at) != 0;
}

}  // namespace

FileLock::FileLock(const std::string& path) {
  const HANDLE file = OpenLockFile(path);
  if (!Lock(file, LOCKFILE_EXCLUSIVE_LOCK)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    throw std::runtime_error("cannot lock " + DisplayPathOf(path) + ": " + Win32ErrorText(error));
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
}

FileLock::~FileLock() {
  const HANDLE file = reinterpret_cast<HANDLE>(handle_);
  OVERLAPPED at{};
  at.OffsetHigh = LockedOffsetHigh;
  UnlockFileEx(file, 0, 1, 0, &at);
  CloseHandle(file);
}

std::unique_ptr<FileLock> FileLock::TryTake(const std::string& path, const std::string& holder,
                                            std::string& heldBy) {
  const HANDLE file = OpenLockFile(path);
  if (!Lock(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY)) {
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      CloseHandle(file);
      throw std::runtime_error("cannot lock " + DisplayPathOf(path) + ": " + Win32ErrorText(error));
    }
    char text[512] = {};
    DWORD n = 0;
    heldBy = ReadFile(file, text, sizeof text - 1, &n, nullptr) && n > 0 ? std::string(text, n)
                                                                         : "another process";
    CloseHandle(file);
    return nullptr;
  }
  DWORD written = 0;
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  SetEndOfFile(file);
  WriteFile(file, holder.data(), static_cast<DWORD>(holder.size()), &written, nullptr);
  return std::unique_ptr<FileLock>(new FileLock(reinterpret_cast<std::intptr_t>(file)));
}

std::uint64_t ThisProcessId() {
  return GetCurrentProcessId();
}

}  // namespace uartburn::station
