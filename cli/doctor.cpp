/*
 * Examines the host and its serial ports for what keeps a download from working or slows it down.
 * The Gather functions collect facts from files, processes and device nodes, Diagnose turns those
 * facts into checks without touching the system, and FormatCheck or CheckJson writes each one out.
 * RunDoctor runs these steps in turn and returns 1 if a check is a problem. File paths are joined
 * to a HostRoot, but the user's identity and the list of ports come from the running system.
 */
#include "cli/doctor.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "download/download_keys.h"
#include "protocol/low_latency.h"
#include "protocol/port_list.h"
#include "station/json_line.h"

namespace uartburn::cli {
namespace {

constexpr std::size_t MaxFileRead = 1 << 20;  // group files, udev entries, the log's end
constexpr const char* UdevRuleFix =
    "install uartburn's udev rules (the package does; from the sources: sudo cp "
    "packaging/60-uartburn.rules /etc/udev/rules.d/ && sudo udevadm control --reload && sudo "
    "udevadm trigger), then plug the adapter in again";

// At most the last MaxFileRead bytes of a file; empty when it cannot be read.
std::string ReadTail(const std::string& path) {
  // Opened at the end, so that tellg gives the size. A file that reports size 0, as those under
  // /proc do, comes back empty.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return "";
  const std::streamoff size = file.tellg();
  if (size <= 0) return "";
  // For a 3 MiB log the start is 2097152, so the text may begin in the middle of a line.
  const std::streamoff start = size > static_cast<std::streamoff>(MaxFileRead)
                                   ? size - static_cast<std::streamoff>(MaxFileRead)
                                   : 0;
  file.seekg(start);
  std::string text(static_cast<std::size_t>(size - start), '\0');
  file.read(&text[0], static_cast<std::streamsize>(text.size()));
  // Cuts the text to what was really read. Files in sysfs report a whole page, usually 4096 bytes,
  // while holding only a few, and the rest would stay as null characters.
  text.resize(static_cast<std::size_t>(file.gcount()));
  return text;
}

bool Exists(const std::string& path) {
#ifndef _WIN32
  struct stat info {};
  // stat follows links and needs no right to read the file itself; a link whose target is gone
  // counts as absent.
  return stat(path.c_str(), &info) == 0;
#else
  return std::ifstream(path).good();
#endif
}

// Gives every check of one device its device and id.
class DeviceChecks {
 public:
  DeviceChecks(std::vector<Check>& checks, std::string device)
      : checks_(checks), device_(std::move(device)) {}
  void Add(const char* id, Verdict verdict, std::string text, std::string fix = "") {
    // The braces fill Check by position: verdict, text, fix, id, device.
    checks_.push_back({verdict, std::move(text), std::move(fix), id, device_});
  }

 private:
  std::vector<Check>& checks_;
  std::string device_;
};

// Trims the end only; leading blanks stay.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

// The group file's entry for `gid`: its name and whether it lists `user`.
struct GroupEntry {
  std::string name;
  bool listsUser = false;
};
// Looks at the group file alone, so a group known only from a directory service gives an empty
// name, and Diagnose then shows the number. A user's primary group normally does not list that
// user as a member.
GroupEntry FindGroup(const HostRoot& root, unsigned gid, const std::string& user) {
  GroupEntry entry;
  std::istringstream lines(ReadTail(root.Join("/etc/group")));
  std::string line;
  while (std::getline(lines, line)) {
    // name:password:gid:member,member
    std::vector<std::string> fields;
    std::size_t begin = 0;
    // Takes the first three fields and leaves `begin` at the member list:
    // "dialout:x:20:user1,user2" gives dialout, x and 20, then "user1,user2". A line with fewer
    // than three colons is skipped below.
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
      // The name is empty when the user database has no entry for the uid; the test keeps it from
      // matching an empty member.
      if (!user.empty() && Trimmed(member) == user) entry.listsUser = true;
    }
    return entry;
  }
  return entry;
}

}  // namespace

// Tells which groups this process really has, which can differ from the group file until the next
// login; Diagnose compares the two. On Windows the identity keeps its defaults.
Identity CurrentIdentity() {
  Identity who;
#ifndef _WIN32
  who.uid = getuid();
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(who.uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    who.user = found->pw_name;
  }
  // getgroups need not include the primary group, so it is added by hand. A duplicate does no
  // harm, as the list is only searched.
  who.groups.push_back(getgid());
  // A size of 0 asks only for the count. If the second call fails it returns -1 and the loop adds
  // nothing.
  const int count = getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) who.groups.push_back(groups[static_cast<std::size_t>(i)]);
  }
