// uartburn-cli against uartburn-sim over real pseudo-terminals, both started as a user would.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <thread>

#include "protocol/loader_protocol.h"
#include "tests/cli/screen.h"
#include "tests/support/command.h"
#include "tests/support/device_holder.h"
#include "tests/support/image_fixture.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_process.h"
#include "tests/support/unique_names.h"

namespace uartburn {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::CommandResult;
using testing::RunCommand;
using testing::SimProcess;

const std::string Cli = UARTBURN_CLI_BINARY;

class CliEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::TempDir();
    imagePath = dir + "/image.bin";
    image = testing::RandomImage(11);
    testing::WriteBytes(imagePath, image);
  }
  std::string Flash(int n = 0) const { return dir + "/flash" + std::to_string(n) + ".bin"; }

  std::string dir;
  std::string imagePath;
  ByteString image;
};

TEST_F(CliEndToEnd, FullImageReachesTheFlash) {
  CommandResult r;
  {
    SimProcess sim({"--once", "--flash-out", Flash()});
    r = RunCommand(Cli + " --port " + sim.path() + " " + imagePath);
    EXPECT_EQ(sim.Wait(5s), 0);
  }
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(": ok, 114 blocks in "), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(": 100%"), std::string::npos) << r.err;
  EXPECT_TRUE(testing::FlashHoldsImage(testing::ReadBytes(Flash()), image));
}

TEST_F(CliEndToEnd, DeviceStatusFailsWithTheReasonAndNothingLaterIsWritten) {
  CommandResult r;
  {
    // The 20th chunk write is block 14 chunk 3.
    SimProcess sim({"--status", "06:20:01", "--flash-out", Flash()});
    r = RunCommand(Cli + " --port " + sim.path() + " " + imagePath);
  }
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find(": failed: block 14 chunk 3: device status 0x01"), std::string::npos)
      << r.out;
  const ByteString flash = testing::ReadBytes(Flash());
  ASSERT_EQ(flash.size(), uartburn::FlashSize);
  EXPECT_TRUE(std::equal(image.begin() + uartburn::FirstBlock * uartburn::BlockSize,
                         image.begin() + 14 * 1024,
                         flash.begin() + uartburn::FirstBlock * uartburn::BlockSize));
  EXPECT_TRUE(
      std::all_of(flash.begin() + 14 * 1024, flash.end(), [](auto b) { return b == 0xFF; }));
}

TEST_F(CliEndToEnd, ALineThatGoesAwayEndsOnlyItsPortPromptly) {
  struct Case {
    std::vector<std::string> sim;
    const char* reason;
  };
  const Case cases[] = {
      // The 30th frame is block 14 chunk 6; the device goes before answering it.
      {{"--hang-up-after", "30"}, ": failed: block 14 chunk 6: the port went away: "},
      {{"--hang-up-after-sync", "3"}, ": failed: synchronisation: the port went away: "},
  };
  for (const Case& c : cases) {
    CommandResult r;
    {
      SimProcess gone(c.sim);
      SimProcess fine({"--once", "--flash-out", Flash()});
      r = RunCommand(Cli + " --port " + gone.path() + " --port " + fine.path() + " " + imagePath);
    }
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(": ok, 114 blocks in "), std::string::npos) << r.out;
    EXPECT_TRUE(testing::FlashHoldsImage(testing::ReadBytes(Flash()), image));
  }
}

TEST_F(CliEndToEnd, ALostLineIsReportedWithinTwoSeconds) {
  // A whole download takes far less than the 1.5 s a transaction may wait, so the ending's
  // time is the loss's.
  SimProcess gone({"--hang-up-after-sync", "2"});
  const auto start = std::chrono::steady_clock::now();
  const CommandResult r = RunCommand(Cli + " --port " + gone.path() + " " + imagePath);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(r.exitCode, 1) << r.out;
}

