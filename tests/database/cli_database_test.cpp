// uartburn-cli --db-setup and --report as a line engineer runs them, against a real server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "database/pg_connection.h"
#include "database/record_store.h"
#include "tests/database/log_lines.h"
#include "tests/database/pg_cluster.h"
#include "tests/support/command.h"
#include "tests/support/test_folder.h"

namespace uartburn::database {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using uartburn::testing::CommandResult;
using uartburn::testing::RunCommand;

// The path comes from the build through UARTBURN_CLI_BINARY. It is put into the command lines
// unquoted, so it must hold no space or other character the shell treats specially.
const std::string Cli = UARTBURN_CLI_BINARY;

// Wraps a text in single quotes so that the shell passes it on as one argument. Nothing inside is
// escaped, so the text itself must hold no single quote.
std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// gtest builds a new fixture object for each test, so each starts on a PgCluster of its own with
// no uartburn schema until the test runs --db-setup. No test sees another's pools, roles or lines.
class CliDatabase : public ::testing::Test {
 protected:
  // Puts --database before the given arguments, which go to the shell as they stand: an argument
  // with a space in it needs its own quotes in `args`. Tests of UARTBURN_DATABASE or of another
  // connection string call RunCommand themselves instead.
  CommandResult Run(const std::string& args) const {
    return RunCommand(Cli + " --database " + Quoted(cluster.Conninfo()) + " " + args);
  }
  testing::PgCluster cluster;
};

// The second run meets the schema the first one made, and must succeed and report no change, so
// that setting up twice does no harm.
TEST_F(CliDatabase, SetUpFromScratchThenAgainIsNoChange) {
  CommandResult first = Run("--db-setup");
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_THAT(first.err, HasSubstr("holds uartburn schema version 3 (created)"));
  // Through UARTBURN_DATABASE too.
  CommandResult again =
      RunCommand("UARTBURN_DATABASE=" + Quoted(cluster.Conninfo()) + " " + Cli + " --db-setup");
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_THAT(again.err, HasSubstr("version 3 (no change)"));
}

// The start asked for is only a lower bound once logs are given. The highest value in either log
// is 2A, in b, so the pool begins at 2B although --serial-start says 00. That 2A was rejected, not
// passed: a value counts as given out whatever became of it.
TEST_F(CliDatabase, APoolStartsPastEveryValueTheOldLogsGaveOut) {
  const auto folder = uartburn::testing::FreshTestFolder("cli-db");
  const std::string a = (folder / "a.jsonl").string(), b = (folder / "b.jsonl").string();
  testing::AppendLine(a, R"({"time":"t","serial":"00:11:22:33:00:07","serial_use":"passed"})");
  testing::AppendLine(b,
                      R"({"event":"serial","serial":"00:11:22:33:00:2A","serial_use":"rejected"})");
  CommandResult made =
      Run("--db-setup --pool line3-mac --serial-format hex:6 --serial-start "
          "0x001122330000 --serial-end 0x001122330FFF --serial-past-log " +
          a + " --serial-past-log " + b);
  EXPECT_EQ(made.exitCode, 0) << made.err;
  EXPECT_THAT(made.err, HasSubstr("the logs gave out values up to 00:11:22:33:00:2A; the pool "
                                  "starts past it, at 00:11:22:33:00:2B"));
  // Both ends belong to the range: 0xFFF - 0x2B + 1 = 4095 - 43 + 1 = 4053 values.
  EXPECT_THAT(made.err, HasSubstr("pool line3-mac: a range of 4053 hex:6 values, "
                                  "00:11:22:33:00:2B to 00:11:22:33:0F:FF (created)"));
  // The table holds the values as plain integers, so the expected text is built from the same hex
  // numbers in decimal. Sql gives the columns parted by '|' and ends the row with a newline.
  EXPECT_EQ(cluster.Sql("SELECT first_value, last_value FROM uartburn.pools"),
            std::to_string(0x00112233002BULL) + "|" + std::to_string(0x001122330FFFULL) + "\n");
  // Asking again with the range the pool really got, from 2B and without the logs, matches what is
  // stored and is accepted. The same name with another format, below, is refused with exit code 1,
  // as the command line itself is well formed.
  CommandResult same =
      Run("--db-setup --pool line3-mac --serial-format hex:6 --serial-start "
          "0x00112233002B --serial-end 0x001122330FFF");
  EXPECT_EQ(same.exitCode, 0) << same.err;
  EXPECT_THAT(same.err, HasSubstr("(there already, unchanged)"));
  CommandResult other = Run("--db-setup --pool line3-mac --serial-format u32le --serial-start 1");
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_THAT(other.err, HasSubstr("a pool named 'line3-mac' exists already"));
  std::filesystem::remove_all(folder);
}

TEST_F(CliDatabase, WrongSettingsAreUsageErrors) {
  struct Case {
    const char* args;
    const char* says;
  };
  // Each of these is refused with exit code 2, the code for a wrong command line, whereas a
  // refusal that comes from the database's contents gives 1. The quotes around 'a b' are for the
  // shell, so that the name arrives whole, with its space.
  const Case cases[] = {
      {"--db-setup --pool p", "--pool needs --serial-format"},
      {"--db-setup --pool p --serial-format u32le", "--serial-start (a range) or --serial-list"},
      {"--db-setup --serial-start 5", "go with --pool NAME"},
      {"--db-setup --pool 'a b' --serial-format u32le --serial-start 1", "letters, digits"},
      {"--report --pool p", "--report takes --lot and --json only"},
      {"--db-setup --report", "not both"},
      {"--db-setup --port ttyUSB0", "'--port' does not go with --db-setup or --report"},
  };
  for (const Case& c : cases) {
    const CommandResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args;
    EXPECT_THAT(r.err, HasSubstr(c.says)) << c.args;
  }
  // env -u takes the variable away, as one inherited from the shell that runs the tests would
  // supply the connection and hide the error.
  const CommandResult none = RunCommand("env -u UARTBURN_DATABASE " + Cli + " --db-setup");
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_THAT(none.err, HasSubstr("--db-setup needs --database CONNINFO (or UARTBURN_DATABASE)"));
  const CommandResult range =
      Run("--db-setup --pool p --serial-format u32le --serial-start 9 "
          "--serial-end 3");
  EXPECT_EQ(range.exitCode, 2);
  EXPECT_THAT(range.err, HasSubstr("the pool's range 9..3 is empty"));
}

TEST_F(CliDatabase, APasswordGivenInTheStringIsShownAsStars) {
  // The role exists but with another password, so the server answers and turns the login down. The
  // message must then show the connection string with its password masked, and the wrong password
  // must appear nowhere in the error output.
  cluster.Sql("CREATE ROLE engineer LOGIN PASSWORD 'Right-one'");
  const CommandResult r = RunCommand(
      Cli + " --database " + Quoted(cluster.TcpConninfo("engineer", "Wrong-one")) + " --db-setup");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("password=***"));
  EXPECT_THAT(r.err, HasSubstr("password authentication failed"));
  EXPECT_THAT(r.err, Not(HasSubstr("Wrong-one")));
}

