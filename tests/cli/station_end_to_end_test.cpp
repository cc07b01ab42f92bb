// uartburn-cli as a production station and with records, against uartburn-sim over real
// pseudo-terminals.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <sys/stat.h>

#include "protocol/loader_protocol.h"
#include "tests/support/command.h"
#include "tests/support/image_fixture.h"
#include "tests/support/sim_process.h"

namespace uartburn {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::SimProcess;

const std::string Cli = UARTBURN_CLI_BINARY;

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class StationEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::TempDir();
    imagePath = dir + "/image.bin";
    ByteString image(uartburn::FlashSize, 0x00);
    const ByteString random = testing::RandomImage(50);
    std::copy(random.begin() + uartburn::FirstBlock * uartburn::BlockSize,
              random.begin() + 16 * 1024,
              image.begin() + uartburn::FirstBlock * uartburn::BlockSize);
    testing::WriteBytes(imagePath, image);
  }
  std::string dir;
  std::string imagePath;
};

TEST_F(StationEndToEnd, AFixtureOfThreeBoardsGivesThreeRecordsAndASummary) {
  SimProcess fixture({"--boards", "3", "--talk-for", "500", "--away", "900"});
  const std::string log = dir + "/boards.jsonl";
  ChildProcess cli(
      Cli,
      {"--station", "--settle", "0.3", "--json", "--log", log, "--port", fixture.path(), imagePath},
      true, dir + "/stderr.txt");
  // The simulator ends once its last board has gone; then the operator stops the station.
  EXPECT_EQ(fixture.Wait(30s), 0);
  std::this_thread::sleep_for(200ms);
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(5s), 0) << testing::Slurp(dir + "/stderr.txt");
  std::string out;
  for (std::string line = cli.ReadLine(1s); !line.empty(); line = cli.ReadLine(1s))
    out += line + "\n";

  EXPECT_EQ(Count(out, "\"event\": \"result\""), 3) << out;
  EXPECT_EQ(Count(out, "\"result\": \"ok\""), 3) << out;
  EXPECT_EQ(Count(out, "\"attempt\": 1"), 3 + 3) << out;  // in the start and result events
  EXPECT_NE(out.find("{\"event\": \"summary\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"ok\": 3, \"failed\": 0, \"stopped\": 0"), std::string::npos) << out;
  EXPECT_NE(out.find("\"event\": \"waiting\""), std::string::npos) << out;
  // Every stdout line is one JSON object.
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    EXPECT_EQ(out[at], '{') << out.substr(at, end - at);
    EXPECT_EQ(out[end - 1], '}') << out.substr(at, end - at);
    at = end + 1;
  }
  const std::string records = testing::Slurp(log);
  EXPECT_EQ(Count(records, "\n"), 3) << records;
  EXPECT_EQ(Count(records, "\"result\": \"ok\""), 3) << records;
  const std::string summary = testing::Slurp(dir + "/stderr.txt");
  EXPECT_NE(summary.find("total: 3 passed, 0 rejected, 0 stopped; 0 failed attempts"),
            std::string::npos)
      << summary;
  EXPECT_NE(records.find("\"attempt\": 1, \"board\": 3, \"station\": "), std::string::npos)
      << records;
}

TEST_F(StationEndToEnd, InterruptMidDownloadIsStoppedAndAFailedBoardFailsTheRun) {
  // The second chunk write of every board is answered late, so Ctrl-C finds one in flight.
  SimProcess slow({"--delay", "06:2:3000"});
  SimProcess refusing({"--status", "03:0:E3"});
  ChildProcess cli(Cli,
                   {"--station", "--settle", "0.2", "--json", "--trace", "--port", slow.path(),
                    "--port", refusing.path(), imagePath},
                   true, dir + "/stderr.txt");
  for (int i = 0;
       i < 400 && testing::Slurp(dir + "/stderr.txt").find("chunk write 1") == std::string::npos;
       ++i) {
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(300ms);
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(5s), 1);  // a board failed
  std::string out;
  for (std::string line = cli.ReadLine(1s); !line.empty(); line = cli.ReadLine(1s))
    out += line + "\n";
  EXPECT_NE(out.find("\"port\": \"" + slow.path() + "\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"result\": \"stopped\", \"step\": \"chunk_write\", \"block\": 12, "
                     "\"chunk\": 1"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\"result\": \"failed\", \"step\": \"block_select\", \"block\": 12, "
                     "\"chunk\": null, \"result_code\": 227"),
            std::string::npos)
      << out;
}

