/*
 * Turns a device node's group and mode into a sentence telling a refused user what to do.
 * PermissionAdvice stats the path, then either names the owning group to join or falls back to the
 * udev rules text. An id that has no name is shown as its number, so the advice can still be
 * given.
 */
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "station/device_access.h"

namespace uartburn::station {
namespace {

// Reentrant look-ups: several ports' threads may ask at once.
std::string GroupName(gid_t gid) {
  // The strings in `entry` point into this buffer, so the name must be copied out before it goes.
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return std::to_string(gid);
  }
  return found->gr_name;
}

std::string UserName(uid_t uid) {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return std::to_string(uid);
  }
  return found->pw_name;
}

}  // namespace

std::string PermissionAdvice(const std::string& device) {
  constexpr const char* Rules =
      "install the tool's udev rules (60-uartburn.rules) so that USB-serial adapters belong to "
      "'dialout' with mode 0660, then add your user to 'dialout' (sudo usermod -aG dialout "
      "$USER) and log in again";
  struct stat info {};
  if (stat(device.c_str(), &info) != 0) return "to get access, " + std::string(Rules);
  const std::string group = GroupName(info.st_gid);
  // Both bits are needed: 0660 returns here, 0640 goes on to the udev advice.
  if ((info.st_mode & S_IRGRP) && (info.st_mode & S_IWGRP)) {
    return "to get access, add your user to the '" + group + "' group that owns " + device +
           " (sudo usermod -aG " + group + " $USER) and log in again";
  }
  char mode[8];
  // The mask leaves at most 7777, so four digits and the terminator fit.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return device + " belongs to " + UserName(info.st_uid) + ":" + group + " with mode " + mode +
         ", which gives no group read and write access; " + Rules;
}

}  // namespace uartburn::station
