#include "protocol/port_probe.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "protocol/holder_cache.h"
#include "protocol/lock_files.h"

namespace uartburn {
namespace {

// Bounds on what is read from the host, which may hold anything.
constexpr int MaxProcesses = 32768;
constexpr int MaxHandlesPerProcess = 4096;
// Over all processes of one walk: a host of many busy processes is walked in bounded time.
constexpr long MaxHandlesPerWalk = 262144;

bool AllDigits(const char* text) {
  if (*text == '\0') return false;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

// A process's folder name: digits, at most as many as a pid has (no folder of a host's /proc
// has more; a longer one is no process).
bool IsPidName(const char* text) {
  return AllDigits(text) && std::strlen(text) <= 10;
}

std::string ProcessName(const HostRoot& root, long pid) {
  std::string name = ReadSmallFile(root.Join("/proc/" + std::to_string(pid) + "/comm"));
  while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
  return name;
}

bool ProcessExists(const HostRoot& root, long pid) {
  struct stat info {};
  return pid > 0 && stat(root.Join("/proc/" + std::to_string(pid)).c_str(), &info) == 0;
}

void AddHolder(std::vector<PortHolder>& holders, const HostRoot& root, long pid) {
  for (const PortHolder& h : holders) {
    if (h.pid == pid) return;
  }
  holders.push_back({pid, ProcessName(root, pid)});
}

}  // namespace

std::string CanonicalPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  return path;
}

std::vector<PortHolder> FindLockHolders(const std::string& device, const HostRoot& root) {
  std::vector<PortHolder> holders;
  const std::string lockName = LockFileName(device);
  for (const std::string& directory : LockDirectories()) {
    const std::string text = ReadSmallFile(root.Join(directory + "/" + lockName));
    const long pid = LockFilePid(text);
    if (pid > 0 && ProcessExists(root, pid)) AddHolder(holders, root, pid);
  }
  return holders;
}

namespace {

// Calls `visit` with the pid of every process below root/proc, at most MaxProcesses of them.
template <typename Visit>
void ForEachProcess(const HostRoot& root, Visit visit) {
  DIR* proc = opendir(root.Join("/proc").c_str());
  if (proc == nullptr) return;
  int processes = 0;
  while (const dirent* entry = readdir(proc)) {
    if (!IsPidName(entry->d_name)) continue;
    if (++processes > MaxProcesses) break;
    visit(std::strtol(entry->d_name, nullptr, 10));
  }
  closedir(proc);
}

}  // namespace

namespace {

// What a handle is compared by: a character device by its number, whatever path named it (a
// symlink, a by-id name, a node made elsewhere); anything else by its file. Unknown when the
// target cannot be stat'ed: then by the link's text.
struct HandleTarget {
  std::string path;  // links resolved
  bool known = false;
  bool device = false;
  dev_t rdev = 0;
  dev_t dev = 0;
  ino_t ino = 0;
};

HandleTarget TargetOf(const std::string& path) {
  HandleTarget target;
  target.path = CanonicalPath(path);
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return target;
  target.known = true;
  target.device = S_ISCHR(info.st_mode);
  target.rdev = info.st_rdev;
  target.dev = info.st_dev;
  target.ino = info.st_ino;
  return target;
}

bool IsTarget(int dir, const char* fd, const HandleTarget& target) {
  if (target.known) {
    struct stat info {};
    if (fstatat(dir, fd, &info, 0) != 0) return false;  // closed meanwhile, or a dead link
    if (target.device) return S_ISCHR(info.st_mode) && info.st_rdev == target.rdev;
    return info.st_dev == target.dev && info.st_ino == target.ino;
  }
  char link[PATH_MAX];
  const ssize_t length = readlinkat(dir, fd, link, sizeof link - 1);
  if (length <= 0) return false;
  link[length] = '\0';
  return target.path == link;
}

// `budget` counts down the handles a walk may still look at; at zero the answer is unknown.
std::optional<bool> HasOpen(long pid, const HandleTarget& target, const HostRoot& root,
                            long& budget) {
  const std::string fdDir = root.Join("/proc/" + std::to_string(pid) + "/fd");
  DIR* fds = opendir(fdDir.c_str());
  if (fds == nullptr) return std::nullopt;  // gone, or another user's process
  std::optional<bool> found = false;
  int handles = 0;
  while (const dirent* fd = readdir(fds)) {
    if (!AllDigits(fd->d_name)) continue;
    if (++handles > MaxHandlesPerProcess || --budget < 0) {
      found = std::nullopt;
      break;
    }
    if (IsTarget(dirfd(fds), fd->d_name, target)) {
      found = true;
      break;
    }
  }
  closedir(fds);
  return found;
}

std::vector<PortHolder> HandleHolders(const std::string& device, const HostRoot& root,
                                      long except) {
  std::vector<PortHolder> holders;
  const HandleTarget target = TargetOf(device);
  long budget = MaxHandlesPerWalk;
  ForEachProcess(root, [&](long pid) {
    if (pid == except || budget <= 0) return;
    if (HasOpen(pid, target, root, budget).value_or(false)) AddHolder(holders, root, pid);
  });
  // In pid order, not the directory's: the same holders read the same every time.
  std::sort(holders.begin(), holders.end(),
            [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
  return holders;
}

}  // namespace

std::optional<bool> ProcessHasOpen(long pid, const std::string& target, const HostRoot& root) {
  long budget = MaxHandlesPerWalk;
  return HasOpen(pid, TargetOf(target), root, budget);
}

std::vector<PortHolder> FindHandleHolders(const std::string& device, const HostRoot& root) {
  return HandleHolders(device, root, 0);
}

namespace {

std::optional<PortError> HeldError(const std::string& device,
                                   const std::vector<PortHolder>& holders) {
  if (holders.empty()) return std::nullopt;
  PortError error(PortError::Kind::HeldByOther, device + ": the port is held by another program (" +
                                                    DescribeHolders(holders) + ")");
  error.device = device;
  for (const PortHolder& h : holders) error.holders.push_back({h.pid, h.name});
  return error;
}

// The character devices one process has open, each once, at most MaxHandlesPerProcess handles
// looked at; `budget` counts down those the walk may still look at.
void AddDevicesOf(int procDir, long pid, long& budget,
                  std::vector<std::pair<DeviceNumber, long>>& open) {
  const int fdDir =
      openat(procDir, (std::to_string(pid) + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fdDir < 0) return;  // gone, or another user's process
  DIR* fds = fdopendir(fdDir);
  if (fds == nullptr) {
    close(fdDir);
    return;
  }
  std::vector<DeviceNumber> devices;
  int handles = 0;
  while (const dirent* fd = readdir(fds)) {
    if (!AllDigits(fd->d_name)) continue;
    if (++handles > MaxHandlesPerProcess || --budget < 0) break;
    struct stat info {};
    if (fstatat(fdDir, fd->d_name, &info, 0) != 0) continue;  // closed meanwhile, or dangling
    if (S_ISCHR(info.st_mode)) devices.push_back(static_cast<DeviceNumber>(info.st_rdev));
  }
  closedir(fds);
  std::sort(devices.begin(), devices.end());
  devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
  for (const DeviceNumber device : devices) open.emplace_back(device, pid);
}

}  // namespace

DeviceHandles WalkDeviceHandles(const HostRoot& root, long except) {
  DeviceHandles found;
  const int procDir = open(root.Join("/proc").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (procDir < 0) return found;
  long budget = MaxHandlesPerWalk;
  ForEachProcess(root, [&](long pid) {
    if (pid != except && budget > 0) AddDevicesOf(procDir, pid, budget, found.open);
  });
  close(procDir);
  std::sort(found.open.begin(), found.open.end());
  return found;
}

std::optional<bool> ProcessHasDevice(long pid, DeviceNumber device, const HostRoot& root) {
  HandleTarget target;
  target.known = true;
  target.device = true;
  target.rdev = static_cast<dev_t>(device);
  long budget = MaxHandlesPerWalk;
  return HasOpen(pid, target, root, budget);
}

std::optional<PortError> HeldElsewhere(const std::string& device, long self, const HostRoot& root) {
  return HeldError(device, HandleHolders(device, root, self));
}

std::optional<PortError> HeldElsewhere(const std::string& device, HolderCache& cache) {
  struct stat info {};
  // Nothing there, nothing held: the open says the device is missing.
  if (stat(device.c_str(), &info) != 0) return std::nullopt;
  // Not a device (a file given as the port): its own walk, by the file.
  if (!S_ISCHR(info.st_mode)) return HeldElsewhere(device, cache.Self(), cache.Root());
  std::vector<PortHolder> holders;
  for (const long pid : cache.Holders(static_cast<DeviceNumber>(info.st_rdev))) {
    holders.push_back({pid, ProcessName(cache.Root(), pid)});
  }
  return HeldError(device, holders);
}

HolderCache& HostHolderCache() {
  static HolderCache cache(HostRoot{}, static_cast<long>(getpid()));
  return cache;
}

std::optional<PortError> HeldElsewhere(const std::string& device) {
  return HeldElsewhere(device, HostHolderCache());
}

std::vector<PortHolder> FindProcessesNamed(const std::vector<std::string>& names,
                                           const HostRoot& root) {
  std::vector<PortHolder> found;
  ForEachProcess(root, [&](long pid) {
    const std::string name = ProcessName(root, pid);
    if (std::find(names.begin(), names.end(), name) != names.end()) found.push_back({pid, name});
  });
  return found;
}

std::vector<PortHolder> FindPortHolders(const std::string& device, const HostRoot& root) {
  std::vector<PortHolder> holders = FindLockHolders(device, root);
  for (const PortHolder& h : FindHandleHolders(device, root)) {
    AddHolder(holders, root, h.pid);
  }
  return holders;
}

namespace {

PortError WithFacts(PortError error, const std::string& device,
                    const std::vector<PortHolder>& holders, int systemCode) {
  error.device = device;
  for (const PortHolder& h : holders) error.holders.push_back({h.pid, h.name});
  error.systemCode = systemCode;
  return error;
}

PortError Diagnosed(const std::string& device, const std::string& qtText, const HostRoot& root,
                    std::vector<PortHolder>& holders, int& code) {
  OpenProbe probe;
  struct stat info {};
  probe.exists = stat(device.c_str(), &info) == 0;
  if (!probe.exists) return PortError(PortError::Kind::NotFound, device + ": no such device");
  probe.lockHolders = FindLockHolders(device, root);
  if (access(device.c_str(), R_OK | W_OK) != 0) probe.accessErrno = errno;
  if (probe.lockHolders.empty() && probe.accessErrno == 0) {
    // Reached only when nothing else explains the refusal, so the device is held already and
    // this open and close cannot change its modem lines.
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      probe.openErrno = errno;
    } else {
      close(fd);
    }
  }
  const PortError::Kind kind = ClassifyOpenFailure(probe);
  switch (kind) {
    case PortError::Kind::HeldByOther:
      holders = probe.lockHolders;
      return PortError(kind, device + ": the port is held by another program (" +
                                 DescribeHolders(probe.lockHolders) + ")");
    case PortError::Kind::DeviceBusy: {
      holders = FindHandleHolders(device, root);
      code = probe.openErrno;
      const std::string who = DescribeHolders(holders);
      return PortError(kind, device +
                                 ": the device is busy, opened exclusively by another program" +
                                 (who.empty() ? std::string() : " (" + who + ")"));
    }
    case PortError::Kind::PermissionDenied:
      code = probe.accessErrno ? probe.accessErrno : probe.openErrno;
      return PortError(kind, device + ": permission denied");
    case PortError::Kind::NotFound:
      return PortError(kind, device + ": no such device");
    case PortError::Kind::Other:
      break;
  }
  code = probe.openErrno;
  return PortError(PortError::Kind::Other, device + ": " + qtText);
}

}  // namespace

PortError DiagnoseOpenFailure(const std::string& device, const std::string& qtText,
                              const HostRoot& root) {
  std::vector<PortHolder> holders;
  int code = 0;
  PortError error = Diagnosed(device, qtText, root, holders, code);
  return WithFacts(error, device, holders, code);
}

bool DeviceHungUp(long long handle) {
  if (handle < 0) return true;
  pollfd watched{static_cast<int>(handle), POLLIN, 0};
  int ready;
  do {
    ready = poll(&watched, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return true;
  return (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

DeviceNode DeviceNodeAt(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return DeviceNode::Missing;
  return S_ISCHR(info.st_mode) ? DeviceNode::Serial : DeviceNode::NotADevice;
}

bool SameDevice(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  if (S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode)) return first.st_rdev == second.st_rdev;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace uartburn
