#include "station/serial_source.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <set>

#include "tests/support/command.h"

namespace uartburn::station {
namespace {

using testing::Slurp;

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::trunc) << text;
}

class SerialSourceTest : public ::testing::Test {
 protected:
  SerialSettings Counting(std::uint64_t start, const std::string& format = "u32le") const {
    SerialSettings settings;
    settings.format = ParseSerialFormat(format);
    settings.offset = 0x3000;
    settings.start = start;
    settings.statePath = state;
    return settings;
  }
  SerialSettings Listed(const std::string& lines, const std::string& format = "hex:6") const {
    Write(list, lines);
    SerialSettings settings;
    settings.format = ParseSerialFormat(format);
    settings.offset = 0x3000;
    settings.listPath = list;
    settings.statePath = state;
    return settings;
  }
  static std::string Next(SerialSource& source) {
    const std::optional<SerialValue> value = source.Take();
    return value ? value->text : "none";
  }

  std::string dir = testing::TempDir();
  std::string state = dir + "/state";
  std::string list = dir + "/list.txt";
};

TEST_F(SerialSourceTest, CountsUpAndKeepsTheNextValueOnDiskBeforeGivingOne) {
  SerialSource source(Counting(1000));
  EXPECT_EQ(Next(source), "1000");
  EXPECT_EQ(Slurp(state), "uartburn serial state\nnext-value 1001\n");
  EXPECT_EQ(Next(source), "1001");
  // A new run goes on from the state file; a later start jumps ahead, an earlier one does not
  // go back over values given out.
  SerialSource again(Counting(5));
  EXPECT_EQ(Next(again), "1002");
  SerialSource ahead(Counting(2000));
  EXPECT_EQ(Next(ahead), "2000");
  EXPECT_EQ(Next(ahead), "2001");
  // The format's last value, then none.
  std::remove(state.c_str());
  SerialSource fresh(Counting(254, "hex:1"));
  EXPECT_EQ(Next(fresh), "FE");
  EXPECT_EQ(Next(fresh), "FF");
  EXPECT_EQ(Next(fresh), "none");
  EXPECT_EQ(fresh.Remaining(), 0u);
}

TEST_F(SerialSourceTest, AListIsUsedInOrderUntilItRunsOutAndAppendedValuesGoOn) {
  SerialSource source(Listed("# MACs for lot 7\n00:11:22:33:44:01\n\n  0x001122334402 \r\n"));
  EXPECT_EQ(source.Remaining(), 2u);
  EXPECT_EQ(Next(source), "00:11:22:33:44:01");
  EXPECT_EQ(Next(source), "00:11:22:33:44:02");
  // The value last given out is kept too: a list changed above it is told apart.
  EXPECT_EQ(Slurp(state), "uartburn serial state\nnext-line 2\nlast-value 73588229122\n");
  EXPECT_EQ(Next(source), "none");
  EXPECT_NE(source.UsedUpReason().find("append values to it"), std::string::npos);
  std::ofstream(list, std::ios::app) << "00:11:22:33:44:03\n";
  EXPECT_EQ(Next(source), "00:11:22:33:44:03");
}

