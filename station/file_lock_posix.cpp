#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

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

// Takes (F_WRLCK) or lets go of (F_UNLCK) the lock on the first byte under which a holder's
// name is written. A holder has it for the moment of writing its name, so it is waited for a
// little only: where flock is emulated with record locks (NFS) it may never come free, and the
// name was then written long ago.
bool NamingLock(int fd, short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (fcntl(fd, F_SETLK, &range) != 0) {
    if ((errno != EACCES && errno != EAGAIN && errno != EINTR) ||
        std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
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
  // The holder's name is written under a short lock of its own (a record lock on the first
  // byte, apart from flock), taken before the lock itself and let go once the name is in. So
  // one that finds the lock held reads the name whole, never the empty file or an earlier
  // holder's name of the moment between the holder's lock and its write (two stations started
  // together). Best effort: without it the lock still holds.
  const bool named = NamingLock(fd, F_WRLCK);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error != EWOULDBLOCK) {
      close(fd);
      throw std::runtime_error("cannot lock " + path + ": " + std::strerror(error));
    }
    char text[512] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    heldBy = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : "another process";
    close(fd);  // lets go of the naming lock too
    return nullptr;
  }
  // Who holds it, for the one that finds it held; the lock holds whether or not this is written.
  if (ftruncate(fd, 0) != 0 || pwrite(fd, holder.data(), holder.size(), 0) < 0) {
    // The note only names the holder in another's message; the lock is what counts.
  }
  if (named) NamingLock(fd, F_UNLCK);
  return std::unique_ptr<FileLock>(new FileLock(static_cast<std::intptr_t>(fd)));
}

std::uint64_t ThisProcessId() {
  return static_cast<std::uint64_t>(getpid());
}

}  // namespace uartburn::station
