#pragma once

#include <cstdint>
#include <memory>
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

  // Takes the lock only when it is free, and writes `holder` into the file for whoever finds it
  // held; nothing when another holds it, with what that one wrote in `heldBy`. Throws
  // std::runtime_error naming the file when it cannot be opened.
  static std::unique_ptr<FileLock> TryTake(const std::string& path, const std::string& holder,
                                           std::string& heldBy);

 private:
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

// This process's id, as the system shows it.
std::uint64_t ThisProcessId();

}  // namespace uartburn::station