TEST_F(SerialSourceTest, WhatCannotBeUsedIsSaidBeforeAnythingIsSent) {
  const struct {
    std::string list, state, says;
  } cases[] = {
      {"00:11:22:33:44:01\nzz\n", "", "line 2: 'zz' is no serial value"},
      {"0x01\n0x02\n0x01\n", "", "one value on lines 1 and 3"},
      {"0x1000000000000\n", "", "line 1: '0x1000000000000' does not fit"},
      {"0x01\n", "hello\n", "is not one of uartburn's"},
      {"0x01\n", "uartburn serial state\nnext-value 7\n", "counts values of --serial-start"},
      {"0x01\n", "uartburn serial state\nnext-line x\n", "is damaged"},
      // Another list, or one edited above the values given out, or cut short.
      {"0x01\n0x03\n", "uartburn serial state\nnext-line 2\nlast-value 2\n",
       "its value number 2 is not 00:00:00:00:00:02, the last one given out"},
      {"0x01\n", "uartburn serial state\nnext-line 2\nlast-value 2\n", "is not the one"},
  };
  for (const auto& c : cases) {
    std::remove(state.c_str());
    if (!c.state.empty()) Write(state, c.state);
    try {
      SerialSource source(Listed(c.list));
      ADD_FAILURE() << "accepted: " << c.list;
    } catch (const SerialError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  SerialSettings missing = Listed("");
  missing.listPath = dir + "/none.txt";
  EXPECT_THROW(SerialSource{missing}, SerialError);
  SerialSettings folder = Counting(1);
  folder.statePath = dir;
  EXPECT_THROW(SerialSource{folder}, SerialError);
}

TEST_F(SerialSourceTest, ACrashAtAnyStepSkipsAValueAndNeverRepeatsOne) {
  {
    SerialSource source(Counting(1));
    EXPECT_EQ(Next(source), "1");
  }  // the process dies with value 1 in a board, or before it was sent: never given again
  // A crash while the next state was written leaves its temporary file; the state file is whole.
  Write(state + ".tmp", "uartburn serial state\nnext-va");
  SerialSource after(Counting(1));
  EXPECT_EQ(Next(after), "2");
  EXPECT_EQ(Slurp(state), "uartburn serial state\nnext-value 3\n");
}

TEST_F(SerialSourceTest, AProcessKilledWhileTakingValuesLeavesAWholeStateThatGoesOnPastThem) {
  std::uint64_t highest = 0;
  for (int round = 0; round < 5; ++round) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(pipeFds[0]);
      SerialSource source(Counting(1));
      for (;;) {
        const std::uint64_t value = source.Take()->value;
        if (write(pipeFds[1], &value, sizeof value) != sizeof value) _exit(1);
      }
    }
    close(pipeFds[1]);
    // Killed at some point of a take, a little later each round: the temporary file written,
    // synced, renamed, or between takes.
    std::uint64_t value = 0;
    for (int seen = 0; seen < 20 + round * 7 && read(pipeFds[0], &value, sizeof value) > 0;) {
      ++seen;
      highest = std::max(highest, value);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(pipeFds[0]);
    SerialSource after(Counting(1));  // throws on a torn state file
    const std::uint64_t next = after.Take()->value;
    EXPECT_GT(next, highest) << "round " << round;
    highest = next;
  }
}

TEST_F(SerialSourceTest, AValueIsGivenBackOnlyWhenNoneWasTakenSince) {
  SerialSource source(Counting(10));
  const SerialValue a = *source.Take();
  const SerialValue b = *source.Take();
  source.GiveBack(a);  // b was taken since: a is left out for good
  EXPECT_EQ(Slurp(state), "uartburn serial state\nnext-value 12\n");
  source.GiveBack(b);
  EXPECT_EQ(Next(source), "11");
  // A rejected board's value is never given back, so never given again.
  EXPECT_EQ(Next(source), "12");
}

TEST_F(SerialSourceTest, TwoProcessesSharingAStateFileNeverTakeTheSameValue) {
  constexpr int PerProcess = 150;
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::ofstream out(dir + "/taken" + std::to_string(child));
      SerialSource source(Counting(1));
      for (int i = 0; i < PerProcess; ++i) out << source.Take()->value << "\n" << std::flush;
      _exit(0);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::uint64_t> values;
  for (int child = 0; child < 2; ++child) {
    std::ifstream in(dir + "/taken" + std::to_string(child));
    for (std::uint64_t value = 0; in >> value;) EXPECT_TRUE(values.insert(value).second) << value;
  }
  EXPECT_EQ(values.size(), 2u * PerProcess);
  EXPECT_EQ(*values.rbegin(), 2u * PerProcess);  // none skipped either
}

}  // namespace
}  // namespace uartburn::station
