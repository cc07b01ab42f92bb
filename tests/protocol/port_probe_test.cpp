#include "protocol/port_probe.h"

#include "protocol/port_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "tests/support/fake_root.h"
#include "tests/support/pty_pair.h"
#include "tests/support/unique_names.h"

namespace uartburn {
namespace {

namespace fs = std::filesystem;

TEST(ClassifyOpenFailure, TellsTheCausesApart) {
  using K = PortError::Kind;
  struct Case {
    const char* what;
    OpenProbe probe;
    K kind;
  };
  const Case cases[] = {
      {"missing", {false, {}, 0, 0}, K::NotFound},
      {"lock held", {true, {{812, "minicom"}}, 0, 0}, K::HeldByOther},
      {"lock held and no access", {true, {{812, "minicom"}}, EACCES, 0}, K::HeldByOther},
      {"no access", {true, {}, EACCES, 0}, K::PermissionDenied},
      {"refused on open", {true, {}, 0, EACCES}, K::PermissionDenied},
      {"busy", {true, {}, 0, EBUSY}, K::DeviceBusy},
      {"gone on open", {true, {}, 0, ENXIO}, K::NotFound},
      {"nothing found", {true, {}, 0, 0}, K::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyOpenFailure(c.probe), c.kind) << c.what;
}

// A host's /proc and lock directory, laid out in a temporary folder per test.
class FakeHost : public ::testing::Test {
 protected:
  void Write(const std::string& absolute, const std::string& text) { fake.Write(absolute, text); }
  void Process(long pid, const std::string& name) { fake.Process(pid, name); }
  void OpenHandle(long pid, int fd, const std::string& target) { fake.OpenHandle(pid, fd, target); }

  testing::FakeRoot fake;
  HostRoot& root = fake.root;
};

TEST_F(FakeHost, HoldersComeFromLiveLockFilesAndOpenHandles) {
  testing::PtyPair pty;
  const std::string lock = "/var/lock/" + LockFileName(pty.path());
  Write(lock, "      4242\n");  // uucp style, padded
  Process(4242, "minicom");
  Process(77, "screen");
  OpenHandle(77, 3, pty.path());
  OpenHandle(78, 5, "/dev/null");                                  // someone else's device
  Write("/var/spool/locks/" + LockFileName(pty.path()), "999\n");  // stale: no such process

  EXPECT_EQ(DescribeHolders(FindLockHolders(pty.path(), root)), "pid 4242 (minicom)");
  EXPECT_EQ(DescribeHolders(FindHandleHolders(pty.path(), root)), "pid 77 (screen)");
  EXPECT_EQ(DescribeHolders(FindPortHolders(pty.path(), root)),
            "pid 4242 (minicom), pid 77 (screen)");
}

// At open, every other process with the device open is named, whatever path it opened it
// under; this process's own handles and processes whose handles cannot be read are not.
TEST_F(FakeHost, AnotherProcessHoldingTheDeviceByAnyPathRefusesItsOpen) {
  testing::PtyPair pty;
  const std::string link = fake.root.Join("/by-id-link");
  std::filesystem::create_symlink(pty.path(), link);
  struct Case {
    const char* what;
    std::vector<std::pair<long, std::string>> handles;  // pid, the path it opened
    std::string named;                                  // empty: not refused
  };
  const Case cases[] = {
      {"by its own path", {{40, pty.path()}}, "pid 40 (python3)"},
      {"by a symlink to it", {{40, link}}, "pid 40 (python3)"},
      {"only this process", {{10, pty.path()}}, ""},
      {"another device", {{40, "/dev/null"}}, ""},
      {"two holders, this one aside",
       {{10, pty.path()}, {40, link}, {41, pty.path()}},
       "pid 40 (python3), pid 41 (cat)"},
  };
  for (const Case& c : cases) {
    testing::FakeRoot host(c.what);
    host.Process(10, "uartburn-cli");
    host.Process(40, "python3");
    host.Process(41, "cat");
    host.Process(50, "other-user");  // no fd folder: its handles cannot be read
    int fd = 3;
    for (const auto& [pid, path] : c.handles) host.OpenHandle(pid, fd++, path);
    const std::optional<PortError> held = HeldElsewhere(pty.path(), 10, host.root);
    if (c.named.empty()) {
      EXPECT_FALSE(held) << c.what << ": " << held->what();
      continue;
    }
    ASSERT_TRUE(held) << c.what;
    EXPECT_EQ(held->kind(), PortError::Kind::HeldByOther) << c.what;
    EXPECT_EQ(std::string(held->what()),
              pty.path() + ": the port is held by another program (" + c.named + ")")
        << c.what;
    EXPECT_EQ(held->holders.size(), c.named == "pid 40 (python3)" ? 1u : 2u) << c.what;
  }
}

// A process with more handles than the walk looks through is not read to its end: whether it
// holds the device is unknown, and the walk goes on to the processes after it.
TEST_F(FakeHost, AProcessOfTooManyHandlesIsPassedOverAndTheWalkGoesOn) {
  testing::PtyPair pty;
  Process(40, "many-files");
  for (int fd = 0; fd < 4200; ++fd) OpenHandle(40, fd, "/dev/null");
  Process(41, "cat");
  OpenHandle(41, 3, pty.path());
  const std::optional<PortError> held = HeldElsewhere(pty.path(), 10, root);
  ASSERT_TRUE(held);
  EXPECT_EQ(DescribeHolders(FindHandleHolders(pty.path(), root)), "pid 41 (cat)");
  EXPECT_EQ(ProcessHasOpen(40, pty.path(), root), std::nullopt);
}

TEST_F(FakeHost, MalformedOrHugeFilesNameNobody) {
  const std::string device = "/dev/ttyUSB0";
  Write("/var/lock/" + LockFileName(device), std::string(1 << 20, 'x'));
  Write("/tmp/" + LockFileName(device), "");
  EXPECT_TRUE(FindLockHolders(device, root).empty());
  EXPECT_TRUE(FindHandleHolders(device, root).empty());
}

TEST(LockFileName, FollowsQtsNaming) {
  EXPECT_EQ(LockFileName("/dev/ttyUSB0"), "LCK..ttyUSB0");
  EXPECT_EQ(LockFileName("/dev/pts/3"), "LCK..pts_3");
}

TEST(DeviceHungUp, OnlyAHungUpLineCounts) {
  testing::PtyPair pty;
  const int fd = open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  char byte;
  EXPECT_EQ(read(fd, &byte, 1), -1);  // would block: nothing lost
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_FALSE(DeviceHungUp(fd));
  pty.HangUp();
  EXPECT_TRUE(DeviceHungUp(fd));
  close(fd);
}

TEST(SameDevice, ComparesTheDeviceNotTheName) {
  testing::PtyPair a;
  testing::PtyPair b;
  const std::string alias = "/tmp/uartburn-same-" + std::to_string(getpid());
  ASSERT_EQ(symlink(a.path().c_str(), alias.c_str()), 0);
  EXPECT_TRUE(SameDevice(a.path(), alias));
  EXPECT_FALSE(SameDevice(a.path(), b.path()));
  EXPECT_FALSE(SameDevice(a.path(), testing::UniqueMissingDevice()));
  unlink(alias.c_str());
}

}  // namespace
}  // namespace uartburn

namespace uartburn {
namespace {

TEST_F(FakeHost, AUsbAdapterIsIdentifiedFromSysfsWithItsStableNames) {
  // As the kernel lays out an FTDI adapter on bus 1, port 1.2.
  const std::string usb = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.2";
  Write(usb + "/idVendor", "0403\n");
  Write(usb + "/idProduct", "6001\n");
  Write(usb + "/serial", "A5XK3RJT\n");
  Write(usb + "/product", "FT232R USB UART\n");
  fs::create_directories(root.Join(usb + "/1-1.2:1.0/ttyUSB0"));
  fs::create_directories(root.Join("/sys/class/tty/ttyUSB0"));
  fs::create_symlink(root.Join(usb + "/1-1.2:1.0/ttyUSB0"),
                     root.Join("/sys/class/tty/ttyUSB0/device"));
  Write("/dev/ttyUSB0", "");
  fs::create_directories(root.Join("/dev/serial/by-id"));
  fs::create_symlink("../../ttyUSB0",
                     root.Join("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A5XK3RJT-if00-port0"));

  const PortIdentity id = IdentifyPort("/dev/ttyUSB0", root);
  EXPECT_EQ(id.usbVidPid, "0403:6001");
  EXPECT_EQ(id.usbSerial, "A5XK3RJT");
  EXPECT_EQ(id.usbLocation, "1-1.2");
  EXPECT_EQ(id.description, "FT232R USB UART");
  EXPECT_EQ(id.stableNames, std::vector<std::string>{
                                "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A5XK3RJT-if00-port0"});

  // A port that is no USB adapter (a pty) has none of it.
  const PortIdentity plain = IdentifyPort("/dev/ttyS0", root);
  EXPECT_FALSE(plain.usbVidPid);
  EXPECT_TRUE(plain.stableNames.empty());
}

}  // namespace
}  // namespace uartburn
