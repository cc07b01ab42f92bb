#pragma once

#include <optional>
#include <string>
#include <vector>

#include "protocol/serial_port.h"

namespace uartburn {

// A process that holds a port: by Qt's lock file for it, or by an open handle on the device.
struct PortHolder {
  long pid = 0;
  std::string name;  // the process's command name; empty when it cannot be read
};

// Where the host's own files (/proc, the lock directories) are read from: "/" on a real
// host, a prepared tree in tests.
struct HostRoot {
  std::string path = "/";
  std::string Join(const std::string& absolute) const;
};

// The start of a small file (sysfs, /proc, lock files), at most `max` bytes; empty when it
// cannot be read.
std::string ReadSmallFile(const std::string& path, std::size_t max = 256);
// The path with links resolved; the path itself when it cannot be resolved.
std::string CanonicalPath(const std::string& path);

// Qt's lock file name for a device: "LCK.." and the path below /dev with '/' made '_'.
std::string LockFileName(const std::string& device);
// Live processes named by a lock file of the device (Qt's and the uucp kind).
std::vector<PortHolder> FindLockHolders(const std::string& device, const HostRoot& root = {});
// Processes with the device open, from /proc, by its device number. Bounded: at most a few
// tens of thousands of processes, a few thousand handles each and a quarter million in all;
// processes whose handles cannot be read are passed over.
std::vector<PortHolder> FindHandleHolders(const std::string& device, const HostRoot& root = {});
// Whether process `pid` below `root` has `target` (a path with links resolved) open; nothing
// when that cannot be told (its handles cannot be read, or more than the bound are open).
std::optional<bool> ProcessHasOpen(long pid, const std::string& target, const HostRoot& root = {});
// Processes other than `self` with the device open, found by its device number (so also under
// another path to it), as a refusal naming them; nothing when no other process holds it. Run
// at each open: another reader would take the loader's replies, another writer talk to it.
std::optional<PortError> HeldElsewhere(const std::string& device, long self,
                                       const HostRoot& root = {});
// The same, with this process as `self`, through this process's HolderCache: the ports of one
// process share its walks of /proc.
std::optional<PortError> HeldElsewhere(const std::string& device);
// Both of the above, each process once.
std::vector<PortHolder> FindPortHolders(const std::string& device, const HostRoot& root = {});
// Running processes whose command name is one of `names`, in one walk (bounded like the
// handle walk).
std::vector<PortHolder> FindProcessesNamed(const std::vector<std::string>& names,
                                           const HostRoot& root = {});
// "pid 812 (minicom)", joined by ", "
std::string DescribeHolders(const std::vector<PortHolder>& holders);

// What the probes after a failed open found. Errno values are 0 when the probe passed or was
// not made.
struct OpenProbe {
  bool exists = true;
  std::vector<PortHolder> lockHolders;
  int accessErrno = 0;  // access() for reading and writing
  int openErrno = 0;    // a plain non-blocking open of the device
};
PortError::Kind ClassifyOpenFailure(const OpenProbe& probe);

// Probes a device that Qt failed to open and says what stands in the way, naming the holder
// where one is found. `qtText` is used where no probe tells more.
PortError DiagnoseOpenFailure(const std::string& device, const std::string& qtText,
                              const HostRoot& root = {});

// True when the open device behind `handle` has hung up or gone away; false for a read that
// only would have blocked or was interrupted. On Windows every read error counts as lost.
bool DeviceHungUp(long long handle);

// What is at a path a user gave as a port: nothing, a serial (character) device, or something
// else (a folder, a regular file).
enum class DeviceNode { Missing, Serial, NotADevice };
DeviceNode DeviceNodeAt(const std::string& path);

// The same device under two names (a symlink, a by-id name): compares the device itself.
// False when either cannot be found.
bool SameDevice(const std::string& a, const std::string& b);

}  // namespace uartburn
