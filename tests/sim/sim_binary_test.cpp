// The uartburn-sim program as a user starts it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "download/download_keys.h"
#include "protocol/frame_codec.h"
#include "protocol/loader_protocol.h"
#include "tests/support/image_fixture.h"
#include "tests/support/line_host.h"
#include "tests/support/sim_process.h"

namespace uartburn {
namespace {

using namespace std::chrono_literals;
using testing::LineHost;
using testing::SimProcess;

ByteString Frame(std::initializer_list<std::uint8_t> payload) {
  return MakeFrame(payload);
}

TEST(SimBinary, ScriptedDownloadLandsInTheFlashDump) {
  const std::string dir = testing::TempDir();
  const std::string flash = dir + "/flash.bin";
  const std::string link = dir + "/sim-port";
  const std::string timings = dir + "/timings.txt";
  SimProcess sim({"--once", "--flash-out", flash, "--link", link, "--timings", timings});
  char target[PATH_MAX] = {};
  ASSERT_NE(realpath(link.c_str(), target), nullptr);
  EXPECT_EQ(std::string(target), sim.path());

  std::mt19937 random(3);
  ByteString block(1024);
  for (auto& b : block) b = static_cast<std::uint8_t>(random());
  LineHost host(link);
  host.Write({0x2B});
  ASSERT_EQ(host.Read(11, 2s).size(), 11u);
  const ByteString ok = Frame({0x00});
  ASSERT_EQ(host.Transact(Frame({0x02, StartKey[0], StartKey[1]})), ok);
  ASSERT_EQ(host.Transact(Frame({0x05})), ok);
  ASSERT_EQ(host.Transact(Frame({0x03, 40})), ok);
  for (int k = 0; k < 8; ++k) {
    ByteString chunk{0x06, static_cast<std::uint8_t>(k)};
    chunk.insert(chunk.end(), block.begin() + k * 128, block.begin() + (k + 1) * 128);
    ASSERT_EQ(host.Transact(MakeFrame(chunk)), ok);
  }
  ByteString complemented(block);
  for (auto& b : complemented) b = static_cast<std::uint8_t>(~b);
  const Crc16 check = CalcCrc16(complemented);
  EXPECT_EQ(host.Transact(Frame({0x04}), 6), MakeFrame({0x00, check.low, check.high}));
  ASSERT_EQ(host.Transact(Frame({0x07, FinishKey[0], FinishKey[1]})), ok);
  ASSERT_EQ(host.Transact(Frame({0x08})), ok);
  EXPECT_EQ(sim.Wait(5s), 0);

  const ByteString dump = testing::ReadBytes(flash);
  ASSERT_EQ(dump.size(), uartburn::FlashSize);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), dump.begin() + 40 * 1024));
  EXPECT_EQ(dump[39 * 1024], 0xFF);
  EXPECT_EQ(access(link.c_str(), F_OK), -1);  // link removed on exit

  // One line per frame, in order: opcode, first byte in, reply out.
  std::ifstream lines(timings);
  std::vector<std::string> opcodes;
  std::string op;
  long long in = 0, out = 0;
  while (lines >> op >> in >> out) {
    opcodes.push_back(op);
    EXPECT_GE(out, in) << op;
  }
  EXPECT_EQ(opcodes, (std::vector<std::string>{"02", "05", "03", "06", "06", "06", "06", "06", "06",
                                               "06", "06", "04", "07", "08"}));
}

TEST(SimBinary, FaultOptionsReachTheDevice) {
  SimProcess sim({"--start-key", "0102", "--status", "05:1:7A", "--prefix", "02:0:00", "--precise",
                  "--baud", "1000000"});
  LineHost host(sim.path());
  host.Write({0x2B});
  ASSERT_EQ(host.Read(11, 2s).size(), 11u);
  ByteString expected{0x00};
  const ByteString ok = Frame({0x00});
  expected.insert(expected.end(), ok.begin(), ok.end());
  EXPECT_EQ(host.Transact(Frame({0x02, 0x01, 0x02}), 5), expected);
  EXPECT_EQ(host.Transact(Frame({0x05})), Frame({0x7A}));
}

TEST(SimBinary, BadUsageExitsTwo) {
  for (const char* arg : {"--baud=fast", "--status", "--swap-check x", "--nonsense"}) {
    const std::string command = std::string(UARTBURN_SIM_BINARY) + " " + arg + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2) << arg;
  }
  EXPECT_EQ(
      WEXITSTATUS(std::system((std::string(UARTBURN_SIM_BINARY) + " --help >/dev/null").c_str())),
      0);
}

}  // namespace
}  // namespace uartburn
