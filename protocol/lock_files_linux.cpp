#include <unistd.h>

#include <climits>

#include "protocol/lock_files.h"
#include "protocol/port_probe.h"

namespace uartburn {
namespace {

// The lines of a lock file: its pid, then (Qt's kind) the program and the host.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (const char c : text) {
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

bool NamesThisProcess(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  // The pid leads, padded with blanks in the uucp kind, perhaps followed by more words.
  const std::size_t start = lines[0].find_first_not_of(" \t");
  if (start == std::string::npos) return false;
  const std::size_t end = lines[0].find_first_not_of("0123456789", start);
  if (lines[0].substr(start, end - start) != std::to_string(getpid())) return false;
  // A lock written on another host sharing the directory is that host's to judge.
  if (lines.size() < 3 || lines[2].empty()) return true;
  char host[HOST_NAME_MAX + 1] = {};
  return gethostname(host, sizeof host - 1) == 0 && lines[2] == host;
}

// Whether this process has `device` open; when that cannot be told, the lock is left alone.
bool OpenHere(const std::string& device) {
  return ProcessHasOpen(getpid(), CanonicalPath(device)).value_or(true);
}

}  // namespace

const std::vector<std::string>& LockDirectories() {
  static const std::vector<std::string> directories = {
      "/var/lock", "/run/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp"};
  return directories;
}

bool RemoveOwnStaleLocks(const std::string& device) {
  const std::string name = LockFileName(device);
  bool removed = false;
  for (const std::string& directory : LockDirectories()) {
    const std::string path = directory + "/" + name;
    if (!NamesThisProcess(ReadSmallFile(path))) continue;
    // Ours indeed. (Another thread of this process in the midst of opening the same device
    // would lose its lock here; a station refuses one device on two slots before opening.)
    if (OpenHere(device)) return false;
    if (unlink(path.c_str()) == 0) removed = true;
  }
  return removed;
}

}  // namespace uartburn
