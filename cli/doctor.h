#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/port_probe.h"

namespace uartburn::cli {

// What `uartburn-cli --doctor` finds on the host: it only reads, it changes nothing.

enum class Verdict { Ok, Warning, Problem };

struct Check {
  Verdict verdict;
  std::string text;    // what was found
  std::string fix;     // the exact step that mends it; empty when nothing is to be done
  std::string id;      // which check, stable for machines: "brltty", "access", ...
  std::string device;  // the port it is about; empty for the host's checks
};

// Who runs the tool: the checks of the device's group depend on it.
struct Identity {
  unsigned uid = 0;
  std::string user;
  std::vector<unsigned> groups;  // the process's groups, the primary one included
};
Identity CurrentIdentity();

struct DeviceFacts {
  std::string device;
  bool exists = false;
  bool characterDevice = false;  // a serial port is one; a file or folder given by mistake not
  std::string kind;              // what it is instead: "a regular file", "a directory", ...
  unsigned mode = 0;             // permission bits
  unsigned uid = 0;
  unsigned gid = 0;
  std::string group;                 // the owning group's name; empty when unknown
  bool userHasGroup = false;         // the running process has the group
  bool userListedInGroup = false;    // the group file lists the user (added since this login?)
  bool udevKnown = false;            // the udev database has an entry for it
  bool modemManagerIgnores = false;  // ID_MM_DEVICE_IGNORE=1 there
  std::string usbId;                 // vendor:product from udev, when it is a USB adapter
  std::vector<PortHolder> holders;
  int latencyTimerMs = -1;  // an FTDI adapter's timer; -1 when it has none
};

struct HostFacts {
  bool modemManagerRunning = false;
  bool brlttyInstalled = false;
  bool brlttyRunning = false;
  bool brlttyRulesPresent = false;
  bool brlttyClaimSeen = false;  // the kernel log says brltty took an adapter
  std::string keys;              // the loader keys the tool was built with
};

// Reads the host below `root` (bounded: small files, the end of the kernel log).
HostFacts GatherHostFacts(const HostRoot& root);
DeviceFacts GatherDeviceFacts(const std::string& device, const Identity& who, const HostRoot& root);

// One check per line, host first, then each device's.
std::vector<Check> Diagnose(const HostFacts& host, const std::vector<DeviceFacts>& devices,
                            const Identity& who);
// "ok       ..." / "warning  ... -- fix: ..." / "problem  ... -- fix: ..."
std::string FormatCheck(const Check& check);
// One JSON object (README, "--doctor --json"): check, verdict, device, text, fix.
std::string CheckJson(const Check& check);

enum class DoctorFormat { Text, JsonLines };

// Prints the checks of `devices` (the system's serial ports when empty), a line each; 0 when
// no problem was found, 1 otherwise.
int RunDoctor(const std::vector<std::string>& devices, std::ostream& out,
              DoctorFormat format = DoctorFormat::Text, const HostRoot& root = {});

}  // namespace uartburn::cli