TEST_F(StationEndToEnd, APausedSlotGoesOnWhenTheOperatorResumesIt) {
  SimProcess refusing({"--status", "03:0:E3"});  // every board here fails at its first block
  const std::string err = dir + "/stderr.txt";
  ChildProcess cli(Cli,
                   {"--station", "--settle", "0.2", "--max-attempts", "1", "--json", "--port",
                    refusing.path(), imagePath},
                   true, err);
  std::string out;
  // Reads lines until `what` is in them `times` times, or `tries` tenths of a second pass.
  const auto readUntil = [&](const std::string& what, int times, int tries = 50) {
    for (int i = 0; i < tries && Count(out, what) < times; ++i) {
      const std::string line = cli.ReadLine(100ms);
      if (!line.empty()) out += line + "\n";
    }
    return Count(out, what) >= times;
  };
  ASSERT_TRUE(readUntil("\"event\": \"paused\"", 1)) << out << testing::Slurp(err);
  // Paused: no further attempt while nobody resumes (the settle time is 0.2 s).
  EXPECT_FALSE(readUntil("\"event\": \"result\"", 2, 8)) << out;
  cli.Signal(SIGUSR1);
  EXPECT_TRUE(readUntil("\"event\": \"result\"", 2)) << out;
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(5s), 1);
  for (std::string line = cli.ReadLine(1s); !line.empty(); line = cli.ReadLine(1s))
    out += line + "\n";
  EXPECT_EQ(Count(out, "\"event\": \"result\""), 2) << out;
  EXPECT_EQ(Count(out, "\"attempt\": 1"), 4) << out;  // counted afresh after the resume
}

TEST_F(StationEndToEnd, OneShotRecordsEveryAttemptAlsoAPortThatDoesNotOpen) {
  const std::string log = dir + "/log.jsonl";
  {
    SimProcess sim({"--once"});
    const testing::CommandResult r =
        testing::RunCommand(Cli + " --json --log=" + log + " -p " + sim.path() +
                            " --port=/dev/uartburn-none-e2e " + imagePath);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(sim.path() + ": ok, 4 blocks in "), std::string::npos) << r.err;
    EXPECT_EQ(Count(r.out, "\"event\": \"result\""), 2) << r.out;
  }
  const std::string records = testing::Slurp(log);
  EXPECT_EQ(Count(records, "\n"), 2) << records;
  EXPECT_NE(records.find("\"result\": \"ok\""), std::string::npos) << records;
  EXPECT_NE(records.find("\"blocks\": 4, \"blocks_total\": 4"), std::string::npos) << records;
  EXPECT_NE(records.find("\"result\": \"failed\", \"step\": \"open\""), std::string::npos)
      << records;
}

TEST_F(StationEndToEnd, ALogThatCannotKeepRecordsIsAUsageErrorBeforeAnythingIsSent) {
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string args, says;
  } cases[] = {
      {"--log " + dir + "/no/such/dir/log", "cannot open it for appending"},
      {"--log /dev/full", "is not a regular file"},
      {"--log " + fifo, "is not a regular file"},  // no reader: would block in open() for ever
      {"--log " + dir, "is a directory"},
      {"--log " + imagePath, "is the image itself"},
      {"--log " + dir + "/a.jsonl --log " + dir + "/b.jsonl", "--log given twice"},
  };
  for (const auto& c : cases) {
    SimProcess sim({});
    const testing::CommandResult r =
        testing::RunCommand(Cli + " " + c.args + " --port " + sim.path() + " " + imagePath);
    EXPECT_EQ(r.exitCode, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_EQ(sim.Wait(0ms), -1);  // nothing was sent to it: it still waits
  }
}

TEST_F(StationEndToEnd, AnUnusableImageStopsBeforeAnyPortIsOpened) {
  SimProcess sim({});
  const std::string empty = dir + "/empty.bin";
  testing::WriteBytes(empty, {});
  const testing::CommandResult r = testing::RunCommand(Cli + " --port " + sim.path() + " " + empty);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("is empty"), std::string::npos) << r.err;
  EXPECT_EQ(sim.Wait(0ms), -1);
  // --allow-empty sends the opening and closing commands anyway.
  SimProcess once({"--once"});
  const testing::CommandResult allowed =
      testing::RunCommand(Cli + " --allow-empty --port " + once.path() + " " + empty);
  EXPECT_EQ(allowed.exitCode, 0) << allowed.out << allowed.err;
  EXPECT_NE(allowed.out.find(": ok, 0 blocks in "), std::string::npos) << allowed.out;
}

}  // namespace
}  // namespace uartburn
