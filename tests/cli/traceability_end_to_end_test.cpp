// Per-board data through uartburn-cli against uartburn-sim: who flashed what, counted runs,
// one-shot retries.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "protocol/loader_protocol.h"
#include "tests/support/command.h"
#include "tests/support/image_fixture.h"
#include "tests/support/sim_process.h"

namespace uartburn {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::CommandResult;
using testing::Count;
using testing::RunCommand;
using testing::SimProcess;
using testing::Slurp;

// The path comes from a macro that the build has to define. It is kept as a std::string so that
// the tests below can join options to it with +.
const std::string Cli = UARTBURN_CLI_BINARY;

// Reads the program's stdout lines into `out` until `what` is in it, for up to `tries` tenths
// of a second.
bool ReadUntil(ChildProcess& cli, std::string& out, const std::string& what, int tries) {
  // Each pass takes at most one line, so a line that is ready at once uses up a try just as an
  // empty wait of 100 ms does. `out` keeps its text between calls, and text already in it ends the
  // loop before anything is read. A caller waiting for something new must therefore ask for words
  // that have not come yet.
  for (int i = 0; i < tries && out.find(what) == std::string::npos; ++i) {
    const std::string line = cli.ReadLine(100ms);
    if (!line.empty()) out += line + "\n";
  }
  // The loop ends on a match or when the tries run out, so the text is searched once more to tell
  // the two apart. The last line read is included.
  return out.find(what) != std::string::npos;
}

// Every test gets its own directory and an image whose only non-zero data lies in the first four
// writable blocks, 12 to 15. The block counts expected below follow from this: 4 blocks as the
// file stands, and 5 when a serial value falls in a block that the file left empty.
class TraceabilityEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::TempDir();
    imagePath = dir + "/image.bin";
    // Four blocks to write: quick boards.
    image = ByteString(uartburn::FlashSize, 0x00);
    const ByteString random = testing::RandomImage(7);
    // Only the four blocks are copied from the random image; everything around them stays zero.
    // Copying more would add blocks to each download and break the tests that expect "4 blocks" or
    // a total of 5.
    std::copy(random.begin() + testing::FlashBlocksBegin,
              random.begin() + testing::FlashBlocksBegin + 4 * uartburn::BlockSize,
              image.begin() + testing::FlashBlocksBegin);
    testing::WriteBytes(imagePath, image);
  }
  std::string dir;
  std::string imagePath;
  ByteString image;
};

// The log, the JSON events and the messages on stderr are each checked for the two boards. The
// operator, lot and work order must appear in the same order in the log records and in the start
// events, since one string is searched for in both.
TEST_F(TraceabilityEndToEnd, ACountedStationEndsByItselfAndRecordsWhoFlashedWhat) {
  const std::string log = dir + "/boards.jsonl";
  // The simulator has five boards to offer and the station is asked for two, so a run that ends
  // after two was ended by its count and not by a lack of boards.
  SimProcess fixture({"--boards", "5", "--talk-for", "300", "--away", "700"});
  ChildProcess cli(
      Cli,
      {"--station", "--settle", "0.2", "--count", "2", "--json", "--log", log, "--operator",
       "Zoë K", "--lot", "L-2026-51", "--work-order", "WO 77", "--port", fixture.path(), imagePath},
      true, dir + "/stderr.txt");
  // No Ctrl-C: the second passed board ends the run.
  EXPECT_EQ(cli.Wait(30s), 0) << Slurp(dir + "/stderr.txt");
  const std::string out = cli.ReadAll(1s);
  const std::string records = Slurp(log);
  // Exactly two lines means that the log holds the two records and nothing else, with no failed
  // attempt and no extra event between them.
  EXPECT_EQ(Count(records, "\n"), 2) << records;
  EXPECT_EQ(Count(records, "\"result\": \"ok\""), 2) << records;
  const std::string who =
      "\"operator\": \"Zoë K\", \"lot\": \"L-2026-51\", \"work_order\": \"WO 77\"";
  EXPECT_EQ(Count(records, "\"station\": "), 2) << records;
  EXPECT_EQ(Count(records, who), 2) << records;
  EXPECT_EQ(Count(out, "\"event\": \"start\""), 2) << out;
  EXPECT_EQ(Count(out, "\"attempt\": 1, " + who), 2) << out;  // the start events
  EXPECT_NE(out.find("\"ok\": 2, "), std::string::npos) << out;
  EXPECT_NE(out.find("\"count\": 2"), std::string::npos) << out;
  // With --json the human-readable progress goes to stderr, because stdout carries the events. The
  // next test runs without --json and finds the same kind of line on stdout.
  EXPECT_NE(Slurp(dir + "/stderr.txt").find("\n2 of 2 done\n"), std::string::npos)
      << Slurp(dir + "/stderr.txt");
}