TEST_F(CliEndToEnd, OneDeviceGivenTwiceIsAUsageError) {
  SimProcess sim({"--link", dir + "/alias"});
  for (const std::string& second : {sim.path(), dir + "/alias"}) {
    const CommandResult r =
        RunCommand(Cli + " --port " + sim.path() + " --port " + second + " " + imagePath);
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("are the same device"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  EXPECT_EQ(sim.Wait(0ms), -1);  // still waiting for its first "+"
}

// A program that opened the simulator's pseudo-terminal (no lock, another path than the one
// given) is named and the port left alone; once it is gone the same command flashes.
TEST_F(CliEndToEnd, APortAnotherProgramHoldsIsRefusedNamingItUntilItIsGone) {
  SimProcess sim({"--once", "--flash-out", Flash()});
  {
    testing::DeviceHolder holder(sim.device());
    const CommandResult r = RunCommand(Cli + " --port " + sim.path() + " " + imagePath);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(sim.path() + ": failed: cannot open " + sim.path() +
                         ": the port is held by another program (" + holder.Named() +
                         "); close the program"),
              std::string::npos)
        << r.out << r.err;
  }
  const CommandResult r = RunCommand(Cli + " --port " + sim.path() + " " + imagePath);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(sim.Wait(5s), 0);
  EXPECT_TRUE(testing::FlashHoldsImage(testing::ReadBytes(Flash()), image));
}

TEST_F(CliEndToEnd, InterruptEndsAWaitingTransactionAtOnce) {
  // The block select reply would come 5 s late.
  SimProcess slow({"--delay", "03:1:5000"});
  const std::string trace = dir + "/trace.txt";
  ChildProcess cli(Cli, {"--trace", "--port", slow.path(), imagePath}, true, trace);
  for (int i = 0; i < 1000 && testing::Slurp(trace).find("TX block select 12") == std::string::npos;
       ++i) {
    std::this_thread::sleep_for(5ms);
  }
  const auto start = std::chrono::steady_clock::now();
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(5s), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_NE(cli.ReadLine(1s).find(": stopped"), std::string::npos);
}

TEST_F(CliEndToEnd, PortsRunInParallel) {
  CommandResult r;
  {
    SimProcess a({"--once", "--flash-out", Flash(1)});
    SimProcess b({"--once", "--flash-out", Flash(2), "--status", "03:3:E3"});
    SimProcess c({"--once", "--flash-out", Flash(3)});
    r = RunCommand(Cli + " --port " + a.path() + " --port " + b.path() + " --port " + c.path() +
                   " " + imagePath);
    EXPECT_EQ(a.Wait(5s), 0);
    EXPECT_EQ(c.Wait(5s), 0);
  }
  EXPECT_EQ(r.exitCode, 1);  // one device failed; the others are not disturbed
  EXPECT_TRUE(testing::FlashHoldsImage(testing::ReadBytes(Flash(1)), image));
  EXPECT_TRUE(testing::FlashHoldsImage(testing::ReadBytes(Flash(3)), image));
  EXPECT_NE(r.out.find(": failed: block 14 select: device status 0xE3"), std::string::npos)
      << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3);
}

TEST_F(CliEndToEnd, SyncTimeoutAndInterrupt) {
  SimProcess silent({"--silent"});
  const std::string log = dir + "/timeout.jsonl";
  const CommandResult r = RunCommand(Cli + " --sync-timeout 0.3 --log " + log + " --port " +
                                     silent.path() + " " + imagePath);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find(": failed: synchronisation timed out"), std::string::npos) << r.out;
  // A timeout is a failure of the board, not the operator's stop.
  EXPECT_NE(testing::Slurp(log).find("\"result\": \"failed\", \"step\": \"synchronisation\""),
            std::string::npos)
      << testing::Slurp(log);

  // Interrupted once it is sending "+", so its handler is surely in place.
  const std::string trace = dir + "/trace.txt";
  ChildProcess cli(Cli, {"--trace", "--port", silent.path(), imagePath}, true, trace);
  for (int i = 0; i < 1000 && testing::Slurp(trace).find("TX sync") == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(5s), 1);
  const std::string line = cli.ReadLine(1s);
  EXPECT_NE(line.find(": stopped"), std::string::npos) << line;
  EXPECT_EQ(line.find("failed"), std::string::npos) << line;
}

