// uartburn-cli as a production station and with records, against uartburn-sim over real
// pseudo-terminals.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include <sys/stat.h>

#include "protocol/loader_protocol.h"
#include "tests/support/command.h"
#include "tests/support/device_holder.h"
#include "tests/support/image_fixture.h"
#include "tests/support/sim_process.h"
#include "tests/support/small_disk.h"
#include "tests/support/unique_names.h"

namespace uartburn {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::Count;
using testing::SimProcess;

const std::string Cli = UARTBURN_CLI_BINARY;

class StationEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::TempDir();
    imagePath = dir + "/image.bin";
    testing::WriteBytes(imagePath, testing::ImageOfBlocks(50, 4));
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

// A slot whose port another program holds open is refused naming it, tried again every
// second, and flashes its board once that program is gone.
TEST_F(StationEndToEnd, ASlotWhosePortAnotherProgramHoldsOpensOnceItIsGone) {
  SimProcess fixture({"--boards", "1", "--talk-for", "500", "--away", "900"});
  auto holder = std::make_unique<testing::DeviceHolder>(fixture.device());
  const std::string named = holder->Named();
  const std::string log = dir + "/boards.jsonl";
  const std::string err = dir + "/stderr.txt";
  ChildProcess cli(
      Cli,
      {"--station", "--settle", "0.3", "--json", "--log", log, "--port", fixture.path(), imagePath},
      true, err);
  std::string out;
  const auto readUntil = [&](const std::string& what, int tries) {
    for (int i = 0; i < tries && out.find(what) == std::string::npos; ++i) {
      const std::string line = cli.ReadLine(100ms);
      if (!line.empty()) out += line + "\n";
    }
    return out.find(what) != std::string::npos;
  };
  ASSERT_TRUE(readUntil("held by another program (" + named + ")", 50))
      << out << testing::Slurp(err);
  EXPECT_TRUE(readUntil("\"cause\": \"open_retrying\"", 20)) << out;
  EXPECT_EQ(out.find("\"event\": \"start\""), std::string::npos) << out;
  holder.reset();
  EXPECT_TRUE(readUntil("\"result\": \"ok\"", 100)) << out << testing::Slurp(err);
  EXPECT_EQ(fixture.Wait(10s), 0);
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(5s), 0) << testing::Slurp(err);
  const std::string records = testing::Slurp(log);
  EXPECT_EQ(Count(records, "\"result\": \"ok\""), 1) << records;
  EXPECT_NE(records.find("held by another program (" + named + ")"), std::string::npos) << records;
}

TEST_F(StationEndToEnd, OneShotRecordsEveryAttemptAlsoAPortThatDoesNotOpen) {
  const std::string log = dir + "/log.jsonl";
  {
    SimProcess sim({"--once"});
    const testing::CommandResult r =
        testing::RunCommand(Cli + " --json --log=" + log + " -p " + sim.path() +
                            " --port=/dev/uartburn-none-e2e " + imagePath);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Count(r.err, sim.path() + ": ok, 4 blocks in "), 1) << r.err;  // said once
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

// Reads a child's standard output, line by line, into `out`.
struct OutputReader {
  testing::ChildProcess& child;
  std::string out;
  // Until `what` is in the output `times` times, or `tries` tenths of a second pass.
  bool Until(const std::string& what, int times = 1, int tries = 100) {
    for (int i = 0; i < tries && Count(out, what) < times; ++i) {
      const std::string line = child.ReadLine(100ms);
      if (!line.empty()) out += line + "\n";
    }
    return Count(out, what) >= times;
  }
  void Rest() {
    for (std::string line = child.ReadLine(1s); !line.empty(); line = child.ReadLine(1s))
      out += line + "\n";
  }
};

// Every line of a log is one whole JSON object.
void ExpectWholeLines(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "no newline after " << text.substr(at);
    EXPECT_EQ(text[at], '{') << text.substr(at, end - at);
    EXPECT_EQ(text[end - 1], '}') << text.substr(at, end - at);
    at = end + 1;
  }
}

