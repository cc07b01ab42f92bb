#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "station/host_files.h"

namespace uartburn::station {

PathKind KindOfPath(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return PathKind::Missing;
  if (S_ISREG(info.st_mode)) return PathKind::RegularFile;
  if (S_ISDIR(info.st_mode)) return PathKind::Directory;
  return PathKind::Other;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

namespace {

std::string Error() {
  return std::strerror(errno);
}

// Writes `bytes` with as few calls as the system allows (one for a regular file with room).
bool WriteAll(int fd, const std::string& bytes, std::string& error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? Error() : "nothing was written";
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A rename or a removal reaches the disk with the folder that names the file.
std::string SyncFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return "";  // a folder that cannot be opened cannot be synced either: best effort
  std::string error;
  if (fsync(dir) != 0) error = "cannot sync the folder " + folder + ": " + Error();
  close(dir);
  return error;
}

}  // namespace

std::string AppendLineDurably(const std::string& path, const std::string& line, int* systemCode) {
  int unused = 0;
  int& code = systemCode ? *systemCode : unused;
  code = 0;
  // Non-blocking: a FIFO put where the log was must not hang the station in open().
  // Read too: the last byte tells whether a crash left a torn line.
  const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    code = errno;
    return "cannot open it for appending: " + Error();
  }
  std::string error;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    code = errno;
    error = Error();
  } else if (!S_ISREG(info.st_mode)) {
    error = "it is not a regular file";
  } else {
    const off_t before = info.st_size;
    std::string bytes = line;
    char last = '\n';
    if (before > 0 && pread(fd, &last, 1, before - 1) == 1 && last != '\n') bytes.insert(0, "\n");
    const bool written = WriteAll(fd, bytes, error);
    if (!written) code = errno;
    if (!written || fsync(fd) != 0) {
      if (error.empty()) {
        code = errno;
        error = "cannot sync it: " + Error();
      }
      // No torn line stays behind: the next record starts where this one would have.
      if (ftruncate(fd, before) == 0) fsync(fd);
    }
  }
  close(fd);
  return error;
}

std::string ReplaceFileDurably(const std::string& path, const std::string& content) {
  const std::string temporary = path + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return "cannot create " + temporary + ": " + Error();
  std::string error;
  if (!WriteAll(fd, content, error) || fsync(fd) != 0) {
    if (error.empty()) error = "cannot sync " + temporary + ": " + Error();
  }
  close(fd);
  if (error.empty() && rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot rename " + temporary + " to " + path + ": " + Error();
  }
  if (!error.empty()) {
    unlink(temporary.c_str());
    return error;
  }
  return SyncFolderOf(path);
}

std::string RemoveFileDurably(const std::string& path) {
  if (unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return "";
    return "cannot remove " + path + ": " + Error();
  }
  return SyncFolderOf(path);
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "unknown";
  return name;
}

}  // namespace uartburn::station
