#include <windows.h>

#include <chrono>
#include <stdexcept>

#include "common/native_text.h"
#include "common/wide_text_windows.h"
#include "station/file_lock.h"

namespace uartburn::station {
namespace {

// The lock is on a range far past the file's end, so the holder's note at its start can be read
// by whoever finds it held (a Windows lock keeps others from reading the range it covers).
constexpr DWORD LockedOffsetHigh = 0x7FFFFFFF;
// The byte behind it: the short lock under which a holder writes its name.
constexpr DWORD NamingOffset = 1;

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

bool Lock(HANDLE file, DWORD flags, DWORD offset = 0) {
  OVERLAPPED at{};
  at.Offset = offset;
  at.OffsetHigh = LockedOffsetHigh;
  return LockFileEx(file, flags, 0, 1, 0, &at) != 0;
}

void Unlock(HANDLE file, DWORD offset = 0) {
  OVERLAPPED at{};
  at.Offset = offset;
  at.OffsetHigh = LockedOffsetHigh;
  UnlockFileEx(file, 0, 1, 0, &at);
}

// Takes the lock under which a holder's name is written. A holder has it for the moment of
// writing its name, so it is waited for a little only (LockFileEx itself waits without bound):
// a system that never lets it go must not hold a second station, whose refusal then names what
// the file says.
bool TakeNamingLock(HANDLE file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (!Lock(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, NamingOffset)) {
    const DWORD error = GetLastError();
    if ((error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) ||
        std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    Sleep(1);
  }
  return true;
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
  Unlock(file);
  CloseHandle(file);
}

std::unique_ptr<FileLock> FileLock::TryTake(const std::string& path, const std::string& holder,
                                            std::string& heldBy) {
  const HANDLE file = OpenLockFile(path);
  // The holder's name is written under a short lock of its own, taken before the lock itself
  // and let go once the name is in. So one that finds the lock held reads the name whole, never
  // the empty file or an earlier holder's name of the moment between the holder's lock and its
  // write (two stations started together). Best effort: without it the lock still holds.
  const bool named = TakeNamingLock(file);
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
    CloseHandle(file);  // lets go of the naming lock too
    return nullptr;
  }
  // Who holds it, for the one that finds it held; the lock holds whether or not this is written.
  DWORD written = 0;
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  SetEndOfFile(file);
  WriteFile(file, holder.data(), static_cast<DWORD>(holder.size()), &written, nullptr);
  if (named) Unlock(file, NamingOffset);
  return std::unique_ptr<FileLock>(new FileLock(reinterpret_cast<std::intptr_t>(file)));
}

std::uint64_t ThisProcessId() {
  return GetCurrentProcessId();
}

}  // namespace uartburn::station