// A station stopped while a slot's port never opened burned nothing there: no success, and
// the summary says which. A slot whose port opened and served no board is no failure.
TEST_F(StationEndToEnd, AStationStoppedWithASlotThatNeverOpenedItsPortExitsOne) {
  const std::string missing = testing::UniqueMissingDevice();
  const struct {
    bool withMissing;
    int exit;
  } cases[] = {{true, 1}, {false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.withMissing ? "a port that never opens" : "an empty fixture");
    SimProcess empty({"--silent"});
    const std::string log = dir + "/e" + std::to_string(c.withMissing) + ".jsonl";
    std::vector<std::string> args = {"--station", "--settle", "0.2", "--json",
                                     "--log",     log,        "-p",  empty.path()};
    if (c.withMissing) args.insert(args.end(), {"-p", missing});
    args.push_back(imagePath);
    ChildProcess cli(Cli, args, true, dir + "/stderr.txt");
    OutputReader reader{cli, ""};
    ASSERT_TRUE(reader.Until("\"event\": \"waiting\"")) << reader.out;
    if (c.withMissing) {
      ASSERT_TRUE(reader.Until("\"cause\": \"open_retrying\"")) << reader.out;
    }
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(5s), c.exit) << testing::Slurp(dir + "/stderr.txt");
    reader.Rest();
    const std::string summary = testing::Slurp(dir + "/stderr.txt");
    EXPECT_EQ(Count(summary,
                    ": 0 passed, 0 rejected, 0 stopped; 0 failed attempts; the port never "
                    "opened, no board was burned"),
              c.withMissing ? 1 : 0)
        << summary;
    if (c.withMissing) {
      EXPECT_NE(summary.find(missing + ": 0 passed, 0 rejected, 0 stopped; 0 failed attempts; the "
                                       "port never opened"),
                std::string::npos)
          << summary;
    }
    // The summary event keeps its fields.
    EXPECT_NE(reader.out.find("{\"event\": \"summary\", \"time\": "), std::string::npos)
        << reader.out;
  }
}

TEST_F(StationEndToEnd, ALoaderThatRejectsTheStartIsAFailedBoardRecordedAndPaused) {
  SimProcess wrongKey({"--start-key", "1234"});
  const std::string log = dir + "/boards.jsonl";
  ChildProcess cli(Cli,
                   {"--station", "--settle", "0.2", "--json", "--log", log, "--port",
                    wrongKey.path(), imagePath},
                   true, dir + "/stderr.txt");
  OutputReader reader{cli, ""};
  ASSERT_TRUE(reader.Until("\"event\": \"paused\"")) << reader.out;
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(5s), 1);  // a rejected board fails the run
  reader.Rest();
  const std::string records = testing::Slurp(log);
  EXPECT_EQ(Count(records, "\"result\": \"failed\", \"step\": \"start\""), 3) << records;
  EXPECT_EQ(Count(records, "\"result_code\": 226"), 3) << records;  // 0xE2, a wrong key
  EXPECT_NE(reader.out.find("\"rejected\": 1"), std::string::npos) << reader.out;
}

TEST_F(StationEndToEnd, ABoardThatPassesOnItsRetryIsNoFailureAndIsNotFlashedAgain) {
  // One corrupted reply fails the first attempt; the loader stays in the fixture afterwards and
  // answers "+" again, as a board whose application is silent does.
  SimProcess board({"--corrupt-crc", "06:3"});
  const std::string log = dir + "/boards.jsonl";
  ChildProcess cli(
      Cli,
      {"--station", "--settle", "0.2", "--json", "--log", log, "--port", board.path(), imagePath},
      true, dir + "/stderr.txt");
  OutputReader reader{cli, ""};
  ASSERT_TRUE(reader.Until("\"result\": \"ok\"")) << reader.out;
  // Long enough for several settle times: a board taken for a new one would be flashed again.
  EXPECT_FALSE(reader.Until("\"event\": \"start\"", 3, 20)) << reader.out;
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(5s), 0) << testing::Slurp(dir + "/stderr.txt");
  reader.Rest();
  const std::string records = testing::Slurp(log);
  EXPECT_EQ(Count(records, "\n"), 2) << records;
  EXPECT_NE(records.find("\"result\": \"ok\", \"step\": null, \"block\": null, \"chunk\": "
                         "null, \"result_code\": 0, \"reason\": null, \"attempt\": 2, "
                         "\"board\": 1"),
            std::string::npos)
      << records;
  EXPECT_NE(reader.out.find("\"passed_first\": 0, \"passed_retry\": 1, \"rejected\": 0"),
            std::string::npos)
      << reader.out;
  EXPECT_NE(testing::Slurp(dir + "/stderr.txt").find("1 passed (1 after a retry), 0 rejected"),
            std::string::npos);
}