#endif
  return who;
}

HostFacts GatherHostFacts(const HostRoot& root) {
  HostFacts host;
  for (const PortHolder& running : FindProcessesNamed({"ModemManager", "brltty"}, root)) {
    // Collected with "or", because one search returns the processes of both programs and a later
    // match must not clear an earlier one.
    host.modemManagerRunning = host.modemManagerRunning || running.name == "ModemManager";
    host.brlttyRunning = host.brlttyRunning || running.name == "brltty";
  }
  host.brlttyInstalled = Exists(root.Join("/usr/bin/brltty")) || Exists(root.Join("/bin/brltty"));
  host.brlttyRulesPresent = Exists(root.Join("/usr/lib/udev/rules.d/85-brltty.rules")) ||
                            Exists(root.Join("/lib/udev/rules.d/85-brltty.rules"));
  // A log that is missing or may not be read comes back empty and counts as no sign of a claim.
  // Only the tail of each log is searched, so an old claim can drop out of sight.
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
#ifndef _WIN32
  struct stat info {};
  // stat follows links, so a link under /dev/serial/by-id is judged by the device it points to.
  facts.exists = stat(root.Join(device).c_str(), &info) == 0;
  if (facts.exists) {
    facts.characterDevice = S_ISCHR(info.st_mode);
    facts.kind = S_ISREG(info.st_mode)    ? "a regular file"
                 : S_ISDIR(info.st_mode)  ? "a directory"
                 : S_ISBLK(info.st_mode)  ? "a block device"
                 : S_ISFIFO(info.st_mode) ? "a FIFO"
                 : S_ISSOCK(info.st_mode) ? "a socket"
                 : S_ISCHR(info.st_mode)  ? "a character device"
                                          : "not a device";
    // Drops the file type and keeps the permission bits: 020660, a character device, becomes 0660.
    facts.mode = info.st_mode & 07777;
    facts.uid = info.st_uid;
    facts.gid = info.st_gid;
    // Two separate facts: whether the group file lists the user, and, three lines down, whether
    // this process has the group. Listed but not held means that the login is older than the
    // change.
    const GroupEntry group = FindGroup(root, facts.gid, who.user);
    facts.group = group.name;
    facts.userListedInGroup = group.listsUser;
    for (unsigned gid : who.groups) facts.userHasGroup = facts.userHasGroup || gid == facts.gid;
  }
#endif
  const std::string tty = TtyName(root.Join(device));
  // The udev database keys a device by its major:minor, which sysfs tells.
  const std::string number = Trimmed(ReadTail(root.Join("/sys/class/tty/" + tty + "/dev")));
  if (!number.empty()) {
    const std::string entry = ReadTail(root.Join("/run/udev/data/c" + number));
    // Keeps a device without a udev entry apart from one whose entry lacks the ignore flag;
    // Diagnose words the two differently.
    facts.udevKnown = !entry.empty();
    std::istringstream lines(entry);
    std::string line, vendor, product;
    while (std::getline(lines, line)) {
      if (line == "E:ID_MM_DEVICE_IGNORE=1") facts.modemManagerIgnores = true;
      // rfind at position 0 tests for a prefix, and 15 and 14 are the lengths of the two prefixes,
      // so text and number must change together. "E:ID_VENDOR_ID=1a86" gives "1a86".
      if (line.rfind("E:ID_VENDOR_ID=", 0) == 0) vendor = line.substr(15);
      if (line.rfind("E:ID_MODEL_ID=", 0) == 0) product = line.substr(14);
    }
    if (!vendor.empty()) facts.usbId = vendor + ":" + product;
  }
  facts.holders = FindPortHolders(device, root);
  facts.latencyTimerMs = ReadLatencyTimer(root.Join(device), root);
  return facts;
}

