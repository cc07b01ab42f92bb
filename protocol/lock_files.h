#pragma once

#include <string>
#include <vector>

namespace uartburn {

// The directories Qt and the uucp convention keep a serial device's lock files in.
const std::vector<std::string>& LockDirectories();

// The pid a lock file's text names, 0 when it names none. Lock files name their process in
// ASCII: Qt's "pid\napp\nhost\n", the uucp kind's digits padded with blanks.
long LockFilePid(const std::string& text);

// Removes the lock files of `device` that name this process while it does not have the device
// open. Only a process that had this pid before can have left them (the system gave the pid
// again, as it does in containers after a restart), and they would refuse the device to its
// own user for ever. Returns whether one was removed.
bool RemoveOwnStaleLocks(const std::string& device);

}  // namespace uartburn
