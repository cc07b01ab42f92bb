// The uartburn-sim program as a user starts it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include "download/download_keys.h"
#include "protocol/frame_codec.h"
#include "protocol/loader_protocol.h"
#include "sim/sim_options.h"
#include "tests/support/bytes.h"
#include "tests/support/image_fixture.h"
#include "tests/support/line_host.h"
#include "tests/support/sim_process.h"

namespace uartburn {
namespace {

using namespace std::chrono_literals;
using testing::LineHost;
using testing::SimProcess;

// A status of -1 means that the program could not be started; then said holds the command.
struct Usage {
  int status;
  std::string said;  // standard output and error
};

// The simulator run with `args` (shell words) until it ends on its own.
Usage RunSim(const std::string& args) {
  // The arguments go to the shell unquoted, which splits them into words. Standard error is joined
  // to the pipe because popen reads standard output alone.
  const std::string command = std::string(UARTBURN_SIM_BINARY) + " " + args + " 2>&1";
  FILE* sim = popen(command.c_str(), "r");
  if (sim == nullptr) return {-1, "cannot start " + command};
  std::string said;
  // An int keeps EOF apart from a 0xFF byte. Reading to the end comes before pclose, which waits
  // for the program to exit.
  for (int c = std::fgetc(sim); c != EOF; c = std::fgetc(sim)) said += static_cast<char>(c);
  return {WEXITSTATUS(pclose(sim)), said};
}

ByteString Frame(std::initializer_list<std::uint8_t> payload) {
  return MakeFrame(payload);
}

// The whole procedure for one block, as the tool sends it.
void DownloadOneBlock(LineHost& host, std::uint8_t number, const ByteString& block) {
  // A failed ASSERT returns from this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
  // to stop their own test too.
  host.Write({0x2B});
  ASSERT_EQ(host.Read(11, 2s).size(), 11u);
  const ByteString ok = Frame({0x00});
  ASSERT_EQ(host.Transact(Frame({0x02, StartKey[0], StartKey[1]})), ok);
  ASSERT_EQ(host.Transact(Frame({0x05})), ok);
  ASSERT_EQ(host.Transact(Frame({0x03, number})), ok);
  for (int k = 0; k < 8; ++k) {
    ByteString chunk{0x06, static_cast<std::uint8_t>(k)};
    // Chunk k carries bytes k * 128 up to (k + 1) * 128, so chunk 7 covers 896 to 1023 and the
    // block must hold at least 1024 bytes.
    chunk.insert(chunk.end(), block.begin() + k * 128, block.begin() + (k + 1) * 128);
    ASSERT_EQ(host.Transact(MakeFrame(chunk)), ok);
  }
  ByteString complemented(block);
  // The loader's check is over the inverted data, so 0x5A counts as 0xA5.
  for (auto& b : complemented) b = static_cast<std::uint8_t>(~b);
  const Crc16 check = CalcCrc16(complemented);
  // Six bytes, because two check bytes follow the status, the low one first.
  EXPECT_EQ(host.Transact(Frame({0x04}), 6), MakeFrame({0x00, check.low, check.high}));
  ASSERT_EQ(host.Transact(Frame({0x07, FinishKey[0], FinishKey[1]})), ok);
  ASSERT_EQ(host.Transact(Frame({0x08})), ok);
}

// Waits for `link` to name a device again (a fixture's port coming back); its target.
std::string WaitForLink(const std::string& link, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char target[PATH_MAX] = {};
  while (std::chrono::steady_clock::now() < deadline) {
    // realpath fails while the link is missing and also while it points to a device that is gone,
    // so success means that the port can be opened by name.
    if (realpath(link.c_str(), target) != nullptr) return target;
    std::this_thread::sleep_for(10ms);
  }
  return "";
}

TEST(SimBinary, ScriptedDownloadLandsInTheFlashDump) {
  const std::string dir = testing::TempDir();
  const std::string flash = dir + "/flash.bin";
  const std::string link = dir + "/sim-port";
  const std::string timings = dir + "/timings.txt";
  // With --once the simulator ends by itself after the download, which is what the Wait below
  // depends on.
  SimProcess sim({"--once", "--flash-out", flash, "--link", link, "--timings", timings});
  char target[PATH_MAX] = {};
  ASSERT_NE(realpath(link.c_str(), target), nullptr);
  EXPECT_EQ(std::string(target), sim.device());

  // A fixed seed gives the same block on every run. Varied bytes would also show chunks that were
  // swapped or misplaced, which a uniform fill would hide.
  std::mt19937 random(3);
  ByteString block(1024);
  for (auto& b : block) b = static_cast<std::uint8_t>(random());
  LineHost host(link);
  ASSERT_NO_FATAL_FAILURE(DownloadOneBlock(host, 40, block));
  // The flash dump and the removed link are checked after the exit, so this wait has to come
  // first.
  EXPECT_EQ(sim.Wait(5s), 0);

  const ByteString dump = testing::ReadBytes(flash);
  ASSERT_EQ(dump.size(), uartburn::FlashSize);
  // Block 40 starts at byte 40960 of the dump; the byte checked next is the first of block 39,
  // which was not written and stays erased.
  EXPECT_TRUE(std::equal(block.begin(), block.end(), dump.begin() + 40 * 1024));
  EXPECT_EQ(dump[39 * 1024], 0xFF);
  EXPECT_EQ(access(link.c_str(), F_OK), -1);  // link removed on exit

  // One line per frame, in order: opcode, first byte in, reply out.
  std::ifstream lines(timings);
  std::vector<std::string> opcodes;
  std::string op;
  long long in = 0, out = 0;
  // The loop ends at the first line that does not parse as an opcode and two numbers; the exact
  // opcode list below would then come up short.
  while (lines >> op >> in >> out) {
    opcodes.push_back(op);
    EXPECT_GE(out, in) << op;
  }
  // Fourteen frames: three to open the block, eight chunks, then check, finish and end. The "+" is
  // not a frame and gets no line.
  EXPECT_EQ(opcodes, (std::vector<std::string>{"02", "05", "03", "06", "06", "06", "06", "06", "06",
                                               "06", "06", "04", "07", "08"}));
}

TEST(SimBinary, FaultOptionsReachTheDevice) {
  // Fault values read as opcode, occurrence and bytes: 05:1:7A answers the first 0x05 with status
  // 0x7A, and 02:0:00 puts a zero byte before the reply to the start. The key 0102 is the two
  // bytes 0x01 and 0x02.
  SimProcess sim({"--start-key", "0102", "--status", "05:1:7A", "--prefix", "02:0:00", "--precise",
                  "--baud", "1000000"});
  LineHost host(sim.path());
  host.Write({0x2B});
  ASSERT_EQ(host.Read(11, 2s).size(), 11u);
  ByteString expected{0x00};
  const ByteString ok = Frame({0x00});
  expected.insert(expected.end(), ok.begin(), ok.end());
  // Five bytes: the prefix and the four of a plain reply.
  EXPECT_EQ(host.Transact(Frame({0x02, 0x01, 0x02}), 5), expected);
  EXPECT_EQ(host.Transact(Frame({0x05})), Frame({0x7A}));
}

TEST(SimBinary, AFixtureFlashesBoardAfterBoardAndCountsThemAll) {
  const std::string dir = testing::TempDir();
  const std::string link = dir + "/fixture";
  const std::string report = dir + "/boards.jsonl";
  const std::string image = dir + "/image.bin";
  ByteString block(1024, 0x5A);
  // The image is zero except for block 40. A board that starts as zeros therefore equals it after
  // that one block, while an erased board of 0xFF would differ everywhere else.
  ByteString imageBytes(uartburn::FlashSize, 0x00);
  std::copy(block.begin(), block.end(), imageBytes.begin() + 40 * 1024);
  testing::WriteBytes(image, imageBytes);
  // Blank boards hold zeros, as the image does where it writes nothing.
  testing::WriteBytes(dir + "/zeros.bin", ByteString(uartburn::FlashSize, 0x00));
  testing::ChildProcess sim(
      UARTBURN_SIM_BINARY,
      {"--boards", "2", "--talk-for", "50", "--away", "200", "--link", link, "--flash-in",
       dir + "/zeros.bin", "--expect-image", image, "--board-report", report},
      true, dir + "/sim.err");
  // The simulator's first line shows that it is running, before the link is looked for.
  ASSERT_FALSE(sim.ReadLine(5s).empty());
  for (int board = 0; board < 2; ++board) {
    // Each round ends with a 400 ms pause, longer than the 50 ms of talking and 200 ms away
    // together, so the port found here belongs to the next board.
    ASSERT_FALSE(WaitForLink(link, 5s).empty());
    LineHost host(link);
    ASSERT_NO_FATAL_FAILURE(DownloadOneBlock(host, 40, block)) << board;
    // It talks, is taken away, and the fixture stays empty a while before the next board.
    std::this_thread::sleep_for(400ms);
  }
  // The simulator ends by itself after the second board, and its summary and report are read after
  // that.
  EXPECT_EQ(sim.Wait(5s), 0);
  const std::string summary = testing::TextOf(testing::ReadBytes(dir + "/sim.err"));
  EXPECT_NE(summary.find("2 of 2 board(s) flashed, 2 block(s) written"), std::string::npos)
      << summary;
  std::istringstream lines(testing::TextOf(testing::ReadBytes(report)));
  std::vector<std::string> boards;
  for (std::string line; std::getline(lines, line);) boards.push_back(line);
  ASSERT_EQ(boards.size(), 2u);
  for (int board = 1; board <= 2; ++board) {
    // rfind with position 0 gives 0 only if the line starts with this text. The comparison stops
    // at placed_ms because the times differ from run to run. Boards are numbered from 1, the
    // vector from 0.
    EXPECT_EQ(
        boards[board - 1].rfind("{\"board\": " + std::to_string(board) +
                                    ", \"fault\": \"none\", \"start_replied\": true, "
                                    "\"finishes\": 1, \"ends\": 1, \"flash_equals_image\": true, "
                                    "\"hung_up\": false, \"placed_ms\": ",
                                0),
        0u)
        << boards[board - 1];
  }
}

TEST(SimBinary, HangUpsInAFixtureAreEveryBoardsAndThePortComesBack) {
  struct Case {
    const char* option;
    const char* count;
  };
  // The first option counts frames and the second counts "+" bytes, so each needs its own way of
  // reaching the hang-up. Both run with two boards to show that the count begins again for each.
  for (const Case& c : {Case{"--hang-up-after", "3"}, Case{"--hang-up-after-sync", "2"}}) {
    const std::string dir = testing::TempDir();
    const std::string link = dir + "/fixture";
    testing::ChildProcess sim(UARTBURN_SIM_BINARY,
                              {"--boards", "2", c.option, c.count, "--away", "200", "--link", link},
                              true, dir + "/sim.err");
    // The first line of output is the port's name.
    std::vector<std::string> paths = {sim.ReadLine(5s)};
    for (int board = 0; board < 2; ++board) {
      ASSERT_FALSE(WaitForLink(link, 5s).empty()) << c.option << board;
      LineHost host(link);
      if (std::string(c.option) == "--hang-up-after") {
        host.Write({0x2B});
        ASSERT_EQ(host.Read(11, 2s).size(), 11u);
        ASSERT_EQ(host.Transact(Frame({0x02, StartKey[0], StartKey[1]})), Frame({0x00}));
        ASSERT_EQ(host.Transact(Frame({0x05})), Frame({0x00}));
        // The block select is the third frame, so the line closes in place of a reply; the two
        // before it were answered.
        EXPECT_TRUE(host.Transact(Frame({0x03, 40})).empty()) << c.option;
      } else {
        host.Write({0x2B, 0x2B});
        // The second "+" brings the hang-up, and no announcement arrives before it.
        EXPECT_TRUE(host.Read(1, 2s).empty()) << c.option;
      }
      EXPECT_TRUE(host.hungUp) << c.option << board;
      // Read after the first board's hang-up, because the port comes back under a new name and the
      // simulator prints that as its next line.
      if (board == 0) paths.push_back(sim.ReadLine(5s));  // the port's new name
    }
    EXPECT_EQ(sim.Wait(5s), 0) << c.option;
    EXPECT_FALSE(paths.back().empty()) << c.option;
    const std::string summary = testing::TextOf(testing::ReadBytes(dir + "/sim.err"));
    // Boards that hung up count as not flashed, yet the run as a whole still exits with 0.
    EXPECT_NE(summary.find("0 of 2 board(s) flashed"), std::string::npos) << summary;
  }
}

// The offset of --report-bytes is written as the CLI's --serial-at takes it: decimal or 0x hex.
TEST(SimBinary, ReportBytesTakesADecimalOrHexOffset) {
  // 0x1F000 and 126976 are the same offset in both notations, and 0x20000 is one past the last
  // one. A sign or a second prefix after 0x has to be refused as well, although strtol in base 16
  // would accept "-1" and "0x10".
  const struct {
    const char* value;
    long offset;  // -1: refused
  } cases[] = {
      {"0x1F000:6", 0x1F000}, {"0X1f000:6", 0x1F000}, {"126976:6", 126976}, {"0:1", 0},
      {"010:1", 10},  // decimal, not octal
      {"0x:6", -1},           {"0x-1:6", -1},         {"0x0x10:6", -1},     {"0x20000:6", -1},
      {"1F000:6", -1},        {"-1:6", -1},           {"0x1F000", -1},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> args = {"--boards", "1", "--report-bytes", c.value};
    if (c.offset < 0) {
      // Parsing is called directly, so a refusal arrives as an exception and no process is needed.
      EXPECT_THROW(sim::ParseSimOptions(args), UsageError) << c.value;
      continue;
    }
    const sim::SimOptions options = sim::ParseSimOptions(args);
    // The fixture settings are optional, so their presence is checked before they are
    // dereferenced.
    ASSERT_TRUE(options.device.fixture) << c.value;
    EXPECT_EQ(options.device.fixture->reportBytesAt, static_cast<std::size_t>(c.offset)) << c.value;
  }
  // The complaint is about the count, which means that the hex offset before it had already been
  // accepted.
  const Usage usage = RunSim("--boards 1 --report-bytes 0x1F000:x");
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.said.find("bad count: 'x'"), std::string::npos) << usage.said;  // offset taken
}

// A refused --report-bytes says which option, the value given and what it takes.
TEST(SimBinary, ReportBytesRefusalNamesTheOptionValueAndRange) {
  // The counts 0 and 65 lie just outside the range on either side, and 0x20000 is one more than
  // the highest offset.
  const struct {
    const char* value;
    const char* said;
  } cases[] = {
      {"0x3010:65", "uartburn-sim: --report-bytes: bad count: '65' (1 to 64)"},
      {"0x3010:0", "uartburn-sim: --report-bytes: bad count: '0' (1 to 64)"},
      {"0x20000:4", "uartburn-sim: --report-bytes: bad offset: '0x20000' (0 to 0x1FFFF)"},
      {"0x3010", "uartburn-sim: --report-bytes needs OFFSET:COUNT, got '0x3010'"},
  };
  for (const auto& c : cases) {
    const Usage usage = RunSim(std::string("--boards 1 --report-bytes ") + c.value);
    EXPECT_EQ(usage.status, 2) << c.value;
    // The added newline makes sure the message ends there, with nothing after the range or value.
    // Using find allows other output around it.
    EXPECT_NE(usage.said.find(std::string(c.said) + "\n"), std::string::npos) << usage.said;
  }
}

TEST(SimBinary, HelpNamesTheOpcodes) {
  testing::ChildProcess sim(UARTBURN_SIM_BINARY, {"--help"});
  const std::string help = sim.ReadAll(5s);
  // The names are listed in the order a download sends them, but each is searched for separately,
  // so the help may order them differently.
  for (const char* name : {"02 start", "05 second start", "03 block select", "06 chunk write",
                           "04 block check", "07 finish", "08 end"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
}

TEST(SimBinary, BadUsageExitsTwo) {
  // Covers a value that is not a number, a missing value, an argument that does not fit, an
  // unknown option, and board options given without --boards.
  for (const char* arg : {"--baud=fast", "--status", "--swap-check x", "--nonsense",
                          "--board-faults 1", "--board-report r.jsonl", "--give-up 100"}) {
    // The shell splits the text, so "--swap-check x" arrives as two arguments.
    const std::string command = std::string(UARTBURN_SIM_BINARY) + " " + arg + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2) << arg;
  }
  // Help also prints and stops, but it was asked for, so it must not share the status of a usage
  // error.
  EXPECT_EQ(
      WEXITSTATUS(std::system((std::string(UARTBURN_SIM_BINARY) + " --help >/dev/null").c_str())),
      0);
}

}  // namespace
}  // namespace uartburn