// Works from its arguments alone, so made-up facts are enough to try a case. The host's checks
// come first, then those of each device in the order given.
std::vector<Check> Diagnose(const HostFacts& host, const std::vector<DeviceFacts>& devices,
                            const Identity& who) {
  std::vector<Check> checks;
  if (host.modemManagerRunning) {
    checks.push_back(
        {Verdict::Ok, "ModemManager: running (see each port below)", "", "modemmanager", ""});
  } else {
    checks.push_back({Verdict::Ok, "ModemManager: not running", "", "modemmanager", ""});
  }
  // A claim in the log outranks mere presence: it is a problem even if brltty is no longer found,
  // whereas an installed brltty is only a warning.
  if (host.brlttyClaimSeen) {
    checks.push_back({Verdict::Problem,
                      "brltty: the kernel log says it claimed a USB-serial adapter (its device "
                      "then disappears)",
                      "sudo apt-get remove brltty (or sudo systemctl mask brltty-udev.service), "
                      "then plug the adapter in again",
                      "brltty", ""});
  } else if (host.brlttyInstalled || host.brlttyRunning || host.brlttyRulesPresent) {
    checks.push_back({Verdict::Warning,
                      std::string("brltty: ") + (host.brlttyRunning ? "running" : "installed") +
                          (host.brlttyRulesPresent ? ", with udev rules that claim CH340, CP210x "
                                                     "and FTDI adapters it takes for braille "
                                                     "displays"
                                                   : ""),
                      "unless a braille display is used here: sudo apt-get remove brltty", "brltty",
                      ""});
  } else {
    checks.push_back({Verdict::Ok, "brltty: absent", "", "brltty", ""});
  }
  checks.push_back({Verdict::Ok,
                    "loader keys built in: " + host.keys +
                        " (cmake -DUARTBURN_START_KEY=... -DUARTBURN_FINISH_KEY=...)",
                    "", "keys", ""});

  for (const DeviceFacts& d : devices) {
    DeviceChecks add(checks, d.device);
    const std::string name = d.device + (d.usbId.empty() ? "" : " (USB " + d.usbId + ")");
    if (!d.exists) {
      add.Add("device", Verdict::Problem, name + ": no such device",
              "plug the adapter in; 'uartburn-cli --list' shows the ports there are");
      // The remaining checks mean nothing without a serial device, so a missing path or one of
      // another kind ends with this single problem.
      continue;
    }
    if (!d.characterDevice) {
      add.Add("device", Verdict::Problem,
              name + ": " + d.kind + ", not a serial device (a character device)",
              "give the serial port itself, e.g. --port ttyUSB0; 'uartburn-cli --list' shows "
              "the ports there are");
      continue;
    }
    char mode[8];
    // The mode was masked to 07777, so it is at most four octal digits and fits the buffer.
    std::snprintf(mode, sizeof mode, "%04o", d.mode);
    const std::string group = d.group.empty() ? "gid " + std::to_string(d.gid) : d.group;
    const std::string owned = name + ": group " + group + ", mode " + mode;
    // Needs both read and write: 0660 passes, while 0640 leaves only 040 and fails.
    const bool groupMayUse = (d.mode & 060) == 060;
    // The first match decides. Root and the owner come before the group, and a group this process
    // holds comes before one merely listed, so the advice to log in again appears only when the
    // group is not yet in effect.
    if (who.uid == 0) {
      add.Add("access", Verdict::Ok, owned + "; run as root");
    } else if (d.uid == who.uid && (d.mode & 0600) == 0600) {
      add.Add("access", Verdict::Ok, owned + "; it is yours");
    } else if (d.userHasGroup && groupMayUse) {
      add.Add("access", Verdict::Ok, owned + "; you are in " + group);
    } else if (d.userListedInGroup && groupMayUse) {
      // The group file lists the user, but this login's processes do not have the group yet.
      add.Add("access", Verdict::Problem,
              owned + "; you were added to " + group +
                  " after this login began, so a download in this login is refused access",
              "log out and in again (or, in this shell only: newgrp " + group + ")");
    } else if (groupMayUse) {
      add.Add("access", Verdict::Problem, owned + "; you are not in " + group,
              "sudo usermod -aG " + group + " " + (who.user.empty() ? "$USER" : who.user) +
                  ", then log out and in again");
    } else {
      add.Add("access", Verdict::Problem, owned + "; the group may not read and write it",
              UdevRuleFix);
    }

    // Skipped when ModemManager is not running, since the udev flag then changes nothing for the
    // port.
    if (host.modemManagerRunning) {
      if (!d.udevKnown) {
        add.Add("modemmanager_port", Verdict::Warning,
                name +
                    ": ModemManager runs and udev has no entry saying it should leave this "
                    "port alone",
                UdevRuleFix);
      } else if (d.modemManagerIgnores) {
        add.Add("modemmanager_port", Verdict::Ok, name + ": ModemManager leaves it alone");
      } else {
        add.Add("modemmanager_port", Verdict::Warning,
                name + ": ModemManager may probe it with AT commands (no ID_MM_DEVICE_IGNORE)",
                UdevRuleFix);
      }
    }

    if (!d.holders.empty()) {
      // The text describes the holders, while the suggested kill names only the first, which
      // exists because the list is not empty.
      add.Add("holders", Verdict::Problem,
              name + ": held by another program, " + DescribeHolders(d.holders),
              "close that program (or: kill " + std::to_string(d.holders.front().pid) + ")");
    } else {
      add.Add("holders", Verdict::Ok, name + ": no other program holds it");
    }

    // A negative value gets no line at all, so a port for which no latency timer was read is
    // passed over.
    if (d.latencyTimerMs > WantedLatencyTimerMs) {
      add.Add("latency_timer", Verdict::Warning,
              name + ": FTDI latency timer " + std::to_string(d.latencyTimerMs) +
                  " ms; every reply waits that long, a download takes about twice as long",
              std::string(UdevRuleFix) + " (it sets 1 ms)");
    } else if (d.latencyTimerMs >= 0) {
      add.Add("latency_timer", Verdict::Ok,
              name + ": FTDI latency timer " + std::to_string(d.latencyTimerMs) + " ms");
    }
    // Information only, with a fixed verdict: the mode is not tried here.
    add.Add("low_latency", Verdict::Ok,
            name +
                ": low-latency mode is asked of its driver whenever uartburn opens it "
                "(--trace shows the answer)");
  }
  return checks;
}