// The two slots have six boards between them and the count is three, an odd number, so the slots
// cannot simply share it evenly. Once two boards have passed, only one more may pass, even if both
// slots have a board ready. A fourth "ok" record would mean that a slot went ahead without regard
// to the other.
TEST_F(TraceabilityEndToEnd, ACountIsNotExceededByBoardsInFlightOnOtherSlots) {
  SimProcess a({"--boards", "3", "--talk-for", "200", "--away", "700"});
  SimProcess b({"--boards", "3", "--talk-for", "200", "--away", "700"});
  const std::string log = dir + "/boards.jsonl";
  ChildProcess cli(Cli,
                   {"--station", "--settle", "0.2", "--count", "3", "--log", log, "--port",
                    a.path(), "--port", b.path(), imagePath},
                   true, dir + "/stderr.txt");
  EXPECT_EQ(cli.Wait(30s), 0) << Slurp(dir + "/stderr.txt");
  EXPECT_EQ(Count(Slurp(log), "\"result\": \"ok\""), 3) << Slurp(log);
  EXPECT_NE(cli.ReadAll(1s).find("3 of 3 done"), std::string::npos);
}

// The first attempt fails at its third chunk write and the second runs through, which gives two
// records: "failed" with attempt 1, then "ok" with attempt 2. Chunks are counted from 0, so the
// third write is chunk 2, while blocks carry their number in the flash, so the first one written
// is 12.
TEST_F(TraceabilityEndToEnd, OneShotRetriesAfterACorruptReplyAndRecordsEachAttempt) {
  const std::string log = dir + "/log.jsonl";
  const std::string flash = dir + "/flash.bin";
  // The result is declared outside the inner scope so that it outlives the simulator. The flash
  // file is read further down, after the simulator object is gone.
  CommandResult r;
  {
    // Only the third chunk write of the simulator's life is answered with a bad CRC.
    SimProcess sim({"--corrupt-crc", "06:3", "--flash-out", flash});
    r = RunCommand(Cli + " --retries 2 --log " + log + " --port " + sim.path() + " " + imagePath);
  }
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(": ok, 4 blocks in "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", attempt 2\n"), std::string::npos) << r.out;
  const std::string records = Slurp(log);
  EXPECT_EQ(Count(records, "\n"), 2) << records;
  EXPECT_NE(records.find("\"result\": \"failed\", \"step\": \"chunk_write\", \"block\": 12, "
                         "\"chunk\": 2, \"result_code\": 49"),
            std::string::npos)
      << records;
  // Records are single lines in the order of the attempts, so the first newline splits them: the
  // text before it belongs to attempt 1 and the text after it to attempt 2.
  const std::string second = records.substr(records.find('\n') + 1);
  EXPECT_NE(records.substr(0, records.find('\n')).find("\"attempt\": 1,"), std::string::npos)
      << records;
  EXPECT_NE(second.find("\"result\": \"ok\""), std::string::npos) << records;
  EXPECT_NE(second.find("\"attempt\": 2,"), std::string::npos) << records;
  const ByteString written = testing::ReadBytes(flash);
  // The size is asserted before the comparison, because std::equal is given no end for the second
  // range and would read past the end of a shorter file.
  ASSERT_EQ(written.size(), image.size());
  // Only the four blocks that hold data are compared. The rest of the image is zero in the file
  // but was not written, so the flash does not have to match it there.
  EXPECT_TRUE(std::equal(image.begin() + testing::FlashBlocksBegin,
                         image.begin() + testing::FlashBlocksBegin + 4 * uartburn::BlockSize,
                         written.begin() + testing::FlashBlocksBegin));
}

// The two cases show both ways for a failure to become final: no retry was allowed, or all were
// used. With --retries 2 there are 1 + 2 = 3 attempts, each with a record, and the exit code is 1
// as for any failed board here.
TEST_F(TraceabilityEndToEnd, WithoutRetriesOrAfterTheLastOneTheFailureStands) {
  const struct {
    std::string simArgs, cliArgs;
    int records;
  } cases[] = {
      {"--corrupt-crc 06:3", "", 1},             // no retry asked for
      {"--corrupt-crc 06:0", "--retries 2", 3},  // every attempt fails: 1 + 2 records
  };
  for (const auto& c : cases) {
    // The record count is part of the file name, giving log1.jsonl and log3.jsonl, so that the
    // records of one case are not counted in the other.
    const std::string log = dir + "/log" + std::to_string(c.records) + ".jsonl";
    std::vector<std::string> args;
    // This splits the arguments at single spaces. For "--corrupt-crc 06:3" the space is at 13, so
    // the first word is characters 0 to 12 and `at` becomes 14. No further space is found, substr
    // cuts its huge length down to the end of the string, and `at` becomes the size, 18, which
    // ends the loop.
    for (std::size_t at = 0; at < c.simArgs.size();) {
      const std::size_t space = c.simArgs.find(' ', at);
      args.push_back(c.simArgs.substr(at, space - at));
      at = space == std::string::npos ? c.simArgs.size() : space + 1;
    }
    SimProcess sim(args);
    const CommandResult r = RunCommand(Cli + " " + c.cliArgs + " --log " + log + " --port " +
                                       sim.path() + " " + imagePath);
    EXPECT_EQ(r.exitCode, 1) << c.cliArgs << r.out << r.err;
    EXPECT_NE(r.out.find(": failed: block 12 chunk "), std::string::npos) << r.out;
    EXPECT_EQ(Count(Slurp(log), "\"result\": \"failed\""), c.records) << Slurp(log);
    // The number of the last attempt equals the number of records, and it must appear once:
    // "attempt": 1 in the first case, "attempt": 3 in the second. A counter that stood still or
    // started at 0 would fail here.
    EXPECT_EQ(Count(Slurp(log), "\"attempt\": " + std::to_string(c.records) + ","), 1)
        << Slurp(log);
  }
}