namespace uartburn {
namespace {

// The simulator reads its flash and image files as the tool reads an image: a folder, a
// missing file or one past 16 MiB is said and refused, never taken for an empty flash.
TEST(SimBinary, AFileThatIsNoImageIsRefusedByName) {
  const std::string dir = testing::TempDir();
  const std::string big = dir + "/big.bin";
  {
    std::ofstream out(big, std::ios::binary);
    // Seeking to 16 MiB and writing one byte makes a file of 16777217 bytes, one over the limit,
    // without writing the rest. The enclosing block closes it before the simulator opens it.
    out.seekp(16 * 1024 * 1024);
    out.put('\0');
  }
  const std::pair<std::string, const char*> cases[] = {
      {dir, "Is a directory"},
      {dir + "/none.bin", "No such file"},
      {big, "more than 16 MiB"},
  };
  for (const auto& [path, says] : cases) {
    const std::string err = dir + "/err.txt";
    // A simulator that accepted the file would go on waiting for a host, so timeout ends it after
    // ten seconds.
    const int status = std::system(("timeout 10 " + std::string(UARTBURN_SIM_BINARY) +
                                    " --flash-in '" + path + "' 2>" + err + " </dev/null")
                                       .c_str());
    // A run ended by timeout also exits nonzero (124), so the message checked below is what proves
    // the refusal.
    EXPECT_NE(WEXITSTATUS(status), 0) << path;
    std::ifstream in(err);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find(says), std::string::npos) << path << ": " << said;
  }
}

}  // namespace
}  // namespace uartburn
