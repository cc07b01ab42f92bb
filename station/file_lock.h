#pragma once

#include <cstdint>
#include <string>

namespace uartburn::station {

// An exclusive lock on the file at `path` (created if missing), held from construction to
// destruction, also against other processes: what makes two stations that share one serial
// state file take values one after the other. One implementation per system.
class FileLock {
 public:
  // Waits until the lock is free. Throws std::runtime_error naming the file.
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  std::intptr_t handle_;
};

}  // namespace uartburn::station