TEST_F(StationEndToEnd, ABoardLeftInItsFixtureOverARestartIsNotFlashedAgain) {
  // A passed board stays in place and its loader answers "+" again; the station is stopped and
  // started again on the same log.
  SimProcess board({});
  const std::string log = dir + "/boards.jsonl";
  const std::vector<std::string> args = {"--station",    "--settle",   "0.2",    "--json",
                                         "--station-id", "line-2",     "--log",  log,
                                         "--port",       board.path(), imagePath};
  {
    ChildProcess cli(Cli, args, true, dir + "/stderr1.txt");
    OutputReader reader{cli, ""};
    ASSERT_TRUE(reader.Until("\"result\": \"ok\"")) << reader.out;
    cli.Signal(SIGTERM);
    EXPECT_EQ(cli.Wait(5s), 0) << testing::Slurp(dir + "/stderr1.txt");
  }
  ChildProcess again(Cli, args, true, dir + "/stderr2.txt");
  OutputReader reader{again, ""};
  EXPECT_FALSE(reader.Until("\"event\": \"start\"", 3, 20)) << reader.out;
  again.Signal(SIGINT);
  EXPECT_EQ(again.Wait(5s), 0) << testing::Slurp(dir + "/stderr2.txt");
  reader.Rest();
  EXPECT_NE(reader.out.find("a board was in the fixture at the start: take it out"),
            std::string::npos)
      << reader.out;
  const std::string records = testing::Slurp(log);
  EXPECT_EQ(Count(records, "\"result\": \"ok\""), 1) << records;
}

// A board whose last record failed never passed, so after a clean stop it is tried again at
// once. After a kill it may have passed since, with no record saved: it is waited out as a
// passed one would be.
TEST_F(StationEndToEnd, AFailedBoardIsTriedAgainAfterACleanStopAndWaitedOutAfterAKill) {
  for (const int stop : {SIGINT, SIGKILL}) {
    SCOPED_TRACE(stop == SIGINT ? "Ctrl-C" : "killed");
    SimProcess wrongKey({"--start-key", "1234"});  // every attempt fails at the start
    const std::string log = dir + "/boards" + std::to_string(stop) + ".jsonl";
    const std::vector<std::string> args = {"--station", "--settle",      "0.2",
                                           "--json",    "--log",         log,
                                           "--port",    wrongKey.path(), imagePath};
    {
      ChildProcess cli(Cli, args, true, dir + "/stderr1.txt");
      OutputReader reader{cli, ""};
      ASSERT_TRUE(reader.Until("\"event\": \"result\"")) << reader.out;
      cli.Signal(stop);
      EXPECT_NE(cli.Wait(5s), -1);
    }
    ChildProcess again(Cli, args, true, dir + "/stderr2.txt");
    OutputReader reader{again, ""};
    if (stop == SIGINT) {
      EXPECT_TRUE(reader.Until("\"event\": \"result\"")) << reader.out;
      EXPECT_EQ(Count(reader.out, "left_in_fixture"), 0) << reader.out;
    } else {
      EXPECT_TRUE(reader.Until("\"cause\": \"left_in_fixture\"")) << reader.out;
      EXPECT_FALSE(reader.Until("\"event\": \"result\"", 1, 20)) << reader.out;
    }
    again.Signal(SIGINT);
    again.Wait(5s);
  }
}

