#include "station/serial_source.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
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
  // A line of the state file, without its key; empty when it has none.
  std::string StateLine(const std::string& key) const {
    const std::string text = Slurp(state);
    const std::size_t at = text.find("\n" + key + " ");
    if (at == std::string::npos) return "";
    const std::size_t begin = at + key.size() + 2;
    return text.substr(begin, text.find('\n', begin) - begin);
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
  EXPECT_EQ(Slurp(state).rfind("uartburn serial state\nnext-value 1001\n", 0), 0u);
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
  // The value last given out and a digest of all given out are kept too: a list changed above
  // the next line is told apart.
  EXPECT_EQ(Slurp(state).rfind("uartburn serial state\nnext-line 2\nlast-value 73588229122\n", 0),
            0u);
  EXPECT_EQ(StateLine("used-digest").size(), 64u);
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
  EXPECT_EQ(StateLine("next-value"), "3");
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
  EXPECT_EQ(StateLine("next-value"), "12");
  source.GiveBack(b);
  EXPECT_EQ(Next(source), "11");
  // A rejected board's value is never given back, so never given again.
  EXPECT_EQ(Next(source), "12");
}

TEST_F(SerialSourceTest, TheTopOfARangeEndsItWhateverTheFormatsWidth) {
  const struct {
    std::string format;
    std::uint64_t start;
    std::optional<std::uint64_t> end;
    std::vector<std::string> given;
  } cases[] = {
      {"u64le",
       18446744073709551614u,
       std::nullopt,
       {"18446744073709551614", "18446744073709551615"}},
      {"hex:8", 18446744073709551615u, std::nullopt, {"FF:FF:FF:FF:FF:FF:FF:FF"}},
      {"ascii:20", 18446744073709551615u, std::nullopt, {"18446744073709551615"}},
      // An address block, or this host's slice of one, is never run past.
      {"hex:6", 0x0011223300, 0x0011223301, {"00:00:11:22:33:00", "00:00:11:22:33:01"}},
  };
  for (const auto& c : cases) {
    std::remove(state.c_str());
    SerialSettings settings = Counting(c.start, c.format);
    settings.end = c.end;
    {
      SerialSource source(settings);
      EXPECT_EQ(source.Remaining(), c.given.size()) << c.format;
      for (const std::string& value : c.given) EXPECT_EQ(Next(source), value) << c.format;
      EXPECT_EQ(Next(source), "none") << c.format;
      EXPECT_EQ(source.Remaining(), 0u) << c.format;
      EXPECT_NE(source.UsedUpReason().find("no serial value left: the range "), std::string::npos);
    }
    // A new run, also one started lower, does not begin again.
    SerialSource again(settings);
    EXPECT_EQ(Next(again), "none") << c.format << ": " << Slurp(state);
  }
  SerialSettings block = Counting(0x10, "hex:6");
  block.end = 0x1F;
  EXPECT_EQ(SerialSource(block).UsedUpReason(),
            "no serial value left: the range 00:00:00:00:00:10 to 00:00:00:00:00:1F is used up; "
            "give the next range with --serial-start and --serial-end");
}

