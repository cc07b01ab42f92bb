/*
 * Checks the diagnosis of a computer's serial ports at three levels. Machine lays out a fake root
 * folder, gathers facts from it and passes them to Diagnose, so that each kind of trouble can be
 * set up with files alone and matched to its verdict and fix. The second test runs the built
 * program against the real system and reads its output and exit code. The last one calls RunDoctor
 * on a fake root and pins the JSON form, one object per line.
 */
#include "cli/doctor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/support/command.h"
#include "tests/support/fake_root.h"
#include "tests/support/pty_pair.h"

namespace uartburn::cli {
namespace {

namespace fs = std::filesystem;

// A machine laid out below a temporary folder: its /proc, /sys, udev database, group file and
// one adapter, /dev/ttyUSB0 (a CH340), owned by 'dialout' with mode 0660.
class Machine {
 public:
  // The order matters: the device file must exist before chmod and stat, and its group id must be
  // known before the group file is written. The id is read back from the file, so that 'dialout'
  // is whatever group the test's own files get and no ownership has to be changed.
  explicit Machine(const std::string& name) : fake(name) {
    Write("/dev/ttyUSB0", "");
    // Group members may read and write and others may do nothing, so access depends on being in
    // the group. chmod sets the exact mode, whatever the umask left.
    chmod(root.Join("/dev/ttyUSB0").c_str(), 0660);
    struct stat info {};
    stat(root.Join("/dev/ttyUSB0").c_str(), &info);
    gid = info.st_gid;
    Write("/etc/group", "dialout:x:" + std::to_string(gid) + ":ana\n");
    // Major and minor number of the device; the udev record below is found under the same pair, as
    // c188:0.
    Write("/sys/class/tty/ttyUSB0/dev", "188:0\n");
    Write("/run/udev/data/c188:0", "E:ID_VENDOR_ID=1a86\nE:ID_MODEL_ID=7523\n");
    who.uid = 1000;
    who.user = "ana";
    // The groups this login holds, kept apart from the members listed in /etc/group. The two can
    // differ, which is how the "after this login" cases are made.
    who.groups = {1000, gid};
  }

  void Write(const std::string& absolute, const std::string& text) { fake.Write(absolute, text); }
  void Process(long pid, const std::string& name) { fake.Process(pid, name); }
  // Gathers everything from the files at each call, so a case must finish its changes to the
  // machine before calling it.
  std::vector<Check> Checks() const {
    DeviceFacts facts = GatherDeviceFacts("/dev/ttyUSB0", who, root);
    // Making a device node takes root: the fake one is a plain file that stands in for it.
    facts.characterDevice = facts.characterDevice || deviceNode;
    return Diagnose(GatherHostFacts(root), {facts}, who);
  }