// The first board ever on a port, the station killed before its record: the log has no record
// of the port, yet the board may have passed. The next start waits it out as after any crash,
// instead of flashing it again under the next board's number.
TEST_F(StationEndToEnd, APortsFirstBoardKilledBeforeItsRecordIsWaitedOutAtTheNextStart) {
  const std::string log = dir + "/boards.jsonl";
  const std::string port = dir + "/fixture";  // one name for the port over both runs
  const std::vector<std::string> args = {"--station", "--settle", "0.2", "--json", "--log",
                                         log,         "--port",   port,  imagePath};
  {
    SimProcess slow({"--adapter-latency", "40"});
    std::filesystem::create_symlink(slow.path(), port);
    ChildProcess cli(Cli, args, true, dir + "/stderr1.txt");
    OutputReader reader{cli, ""};
    ASSERT_TRUE(reader.Until("\"event\": \"start\"")) << reader.out;
    cli.Signal(SIGKILL);
    EXPECT_NE(cli.Wait(5s), -1);
  }
  ASSERT_EQ(testing::Slurp(log), "");  // no record of the port
  SimProcess board({});
  std::filesystem::remove(port);
  std::filesystem::create_symlink(board.path(), port);
  ChildProcess again(Cli, args, true, dir + "/stderr2.txt");
  OutputReader reader{again, ""};
  EXPECT_TRUE(reader.Until("\"cause\": \"left_in_fixture\"")) << reader.out;
  EXPECT_FALSE(reader.Until("\"event\": \"start\"", 1, 20)) << reader.out;
  again.Signal(SIGINT);
  again.Wait(5s);
}