TEST_F(SerialSourceTest, AStateMovedRemovedOrReplacedUnderARunningStationGivesNoValueAgain) {
  const struct {
    std::string name;
    std::function<void(const std::string& state)> housekeeping;
    std::string says;
    bool soundOnALook;  // the operator's resume finds it as the station left it
  } cases[] = {
      {"removed", [](const std::string& s) { std::remove(s.c_str()); }, "was moved or removed",
       false},
      {"rotated", [](const std::string& s) { std::rename(s.c_str(), (s + ".1").c_str()); },
       "was moved or removed", false},
      {"an older copy put back", [this](const std::string& s) { Write(s, Slurp(dir + "/older")); },
       "was replaced by an older copy", false},
      {"edited in place", [](const std::string& s) { std::ofstream(s, std::ios::app) << "\n"; },
       "was edited", false},
      {"a copy of itself",
       [](const std::string& s) {
         Write(s + ".copy", Slurp(s));  // made while the old file is there: another inode
         std::rename((s + ".copy").c_str(), s.c_str());
       },
       "was replaced under the running station", true},
      {"another line's state",
       [](const std::string& s) {
         Write(s, "uartburn serial state\nnext-value 1\nstate-id 0000\ngeneration 9\n");
       },
       "was replaced by another state file", false},
  };
  for (const auto& c : cases) {
    std::remove(state.c_str());
    SerialSource source(Counting(1));
    EXPECT_EQ(Next(source), "1");
    Write(dir + "/older", Slurp(state));
    EXPECT_EQ(Next(source), "2");
    EXPECT_EQ(Next(source), "3");
    const std::string before = Slurp(state);
    c.housekeeping(state);
    EXPECT_THROW(source.Take(), SerialError) << c.name;
    ASSERT_TRUE(source.Fault()) << c.name;
    EXPECT_NE(source.Fault()->find(c.says), std::string::npos) << c.name << ": " << *source.Fault();
    EXPECT_THROW(source.Take(), SerialError) << c.name;  // until the operator has looked
    source.Recheck();
    EXPECT_EQ(!source.Fault(), c.soundOnALook) << c.name;
    // The station's own state back in its place (a copy of it will do): it goes on past the
    // values given.
    if (!c.soundOnALook) {
      std::remove(state.c_str());
      Write(state, before);
      source.Recheck();
    }
    EXPECT_FALSE(source.Fault()) << c.name;
    EXPECT_EQ(Next(source), "4") << c.name;
  }
}

TEST_F(SerialSourceTest, AStationThatHasNotTakenYetStillSeesItsStateGo) {
  std::remove(state.c_str());
  SerialSource idle(Counting(1));  // a station whose fixtures are still empty
  SerialSource busy(Counting(1));
  EXPECT_EQ(Next(busy), "1");
  EXPECT_EQ(Next(busy), "2");
  std::rename(state.c_str(), (state + ".1").c_str());  // moved away before `idle` took one
  EXPECT_THROW(idle.Take(), SerialError);              // not 1 again from a new state
  EXPECT_NE(idle.Fault()->find("was moved or removed"), std::string::npos);
  std::rename((state + ".1").c_str(), state.c_str());
}

// Housekeeping moves the state away and back while one station takes values: another station,
// which saw none of those takes, must not take the restored older copy for the latest.
TEST_F(SerialSourceTest, AStateMovedAwayAndBackWhileOthersTookIsRefusedByEveryStation) {
  std::remove(state.c_str());
  SerialSource idle(Counting(1));
  SerialSource busy(Counting(1));
  EXPECT_EQ(Next(busy), "1");
  std::rename(state.c_str(), (state + ".rotated").c_str());
  // Meanwhile a state takes its place (a take under way wrote it) and another station goes on
  // from it.
  Write(state, Slurp(state + ".rotated"));
  SerialSource late(Counting(1));
  EXPECT_EQ(Next(late), "2");
  EXPECT_EQ(Next(late), "3");
  std::rename((state + ".rotated").c_str(), state.c_str());  // the old one put back
  EXPECT_THROW(idle.Take(), SerialError);                    // not 2 again
  ASSERT_TRUE(idle.Fault());
  EXPECT_NE(idle.Fault()->find("was replaced by an older copy"), std::string::npos)
      << *idle.Fault();
}

TEST_F(SerialSourceTest, AnotherStationsTakesAreNoChangeOfTheState) {
  SerialSource a(Counting(1));
  SerialSource b(Counting(1));
  EXPECT_EQ(Next(a), "1");
  EXPECT_EQ(Next(b), "2");
  EXPECT_EQ(Next(a), "3");
  b.GiveBack(*b.Take());
  EXPECT_EQ(Next(a), "4");
  EXPECT_FALSE(a.Fault());
  EXPECT_FALSE(b.Fault());
}

