/*
 * Reads a Linux host's files and processes into plain facts, has Diagnose turn them into checks
 * and prints those. RunDoctor sets the order: the identity first, because each device's group
 * facts are worked out against it, then the devices, then the host. The files read here lie below
 * the given root, while the identity and the default port list come from the running system. A
 * file that cannot be read counts as empty, so its facts keep their defaults.
 */
#include "cli/doctor.h"
#include "common/text.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "download/download_keys.h"
#include "protocol/low_latency.h"
#include "protocol/port_list.h"
#include "station/json_line.h"

namespace uartburn::cli {
namespace {

constexpr std::size_t MaxFileRead = 1 << 20;  // group files, udev entries, the log's end
// At most the last MaxFileRead bytes of a file; empty when it cannot be read.
std::string ReadTail(const std::string& path) {
  // Opening at the end makes tellg give the size. A file that reports size zero comes back empty
  // whatever it holds, and so does one whose size cannot be told (-1).
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return "";
  const std::streamoff size = file.tellg();
  if (size <= 0) return "";
  const std::streamoff start = size > static_cast<std::streamoff>(MaxFileRead)
                                   ? size - static_cast<std::streamoff>(MaxFileRead)
                                   : 0;
  file.seekg(start);
  std::string text(static_cast<std::size_t>(size - start), '\0');
  file.read(&text[0], static_cast<std::streamsize>(text.size()));
  // A sysfs attribute reports more bytes than it holds, so the read comes up short; without this
  // cut the text would end in NUL characters.
  text.resize(static_cast<std::size_t>(file.gcount()));
  return text;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// The group file's entry for `gid`: its name and whether it lists `user`.
struct GroupEntry {
  std::string name;
  bool listsUser = false;
};
// The first line with the gid wins; an empty name in the result means none matched.
// "dialout:x:20:ann,bob" gives the fields dialout, x and 20 and leaves `begin` at 13, where the
// members start.
GroupEntry FindGroup(const HostRoot& root, unsigned gid, const std::string& user) {
  GroupEntry entry;
  std::istringstream lines(ReadTail(root.Join("/etc/group")));
  std::string line;
  while (std::getline(lines, line)) {
    // name:password:gid:member,member
    std::vector<std::string> fields;
    std::size_t begin = 0;
    for (int i = 0; i < 3; ++i) {
      const std::size_t colon = line.find(':', begin);
      if (colon == std::string::npos) break;
      fields.push_back(line.substr(begin, colon - begin));
      begin = colon + 1;
    }
    if (fields.size() != 3 || fields[2] != std::to_string(gid)) continue;
    entry.name = fields[0];
    std::istringstream members(line.substr(begin));
    std::string member;
    while (std::getline(members, member, ',')) {
      // A user without a name matches nothing, not even the empty member in "ann,,bob".
      if (!user.empty() && Trimmed(member) == user) entry.listsUser = true;
    }
    return entry;
  }
  return entry;
}

}  // namespace

Identity CurrentIdentity() {
  Identity who;
  who.uid = getuid();
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // The call also returns 0 when the uid has no entry, and only `found` tells; the user then stays
  // empty. pw_name points into `buffer`, so it is copied while that lives.
  if (getpwuid_r(who.uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    who.user = found->pw_name;
  }
  who.groups.push_back(getgid());
  const int count = getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // This is -1 on failure, so the loop adds nothing and the primary group remains.
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) who.groups.push_back(groups[static_cast<std::size_t>(i)]);
  }
  return who;
}

HostFacts GatherHostFacts(const HostRoot& root) {
  HostFacts host;
  for (const PortHolder& running : FindProcessesNamed({"ModemManager", "brltty"}, root)) {
    host.modemManagerRunning = host.modemManagerRunning || running.name == "ModemManager";
    host.brlttyRunning = host.brlttyRunning || running.name == "brltty";
  }
  host.brlttyInstalled = Exists(root.Join("/usr/bin/brltty")) || Exists(root.Join("/bin/brltty"));
  host.brlttyRulesPresent = Exists(root.Join("/usr/lib/udev/rules.d/85-brltty.rules")) ||
                            Exists(root.Join("/lib/udev/rules.d/85-brltty.rules"));
  // Only the last 1 MiB of each log is searched, so an older claim goes unseen, and a log that
  // cannot be read counts as no claim.
  for (const char* log : {"/var/log/kern.log", "/var/log/syslog", "/var/log/messages"}) {
    if (ReadTail(root.Join(log)).find("while 'brltty' sets config") != std::string::npos) {
      host.brlttyClaimSeen = true;
    }
  }
  char keys[64];
  std::snprintf(keys, sizeof keys, "start %02X%02X, finish %02X%02X", StartKey[0], StartKey[1],
                FinishKey[0], FinishKey[1]);
  host.keys = keys;
  return host;
}

DeviceFacts GatherDeviceFacts(const std::string& device, const Identity& who,
                              const HostRoot& root) {
  DeviceFacts facts;
  facts.device = device;
  struct stat info {};
  facts.exists = stat(root.Join(device).c_str(), &info) == 0;
  // A missing device keeps the defaults of these facts; the lookups after this block still run on
  // its name.
  if (facts.exists) {
    facts.characterDevice = S_ISCHR(info.st_mode);
    facts.kind = S_ISREG(info.st_mode)    ? "a regular file"
                 : S_ISDIR(info.st_mode)  ? "a directory"
                 : S_ISBLK(info.st_mode)  ? "a block device"
                 : S_ISFIFO(info.st_mode) ? "a FIFO"
                 : S_ISSOCK(info.st_mode) ? "a socket"
                 : S_ISCHR(info.st_mode)  ? "a character device"
                                          : "not a device";
    facts.mode = info.st_mode & 07777;
    facts.uid = info.st_uid;
    facts.gid = info.st_gid;
    const GroupEntry group = FindGroup(root, facts.gid, who.user);
    facts.group = group.name;
    facts.userListedInGroup = group.listsUser;
    for (unsigned gid : who.groups) facts.userHasGroup = facts.userHasGroup || gid == facts.gid;
  }
  const std::string tty = TtyName(root.Join(device));
  // The udev database keys a device by its major:minor, which sysfs tells.
  const std::string number = Trimmed(ReadTail(root.Join("/sys/class/tty/" + tty + "/dev")));
  // For 188:0 the entry is /run/udev/data/c188:0, the c standing for a character device.
  if (!number.empty()) {
    const std::string entry = ReadTail(root.Join("/run/udev/data/c" + number));
    facts.udevKnown = !entry.empty();
    std::istringstream lines(entry);
    std::string line, vendor, product;
    while (std::getline(lines, line)) {
      if (line == "E:ID_MM_DEVICE_IGNORE=1") facts.modemManagerIgnores = true;
      // rfind at position 0 tests for a prefix, and 15 and 14 are the prefixes' lengths: the IDs
      // 0403 and 6001 become the usbId 0403:6001.
      if (line.rfind("E:ID_VENDOR_ID=", 0) == 0) vendor = line.substr(15);
      if (line.rfind("E:ID_MODEL_ID=", 0) == 0) product = line.substr(14);
    }
    if (!vendor.empty()) facts.usbId = vendor + ":" + product;
  }
  facts.holders = FindPortHolders(device, root);
  facts.latencyTimerMs = ReadLatencyTimer(root.Join(device), root);
  return facts;
}

int RunDoctor(const std::vector<std::string>& devices, std::ostream& out, DoctorFormat format,
              const HostRoot& root) {
  const Identity who = CurrentIdentity();
  std::vector<std::string> toCheck = devices;
  if (toCheck.empty()) {
    for (const PortEntry& port : ListPorts(PortListing::FromSystem)) toCheck.push_back(port.path);
  }
  std::vector<DeviceFacts> facts;
  for (const std::string& device : toCheck) facts.push_back(GatherDeviceFacts(device, who, root));
  std::vector<Check> checks = Diagnose(GatherHostFacts(root), facts, who);
  // Still empty after the system was asked for its ports. The added check is Ok, so it does not
  // turn the exit status to 1.
  if (toCheck.empty()) {
    checks.push_back(
        {Verdict::Ok, "no serial port found to check (give one with --port)", "", "ports", ""});
  }
  bool problem = false;
  for (const Check& check : checks) {
    out << (format == DoctorFormat::JsonLines ? CheckJson(check) : FormatCheck(check)) << "\n";
    problem = problem || check.verdict == Verdict::Problem;
  }
  return problem ? 1 : 0;
}

}  // namespace uartburn::cli