  testing::FakeRoot fake;
  // Refers into `fake`, which is declared first and so is built before it. A copied Machine would
  // still refer to the original's root.
  HostRoot& root = fake.root;
  Identity who;
  unsigned gid = 0;
  bool deviceNode = true;  // false: /dev/ttyUSB0 is the plain file it is
};

// One kind of trouble and what must be said about it. An empty `fix` is found in every string, so
// such a case makes no demand on the fix.
struct MachineCase {
  const char* what;
  std::function<void(Machine&)> setUp;
  const char* finding;  // a check whose text holds this...
  Verdict verdict;      // ...has this verdict
  const char* fix;      // ...and its fix holds this
};

TEST(Doctor, EachMachinesTroubleIsFoundWithItsFix) {
  // A name that starts with "clean" has an effect: the loop then requires every check to be Ok,
  // not only the one found.
  const MachineCase cases[] = {
      {"clean", [](Machine&) {}, "you are in dialout", Verdict::Ok, ""},
      {"clean, no ModemManager", [](Machine&) {}, "ModemManager: not running", Verdict::Ok, ""},
      {"clean, no brltty", [](Machine&) {}, "brltty: absent", Verdict::Ok, ""},
      {"ModemManager without the ignore flag", [](Machine& m) { m.Process(612, "ModemManager"); },
       "ModemManager may probe it", Verdict::Warning, "60-uartburn.rules"},
      {"ModemManager told to leave it alone",
       [](Machine& m) {
         // ModemManager runs as in the case before; the ignore property in the adapter's udev
         // record turns the warning into Ok.
         m.Process(612, "ModemManager");
         m.Write("/run/udev/data/c188:0", "E:ID_VENDOR_ID=1a86\nE:ID_MM_DEVICE_IGNORE=1\n");
       },
       "ModemManager leaves it alone", Verdict::Ok, ""},
      {"brltty installed with its rules",
       [](Machine& m) {
         // Installed with its rules, but no sign in the kernel log that it took the adapter: a
         // warning. The next case adds such a log line and becomes a problem.
         m.Write("/usr/bin/brltty", "");
         m.Write("/usr/lib/udev/rules.d/85-brltty.rules", "");
       },
       "brltty: installed", Verdict::Warning, "apt-get remove brltty"},
      {"brltty claiming the adapter",
       [](Machine& m) {
         m.Write("/usr/bin/brltty", "");
         m.Write("/var/log/kern.log",
                 "usb 1-1: usbfs: interface 0 claimed by ch341 while 'brltty' sets config #1\n");
       },
       "brltty: the kernel log says it claimed", Verdict::Problem, "apt-get remove brltty"},
      {"wrong group",
       [](Machine& m) {
         // The user is missing both from the login's groups and from the group file, so the fix is
         // to be added. The cases after it change the login only, and the fix becomes a new login
         // or newgrp.
         m.who.groups = {1000};
         m.Write("/etc/group", "dialout:x:" + std::to_string(m.gid) + ":\n");
       },
       "you are not in dialout", Verdict::Problem, "sudo usermod -aG dialout ana"},
      {"added to the group after this login, the fix", [](Machine& m) { m.who.groups = {1000}; },
       "after this login began", Verdict::Problem, "log out and in again"},
      {"added to the group after this login, for this shell",
       [](Machine& m) { m.who.groups = {1000}; }, "a download in this login is refused",
       Verdict::Problem, "newgrp dialout"},
      {"a file given as the port", [](Machine& m) { m.deviceNode = false; },
       "a regular file, not a serial device", Verdict::Problem, "--list"},
      {"port held by pid 4242",
       [](Machine& m) {
         m.Process(4242, "minicom");
         // A holder is recognised by a link in its fd folder. The folder must exist before the
         // link is made, and the link's target is the path as the machine knows it, without the
         // fake root in front.
         fs::create_directories(m.root.Join("/proc/4242/fd"));
         fs::create_symlink("/dev/ttyUSB0", m.root.Join("/proc/4242/fd/3"));
       },
       "held by another program, pid 4242 (minicom)", Verdict::Problem, "kill 4242"},
      {"FTDI timer at 16 ms",
       [](Machine& m) { m.Write("/sys/bus/usb-serial/devices/ttyUSB0/latency_timer", "16\n"); },
       "FTDI latency timer 16 ms", Verdict::Warning, "60-uartburn.rules"},
      {"no such adapter", [](Machine& m) { fs::remove(m.root.Join("/dev/ttyUSB0")); },
       ": no such device", Verdict::Problem, "--list"},
  };
  int n = 0;
  for (const MachineCase& c : cases) {
    // The counter gives every case a name of its own for its fake root: case1, case2 and so on.
    Machine machine("case" + std::to_string(++n));
    c.setUp(machine);
    const std::vector<Check> checks = machine.Checks();
    std::ostringstream all;
    const Check* found = nullptr;
    for (const Check& check : checks) {
      all << FormatCheck(check) << "\n";
      // No break: the loop goes on so that `all` lists every check for the failure messages. If
      // several match, the last one counts. The pointer leads into `checks`, which lives to the
      // end of this round.
      if (check.text.find(c.finding) != std::string::npos) found = &check;
    }
    // Must be fatal, since the next lines dereference `found`.
    ASSERT_NE(found, nullptr) << c.what << "\n" << all.str();
    EXPECT_EQ(found->verdict, c.verdict) << c.what << "\n" << all.str();
    EXPECT_NE(found->fix.find(c.fix), std::string::npos) << c.what << "\n" << all.str();
    if (std::string(c.what).rfind("clean", 0) == 0) {
      for (const Check& check : checks) EXPECT_EQ(check.verdict, Verdict::Ok) << all.str();
    }
  }
}

TEST(Doctor, TheToolReadsOnlyAndExitsByWhatItFound) {
  const std::string cli = UARTBURN_CLI_BINARY;
  testing::PtyPair pty;
  // This run looks at the real host, so only lines that do not depend on its services are
  // expected, and no exit code is. The pseudo-terminal has to stay open while the program runs.
  const testing::CommandResult there = testing::RunCommand(cli + " --doctor --port " + pty.path());
  EXPECT_NE(there.out.find(pty.path() + ": no other program holds it"), std::string::npos)
      << there.out;
  EXPECT_NE(there.out.find("loader keys built in: start "), std::string::npos) << there.out;
  const testing::CommandResult missing =
      testing::RunCommand(cli + " --doctor --port /dev/uartburn-doctor-none");
  // A problem found gives exit code 1, here for a path that does not exist and below for a folder.
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.out.find("problem /dev/uartburn-doctor-none: no such device"),
            std::string::npos)
      << missing.out;
  const std::string folder = testing::TempDir();
  const testing::CommandResult notADevice = testing::RunCommand(cli + " --doctor --port " + folder);
  EXPECT_EQ(notADevice.exitCode, 1);
  EXPECT_NE(notADevice.out.find("problem " + folder + ": a directory, not a serial device"),
            std::string::npos)
      << notADevice.out;
}

TEST(Doctor, JsonLinesGiveOneObjectPerCheck) {
  testing::FakeRoot fake("json");
  fake.Write("/dev/ttyUSB0", "");  // a plain file: a problem
  std::ostringstream out;
  // The return value is 1 because both devices are problems. The quote in the second name is there
  // to test escaping.
  EXPECT_EQ(RunDoctor({"/dev/ttyUSB0", "/dev/ttyACM\"0"}, out, DoctorFormat::JsonLines, fake.root),
            1);
  std::istringstream lines(out.str());
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  // Fatal, because all[3] and all[4] are read below.
  ASSERT_EQ(all.size(), 5u) << out.str();  // ModemManager, brltty, keys, two devices
  for (const std::string& line : all) {
    EXPECT_EQ(line.rfind("{\"check\": \"", 0), 0u) << line;
    EXPECT_NE(line.find("\", \"verdict\": \""), std::string::npos) << line;
    EXPECT_NE(line.find(", \"text\": \""), std::string::npos) << line;
    EXPECT_EQ(line.back(), '}') << line;
  }
  // Checks of the host come before those of the devices. They carry a null device, and an Ok check
  // has a null fix; neither becomes an empty string.
  EXPECT_EQ(all[0],
            "{\"check\": \"modemmanager\", \"verdict\": \"ok\", \"device\": null, \"text\": "
            "\"ModemManager: not running\", \"fix\": null}");
  // Only the beginning is compared, so the fix that follows is left open.
  EXPECT_EQ(all[3].rfind("{\"check\": \"device\", \"verdict\": \"problem\", \"device\": "
                         "\"/dev/ttyUSB0\", \"text\": \"/dev/ttyUSB0: a regular file, not a serial "
                         "device",
                         0),
            0u)
      << all[3];
  // A name with a quote stays one valid string.
  EXPECT_NE(all[4].find("\"device\": \"/dev/ttyACM\\\"0\", \"text\": \"/dev/ttyACM\\\"0: no "
                        "such device\", \"fix\": \"plug the adapter in"),
            std::string::npos)
      << all[4];
}

}  // namespace
}  // namespace uartburn::cli