TEST_F(StationEndToEnd, ALogIsOneStationsAndASecondOneIsRefusedNamingTheFirst) {
  SimProcess first({}), second({});
  const std::string log = dir + "/boards.jsonl";
  ChildProcess cli(Cli,
                   {"--station", "--settle", "0.2", "--json", "--station-id", "line-2", "--log",
                    log, "--port", first.path(), imagePath},
                   true, dir + "/stderr1.txt");
  OutputReader reader{cli, ""};
  ASSERT_TRUE(reader.Until("\"result\": \"ok\"")) << reader.out;
  const testing::CommandResult refused =
      testing::RunCommand(Cli + " --station --station-id line-3 --log " + log + " --port " +
                          second.path() + " " + imagePath);
  EXPECT_EQ(refused.exitCode, 2) << refused.out << refused.err;
  EXPECT_NE(refused.err.find("the log " + log + " is held by station line-2, pid " +
                             std::to_string(cli.Pid()) + "; give each station a log of its own"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(second.Wait(0ms), -1);  // nothing was sent to its port
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(5s), 0);
  // Once the first has ended, the log is free again.
  const testing::CommandResult later = testing::RunCommand(
      Cli + " --station-id line-3 --log " + log + " --port " + second.path() + " " + imagePath);
  EXPECT_EQ(later.exitCode, 0) << later.err;
}

// Two stations started together on one log: one takes it, the other is refused naming it, and
// so is every later try while it runs (25 of them, also while records are written); the log
// then holds exactly the holder's lines, each whole.
TEST_F(StationEndToEnd, TwoStationsOnOneLogNeverShareItAndTheHoldersLinesAreAllThere) {
  const std::string log = dir + "/boards.jsonl";
  // The fixture stays empty well past the 2 x settle a station needs to see a board gone, so a
  // slow host (sanitisers, a loaded CI machine) never merges two boards into one and the count
  // is reached.
  const std::vector<std::string> fixture = {"--boards", "5", "--talk-for", "100", "--away", "1500"};
  SimProcess simA(fixture), simB(fixture);
  const auto args = [&](const std::string& id, const SimProcess& sim) {
    return std::vector<std::string>{"--station", "--settle",     "0.2",      "--count",
                                    "5",         "--station-id", id,         "--log",
                                    log,         "--port",       sim.path(), imagePath};
  };
  ChildProcess a(Cli, args("line-a", simA), true, dir + "/a.txt");
  ChildProcess b(Cli, args("line-b", simB), true, dir + "/b.txt");
  int exitA = -1, exitB = -1;
  for (int tenth = 0; tenth < 50 && exitA == -1 && exitB == -1; ++tenth) {
    exitA = a.Wait(50ms);
    exitB = b.Wait(50ms);
  }
  ASSERT_TRUE((exitA == 2) != (exitB == 2)) << exitA << " " << exitB;
  const bool aHolds = exitB == 2;
  ChildProcess& holder = aHolds ? a : b;
  const std::string holderId = aHolds ? "line-a" : "line-b";
  const std::string refusedWith = "the log " + log + " is held by station " + holderId + ", pid " +
                                  std::to_string(holder.Pid()) +
                                  "; give each station a log of its own";
  EXPECT_NE(testing::Slurp(dir + (aHolds ? "/b.txt" : "/a.txt")).find(refusedWith),
            std::string::npos)
      << testing::Slurp(dir + (aHolds ? "/b.txt" : "/a.txt"));
  SimProcess& unused = aHolds ? simB : simA;
  for (int i = 0; i < 25; ++i) {
    const testing::CommandResult refused =
        testing::RunCommand(Cli + " --station --station-id line-z --log " + log + " --port " +
                            unused.path() + " " + imagePath);
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_NE(refused.err.find(refusedWith), std::string::npos) << refused.err;
  }
  EXPECT_EQ(holder.Wait(60s), 0);  // its count reached
  const std::string records = testing::Slurp(log);
  ExpectWholeLines(records);
  EXPECT_EQ(Count(records, "\n"), 5) << records;
  EXPECT_EQ(Count(records, "\"result\": \"ok\""), 5) << records;
  EXPECT_EQ(Count(records, "\"station\": \"" + holderId + "\""), 5) << records;
  EXPECT_EQ(unused.Wait(0ms), -1);  // nothing was sent to its port
}

TEST_F(StationEndToEnd, AClosedTerminalOrAGoneReaderStopsLikeCtrlCWithTheRecordsKept) {
  const struct {
    const char* what;
    bool closeStdout;
  } cases[] = {{"SIGHUP", false}, {"the --json reader goes away", true}};
  for (const auto& c : cases) {
    // The second chunk write is answered a second late, so the stop finds one in flight.
    SimProcess slow({"--delay", "06:2:1000"});
    const std::string log = dir + "/stop.jsonl";
    std::remove(log.c_str());
    const std::string err = dir + "/stop-stderr.txt";
    ChildProcess cli(Cli,
                     {"--station", "--settle", "0.2", "--json", "--trace", "--log", log, "--port",
                      slow.path(), imagePath},
                     true, err);
    for (int i = 0; i < 400 && testing::Slurp(err).find("chunk write 1") == std::string::npos;
         ++i) {
      std::this_thread::sleep_for(10ms);
    }
    if (c.closeStdout) {
      cli.CloseStdout();
    } else {
      cli.Signal(SIGHUP);
    }
    EXPECT_EQ(cli.Wait(5s), 1) << c.what << "\n" << testing::Slurp(err);
    const std::string records = testing::Slurp(log);
    EXPECT_EQ(Count(records, "\n"), 1) << c.what << "\n" << records;
    EXPECT_NE(records.find("\"result\": \"stopped\""), std::string::npos) << c.what << records;
    EXPECT_NE(testing::Slurp(err).find("total: 0 passed, 0 rejected, 1 stopped"), std::string::npos)
        << c.what;
  }
}

TEST_F(StationEndToEnd, ATornTailAndARotatedLogKeepEveryRecordWhole) {
  SimProcess fixture({"--boards", "2", "--talk-for", "300", "--away", "900"});
  const std::string log = dir + "/rotated.jsonl";
  testing::WriteBytes(log, {'{', '"', 't', 'i', 'm'});  // a crash mid-record
  ChildProcess cli(
      Cli,
      {"--station", "--settle", "0.3", "--json", "--log", log, "--port", fixture.path(), imagePath},
      true, dir + "/stderr.txt");
  OutputReader reader{cli, ""};
  ASSERT_TRUE(reader.Until("\"event\": \"result\"")) << reader.out;
  ASSERT_EQ(std::rename(log.c_str(), (log + ".1").c_str()), 0);  // the log is rotated
  ASSERT_TRUE(reader.Until("\"event\": \"result\"", 2)) << reader.out;
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(5s), 0);
  const std::string first = testing::Slurp(log + ".1");
  EXPECT_EQ(first.find("{\"tim\n{\"time\": "), 0u) << first;  // the record on a line of its own
  EXPECT_EQ(Count(first, "\"result\": \"ok\""), 1) << first;
  const std::string second = testing::Slurp(log);
  ExpectWholeLines(second);
  EXPECT_EQ(Count(second, "\"board\": 2"), 1) << second;
}

