#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "station/file_lock.h"

namespace uartburn::station {
namespace {

int OpenLockFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    throw std::runtime_error("cannot open the lock file " + path + ": " + std::strerror(errno));
  }
  return fd;
}

}  // namespace

FileLock::FileLock(const std::string& path) {
  const int fd = OpenLockFile(path);
  // flock: held by the open file, so two threads of one process exclude each other too.
  while (flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const std::string error = std::strerror(errno);
    close(fd);
    throw std::runtime_error("cannot lock " + path + ": " + error);
  }
  handle_ = fd;
}

FileLock::~FileLock() {
  close(static_cast<int>(handle_));  // releases the lock
}

std::unique_ptr<FileLock> FileLock::TryTake(const std::string& path, const std::string& holder,
                                            std::string& heldBy) {
  const int fd = OpenLockFile(path);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error != EWOULDBLOCK) {
      close(fd);
      throw std::runtime_error("cannot lock " + path + ": " + std::strerror(error));
    }
    char text[512] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    heldBy = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : "another process";
    close(fd);
    return nullptr;
  }
  // Who holds it, for the one that finds it held; the lock holds whether or not this is written.
  if (ftruncate(fd, 0) != 0 || pwrite(fd, holder.data(), holder.size(), 0) < 0) {
    // The note only names the holder in another's message; the lock is what counts.
  }
  return std::unique_ptr<FileLock>(new FileLock(static_cast<std::intptr_t>(fd)));
}

std::uint64_t ThisProcessId() {
  return static_cast<std::uint64_t>(getpid());
}

}  // namespace uartburn::station
