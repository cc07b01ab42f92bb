#include "protocol/port_probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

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

// A host's /proc and lock directory, laid out in a temporary folder.
class FakeHost : public ::testing::Test {
 protected:
  void SetUp() override {
    root.path = (fs::temp_directory_path() /
                 ("uartburn-host-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                    .string();
    fs::create_directories(root.path);
  }
  void TearDown() override { fs::remove_all(root.path); }
  void Write(const std::string& absolute, const std::string& text) {
    const fs::path path = root.Join(absolute);
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  void Process(long pid, const std::string& name) {
    Write("/proc/" + std::to_string(pid) + "/comm", name + "\n");
  }
  void OpenHandle(long pid, int fd, const std::string& target) {
    const fs::path dir = root.Join("/proc/" + std::to_string(pid) + "/fd");
    fs::create_directories(dir);
    fs::create_symlink(target, dir / std::to_string(fd));
  }

  HostRoot root;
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