TEST_F(StationEndToEnd, ALogOnAFullDiskPausesEverySlotUntilARecordCanBeSaved) {
  const testing::SmallDisk small(dir + "/disk");
  if (!small.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const std::string& disk = small.Path();
  const std::string log = disk + "/boards.jsonl";
  testing::WriteBytes(log, {});
  const std::string filler = disk + "/filler";
  (void)!std::system(("dd if=/dev/zero of=" + filler + " bs=1k count=64 2>/dev/null").c_str());

  SimProcess fixture({"--boards", "2", "--talk-for", "3000", "--away", "900"});
  SimProcess other({});  // a second slot: it too holds while records cannot be saved
  ChildProcess cli(Cli,
                   {"--station", "--settle", "0.3", "--json", "--log", log, "--port",
                    fixture.path(), "--port", other.path(), imagePath},
                   true, dir + "/stderr.txt");
  OutputReader reader{cli, ""};
  ASSERT_TRUE(reader.Until("records cannot be saved", 1)) << reader.out;
  EXPECT_EQ(testing::Slurp(log), "");  // nothing torn was left behind
  std::remove(filler.c_str());         // room again; the operator resumes
  cli.Signal(SIGUSR1);
  ASSERT_TRUE(reader.Until("\"board\": 2", 1, 150)) << reader.out;
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(5s), 0) << testing::Slurp(dir + "/stderr.txt");
  const std::string records = testing::Slurp(log);
  ExpectWholeLines(records);
  // Both boards of the fixture and the board of the other slot, each once.
  EXPECT_EQ(Count(records, "\"result\": \"ok\""), 3) << records;
  EXPECT_EQ(Count(records, fixture.path() + "\", \"device\""), 2) << records;
}

