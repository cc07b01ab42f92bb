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
  if (LockFilePid(text) != static_cast<long>(getpid())) return false;
  const std::vector<std::string> lines = Lines(text);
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

long LockFilePid(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  long pid = 0;
  std::size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 10; ++i, ++digits) {
    pid = pid * 10 + (text[i] - '0');
  }
  return digits > 0 ? pid : 0;
}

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
