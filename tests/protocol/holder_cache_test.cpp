#include "protocol/holder_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "protocol/qt_serial_port.h"
#include "tests/support/device_holder.h"
#include "tests/support/fake_root.h"
#include "tests/support/pty_pair.h"
#include "tests/support/unique_names.h"

namespace uartburn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = HolderCache::Clock;

constexpr long Self = 10;

// A fake host's /proc, a cache of it on a clock that moves only when told, and what a
// question through the cache says.
class HolderCacheTest : public ::testing::Test {
 protected:
  HolderCacheTest() { fake.Process(Self, "uartburn-station"); }

  // "" when the port is not held, else the holders as the refusal names them.
  std::string Named(const std::string& device) {
    const std::optional<PortError> held = HeldElsewhere(device, cache);
    if (!held) return "";
    EXPECT_EQ(held->kind(), PortError::Kind::HeldByOther);
    EXPECT_EQ(held->device, device);
    const std::string text = held->what();
    const std::string from = ": the port is held by another program (";
    const std::size_t at = text.find(from);
    if (at == std::string::npos || text.back() != ')') return "unexpected: " + text;
    return text.substr(at + from.size(), text.size() - at - from.size() - 1);
  }
  void LetGo(long pid, int fd) {
    fs::remove(fake.root.Join("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd)));
  }

  testing::FakeRoot fake;
  Clock::time_point now{};
  HolderCache cache{fake.root, Self, [this] { return now; }};
};

// A station's slots ask about their ports within moments of each other: one walk of /proc
// answers them all, whether a port is held or not.
TEST_F(HolderCacheTest, OneWalkAnswersEveryPortAskedAtOnce) {
  std::vector<std::unique_ptr<testing::PtyPair>> ports;
  for (int i = 0; i < 8; ++i) ports.push_back(std::make_unique<testing::PtyPair>());
  for (int i = 0; i < 6; ++i) {
    fake.Process(40 + i, "holder" + std::to_string(i));
    fake.OpenHandle(40 + i, 3, ports[static_cast<std::size_t>(i)]->path());
  }
  fake.OpenHandle(45, 4, ports[0]->path());  // two holders of port 0
  fake.OpenHandle(Self, 5, ports[6]->path());
  for (int i = 0; i < 8; ++i) {
    const std::string expected =
        i == 0  ? "pid 40 (holder0), pid 45 (holder5)"
        : i < 6 ? "pid " + std::to_string(40 + i) + " (holder" + std::to_string(i) + ")"
                : "";  // this process's own, and nobody's
    EXPECT_EQ(Named(ports[static_cast<std::size_t>(i)]->path()), expected) << i;
  }
  EXPECT_EQ(cache.Walks(), 1);
}

TEST_F(HolderCacheTest, QuestionsFromManyThreadsAtOnceShareOneWalk) {
  std::vector<std::unique_ptr<testing::PtyPair>> ports;
  for (int i = 0; i < 16; ++i) {
    ports.push_back(std::make_unique<testing::PtyPair>());
    fake.Process(100 + i, "cat");
    fake.OpenHandle(100 + i, 3, ports.back()->path());
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> askers;
  for (int i = 0; i < 16; ++i) {
    askers.emplace_back([&, i] {
      const std::string expected = "pid " + std::to_string(100 + i) + " (cat)";
      if (Named(ports[static_cast<std::size_t>(i)]->path()) != expected) ++wrong;
    });
  }
  for (std::thread& t : askers) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(cache.Walks(), 1);
}

// What the cache may keep: a holder it named is looked at again at each question, so a port
// let go opens at the next try; "nobody holds it" is never taken from an earlier walk, so a
// program that has just opened the port is seen; a second holder joining is named after the
// keep at the latest.
TEST_F(HolderCacheTest, AHolderThatGoesOrComesIsSeenAtTheNextQuestion) {
  testing::PtyPair pty;
  fake.Process(40, "minicom");
  fake.Process(41, "cat");
  fake.Process(42, "screen");
  fake.OpenHandle(40, 3, pty.path());
  struct Step {
    const char* what;
    Clock::duration at;
    std::function<void()> change;
    std::string named;
    int walks;  // in all, after the question
  };
  const Step steps[] = {
      {"held", 0ms, [] {}, "pid 40 (minicom)", 1},
      {"asked again", 300ms, [] {}, "pid 40 (minicom)", 1},
      {"let go", 400ms, [&] { LetGo(40, 3); }, "", 2},
      {"nobody, a moment later", 410ms, [] {}, "", 3},
      {"taken by another", 500ms, [&] { fake.OpenHandle(41, 3, pty.path()); }, "pid 41 (cat)", 4},
      {"a second joins", 900ms, [&] { fake.OpenHandle(42, 7, pty.path()); }, "pid 41 (cat)", 4},
      {"after the keep", 1501ms, [] {}, "pid 41 (cat), pid 42 (screen)", 5},
      {"the first exits", 1600ms, [&] { fs::remove_all(fake.root.Join("/proc/41")); },
       "pid 42 (screen)", 5},
      {"the last exits", 1700ms, [&] { fs::remove_all(fake.root.Join("/proc/42")); }, "", 6},
  };
  for (const Step& s : steps) {
    now = Clock::time_point{} + s.at;
    s.change();
    EXPECT_EQ(Named(pty.path()), s.named) << s.what;
    EXPECT_EQ(cache.Walks(), s.walks) << s.what;
  }
}

// The device is compared by its number: a holder that opened it under another path, and a
// question under yet another, still meet. A file given as the port is compared as a file.
TEST_F(HolderCacheTest, AliasesOfTheDeviceStillMatch) {
  testing::PtyPair pty;
  const std::string byId = fake.root.Join("/dev/serial/by-id/usb-FTDI-if00-port0");
  const std::string alias = fake.root.Join("/tmp/fixture-3");
  fs::create_directories(fs::path(byId).parent_path());
  fs::create_directories(fs::path(alias).parent_path());
  fs::create_symlink(pty.path(), byId);
  fs::create_symlink(byId, alias);
  fake.Process(40, "python3");
  fake.OpenHandle(40, 3, byId);
  fake.Process(41, "other");
  fake.OpenHandle(41, 3, "/dev/null");
  fake.Write("/tmp/image-port", "");
  fake.Process(42, "tail");
  fake.OpenHandle(42, 3, fake.root.Join("/tmp/image-port"));

  EXPECT_EQ(Named(pty.path()), "pid 40 (python3)");
  EXPECT_EQ(Named(alias), "pid 40 (python3)");
  EXPECT_EQ(Named(fake.root.Join("/tmp/image-port")), "pid 42 (tail)");
  const int walks = cache.Walks();
  EXPECT_EQ(Named(testing::UniqueMissingDevice()), "");
  EXPECT_EQ(cache.Walks(), walks) << "a missing device needs no walk";
}

// Anything in /proc may be malformed, vanish or be huge: such entries name nobody or are
// passed over, a name is read only so far, and the walk goes on to the processes after them.
TEST_F(HolderCacheTest, MalformedEntriesAreBoundedAndPassedOver) {
  testing::PtyPair pty;
  fake.Write("/proc/self-ish/fd/3", "");
  fs::create_directories(fake.root.Join("/proc/123456789012345678901/fd"));
  fs::create_symlink(pty.path(), fake.root.Join("/proc/123456789012345678901/fd/3"));
  fake.Process(50, "odd");
  fake.Write("/proc/50/fd/3", "a plain file, not a link");
  fs::create_symlink("socket:[1234]", fake.root.Join("/proc/50/fd/4"));  // names no file
  fs::create_directories(fake.root.Join("/proc/50/fd/5"));
  fs::create_symlink(pty.path(), fake.root.Join("/proc/50/fd/x"));  // no handle's name
  fake.Process(51, std::string(1 << 20, 'a'));
  fake.OpenHandle(51, 3, pty.path());
  fake.Write("/proc/52/fd", "a file where the folder should be");
  fake.Process(53, "many-files");
  for (int fd = 0; fd < 4200; ++fd) fake.OpenHandle(53, fd, "/dev/null");
  fake.Process(54, "cat");
  fake.OpenHandle(54, 3, pty.path());

  const std::string named = Named(pty.path());
  EXPECT_EQ(named, "pid 51 (" + std::string(256, 'a') + "), pid 54 (cat)");
  EXPECT_EQ(cache.Walks(), 1);
}

// Through the port the programs open: a port another process holds is refused naming it, and
// opens as soon as that process lets go; one just taken by another is refused at once.
TEST(HostHolderCache, APortOpensAsSoonAsItsHolderLetsGoAndIsRefusedAsSoonAsTaken) {
  testing::PtyPair pty;
  const auto opens = [&] {
    QtSerialPort port;
    port.SetPortName(pty.path());
    try {
      port.Open();
      return std::string("opened");
    } catch (const PortError& e) {
      return std::string(e.what());
    }
  };
  auto holder = std::make_unique<testing::DeviceHolder>(pty.path());
  const std::string refused =
      pty.path() + ": the port is held by another program (" + holder->Named() + ")";
  EXPECT_EQ(opens(), refused);
  EXPECT_EQ(opens(), refused);
  holder.reset();
  EXPECT_EQ(opens(), "opened");
  holder = std::make_unique<testing::DeviceHolder>(pty.path());
  EXPECT_EQ(opens(),
            pty.path() + ": the port is held by another program (" + holder->Named() + ")");
}

}  // namespace
}  // namespace uartburn