TEST_F(CliDatabase, TheReportOfALotInTextAndJson) {
  // The schema must be there before StoreLines can write to it, so a failure here ends the test.
  ASSERT_EQ(Run("--db-setup").exitCode, 0);
  {
    PgConnection c(cluster.Conninfo());
    std::vector<std::string> lines;
    // Board 1 passes at once, board 2 after a failure, board 3 never (two failures at other
    // chunks, the same device status); another lot elsewhere. A port not plugged in yet failed
    // to open twice: no board.
    const auto line = [&](int board, int attempt, const char* result, const char* lot,
                          const char* station, const char* reason = "") {
      testing::LineFields f;
      // Station, board and attempt make the id, such as line-1/2/1. Board 1 occurs in both lots,
      // but at different stations, so the ids line-1/1/1 and line-2/1/1 stay distinct.
      f.recordId =
          std::string(station) + "/" + std::to_string(board) + "/" + std::to_string(attempt);
      f.board = board;
      f.attempt = attempt;
      f.result = result;
      f.lot = lot;
      f.station = station;
      if (std::string(result) == "failed") {
        f.step = "chunk_write";
        f.reason = reason;
        f.resultCode = 0xE1;
      }
      lines.push_back(testing::RecordLine(f));
    };
    line(1, 1, "ok", "L-7", "line-1");
    line(2, 1, "failed", "L-7", "line-1", "block 21 chunk 1: device status 0xE1");
    line(2, 2, "ok", "L-7", "line-1");
    line(3, 1, "failed", "L-7", "line-2", "block 21 chunk 0: device status 0xE1");
    line(3, 2, "failed", "L-7", "line-2", "block 21 chunk 6: device status 0xE1");
    line(1, 1, "ok", "L-8", "line-2");
    for (int i = 1; i <= 2; ++i) {
      // Only some fields are set here: board, attempt and station keep the defaults of LineFields.
      // The report below expects these attempts under station line-1, so it rests on that default.
      testing::LineFields open;
      open.recordId = "line-1/open/" + std::to_string(i);
      open.result = "failed";
      open.lot = "L-7";
      open.port = "ttyUSB9";
      open.step = "open";
      open.reason = "ttyUSB9 cannot be opened: no such port";
      lines.push_back(testing::RecordLine(open));
    }
    StoreLines(c, lines);
  }
  const CommandResult text = Run("--report --lot L-7");
  EXPECT_EQ(text.exitCode, 0) << text.err;
  // The whole text is compared, so any change of wording or order shows. Three boards count in
  // L-7: board 1 passed first, board 2 at its second attempt, board 3 never, hence 1/3 and 2/3.
  // The three chunk_write failures have different reasons but one status, so they form one kind on
  // boards 2 and 3. Its example is chunk 0, though chunk 1 was stored first.
  EXPECT_EQ(
      text.out,
      "lot L-7: 3 boards, 1 passed first time (33.33 %), 2 passed in the end (66.67 %)\n"
      "  station line-1: 2 boards, 1 passed first time (50.00 %), 2 passed in the end "
      "(100.00 %)\n"
      "  station line-2: 1 board, 0 passed first time (0.00 %), 0 passed in the end (0.00 %)\n"
      "failures by step and kind:\n"
      "  3 attempts on 2 boards at chunk_write: device status 0xE1, e.g. block 21 chunk 0: "
      "device status 0xE1\n"
      "ports that did not open (no board counted):\n"
      "  2 attempts at ttyUSB9 (station line-1), e.g. ttyUSB9 cannot be opened: no such port\n"
      "values taken but unaccounted for: 0\n");
  const CommandResult json = Run("--report --lot L-7 --json");
  EXPECT_EQ(json.exitCode, 0) << json.err;
  EXPECT_THAT(json.out, HasSubstr("{\"lot\": \"L-7\", \"lots\": [{\"lot\": \"L-7\", \"boards\": 3, "
                                  "\"passed_first\": 1, \"passed_final\": 2, "
                                  "\"first_pass_percent\": 33.33, \"final_percent\": 66.67}]"));
  // The exact reasons stay as they were; the kinds and the ports' openings follow.
  EXPECT_THAT(json.out, HasSubstr("{\"lot\": \"L-7\", \"step\": \"chunk_write\", \"reason\": "
                                  "\"block 21 chunk 6: device status 0xE1\", \"attempts\": 1}"));
  // result_code is the number 0xE1 in decimal, 225. The closing brace and newline in the expected
  // text pin open_failures as the last member of the object.
  EXPECT_THAT(json.out,
              HasSubstr("\"unaccounted\": [], \"failure_kinds\": [{\"lot\": \"L-7\", \"step\": "
                        "\"chunk_write\", \"result_code\": 225, \"attempts\": 3, \"boards\": 2, "
                        "\"example_reason\": \"block 21 chunk 0: device status 0xE1\"}], "
                        "\"open_failures\": [{\"lot\": \"L-7\", \"station\": \"line-1\", "
                        "\"port\": \"ttyUSB9\", \"attempts\": 2, \"example_reason\": "
                        "\"ttyUSB9 cannot be opened: no such port\"}]}\n"));
  // Without --lot the report covers the other lot too.
  const CommandResult all = Run("--report");
  EXPECT_THAT(all.out, HasSubstr("lot L-8: 1 board"));
}

// No --db-setup has run on this new cluster, so the report has no schema to read. It must say so
// and exit with 1, not report zero boards.
TEST_F(CliDatabase, TheReportRefusesASchemaItDoesNotKnow) {
  const CommandResult r = Run("--report");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("holds no uartburn schema"));
}

}  // namespace
}  // namespace uartburn::database