TEST_F(SerialSourceTest, AMissingStateIsRefusedWhileTheLogHoldsValuesThisRunWouldGiveAgain) {
  const std::string log = dir + "/boards.jsonl";
  Write(log,
        "{\"result\": \"ok\", \"serial\": \"1001\", \"serial_use\": \"passed\"}\n"
        "{\"event\": \"serial\", \"serial\": \"1002\", \"serial_use\": \"rejected\"}\n"
        "{\"result\": \"failed\", \"serial\": \"1003\", \"serial_use\": \"unused\"}\n"
        "{\"result\": \"ok\", \"serial\": null, \"serial_use\": null}\n"
        "{\"result\": \"ok\", \"serial\": \"00:11\", \"serial_use\": \"passed\"}\n"  // another
                                                                                     // format's
        "{\"result\": \"ok\", \"ser");                                               // a torn tail
  const struct {
    std::uint64_t start;
    std::optional<std::uint64_t> end;
    std::string says;  // empty: accepted
  } cases[] = {
      {1, std::nullopt,
       "(the highest: 1002); put the state file back, or start past it with "
       "--serial-start 1003"},
      {1002, std::nullopt, "(the highest: 1002)"},
      {1003, std::nullopt, ""},  // past every value in the log
      {1, 1000, ""},             // a range below them
  };
  for (const auto& c : cases) {
    std::remove(state.c_str());
    SerialSettings settings = Counting(c.start);
    settings.end = c.end;
    settings.logPath = log;
    try {
      SerialSource source(settings);
      EXPECT_TRUE(c.says.empty()) << c.start << " accepted";
    } catch (const SerialError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_FALSE(c.says.empty()) << e.what();
    }
  }
  // A list: refused while the log holds one of its values.
  std::remove(state.c_str());
  SerialSettings listed = Listed("1000\n1001\n", "u32le");
  listed.logPath = log;
  EXPECT_THROW(SerialSource{listed}, SerialError);
  listed = Listed("2000\n2001\n", "u32le");
  listed.logPath = log;
  EXPECT_NO_THROW(SerialSource{listed});
}

TEST_F(SerialSourceTest, ALinkedStateIsFollowedOnceSoEveryStationLocksAndWritesTheRealFile) {
  const std::string real = dir + "/real-state";
  std::remove(real.c_str());
  std::remove(state.c_str());
  Write(real, "uartburn serial state\nnext-value 50\n");
  ASSERT_EQ(symlink(real.c_str(), state.c_str()), 0);
  SerialSource viaLink(Counting(1));
  SerialSettings direct = Counting(1);
  direct.statePath = real;
  SerialSource viaReal(direct);
  EXPECT_EQ(Next(viaLink), "50");
  EXPECT_EQ(Next(viaReal), "51");
  EXPECT_EQ(Next(viaLink), "52");
  EXPECT_EQ(viaLink.Settings().statePath, real);
  char target[4096] = {};
  EXPECT_GT(readlink(state.c_str(), target, sizeof target - 1), 0);  // still the link
  std::remove(state.c_str());
  ASSERT_EQ(symlink((dir + "/nothing").c_str(), state.c_str()), 0);
  EXPECT_THROW(SerialSource{Counting(1)}, SerialError);
  std::remove(state.c_str());
}

TEST_F(SerialSourceTest, AListWhoseUsedPartChangedIsRefusedAndItIsReadAgainForEveryValue) {
  SerialSource source(Listed("100\n101\n102\n103\n104\n", "u32le"));
  EXPECT_EQ(Next(source), "100");
  EXPECT_EQ(Next(source), "101");
  // Values cut from the list during a run are not given out.
  Write(list, "100\n101\n");
  EXPECT_EQ(Next(source), "none");
  // Rewritten above the last line given: 100 would be given again.
  Write(list, "500\n101\n100\n");
  try {
    source.Take();
    ADD_FAILURE() << "an edited list was taken";
  } catch (const SerialError& e) {
    EXPECT_NE(std::string(e.what()).find("its first 2 values are not the ones given out"),
              std::string::npos)
        << e.what();
  }
  EXPECT_THROW(SerialSource{Listed("500\n101\n100\n", "u32le")}, SerialError);
  // Cut below the values given out.
  EXPECT_THROW(SerialSource{Listed("100\n", "u32le")}, SerialError);
  // Comments and blank lines added do not change the values.
  SerialSource again(Listed("# lot 7\n100\n\n101\n102\n", "u32le"));
  EXPECT_EQ(Next(again), "102");
}