// A passed board's record held back by a full disk, and the station killed: the value stays in
// the journal until its record is in the log, so the next start accounts for it either way.
TEST_F(StationEndToEnd, AValueWhoseRecordWaitedOnAFullDiskIsAccountedForAfterACrash) {
  const testing::SmallDisk small(dir + "/disk");
  if (!small.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const std::string log = small.Path() + "/boards.jsonl";
  const std::string filler = small.Path() + "/filler";
  for (const bool savedBeforeTheCrash : {false, true}) {
    SCOPED_TRACE(savedBeforeTheCrash ? "saved, then killed" : "killed while it waited");
    testing::WriteBytes(log, {});
    std::remove((log + ".run").c_str());  // the last round's clean end: room it would free
    std::remove((dir + "/state").c_str());
    std::remove((dir + "/state.lock").c_str());
    (void)!std::system(("dd if=/dev/zero of=" + filler + " bs=1k count=64 2>/dev/null").c_str());
    const std::vector<std::string> args = {"--station",
                                           "--settle",
                                           "0.2",
                                           "--json",
                                           "--station-id",
                                           "line-2",
                                           "--log",
                                           log,
                                           "--serial-at",
                                           "0x3010",
                                           "--serial-format",
                                           "u32le",
                                           "--serial-start",
                                           "500",
                                           "--serial-state",
                                           dir + "/state",
                                           "--port",
                                           "",
                                           imagePath};
    SimProcess board({});
    std::vector<std::string> first = args;
    first[first.size() - 2] = board.path();
    {
      ChildProcess cli(Cli, first, true, dir + "/stderr1.txt");
      OutputReader reader{cli, ""};
      ASSERT_TRUE(reader.Until("records cannot be saved", 1)) << reader.out;
      ASSERT_NE(reader.out.find("\"serial\": \"500\", \"serial_use\": \"passed\""),
                std::string::npos)
          << reader.out;
      std::remove(filler.c_str());
      if (savedBeforeTheCrash) {
        cli.Signal(SIGUSR1);  // the operator resumes: the record is saved
        for (int tenth = 0; tenth < 50 && Count(testing::Slurp(log), "\"serial\": \"500\"") == 0;
             ++tenth) {
          std::this_thread::sleep_for(100ms);
        }
      }
      cli.Signal(SIGKILL);
      EXPECT_EQ(cli.Wait(5s), 128 + SIGKILL);
    }
    ChildProcess again(Cli, first, true, dir + "/stderr2.txt");
    OutputReader reader{again, ""};
    if (savedBeforeTheCrash) {
      // Its record is in the log: the board still in its fixture is waited out.
      EXPECT_FALSE(reader.Until("\"event\": \"start\"", 1, 20)) << reader.out;
    } else {
      // No record of the port: the board is flashed again, with a value of its own, and 500
      // stays listed as unknown, never given again.
      ASSERT_TRUE(reader.Until("\"result\": \"ok\"")) << reader.out;
      EXPECT_NE(reader.out.find("\"serial\": \"501\", \"serial_use\": \"passed\""),
                std::string::npos)
          << reader.out;
    }
    again.Signal(SIGINT);
    EXPECT_EQ(again.Wait(5s), 0) << testing::Slurp(dir + "/stderr2.txt");
    const std::string records = testing::Slurp(log);
    EXPECT_EQ(Count(records, "\"serial\": \"500\", \"serial_use\": \"unknown\""),
              savedBeforeTheCrash ? 0 : 1)
        << records;
    EXPECT_EQ(Count(records, "\"serial\": \"500\", \"serial_use\": \"passed\""),
              savedBeforeTheCrash ? 1 : 0)
        << records;
  }
}

TEST_F(StationEndToEnd, ClosedStandardStreamsNeverCarryTextIntoTheLog) {
  SimProcess sim({"--once"});
  const std::string log = dir + "/closed.jsonl";
  const int status = std::system(
      (Cli + " --log " + log + " --port " + sim.path() + " " + imagePath + " >&- 2>&- <&-")
          .c_str());
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string records = testing::Slurp(log);
  ExpectWholeLines(records);
  EXPECT_EQ(Count(records, "\n"), 1) << records;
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

#include "tests/cli/screen.h"

namespace uartburn {
namespace {

// The station on an 80-column terminal, as in a user trial: no text is broken inside a word
// by the terminal (the serial warning and the summary are broken at words, the live lines
// fit), a passed board's line shows its S/N, and a port that never opens says NO PORT.
TEST_F(StationEndToEnd, OnAnEightyColumnTerminalNothingWrapsInsideAWord) {
  SimProcess board({});
  const std::string missing = testing::UniqueMissingDevice();
  const std::string shown = dir + "/terminal80.txt";
  const std::string cli =
      "timeout --foreground --preserve-status -s INT 4 " + Cli + " --station --settle 0.2 --log " +
      dir + "/t80.jsonl --serial-at 0x3010" +
      " --serial-format hex:6 --serial-start 00:00:00:00:00:00 --serial-state " + dir +
      "/t80.state -p " + board.path() + " -p " + missing + " " + imagePath;
  const testing::CommandResult r =
      testing::RunCommand("TERM=xterm script -qefc 'stty cols 80 rows 24; " + cli + "' " + shown);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;  // a slot's port never opened
  // script(1) writes a line of its own before and after what the terminal showed.
  std::string terminal = testing::Slurp(shown);
  terminal = terminal.substr(terminal.find('\n') + 1);
  terminal = terminal.substr(0, terminal.rfind("Script done"));
  testing::Screen screen(80, 24);
  screen.Feed(terminal);
  EXPECT_EQ(screen.wraps, 0) << terminal;
  EXPECT_EQ(screen.unknown, 0) << terminal;
  // What the terminal showed over the run, a text broken at words read as one line again.
  std::string rows = terminal;
  for (std::size_t at = rows.find("\r\n  "); at != std::string::npos; at = rows.find("\r\n  "))
    rows.replace(at, 4, " ");
  EXPECT_NE(rows.find("00:00:00:00:00:00 is all 00 bytes"), std::string::npos) << rows;
  EXPECT_NE(rows.find("reads like blank flash"), std::string::npos) << rows;
  EXPECT_NE(rows.find("boards per hour"), std::string::npos) << rows;
  EXPECT_NE(rows.find("ok #1, S/N 00:00:00:00:00:00 -- remove the board"), std::string::npos)
      << rows;
  EXPECT_NE(rows.find("NO PORT: no such device"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("FAILED"), std::string::npos) << rows;
  EXPECT_NE(rows.find("the port never opened"), std::string::npos) << rows;
}

}  // namespace
}  // namespace uartburn

namespace uartburn {
namespace {

// A passed board still in its fixture when the station is stopped waits to be taken out: its
// slot's last line says so with its S/N, not that a board was stopped (none was).
TEST_F(StationEndToEnd, APassedBoardInPlaceAtAStopIsSaidAsPassedWithItsSerial) {
  SimProcess fixture({"--boards", "1", "--talk-for", "30000"});
  const std::string log = dir + "/stop.jsonl";
  const std::string err = dir + "/stderr.txt";
  ChildProcess cli(
      Cli,
      {"--station", "--settle", "0.2", "--log", log, "--serial-at", "0x3010", "--serial-format",
       "hex:6", "--serial-start", "0x001122330090", "--port", fixture.path(), imagePath},
      true, err);
  for (int i = 0; i < 500 && testing::Slurp(log).find("\"result\": \"ok\"") == std::string::npos;
       ++i) {
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(200ms);
  cli.Signal(SIGTERM);
  EXPECT_EQ(cli.Wait(5s), 0);
  const std::string lines = testing::Slurp(err);
  // Its last line: the stop leaves it as it was.
  const std::string passed =
      fixture.path() + ": ok #1, S/N 00:11:22:33:00:90 -- remove the board\n";
  EXPECT_NE(lines.find(passed), std::string::npos) << lines;
  EXPECT_EQ(lines.find(fixture.path() + ": ", lines.find(passed) + 1), std::string::npos) << lines;
  EXPECT_EQ(lines.find(": stopped"), std::string::npos) << lines;
  std::string summary;
  for (std::string line = cli.ReadLine(1s); !line.empty(); line = cli.ReadLine(1s))
    summary += line + "\n";
  EXPECT_NE(summary.find("total: 1 passed, 0 rejected, 0 stopped"), std::string::npos) << summary;
}

}  // namespace
}  // namespace uartburn

namespace uartburn {
namespace {

// The trial's station at 80 columns, its ports in two folders: a port is said by the end of its
// name, never by its path without the first slash, and a paused slot keeps its reason and the
// board's S/N whole.
TEST_F(StationEndToEnd, OnAnEightyColumnTerminalAPausedLineKeepsItsNameReasonAndSerial) {
  // A short name, as the trial's: a longer one leaves no room for the reason beside the S/N.
  SimProcess refusing({"--status", "03:0:E3", "--link", dir + "/s3"});
  const std::string missing = testing::UniqueMissingDevice();
  const std::string shown = dir + "/paused80.txt";
  const std::string cli =
      "timeout --foreground --preserve-status -s INT 4 " + Cli + " --station --settle 0.2 --log " +
      dir + "/p80.jsonl --serial-at 0x3010 --serial-format hex:6 --serial-start " +
      "0x001122330300 -p " + refusing.path() + " -p " + missing + " " + imagePath;
  const testing::CommandResult r =
      testing::RunCommand("TERM=xterm script -qefc 'stty cols 80 rows 24; " + cli + "' " + shown);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  std::string terminal = testing::Slurp(shown);
  terminal = terminal.substr(terminal.find('\n') + 1);
  // The screen before the stop, whose lines say "stopped": up to the move to the first of them.
  terminal = terminal.substr(0, terminal.rfind("\033[", terminal.find("  stopped")));
  testing::Screen screen(80, 24);
  screen.Feed(terminal);
  EXPECT_EQ(screen.wraps, 0) << terminal;
  const std::vector<std::string> rows = screen.Shown();
  EXPECT_NE(std::find(rows.begin(), rows.end(),
                      "s3  paused: device status 0xE3: replace the board, S/N "
                      "00:11:22:33:03:00"),
            rows.end())
      << terminal;
  for (const std::string& row : rows) {
    EXPECT_NE(row.rfind("tmp/", 0), 0u) << row;
    EXPECT_NE(row.rfind("dev/", 0), 0u) << row;
  }
}

}  // namespace
}  // namespace uartburn