TEST_F(CliEndToEnd, TraceShowsBothDirections) {
  SimProcess sim({"--once"});
  ByteString small(uartburn::FlashSize, 0x00);
  small[uartburn::FirstBlock * uartburn::BlockSize] = 1;
  testing::WriteBytes(imagePath, small);
  const CommandResult r = RunCommand(Cli + " --trace --port " + sim.path() + " " + imagePath);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.err.find(" ms TX sync (2B)\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" ms RX announcement (0A 55 42 4C"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" ms TX block select 12 (04 03 0C"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" ms RX status 0x00 check "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("\033"), std::string::npos) << "control codes off a terminal";
}

TEST_F(CliEndToEnd, TheMedianReplyTimeShowsWhatTheAdapterCosts) {
  ByteString oneBlock(uartburn::FlashSize, 0x00);
  oneBlock[uartburn::FirstBlock * uartburn::BlockSize] = 1;
  testing::WriteBytes(imagePath, oneBlock);
  struct Case {
    const char* latency;
    double atLeastMs, belowMs;
  };
  for (const Case& c : {Case{"0", 0, 5}, Case{"16", 15.5, 40}}) {
    SimProcess sim({"--once", "--adapter-latency", c.latency});
    const CommandResult r = RunCommand(Cli + " --trace --port " + sim.path() + " " + imagePath);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::size_t at = r.out.find(", reply ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const double ms = std::stod(r.out.substr(at + 8));
    EXPECT_GE(ms, c.atLeastMs) << r.out;
    EXPECT_LT(ms, c.belowMs) << r.out;
    // A pseudo-terminal has no serial settings to ask for low latency; the trace says so.
    EXPECT_NE(r.err.find("low latency: off, the driver has no serial settings"), std::string::npos)
        << r.err;
  }
}

TEST_F(CliEndToEnd, UsageListAndUnreadableFiles) {
  EXPECT_EQ(RunCommand(Cli + " --port x").exitCode, 2);
  EXPECT_EQ(RunCommand(Cli + " --help").exitCode, 0);
  const CommandResult missing = RunCommand(Cli + " --port x " + dir + "/missing.bin");
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
  EXPECT_EQ(RunCommand(Cli + " --port x " + dir).exitCode, 2);  // a directory

  // An extra port that is there is listed as it is; one that is not is marked.
  testing::PtyPair there;
  const std::string absentExtra = testing::UniqueMissingDevice();
  const std::string extras = "UARTBURN_PORTS=" + there.path() + ":" + absentExtra + " ";
  const CommandResult list = RunCommand(extras + Cli + " --list");
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_NE(list.out.find("\n" + there.path() + "\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find(absentExtra + "  (missing: from UARTBURN_PORTS, no such device)"),
            std::string::npos)
      << list.out;
  const CommandResult json = RunCommand(extras + Cli + " --list --json");
  EXPECT_NE(json.out.find("{\"name\": \"" + absentExtra + "\", \"device\": \"" + absentExtra +
                          "\", \"usb_vid_pid\": null"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"extra\": true, \"missing\": true}"), std::string::npos) << json.out;

  // --doctor speaks JSON Lines with --json: one object per check, nothing else on stdout.
  const CommandResult doctor = RunCommand(Cli + " --doctor --json --port " + there.path());
  ASSERT_FALSE(doctor.out.empty());
  for (std::size_t at = 0; at < doctor.out.size();) {
    const std::size_t end = doctor.out.find('\n', at);
    const std::string line = doctor.out.substr(at, end - at);
    EXPECT_EQ(line.rfind("{\"check\": \"", 0), 0u) << doctor.out;
    EXPECT_EQ(line.back(), '}') << doctor.out;
    at = end + 1;
  }

  const std::string absent = testing::UniqueMissingDevice();
  const CommandResult noPort = RunCommand(Cli + " --port " + absent + " " + imagePath);
  EXPECT_EQ(noPort.exitCode, 1);
  EXPECT_NE(noPort.out.find(absent + ": failed: cannot open " + absent + ": no such device"),
            std::string::npos)
      << noPort.out;
}

}  // namespace
}  // namespace uartburn

namespace uartburn {
namespace {

// On a terminal the live line ends in the port's result; where standard output is that same
// terminal, the result is said once, and where it goes elsewhere, it is written there too.
TEST_F(CliEndToEnd, AResultIsSaidOnceOnTheTerminalThatHoldsBothStreams) {
  const struct {
    bool outToFile;
    int onTerminal;
  } cases[] = {{false, 1}, {true, 1}};
  for (const auto& c : cases) {
    SimProcess sim({"--once"});
    const std::string shown = dir + "/terminal.txt", out = dir + "/out.txt";
    const std::string cli = Cli + " --port " + sim.path() + " " + imagePath +
                            (c.outToFile ? " >" + out : std::string());
    // script(1) runs the CLI on a pseudo-terminal that is its standard output and error.
    const CommandResult r =
        RunCommand("TERM=xterm COLUMNS=100 LINES=30 script -qefc '" + cli + "' " + shown);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string terminal = testing::Slurp(shown);
    int said = 0;
    for (std::size_t at = terminal.find("ok, 114 blocks in "); at != std::string::npos;
         at = terminal.find("ok, 114 blocks in ", at + 1)) {
      ++said;
    }
    EXPECT_EQ(said, c.onTerminal) << terminal;
    if (c.outToFile) {
      EXPECT_NE(testing::Slurp(out).find(": ok, 114 blocks in "), std::string::npos);
    }
  }
}

// The image's warnings are broken at words to the terminal's width, so no offset is cut in
// two by the terminal; elsewhere each is one line, for a log or a grep.
TEST_F(CliEndToEnd, TheImagesWarningsWrapAtWordsOnANarrowTerminalAndStayWholeElsewhere) {
  const std::string offsets =
      "0x00000..0x02FFF (below block 12) are not written: a download "
      "writes offsets 0x03000..0x1F7FF only";
  {
    SimProcess sim({"--once"});
    const CommandResult r = RunCommand(Cli + " --port " + sim.path() + " " + imagePath);
    EXPECT_NE(r.err.find(imagePath + ": non-zero bytes at " + offsets + "\n"), std::string::npos)
        << r.err;
  }
  SimProcess sim({"--once"});
  const std::string shown = dir + "/narrow.txt";
  const CommandResult r = RunCommand("TERM=xterm script -qefc 'stty cols 40 rows 24; " + Cli +
                                     " --port " + sim.path() + " " + imagePath + "' " + shown);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string terminal = testing::Slurp(shown);
  const std::size_t from = terminal.find("uartburn-cli: warning:");
  ASSERT_NE(from, std::string::npos) << terminal;
  const std::string warning = terminal.substr(from, terminal.find(" only", from) + 5 - from);
  std::string words;
  std::size_t lines = 0;
  for (std::size_t at = 0; at <= warning.size(); ++lines) {
    const std::size_t end = std::min(warning.find("\r\n", at), warning.size());
    const std::string line = warning.substr(at, end - at);
    EXPECT_LE(line.size(), 40u) << line;
    words += (words.empty() ? "" : " ") + line.substr(line.find_first_not_of(' '));
    at = end + 2;
  }
  EXPECT_GT(lines, 3u) << warning;
  EXPECT_NE(words.find(offsets), std::string::npos) << warning;
}

}  // namespace
}  // namespace uartburn

namespace uartburn {
namespace {

// The trial's one-shot on an 80-column terminal that holds both streams: each port's final
// line is there whole (broken at words, never inside one, and never cut), the serial value with
// what became of it.
TEST_F(CliEndToEnd, OnAnEightyColumnTerminalEachResultIsShownWholeWithItsSerial) {
  const std::string shown = dir + "/terminal80.txt";
  CommandResult r;
  std::string fine, faulty;
  {
    SimProcess a({"--once"});
    SimProcess b({"--once", "--status", "06:20:E1"});
    fine = a.path();
    faulty = b.path();
    const std::string cli = "LANG=zh_CN.UTF-8 " + Cli + " --operator 张三丰 --log " + dir +
                            "/L.jsonl --port " + fine + " --port " + faulty +
                            " --serial-at 0x1F000 --serial-format hex:6 --serial-start "
                            "0x001122330200 " +
                            imagePath;
    r = RunCommand("TERM=xterm script -qefc 'stty cols 80 rows 24; " + cli + "' " + shown);
  }
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  std::string terminal = testing::Slurp(shown);
  terminal = terminal.substr(terminal.find('\n') + 1);
  terminal = terminal.substr(0, terminal.rfind("Script done"));
  testing::Screen screen(80, 24);
  screen.Feed(terminal);
  EXPECT_EQ(screen.wraps, 0) << terminal;
  EXPECT_EQ(screen.unknown, 0) << terminal;
  // The rows as lines again: a row that starts with spaces goes on the one before.
  std::string lines;
  for (const std::string& row : screen.Shown()) {
    const std::size_t words = row.find_first_not_of(' ');
    if (words == std::string::npos) continue;
    lines += words == 0 ? (lines.empty() ? "" : "\n") + row : " " + row.substr(words);
  }
  const std::regex ok(std::regex_replace(fine, std::regex("[.]"), "[.]") +
                      " +ok, 114 blocks in [0-9.]+ s, reply [0-9.]+ ms, serial "
                      "00:11:22:33:02:0[01](\n|$)");
  EXPECT_TRUE(std::regex_search(lines, ok)) << lines;
  const std::regex failed(std::regex_replace(faulty, std::regex("[.]"), "[.]") +
                          " +failed: block 14 chunk 3: device status 0xE1, serial "
                          "00:11:22:33:02:0[01] rejected(\n|$)");
  EXPECT_TRUE(std::regex_search(lines, failed)) << lines;
}

}  // namespace
}  // namespace uartburn