// A retry needs the port, so once it cannot be opened the remaining retries are dropped and the
// failure message gets the reason added after a semicolon. The serial value was already taken for
// this board, so it is closed as rejected and does not go back to be used again.
TEST_F(TraceabilityEndToEnd, APortThatStaysAwayEndsTheRetriesAndItsBoardsValueIsRejected) {
  const std::string log = dir + "/log.jsonl";
  CommandResult r;
  {
    // The line closes under the first block; the device does not come back for a retry.
    SimProcess sim({"--hang-up-after", "4"});
    r = RunCommand(Cli + " --retries 2 --serial-at 0x3010 --serial-format u32le --serial-start 7" +
                   " --log " + log + " --port " + sim.path() + " " + imagePath);
  }
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find(": failed: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("; cannot open "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", serial 7 rejected\n"), std::string::npos) << r.out;
  const std::string records = Slurp(log);
  EXPECT_EQ(Count(records, "\n"), 1) << records;  // no attempt after the port went away
  EXPECT_NE(records.find("\"serial\": \"7\", \"serial_use\": \"rejected\""), std::string::npos)
      << records;
  const std::string state = Slurp(dir + "/uartburn-serial-state");
  // Searching backwards from position 0 can match only at the very start, so this tests how the
  // file begins. The run started at 7 and the value was rejected, yet the next value is 8: a value
  // is used up when it is taken, whatever becomes of the board.
  EXPECT_EQ(state.rfind("uartburn serial state\nnext-value 8\n", 0), 0u) << state;
  EXPECT_EQ(state.find("\ntaken "), std::string::npos) << state;  // its use is recorded
}

// A block is 0x400 bytes, so offset 0x5010 lies 0x10 bytes into block 20, which is all zeros in
// the file. The value adds that block to the four with data, which makes 5. The bytes before the
// value and the first byte of the next block show where the extra write begins and ends.
TEST_F(TraceabilityEndToEnd, EachBoardGetsItsSerialAtItsOffsetAlsoInABlockTheFileLeftEmpty) {
  const std::string log = dir + "/log.jsonl";
  const std::string flash = dir + "/flash.bin";
  CommandResult r;
  {
    SimProcess sim({"--once", "--flash-out", flash});
    // Block 20 is empty in the file: it is written because the value is in it.
    r = RunCommand(Cli + " --json --serial-at 0x5010 --serial-format hex:6 --serial-start " +
                   "0x0011223300 --log " + log + " --port " + sim.path() + " " + imagePath);
    EXPECT_EQ(sim.Wait(5s), 0);
  }
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // With --json the result line for people is on stderr, so these two checks read r.err, while the
  // start event is looked for in r.out.
  EXPECT_NE(r.err.find(": ok, 5 blocks in "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(", serial 00:00:11:22:33:00\n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("\"blocks_total\": 5, \"attempt\": 1, \"operator\": null, \"lot\": null, "
                       "\"work_order\": null, \"serial\": \"00:00:11:22:33:00\", \"station\": \""),
            std::string::npos)
      << r.out;  // the start event
  const ByteString written = testing::ReadBytes(flash);
  ASSERT_EQ(written.size(), uartburn::FlashSize);
  // The format hex:6 gives six bytes with the highest first. The start value 0x0011223300 has only
  // five bytes as typed, so a zero byte is put in front.
  const ByteString value{0x00, 0x00, 0x11, 0x22, 0x33, 0x00};
  EXPECT_TRUE(std::equal(value.begin(), value.end(), written.begin() + 0x5010));
  // The rest of the block was written too (as the file's zeros, not the erased 0xFF).
  EXPECT_TRUE(std::all_of(written.begin() + 0x5000, written.begin() + 0x5010,
                          [](std::uint8_t b) { return b == 0x00; }));
  EXPECT_EQ(written[0x5400], 0xFF);  // block 21 was not
  const std::string record = Slurp(log);
  EXPECT_NE(record.find("\"blocks\": 5, \"blocks_total\": 5"), std::string::npos) << record;
  EXPECT_NE(record.find("\"serial\": \"00:00:11:22:33:00\", \"serial_use\": \"passed\", "
                        "\"sent_sha256\": \""),
            std::string::npos)
      << record;
  // Adding 15 and 16 moves from the start of each key to the opening quote of its value. The 66
  // characters compared are the 64 hex digits of a SHA-256 and both quotes. The two hashes must
  // differ because the bytes sent contain the serial value and the file does not.
  const std::size_t sent = record.find("\"sent_sha256\": \"") + 15;
  const std::size_t file = record.find("\"image_sha256\": \"") + 16;
  EXPECT_NE(record.substr(sent, 66), record.substr(file, 66)) << record;
  // The state file beside the log has the next value.
  const std::string state = Slurp(dir + "/uartburn-serial-state");
  // The start value 0x11223300 is 287453952 in decimal, so after one board the next value is one
  // higher. No "taken" line is left, because the board's record accounts for its value.
  EXPECT_EQ(state.rfind("uartburn serial state\nnext-value 287453953\n", 0), 0u) << state;
  EXPECT_EQ(state.find("\ntaken "), std::string::npos) << state;
}

// A "taken" line is a value handed out with no outcome recorded. At its start the station settles
// the lines under its own id: it warns on stderr, logs the value as "unknown" and removes the
// line. Lines under another id stay, since that station may still be working on its board.
TEST_F(TraceabilityEndToEnd, AValueAnEarlierRunTookAndNeverRecordedIsListedAsUnknownAtTheStart) {
  const std::string log = dir + "/log.jsonl";
  // The station was killed between taking 1025 for its slot 3 board 7 and saving the record.
  std::ofstream(dir + "/uartburn-serial-state")
      << "uartburn serial state\nnext-value 1026\nstate-id 5eed\ngeneration 4\n"
      << "taken 1025\t1025\tline-9\tttyUSB3\t7\t2026-12-22T10:32:11.000Z\n"
      << "taken 1024\t1024\tline-8\tttyUSB0\t2\t2026-12-22T10:32:10.000Z\n";
  CommandResult r;
  {
    SimProcess sim({"--once"});
    // The command asks for a start at 1000, but the state file says 1026 comes next, and the state
    // wins. This is why the board gets 1026, and neither 1000 nor the unaccounted 1025.
    r = RunCommand(Cli + " --station-id line-9 --serial-at 0x3010 --serial-format u32le " +
                   "--serial-start 1000 --log " + log + " --port " + sim.path() + " " + imagePath);
    EXPECT_EQ(sim.Wait(5s), 0);
  }
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // In the program's name, as its other lines are.
  EXPECT_NE(r.err.find("uartburn-cli: serial 1025 was taken for ttyUSB3 board 7 at "
                       "2026-12-22T10:32:11.000Z "
                       "and never recorded: check that board"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find(", serial 1026\n"), std::string::npos) << r.out;  // never given again
  const std::string lines = Slurp(log);
  EXPECT_NE(lines.find("\"event\": \"serial\""), std::string::npos) << lines;
  EXPECT_NE(lines.find("\"port\": \"ttyUSB3\", \"board\": 7, \"serial\": \"1025\", "
                       "\"serial_use\": \"unknown\", \"taken\": \"2026-12-22T10:32:11.000Z\""),
            std::string::npos)
      << lines;
  const std::string state = Slurp(dir + "/uartburn-serial-state");
  EXPECT_EQ(state.find("line-9"), std::string::npos) << state;  // accounted for
  EXPECT_NE(state.find("line-8"), std::string::npos) << state;  // another station's stays
}

// Every case must end with exit code 2, which these tests see for a run refused at its start,
// while a failed board gives 1. The message must name the cause, and the simulator must still be
// waiting for its first byte.
TEST_F(TraceabilityEndToEnd, ASerialThatCannotBeWrittenIsAnErrorBeforeAnythingIsSent) {
  testing::WriteBytes(dir + "/short.txt", {'0', 'x', '0', '1', '\n'});
  testing::WriteBytes(dir + "/bad.txt", {'0', 'x', '0', '1', '\n', 'x', '\n'});
  const std::string state = " --serial-state " + dir + "/state";
  // A log that holds values while its state is gone (a clean-up of the log folder).
  const std::string oldLog = dir + "/old.jsonl";
  // Values marked passed or rejected have been used, while an unused one may be given again. The
  // highest used value here is therefore 42 and the message proposes 43, although 43 appears in
  // the log. The case that reads this file starts at 40, so it would repeat 41 and 42.
  std::ofstream(oldLog)
      << "{\"result\": \"ok\", \"serial\": \"41\", \"serial_use\": \"passed\"}\n"
      << "{\"result\": \"ok\", \"serial\": \"42\", \"serial_use\": \"rejected\"}\n"
      << "{\"result\": \"failed\", \"serial\": \"43\", \"serial_use\": \"unused\"}\n";
  // The first two cases sit just outside the writable range of 0x3000 to 0x1F7FF. Four bytes at
  // 0x2FFC end at 0x2FFF, right below block 12, and four bytes at 0x1F7FD end at 0x1F800, one past
  // block 125. The cases with a second --port ask two slots to share a single value, which is
  // refused before either one starts.
  const struct {
    std::string args, says;
  } cases[] = {
      {"--serial-at 0x2FFC --serial-format u32le --serial-start 1" + state,
       "must lie in blocks 12..125"},
      {"--serial-at 0x1F7FD --serial-format u32le --serial-start 1" + state,
       "must lie in blocks 12..125"},
      {"--serial-at 0x3000 --serial-format u16 --serial-start 1" + state,
       "unknown --serial-format"},
      {"--serial-at 0x3000 --serial-format ascii:3 --serial-start 1000" + state, "does not fit"},
      {"--serial-at 0x3000 --serial-format u32le --serial-list " + dir + "/bad.txt" + state,
       "line 2: 'x' is no serial value"},
      {"--serial-at 0x3000 --serial-format u32le --serial-list " + dir + "/short.txt" + state +
           " --port /dev/uartburn-second",
       "2 ports need a value each"},
      {"--serial-at 0x3000 --serial-format u32le --serial-start 1", "needs --serial-state FILE"},
      {"--serial-format u32le --serial-start 1" + state, "need --serial-at"},
      {"--serial-at 0x3000 --serial-format u32le" + state, "either --serial-start or"},
      {"--serial-at 0x3000 --serial-format u32le --serial-start 1 --serial-list " + dir +
           "/short.txt" + state,
       "or --serial-list, not both"},
      {"--serial-at 0x3000 --serial-format hex:9 --serial-start 1" + state,
       "uartburn-cli: --serial-format hex:N needs N from 1 to 8, got 'hex:9'"},
      {"--serial-at 0x3000 --serial-format u32le --serial-start 5 --serial-end 5" + state +
           " --port /dev/uartburn-second",
       "the range 5 to 5 is used up; give the next range with --serial-start and --serial-end "
       "(2 ports need a value each)"},
      {"--serial-at 0x3000 --serial-format u32le --serial-start 5 --serial-end 4" + state,
       "--serial-end 4 is below --serial-start 5"},
      {"--serial-at 0x3000 --serial-format u32le --serial-start 40 --log " + oldLog,
       "already holds serial values this run would give again (the highest: 42); put the state "
       "file back, or start past it with --serial-start 43"},
      {"--serial-at 0x3000 --serial-format u32le --serial-list " + dir + "/short.txt --log " + dir +
           "/short.txt" + state,
       "--serial-list " + dir + "/short.txt is also --log"},
  };
  for (const auto& c : cases) {
    std::remove((dir + "/state").c_str());  // a run's state is made at its start
    SimProcess sim({});
    // The simulator's port is added after the arguments of the case, so a case that names
    // /dev/uartburn-second runs with two ports and the others with one.
    const CommandResult r =
        RunCommand(Cli + " " + c.args + " --port " + sim.path() + " " + imagePath);
    EXPECT_EQ(r.exitCode, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_EQ(sim.Wait(0ms), -1);  // nothing was sent to it: it still waits
  }
}

// The list has two values for three boards, so the third board has none and its slot pauses
// without starting it. The list is read again on resuming, which lets an appended value take
// effect without restarting the station.
TEST_F(TraceabilityEndToEnd, AListRunningOutPausesTheStationWithThatReason) {
  const std::string list = dir + "/macs.txt";
  testing::WriteBytes(list, {'0', '1', ':', '0', '2', '\n', '0', '1', ':', '0', '3', '\n'});
  const std::string log = dir + "/boards.jsonl";
  SimProcess fixture({"--boards", "3", "--talk-for", "200", "--away", "700"});
  ChildProcess cli(
      Cli,
      {"--station", "--settle", "0.2", "--json", "--log", log, "--serial-at", "0x3010",
       "--serial-format", "hex:2", "--serial-list", list, "--port", fixture.path(), imagePath},
      true, dir + "/stderr.txt");
  std::string out;
  ASSERT_TRUE(ReadUntil(cli, out, "\"event\": \"paused\"", 150)) << out;
  EXPECT_NE(out.find("paused: no serial value left: the list " + list + " is used up"),
            std::string::npos)
      << out;
  EXPECT_EQ(Count(Slurp(log), "\"result\": \"ok\""), 2) << Slurp(log);
  // The operator appends a value and resumes: the next board gets it.
  std::ofstream(list, std::ios::app) << "01:04\n";
  // SIGUSR1 resumes the paused slot. The value must be in the file before the signal is sent, or
  // the slot would find the list still used up.
  cli.Signal(SIGUSR1);
  EXPECT_TRUE(ReadUntil(cli, out, "\"serial\": \"01:04\", \"serial_use\": \"passed\"", 100)) << out;
  cli.Signal(SIGINT);
  // Running out of values and being stopped by Ctrl-C are not failures: no board was rejected, so
  // the exit code is 0. The next test rejects a board and gets 1.
  EXPECT_EQ(cli.Wait(5s), 0) << Slurp(dir + "/stderr.txt");
  const std::string records = Slurp(log);
  EXPECT_EQ(Count(records, "\"result\": \"ok\""), 3) << records;
  // Each value must have passed exactly once, so no value was repeated after the pause and none
  // was skipped.
  for (const std::string value : {"01:02", "01:03", "01:04"}) {
    EXPECT_EQ(Count(records, "\"serial\": \"" + value + "\", \"serial_use\": \"passed\""), 1)
        << records;
  }
}

// With --max-attempts 1 the first refusal settles the board's fate: it is rejected at once and the
// slot pauses. After the resume the next board gets 2, since value 1 may already be in the flash
// of the rejected board.
TEST_F(TraceabilityEndToEnd, ARejectedBoardsValueIsMarkedAndNeverGivenAgain) {
  SimProcess sim({"--status", "03:1:E3"});  // only the first board's first block is refused
  const std::string log = dir + "/boards.jsonl";
  ChildProcess cli(Cli,
                   {"--station", "--settle", "0.2", "--max-attempts", "1", "--json", "--log", log,
                    "--serial-at", "0x3010", "--serial-format", "u32be", "--serial-start", "1",
                    "--port", sim.path(), imagePath},
                   true, dir + "/stderr.txt");
  std::string out;
  ASSERT_TRUE(ReadUntil(cli, out, "\"event\": \"paused\"", 100)) << out;
  cli.Signal(SIGUSR1);  // the operator has replaced the board
  EXPECT_TRUE(ReadUntil(cli, out, "\"result\": \"ok\"", 100)) << out;
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(5s), 1);  // a board was rejected
  const std::string records = Slurp(log);
  EXPECT_NE(records.find("\"result\": \"failed\", \"step\": \"block_select\""), std::string::npos)
      << records;
  EXPECT_NE(records.find("\"serial\": \"1\", \"serial_use\": \"rejected\""), std::string::npos)
      << records;
  EXPECT_NE(records.find("\"serial\": \"2\", \"serial_use\": \"passed\""), std::string::npos)
      << records;
}

TEST_F(TraceabilityEndToEnd, AFailedBoardThatLeavesWithoutAnotherAttemptHasItsValueRejected) {
  // The first block is refused, then the line hangs up under the retry: the board is gone.
  SimProcess sim({"--status", "03:1:E3", "--hang-up-after", "4"});
  const std::string log = dir + "/boards.jsonl";
  const std::string err = dir + "/stderr.txt";
  ChildProcess cli(
      Cli,
      {"--station", "--settle", "0.2", "--log", log, "--serial-at", "0x3010", "--serial-format",
       "u32le", "--serial-start", "1", "--port", sim.path(), imagePath},
      true, err);
  // The output is polled for up to 200 times 25 ms, which is 5 seconds. The interrupt must come
  // after the port is gone, or the run would end before the case under test has happened.
  for (int i = 0; i < 200 && Slurp(err).find("the port went away") == std::string::npos; ++i) {
    std::this_thread::sleep_for(25ms);
  }
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(5s), 1) << Slurp(err);
  const std::string records = Slurp(log);
  EXPECT_NE(records.find("\"serial\": \"1\", \"serial_use\": \"held\""), std::string::npos)
      << records;
  EXPECT_NE(records.find("{\"event\": \"serial\", \"time\": "), std::string::npos) << records;
  // A record already in the log is not changed. The final use of the held value comes as a
  // separate "serial" event naming the same board and value, so a reader of the log has to let the
  // later line replace the earlier one.
  EXPECT_NE(records.find("\"board\": 1, \"serial\": \"1\", \"serial_use\": \"rejected\", "
                         "\"station\": \""),
            std::string::npos)
      << records;
}

TEST_F(TraceabilityEndToEnd, AHookGetsTheRecordOnStdinAndItsFieldsInTheEnvironment) {
  const std::string log = dir + "/log.jsonl";
  // The hook copies its stdin and its environment to files, writes one line to stderr and fails
  // with 3, so a single run shows what it was given and what is reported back. The single quotes
  // hold the script together inside the double quotes added around the whole hook below.
  const std::string hook = "sh -c 'cat > " + dir + "/stdin.txt; env > " + dir +
                           "/env.txt; echo not in the MES >&2; exit 3'";
  CommandResult r;
  std::string port;
  {
    SimProcess sim({"--once"});
    // The port's name is kept because the environment is checked after the simulator has gone out
    // of scope.
    port = sim.path();
    r = RunCommand(Cli + " --log " + log + " --serial-at 0x3010 --serial-format ascii:6 " +
                   "--serial-start 41 --on-result \"" + hook + "\" --port " + sim.path() + " " +
                   imagePath);
    EXPECT_EQ(sim.Wait(5s), 0);
  }
  // The hook failed, but not the board, and no --on-result-required.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find(": result hook: exit 3 in "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(": not in the MES"), std::string::npos) << r.err;
  const std::string records = Slurp(log);
  // The newline is kept in the record, because the hook must get the line on its stdin exactly as
  // it stands in the log. What remains after it is the hook's own line, which can only follow once
  // the hook has ended.
  const std::string record = records.substr(0, records.find('\n') + 1);
  EXPECT_EQ(Slurp(dir + "/stdin.txt"), record);
  EXPECT_NE(record.find("\"serial\": \"000041\""), std::string::npos) << record;
  const std::string env = Slurp(dir + "/env.txt");
  EXPECT_NE(env.find("UARTBURN_RESULT=ok\n"), std::string::npos) << env;
  EXPECT_NE(env.find("UARTBURN_SERIAL=000041\n"), std::string::npos) << env;
  EXPECT_NE(env.find("UARTBURN_PORT=" + port + "\n"), std::string::npos) << env;
  const std::string hookLine = records.substr(record.size());
  EXPECT_NE(hookLine.find("{\"event\": \"hook\", "), std::string::npos) << records;
  EXPECT_NE(hookLine.find("\"exit_code\": 3, \"timed_out\": false, \"seconds\": "),
            std::string::npos)
      << hookLine;
  EXPECT_NE(hookLine.find("\"stderr_tail\": \"not in the MES\", \"for_record\": \""),
            std::string::npos)
      << hookLine;
}

TEST_F(TraceabilityEndToEnd, AHookThatOverrunsItsTimeIsKilledAndTheBoardStillPasses) {
  const std::string log = dir + "/log.jsonl";
  CommandResult r;
  const auto begin = std::chrono::steady_clock::now();
  {
    SimProcess sim({"--once"});
    // No shell: the words go to sleep as they are.
    r = RunCommand(Cli + " --log " + log + " --on-result 'sleep 30' --on-result-timeout 0.5 " +
                   "--port " + sim.path() + " " + imagePath);
  }
  // The hook would sleep for 30 seconds and is allowed half a second. A run shorter than 10
  // seconds therefore shows that it was killed and not waited for, with room left for a slow
  // machine.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(": ok, 4 blocks"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(": result hook: killed after "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" s (timeout)"), std::string::npos) << r.err;
  EXPECT_NE(Slurp(log).find("\"exit_code\": null, \"timed_out\": true"), std::string::npos)
      << Slurp(log);
  {
    // What a hook started itself goes with it.
    SimProcess sim({"--once"});
    const std::string pidFile = dir + "/sleeper.pid";
    // Two shells read this text. The C++ string holds a backslash before the dollar sign, which
    // keeps the outer shell from replacing $! inside the double quotes. The inner sh then writes
    // the process id of the sleep that it started in the background.
    r = RunCommand(Cli + " --on-result \"sh -c 'sleep 30 & echo \\$! > " + pidFile +
                   "; wait'\" --on-result-timeout 0.5 --port " + sim.path() + " " + imagePath);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string pid = Slurp(pidFile).substr(0, Slurp(pidFile).find('\n'));
    // Without an id the path below would become /proc//stat, which names the statistics of the
    // whole system and not those of one process.
    ASSERT_FALSE(pid.empty());
    // Gone, or a zombie nobody has reaped yet.
    const std::string stat = Slurp("/proc/" + pid + "/stat");
    // In /proc the state letter follows the program's name in parentheses, so ") Z " marks a
    // zombie. An empty text means that the process no longer exists.
    EXPECT_TRUE(stat.empty() || stat.find(") Z ") != std::string::npos) << stat;
  }
  // A hook that cannot start is found before the first board, not after it has passed.
  testing::WriteBytes(dir + "/not-executable", {'#', '!'});
  // The three cases fail at different points of the search: a path with nothing there, a file that
  // exists but may not be run, and a bare name that no directory on PATH contains. All end with
  // exit code 2 while the simulator still waits.
  const struct {
    std::string program, says;
  } cannot[] = {
      {"/nonexistent/mes-push", "the result hook's program /nonexistent/mes-push does not exist"},
      {dir + "/not-executable", "is not executable"},
      {"no-such-mes-push-here", "is not found on PATH"},
  };
  for (const auto& c : cannot) {
    SimProcess sim({"--once"});
    r = RunCommand(Cli + " --on-result " + c.program + " --on-result-required --port " +
                   sim.path() + " " + imagePath);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(sim.Wait(0ms), -1);  // nothing was sent to it
  }
}

// A stop with hooks in hand: the running one is given its time and said so, the queued ones are
// not run but each gets its line (to replay from its record); a second Ctrl-C kills the running
// one's group at once, and its line and the summary are still written.
TEST_F(TraceabilityEndToEnd, AStopWithHooksInHandAccountsForEveryHook) {
  SimProcess fixture({"--boards", "3", "--talk-for", "200", "--away", "700"});
  const std::string log = dir + "/boards.jsonl";
  ChildProcess cli(Cli,
                   {"--station", "--settle", "0.2", "--json", "--log", log, "--on-result",
                    "sleep 30", "--on-result-timeout", "20", "--port", fixture.path(), imagePath},
                   true, dir + "/stderr.txt");
  std::string out;
  // Once board 2 has been reported, the first hook is still in its 30-second sleep and the second
  // one waits behind it. The stop then meets one running and one queued hook, which the messages
  // below need.
  ASSERT_TRUE(ReadUntil(cli, out, "\"board\": 2, \"station\"", 150)) << out;
  cli.Signal(SIGINT);
  // A signal that is already pending is not queued a second time, so two interrupts sent back to
  // back could arrive as one. The pause also gives the station time to say that it is waiting.
  std::this_thread::sleep_for(1500ms);
  const auto secondAt = std::chrono::steady_clock::now();
  cli.Signal(SIGINT);
  // The exit code is left open here. Wait returns -1 for a process that is still running, so any
  // value from 0 up means that the station has ended.
  EXPECT_GE(cli.Wait(5s), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - secondAt, 4s);  // not the hook's 20 s
  // ReadUntil stopped at board 2, so the rest of stdout is collected here. The summary comes at
  // the very end and would otherwise be missing from `out`.
  for (std::string line = cli.ReadLine(1s); !line.empty(); line = cli.ReadLine(1s)) {
    out += line + "\n";
  }
  const std::string err = Slurp(dir + "/stderr.txt");
  EXPECT_NE(err.find("waiting up to 20.0 s for 1 result hook(s) to end; Ctrl-C again kills them"),
            std::string::npos)
      << err;
  EXPECT_NE(out.find("{\"event\": \"summary\""), std::string::npos) << out;
  const std::string lines = Slurp(log);
  EXPECT_NE(lines.find("\"timed_out\": true, \"seconds\""), std::string::npos) << lines;
  EXPECT_NE(lines.find("\"error\": \"killed (the station was stopped again)\""), std::string::npos)
      << lines;
  EXPECT_NE(lines.find("\"error\": \"not run: the station was stopped; replay it from its "
                       "record\""),
            std::string::npos)
      << lines;
  // Every hook line names the record it was for.
  EXPECT_EQ(Count(lines, "\"for_record\": \""), Count(lines, "\"event\": \"hook\"")) << lines;
}

// Because the hook is required, its failure pauses the slot even though the board itself passed,
// and the reason shown includes what the hook wrote to stderr. The failure also makes the exit
// code 1, unlike a failing hook that is not required.
TEST_F(TraceabilityEndToEnd, ARequiredHookThatFailsPausesItsSlotWithTheHooksStderr) {
  SimProcess fixture({"--boards", "3", "--talk-for", "200", "--away", "700"});
  const std::string log = dir + "/boards.jsonl";
  ChildProcess cli(Cli,
                   {"--station", "--settle", "0.2", "--json", "--log", log, "--on-result",
                    "sh -c 'echo board refused by MES >&2; exit 1'", "--on-result-required",
                    "--port", fixture.path(), imagePath},
                   true, dir + "/stderr.txt");
  std::string out;
  EXPECT_TRUE(ReadUntil(cli, out, "paused: the result hook failed: exit 1 in ", 100)) << out;
  EXPECT_NE(out.find("board refused by MES"), std::string::npos) << out;
  // Paused: the next board is not taken while nobody resumes.
  EXPECT_FALSE(ReadUntil(cli, out, "\"board\": 2", 20)) << out;
  cli.Signal(SIGUSR1);
  EXPECT_TRUE(ReadUntil(cli, out, "\"event\": \"start\"", 1));
  EXPECT_TRUE(ReadUntil(cli, out, "\"board\": 2", 60)) << out;
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(5s), 1);  // the hooks failed; the boards did not
  // Every record (the lines with a tool version) has its hook line.
  EXPECT_EQ(Count(Slurp(log), "\"tool_version\""), Count(Slurp(log), "\"event\": \"hook\""))
      << Slurp(log);
}

TEST_F(TraceabilityEndToEnd, ASlowHookDelaysNoDownload) {
  SimProcess a({"--boards", "2", "--talk-for", "200", "--away", "700"});
  SimProcess b({"--boards", "2", "--talk-for", "200", "--away", "700"});
  const std::string log = dir + "/boards.jsonl";
  ChildProcess cli(
      Cli,
      {"--station", "--settle", "0.2", "--count", "4", "--log", log, "--on-result", "sleep 60",
       "--on-result-timeout", "8", "--port", a.path(), "--port", b.path(), imagePath},
      true, dir + "/stderr.txt");
  // Every board passes while the first hooks still run: had a hook run on its slot's thread,
  // its line (after 8 s) would come before that slot's next board.
  for (int i = 0; i < 300 && Count(Slurp(log), "\"tool_version\"") < 4; ++i) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(Count(Slurp(log), "\"tool_version\""), 4) << Slurp(log);
  EXPECT_EQ(Count(Slurp(log), "\"event\": \"hook\""), 0) << Slurp(log);
  // The hooks, each killed in its turn, then end the run.
  EXPECT_EQ(cli.Wait(60s), 0) << Slurp(dir + "/stderr.txt");
  EXPECT_EQ(Count(Slurp(log), "\"timed_out\": true"), 4) << Slurp(log);
}

}  // namespace
}  // namespace uartburn
