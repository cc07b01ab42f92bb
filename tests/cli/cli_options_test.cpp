/*
 * Runs ParseCliOptions on whole command lines and checks the CliOptions it returns or the
 * UsageError it throws. The accepting tests cover both spellings of a value ("--name value" and
 * "--name=value"), short names, "--", and values worked out from other options. The rejecting test
 * is one table of command lines, which also records the options that exclude or need each other.
 * The last test pins the text of one refusal, then shows that a corrected command line parses.
 */
#include "cli/cli_options.h"

#include <gtest/gtest.h>

namespace uartburn::cli {
namespace {

TEST(ParseCliOptions, AcceptsPortsImageAndSettings) {
  // Each --port adds to the list, and the order on the command line is kept. The bare word at the
  // end becomes the image.
  const CliOptions o = ParseCliOptions(
      {"--port", "ttyUSB0", "--port", "/dev/pts/4", "--sync-timeout", "2.5", "--trace", "fw.bin"});
  EXPECT_EQ(o.ports, (std::vector<std::string>{"ttyUSB0", "/dev/pts/4"}));
  EXPECT_EQ(o.imagePath, "fw.bin");
  // ASSERT rather than EXPECT: it ends the test here if no timeout was parsed, before the next
  // line dereferences an empty value.
  ASSERT_TRUE(o.syncTimeoutSeconds);
  EXPECT_DOUBLE_EQ(*o.syncTimeoutSeconds, 2.5);
  EXPECT_TRUE(o.trace);
  // --list is complete by itself. Without it, a command line with no port or no image is refused,
  // as the first rows of RejectsBadUsage show.
  EXPECT_TRUE(ParseCliOptions({"--list"}).list);
}

TEST(ParseCliOptions, TakesTheGnuForms) {
  // Short and long names of the port option fill the same list. --station has to be among these
  // words, since --settle and --max-attempts are refused without it.
  const CliOptions o =
      ParseCliOptions({"-p", "ttyUSB0", "--port=/dev/pts/4", "--log=a.jsonl", "--station",
                       "--settle=0.5", "--max-attempts", "2", "--json", "fw.bin"});
  EXPECT_EQ(o.ports, (std::vector<std::string>{"ttyUSB0", "/dev/pts/4"}));
  EXPECT_EQ(o.logPath, "a.jsonl");
  EXPECT_TRUE(o.station && o.json);
  EXPECT_DOUBLE_EQ(o.settleSeconds, 0.5);
  EXPECT_EQ(o.maxAttempts, 2);
  EXPECT_TRUE(ParseCliOptions({"-V"}).version);
  EXPECT_TRUE(ParseCliOptions({"-h"}).help);
  EXPECT_TRUE(ParseCliOptions({"--doctor", "-p", "x"}).doctor);
  // --doctor needs neither an image nor a port; an image given beside it is refused.
  const CliOptions doctorJson = ParseCliOptions({"--doctor", "--json"});
  EXPECT_TRUE(doctorJson.doctor && doctorJson.json);
  // After "--" an image whose name starts with '-' is the image, not an option.
  const CliOptions dashed = ParseCliOptions({"-p", "a", "--station-id", "line 3", "--", "-fw.bin"});
  EXPECT_EQ(dashed.imagePath, "-fw.bin");
  EXPECT_EQ(dashed.stationId, "line 3");
}

TEST(ParseCliOptions, TakesWhoFlashesCountsAndRetries) {
  // --count is accepted here because --station is present. Values with spaces and UTF-8 letters
  // come through unchanged, in both the two-word and the "=" form.
  const CliOptions station =
      ParseCliOptions({"--station", "--count", "500", "--operator", "Zoë K", "--lot=L 7",
                       "--work-order", "WO-1", "-p", "a", "fw.bin"});
  EXPECT_EQ(station.count, 500);
  // Comparing with an optional makes a missing value a plain test failure, with no dereference of
  // an empty one.
  EXPECT_EQ(station.operatorName, std::optional<std::string>("Zoë K"));
  EXPECT_EQ(station.lot, std::optional<std::string>("L 7"));
  EXPECT_EQ(station.workOrder, std::optional<std::string>("WO-1"));
  // --retries belongs to a one-shot download and is refused with --station, so it needs a command
  // line of its own.
  const CliOptions oneShot = ParseCliOptions({"--retries", "2", "-p", "a", "fw.bin"});
  EXPECT_EQ(oneShot.retries, 2);
  // An operator who was not named stays unset, which differs from an empty name: an empty
  // --operator is a usage error.
  EXPECT_FALSE(oneShot.operatorName);
}

TEST(ParseCliOptions, TakesSerialsAndHooks) {
  // Offsets and start values may be written in hexadecimal: 0x1F000 is read as 126976. The
  // --on-result value reaches the parser as one argument and is split into words there.
  const CliOptions o = ParseCliOptions(
      {"--serial-at", "0x1F000", "--serial-format", "hex:6", "--serial-start", "0x0011223300",
       "--log", "logs/boards.jsonl", "--on-result", "sh -c 'mes-push \"$UARTBURN_SERIAL\"'",
       "--on-result-timeout", "2.5", "--on-result-required", "-p", "a", "fw.bin"});
  ASSERT_TRUE(o.serial);
  EXPECT_EQ(o.serial->offset, 0x1F000u);
  EXPECT_EQ(o.serial->format.width, 6);
  EXPECT_EQ(o.serial->start, std::optional<std::uint64_t>(0x0011223300));
  // No --serial-state is given, so the path is derived from --log: the folder of
  // "logs/boards.jsonl" plus a fixed file name.
  EXPECT_EQ(o.serial->statePath, "logs/uartburn-serial-state");  // beside the log
  // Splitting follows shell quoting: the single quotes group the third word and are removed, while
  // the double quotes and the $ inside them stay as typed. Nothing is expanded at this point.
  EXPECT_EQ(o.onResultWords,
            (std::vector<std::string>{"sh", "-c", "mes-push \"$UARTBURN_SERIAL\""}));
  EXPECT_DOUBLE_EQ(o.onResultTimeoutSeconds, 2.5);
  EXPECT_TRUE(o.onResultRequired);
  EXPECT_FALSE(ParseCliOptions({"-p", "a", "fw.bin"}).serial);
}

TEST(ParseCliOptions, RejectsBadUsage) {
  // EXPECT_THROW sees only the exception's type, so a new row needs everything but its one mistake
  // to be valid; otherwise it would pass for another reason. Several rows sit just outside a
  // range: 86401 seconds is one more than a day, 201 letters are too many for a work order, and
  // 101 retries or a count of 0 are refused.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"fw.bin"},
      {"--port", "a"},
      {"--port", "a", "x.bin", "y.bin"},
      {"--port"},
      {"--port", "a", "--sync-timeout", "0", "x.bin"},
      {"--port", "a", "--sync-timeout", "soon", "x.bin"},
      {"--port", "a", "--verbose", "x.bin"},
      {"--port", "", "x.bin"},
      {"--port", "a", "--sync-timeout", "1e10", "x.bin"},  // would overflow the clock
      {"--port", "a", "--sync-timeout", "86401", "x.bin"},
      {"--port=", "x.bin"},
      {"--trace=yes", "--port", "a", "x.bin"},  // takes no value
      {"--port", "a", "--max-attempts", "0", "x.bin"},
      {"--port", "a", "--settle", "-1", "x.bin"},
      {"--doctor", "x.bin"},
      {"--port", "a", "--settle", "2", "x.bin"},  // station settings without --station
      {"--port", "a", "--max-attempts", "2", "x.bin"},
      {"--port", "a", "--log", "1", "--log", "2", "x.bin"},
      {"--port", "a", "-fw.bin"},  // an option; "--" would make it the image
      {"--port", "a", "--station-id", "a\tb", "x.bin"},
      {"--port", "a", "--station-id", "", "x.bin"},
      {"--port", "a", "--", "--", "x.bin"},  // after "--", "--" is a second image
      {"--port", "a", "--operator", "", "x.bin"},
      {"--port", "a", "--lot", "L\r", "x.bin"},
      {"--port", "a", "--work-order", std::string(201, 'w'), "x.bin"},
      {"--port", "a", "--operator", "a", "--operator", "b", "x.bin"},
      {"--port", "a", "--station", "--count", "1", "--count", "3", "x.bin"},  // one rule for all
      {"--port", "a", "--sync-timeout", "1", "--sync-timeout", "2", "x.bin"},
      {"--port", "a", "--json", "--json", "x.bin"},
      {"--port", "a", "--operator", "Zo\xeb", "x.bin"},  // Latin-1 from a scanner
      {"--port", "a", "--lot", "L-7\xc2\x85", "x.bin"},  // U+0085, a C1 control
      {"--port", "tty\nUSB0", "x.bin"},                  // a port holding a line break
      {"--port", "a", "--serial-at", "0x3000", "--serial-format", "u32le", "--serial-list", "l",
       "--log", "l", "x.bin"},  // records appended to the list would be read as values
      {"--port", "a", "--count", "3", "x.bin"},  // a station setting
      {"--port", "a", "--station", "--count", "0", "x.bin"},
      {"--port", "a", "--station", "--retries", "1", "x.bin"},  // one-shot only
      {"--port", "a", "--retries", "-1", "x.bin"},
      {"--port", "a", "--retries", "101", "x.bin"},
      {"--port", "a", "--on-result", "sh -c 'echo", "x.bin"},  // an open quote
      {"--port", "a", "--on-result", "  ", "x.bin"},
      {"--port", "a", "--on-result-timeout", "5", "x.bin"},  // without --on-result
      {"--port", "a", "--on-result-required", "x.bin"},
      {"--port", "a", "--on-result", "a", "--on-result-timeout", "0", "x.bin"},
      {"--port", "a", "--serial-at", "0x3000", "--serial-format", "u32le", "--serial-start", "1",
       "--log", "l", "--serial-state", "l", "x.bin"},  // the state would overwrite the log
      {"--port", "a", "--serial-at", "0x3000", "--serial-at", "0x3004", "--serial-format", "u32le",
       "--serial-start", "1", "--serial-state", "s", "x.bin"},
      // The pool holds the values: a local range, list or state beside it is a mistake.
      {"--port", "a", "--serial-at", "0x3000", "--serial-pool", "line", "--serial-start", "1",
       "--database", "service=x", "--log", "l", "x.bin"},
      {"--port", "a", "--serial-at", "0x3000", "--serial-pool", "line", "--serial-list", "v",
       "--database", "service=x", "--log", "l", "x.bin"},
      {"--port", "a", "--serial-at", "0x3000", "--serial-pool", "line", "--serial-state", "s",
       "--database", "service=x", "--log", "l", "x.bin"},
      {"--port", "a", "--serial-pool", "line", "--database", "service=x", "--log", "l", "x.bin"},
      {"--port", "a", "--serial-at", "0x3000", "--serial-format", "u32le", "--serial-start", "1",
       "--serial-lease", "4", "--log", "l", "x.bin"},  // a lease of no pool
      {"--port", "a", "--serial-at", "0x3000", "--serial-pool", "line", "--serial-lease", "0",
       "--database", "service=x", "--log", "l", "x.bin"},
      {"--port", "a", "--database-backlog", "5", "--database", "service=x", "--log", "l",
       "x.bin"},  // holds new boards: a station setting
      {"--port", "a", "--station", "--database-backlog", "0", "x.bin"},
      {"--port", "a", "--station", "--database-backlog", "10000001", "x.bin"},
  };
  // A failure prints the number of words in the row, not its position in the table. The remaining
  // rows still run.
  for (const auto& args : bad) EXPECT_THROW(ParseCliOptions(args), UsageError) << args.size();
}

TEST(CliOptionsTest, APoolWithALocalStateSaysWhichToGive) {
  try {
    ParseCliOptions({"--port", "a", "--serial-at", "0x3000", "--serial-pool", "line",
                     "--serial-state", "s", "--database", "service=x", "--log", "l", "x.bin"});
    // Reached only if nothing was thrown. FAIL also returns from the test, so the accepting half
    // below does not run then.
    FAIL() << "accepted";
  } catch (const UsageError& e) {
    // Compares the characters, not the pointers. The wording is part of what is tested, so
    // changing the message means changing it here too.
    EXPECT_STREQ(e.what(),
                 "--serial-pool takes its values from the database's pool; --serial-state is for "
                 "a local state file: give one or the other");
  }
  // The same command line with --serial-lease in place of --serial-state is accepted, so the local
  // state file was the only thing refused. No --serial-format is needed beside a pool.
  const CliOptions pooled =
      ParseCliOptions({"--port", "a", "--serial-at", "0x3000", "--serial-pool", "line",
                       "--serial-lease", "8", "--database", "service=x", "--log", "l", "x.bin"});
  ASSERT_TRUE(pooled.serial);
  EXPECT_EQ(pooled.serial->pool, "line");
  EXPECT_EQ(pooled.serial->offset, 0x3000u);
  EXPECT_EQ(pooled.serialLease, 8);
  EXPECT_EQ(pooled.database, "service=x");
  // --database-backlog itself is refused without --station, yet the field still holds its default
  // in a one-shot's options.
  EXPECT_EQ(pooled.databaseBacklog, 10000);  // by default
  // The backlog can be set without naming a --database on the command line.
  EXPECT_EQ(ParseCliOptions({"--port", "a", "--station", "--database-backlog", "50", "x.bin"})
                .databaseBacklog,
            50);
}

}  // namespace
}  // namespace uartburn::cli
