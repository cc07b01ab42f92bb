#include "cli/doctor.h"

#include "download/download_keys.h"
#include "protocol/low_latency.h"
#include "station/json_line.h"

// What the findings mean and how they read: the same on every system.
namespace uartburn::cli {
namespace {

constexpr const char* UdevRuleFix =
    "install uartburn's udev rules (the package does; from the sources: sudo cp "
    "packaging/60-uartburn.rules /etc/udev/rules.d/ && sudo udevadm control --reload && sudo "
    "udevadm trigger), then plug the adapter in again";

// Gives every check of one device its device and id.
class DeviceChecks {
 public:
  DeviceChecks(std::vector<Check>& checks, std::string device)
      : checks_(checks), device_(std::move(device)) {}
  void Add(const char* id, Verdict verdict, std::string text, std::string fix = "") {
    checks_.push_back({verdict, std::move(text), std::move(fix), id, device_});
  }

 private:
  std::vector<Check>& checks_;
  std::string device_;
};

}  // namespace

std::vector<Check> Diagnose(const HostFacts& host, const std::vector<DeviceFacts>& devices,
                            const Identity& who) {
  std::vector<Check> checks;
  if (host.modemManagerRunning) {
    checks.push_back(
        {Verdict::Ok, "ModemManager: running (see each port below)", "", "modemmanager", ""});
  } else {
    checks.push_back({Verdict::Ok, "ModemManager: not running", "", "modemmanager", ""});
  }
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
    std::snprintf(mode, sizeof mode, "%04o", d.mode);
    const std::string group = d.group.empty() ? "gid " + std::to_string(d.gid) : d.group;
    const std::string owned = name + ": group " + group + ", mode " + mode;
    const bool groupMayUse = (d.mode & 060) == 060;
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
      add.Add("holders", Verdict::Problem,
              name + ": held by another program, " + DescribeHolders(d.holders),
              "close that program (or: kill " + std::to_string(d.holders.front().pid) + ")");
    } else {
      add.Add("holders", Verdict::Ok, name + ": no other program holds it");
    }

    if (d.latencyTimerMs > WantedLatencyTimerMs) {
      add.Add("latency_timer", Verdict::Warning,
              name + ": FTDI latency timer " + std::to_string(d.latencyTimerMs) +
                  " ms; every reply waits that long, a download takes about twice as long",
              std::string(UdevRuleFix) + " (it sets 1 ms)");
    } else if (d.latencyTimerMs >= 0) {
      add.Add("latency_timer", Verdict::Ok,
              name + ": FTDI latency timer " + std::to_string(d.latencyTimerMs) + " ms");
    }
    add.Add("low_latency", Verdict::Ok,
            name +
                ": low-latency mode is asked of its driver whenever uartburn opens it "
                "(--trace shows the answer)");
  }
  return checks;
}

std::string FormatCheck(const Check& check) {
  static const char* const words[] = {"ok      ", "warning ", "problem "};
  std::string line = words[static_cast<int>(check.verdict)] + check.text;
  if (!check.fix.empty()) line += " -- fix: " + check.fix;
  return line;
}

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

}  // namespace uartburn::cli
