#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "station/file_lock.h"

namespace uartburn::station {

FileLock::FileLock(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    throw std::runtime_error("cannot open the lock file " + path + ": " + std::strerror(errno));
  }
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

}  // namespace uartburn::station