std::string FormatCheck(const Check& check) {
  // Indexed by the verdict's numeric value, so the words must keep the order ok, warning, problem.
  // The padding to eight characters lines up the texts.
  static const char* const words[] = {"ok      ", "warning ", "problem "};
  std::string line = words[static_cast<int>(check.verdict)] + check.text;
  if (!check.fix.empty()) line += " -- fix: " + check.fix;
  return line;
}

// Writes the same five keys for each check; a missing device or fix becomes null, so a reader need
// not tell an absent key from an empty string.
std::string CheckJson(const Check& check) {
  static const char* const words[] = {"ok", "warning", "problem"};
  station::JsonLine line;
  line.Add("check", check.id).Add("verdict", words[static_cast<int>(check.verdict)]);
  if (check.device.empty()) {
    line.AddNull("device");
  } else {
    line.Add("device", check.device);
  }
  line.Add("text", check.text);
  if (check.fix.empty()) {
    line.AddNull("fix");
  } else {
    line.Add("fix", check.fix);
  }
  return line.Text();
}

int RunDoctor(const std::vector<std::string>& devices, std::ostream& out, DoctorFormat format,
              const HostRoot& root) {
  const Identity who = CurrentIdentity();
  std::vector<std::string> toCheck = devices;
  // Devices that were named replace the system's list; they are not added to it.
  if (toCheck.empty()) {
    for (const PortEntry& port : ListPorts(PortListing::FromSystem)) toCheck.push_back(port.path);
  }
  std::vector<DeviceFacts> facts;
  for (const std::string& device : toCheck) facts.push_back(GatherDeviceFacts(device, who, root));
  std::vector<Check> checks = Diagnose(GatherHostFacts(root), facts, who);
  // Still empty here means that none were named and the system listed none. That is no problem in
  // itself and leaves the result at 0.
  if (toCheck.empty()) {
    checks.push_back(
        {Verdict::Ok, "no serial port found to check (give one with --port)", "", "ports", ""});
  }
  bool problem = false;
  for (const Check& check : checks) {
    out << (format == DoctorFormat::JsonLines ? CheckJson(check) : FormatCheck(check)) << "\n";
    // Warnings are printed but do not change the exit code.
    problem = problem || check.verdict == Verdict::Problem;
  }
  return problem ? 1 : 0;
}

}  // namespace uartburn::cli