TEST_F(SerialSourceTest, ValuesTakenAndNeverRecordedAreListedAtTheStationsNextStart) {
  const std::string log = dir + "/boards.jsonl";
  std::remove(log.c_str());
  SerialSettings settings = Counting(1025);
  settings.logPath = log;
  settings.stationId = "line-2";
  SerialSettings other = settings;
  other.stationId = "line-3";
  {
    SerialSource source(settings);
    SerialSource elsewhere(other);
    const SerialValue passed = *source.Take({"ttyUSB0", 6});
    source.MarkUse(passed, SerialUse::Passed);
    source.Take({"ttyUSB3", 7});  // the station dies before its record
    source.Take({"ttyUSB1", 2});  // its record reached the log, its mark did not
    Write(log, "{\"serial\": \"1027\", \"serial_use\": \"passed\"}\n");
    elsewhere.Take({"ttyUSB0", 1});  // another station's, still running
    EXPECT_TRUE(source.Unaccounted().empty());
  }
  SerialSource restarted(settings);
  const std::vector<SerialTake> lost = restarted.Unaccounted();
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].text, "1026");
  EXPECT_EQ(lost[0].slot, "ttyUSB3");
  EXPECT_EQ(lost[0].board, 7);
  EXPECT_EQ(lost[0].station, "line-2");
  EXPECT_FALSE(lost[0].time.empty());
  EXPECT_TRUE(restarted.Unaccounted().empty());  // reported once
  const std::string text = Slurp(state);
  EXPECT_EQ(text.find("\tline-2\t"), std::string::npos) << text;  // out of the journal
  EXPECT_NE(text.find("\tline-3\t"), std::string::npos) << text;  // the other's stays
  const SerialValue next = *restarted.Take({"ttyUSB3", 8});
  EXPECT_EQ(next.text, "1029");  // never given again
  restarted.MarkUse(next, SerialUse::Rejected);
  SerialSource third(settings);
  EXPECT_TRUE(third.Unaccounted().empty());
}

TEST_F(SerialSourceTest, ValuesThatReadLikeBlankOrErasedFlashAreWarnedOf) {
  const struct {
    std::string format;
    std::uint64_t start;
    std::optional<std::uint64_t> end;
    std::vector<std::string> warned;
  } cases[] = {
      // Values the user gave: the start, a typed end.
      {"u32le", 0, 100, {"0 is all 00"}},
      {"u32le", 0xFFFFFFFFu, std::nullopt, {"4294967295 is all FF"}},
      {"u32le", 5, 0xFFFFFFFFu, {"4294967295 is all FF"}},
      {"hex:6",
       0,
       0xFFFFFFFFFFFFull,
       {"00:00:00:00:00:00 is all 00", "FF:FF:FF:FF:FF:FF is all FF"}},
      {"u32le", 1, 0xFFFFFFFEu, {}},
      // The default end, the format's largest value, was never typed: nothing to act on.
      {"u32le", 0xFFFFFFF0u, std::nullopt, {}},
      {"hex:6", 0x0011223300ull, std::nullopt, {}},
      {"hex:6", 0, std::nullopt, {"00:00:00:00:00:00 is all 00"}},
      {"ascii:4", 0, std::nullopt, {}},  // digits in the flash
  };
  for (const auto& c : cases) {
    SerialSettings settings = Counting(c.start, c.format);
    settings.end = c.end;
    const std::vector<std::string> warnings = BlankLookingValues(settings);
    ASSERT_EQ(warnings.size(), c.warned.size()) << c.format << " " << c.start;
    for (std::size_t i = 0; i < warnings.size(); ++i) {
      EXPECT_NE(warnings[i].find(c.warned[i]), std::string::npos) << warnings[i];
    }
  }
  std::remove(state.c_str());
  EXPECT_EQ(SerialSource(Listed("0x01\n0xFFFFFFFF\n", "u32be")).Warnings().size(), 1u);
  std::remove(state.c_str());
  // The source warns of the values its settings gave, not of the default end.
  SerialSettings unbounded = Counting(0x0011223300ull, "hex:6");
  EXPECT_TRUE(SerialSource(unbounded).Warnings().empty());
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
