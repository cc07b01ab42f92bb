// Who flashes, how many, the value in every board and the result hook, as the station window
// takes them from its command line and its profiles: the CLI's meanings and limits.
#include <gtest/gtest.h>

#include <fstream>

#include "cli/cli_options.h"
#include "common/argument_reader.h"
#include "stationui/setup_view.h"
#include "stationui/station_launch.h"
#include "stationui/station_options.h"
#include "stationui/station_profile.h"
#include "stationui/trace_setup.h"
#include "tests/stationui/station_fixture.h"

namespace uartburn {
namespace {

using stationui::ParseStationOptions;
using stationui::StationSetup;

// Appends a port and an image path after the options under test, so each case spells out just what
// it is about. The tail has to come last: a list ending in an option that still lacks its value
// would take "--port" as that value.
std::vector<std::string> With(std::vector<std::string> args) {
  args.insert(args.end(), {"--port", "a", "img.bin"});
  return args;
}

TEST(TraceOptions, TheCliOptionsMeanTheSame) {
  const StationSetup setup = ParseStationOptions(With({"--operator",
                                                       "Zoë K",
                                                       "--lot",
                                                       "L-2026-51",
                                                       "--work-order",
                                                       "WO-77",
                                                       "--count",
                                                       "500",
                                                       "--ask-operator",
                                                       "--log",
                                                       "/srv/b.jsonl",
                                                       "--serial-at",
                                                       "0x1F000",
                                                       "--serial-format",
                                                       "hex:6",
                                                       "--serial-start",
                                                       "0x0011223300",
                                                       "--on-result",
                                                       "mes-push --line 3",
                                                       "--on-result-timeout",
                                                       "2.5",
                                                       "--on-result-required"}))
                                 .setup;
  EXPECT_EQ(setup.operatorName, "Zoë K");
  EXPECT_EQ(setup.lot, "L-2026-51");
  EXPECT_EQ(setup.workOrder, "WO-77");
  EXPECT_EQ(setup.count, 500);
  EXPECT_TRUE(setup.askOperator);
  EXPECT_DOUBLE_EQ(setup.onResultTimeoutSeconds, 2.5);
  EXPECT_TRUE(setup.onResultRequired);
  EXPECT_EQ(stationui::HookWordsOf(setup, stationui::SettingNames::Options),
            (std::vector<std::string>{"mes-push", "--line", "3"}));
  // Parsing keeps the serial options as text in the setup; this call turns them into numbers. The
  // start 0x0011223300 reads as 287453952, its leading zeros changing nothing, while the six bytes
  // of width come from "hex:6" and not from the digits of the start.
  const auto serial = stationui::SerialSettingsOf(setup, stationui::SettingNames::Options);
  ASSERT_TRUE(serial);
  EXPECT_EQ(serial->offset, 0x1F000u);
  EXPECT_EQ(serial->format.width, 6);
  EXPECT_EQ(serial->start, 0x0011223300u);
  // Kept beside the log, where a CLI station logging into that folder keeps it too.
  EXPECT_EQ(serial->statePath, "/srv/uartburn-serial-state");
  // Without them: nothing in the records, no count, no value, no hook.
  const StationSetup plain = ParseStationOptions(With({})).setup;
  EXPECT_FALSE(plain.operatorName);
  EXPECT_EQ(plain.count, 0);
  // An absent result means no serial values were asked for. Options that are only partly given are
  // refused instead, as the next test shows.
  EXPECT_FALSE(stationui::SerialSettingsOf(plain, stationui::SettingNames::Options));
  EXPECT_TRUE(stationui::HookWordsOf(plain, stationui::SettingNames::Options).empty());
}

TEST(TraceOptions, WhatCannotBeUsedIsRefusedBeforeTheWindowOpens) {
  // Each row pairs arguments with a fragment the message must contain. Limits are tried one step
  // past the edge: 201 characters against 200, and 0x100000000, the first value four bytes cannot
  // hold. Rows about some other serial fault pass "--log l", so that a missing place for the state
  // file cannot be what is refused; the row without it checks that refusal itself.
  const std::pair<std::vector<std::string>, const char*> bad[] = {
      {With({"--operator", "a\tb"}), "--operator holds a control character"},
      {With({"--lot", std::string(201, 'x')}), "--lot is longer than 200 characters"},
      {With({"--work-order", "x", "--work-order", "y"}), "--work-order given twice"},
      {With({"--count", "0"}), "--count needs a count from 1"},
      {With({"--count", "many"}), "--count needs a count from 1"},
      {With({"--serial-format", "u32le", "--serial-start", "1", "--log", "l"}), "need --serial-at"},
      {With({"--serial-at", "0x3000", "--serial-start", "1", "--log", "l"}),
       "--serial-at needs --serial-format"},
      {With({"--serial-at", "0x3000", "--serial-format", "u32le", "--log", "l"}),
       "either --serial-start or --serial-list"},
      {With({"--serial-at", "0x100", "--serial-format", "u32le", "--serial-start", "1", "--log",
             "l"}),
       "--serial-at 0x100: the value's 4 bytes must lie in blocks 12..125"},
      {With({"--serial-at", "0x3000", "--serial-format", "u17", "--serial-start", "1", "--log",
             "l"}),
       "unknown --serial-format 'u17'"},
      {With({"--serial-at", "0x3000", "--serial-format", "u32le", "--serial-start", "0x100000000",
             "--log", "l"}),
       "--serial-start "},
      {With({"--serial-at", "0x3000", "--serial-format", "u32le", "--serial-start", "1"}),
       "needs --serial-state FILE (or --log FILE"},
      {With({"--on-result", "sh -c 'open"}), "--on-result 'sh -c 'open'"},
      {With({"--on-result-required"}), "need --on-result"},
      {With({"--on-result", "x", "--on-result-timeout", "0"}), "--on-result-timeout needs a"},
  };
  for (const auto& [args, says] : bad) {
    try {
      // Reaching the next line means the arguments were accepted. ADD_FAILURE records that and
      // lets the loop go on, so one run reports each row that fails. An exception other than
      // UsageError is not caught here and ends the test.
      ParseStationOptions(args);
      ADD_FAILURE() << says;
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << says << ": " << e.what();
    }
  }
}

// Inside uartburn a plain testing:: finds uartburn::testing, the project's own helpers, so
// GoogleTest's base class needs its leading colons. Each test gets a new fixture object, with its
// image written and hashed again by SetUp.
class TraceProfiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::TempDir();
    imagePath = testing::WriteStationImage(dir);
    sha = LoadFirmwareImage(imagePath, false).sha256;
  }
  // Writes a profile that is complete but for `extra`, which lands last in the [station] section,
  // so an error comes from the keys under test. The counter gives each call its own file: p1.ini,
  // then p2.ini. The stream is a temporary, closed at the end of its statement, so the text is on
  // disk before the path is returned.
  std::string Write(const std::string& extra) {
    const std::string path = dir + "/p" + std::to_string(++written) + ".ini";
    std::ofstream(path) << "[station]\nimage=" << imagePath << "\nimage_sha256=" << sha
                        << "\nports=/dev/ttyS0\nlog=" << dir << "/b.jsonl\n"
                        << extra;
    return path;
  }
  // Returns the refusal's text, or an empty string when the profile loads. Since the callers
  // search for a non-empty fragment, a profile accepted by mistake fails their check too.
  std::string ErrorOf(const std::string& extra) {
    try {
      stationui::LoadStationProfile(Write(extra));
    } catch (const stationui::ProfileError& e) {
      return e.what();
    }
    return "";
  }
  std::string dir, imagePath, sha;
  int written = 0;
};

TEST_F(TraceProfiles, TheKeysLoadAndWhatIsSavedLoadsBackTheSame) {
  const StationSetup setup = stationui::LoadStationProfile(
      Write("operator=\"K, Zoë\"\nlot=L-51\nwork_order=WO-77\nask_operator=true\ncount=500\n"
            "serial_at=0x3010\nserial_format=ascii:8\nserial_list=" +
            dir + "/serials.txt\nserial_state=" + dir +
            "/line3.state\non_result=\"sh -c 'cat >> all.jsonl'\"\non_result_timeout=4\n"
            "on_result_required=true\n"));
  EXPECT_EQ(setup.operatorName, "K, Zoë");  // quoted: its comma stays
  EXPECT_EQ(setup.lot, "L-51");
  EXPECT_EQ(setup.workOrder, "WO-77");
  EXPECT_TRUE(setup.askOperator);
  EXPECT_EQ(setup.count, 500);
  EXPECT_EQ(setup.serialAt, "0x3010");
  EXPECT_EQ(setup.serialFormat, "ascii:8");
  EXPECT_EQ(setup.serialList, dir + "/serials.txt");
  EXPECT_EQ(setup.serialState, dir + "/line3.state");
  // The outer double quotes belong to the profile and are gone; the single quotes belong to the
  // hook's command line and must survive for the later split into words.
  EXPECT_EQ(setup.onResult, "sh -c 'cat >> all.jsonl'");
  EXPECT_DOUBLE_EQ(setup.onResultTimeoutSeconds, 4);
  EXPECT_TRUE(setup.onResultRequired);

  const std::string saved = dir + "/saved.ini";
  // The operator's comma makes this more than a copy: a comma outside double quotes is refused on
  // loading, so saving has to put the quotes back. Fields are compared one by one, so a new
  // setting needs its own line here to be covered.
  stationui::SaveStationProfile(saved, setup);
  const StationSetup loaded = stationui::LoadStationProfile(saved);
  EXPECT_EQ(loaded.operatorName, setup.operatorName);
  EXPECT_EQ(loaded.lot, setup.lot);
  EXPECT_EQ(loaded.workOrder, setup.workOrder);
  EXPECT_EQ(loaded.askOperator, setup.askOperator);
  EXPECT_EQ(loaded.count, setup.count);
  EXPECT_EQ(loaded.serialAt, setup.serialAt);
  EXPECT_EQ(loaded.serialFormat, setup.serialFormat);
  EXPECT_EQ(loaded.serialList, setup.serialList);
  EXPECT_EQ(loaded.serialState, setup.serialState);
  EXPECT_EQ(loaded.onResult, setup.onResult);
  EXPECT_DOUBLE_EQ(loaded.onResultTimeoutSeconds, setup.onResultTimeoutSeconds);
  EXPECT_EQ(loaded.onResultRequired, setup.onResultRequired);
}

TEST_F(TraceProfiles, AKeyThatCannotBeUsedNamesTheKeyAndTheFix) {
  // The messages name profile keys, such as serial_at, where the command line's name options, such
  // as --serial-at. The range row has its end one below its start, 4 against 5.
  const std::pair<std::string, const char*> bad[] = {
      {"operator=K, Zoë\n", "operator holds a comma; put the whole value in double quotes"},
      {"lot=\"\"\n", "lot is empty"},
      {"count=0\n", "count needs a count from 1"},
      {"ask_operator=sometimes\n", "ask_operator must be true or false"},
      {"serial_format=u32le\nserial_start=1\n", "need serial_at"},
      {"serial_at=0x3000\nserial_format=u32le\n", "either serial_start or serial_list"},
      {"serial_at=0x3000\nserial_format=u32le\nserial_start=5\nserial_end=4\n",
       "serial_end 4 is below serial_start 5"},
      {"on_result_required=true\n", "need on_result"},
      {"on_result=\"sh -c 'open\"\n", "on_result 'sh -c 'open'"},
      {"on_result=x\non_result_timeout=soon\n", "on_result_timeout needs a positive"},
  };
  for (const auto& [extra, says] : bad) {
    const std::string message = ErrorOf(extra);
    EXPECT_NE(message.find(says), std::string::npos) << extra << ": " << message;
  }
}

TEST_F(TraceProfiles, AStationWithoutASerialValueLeftDoesNotStart) {
  const std::string list = dir + "/serials.txt";
  // A comment line counts as no value, so the list exists and can be read but has nothing to give
  // the first board.
  std::ofstream(list) << "# none yet\n";
  StationSetup setup = testing::FakeSetup(dir, 1);
  setup.logPath = dir + "/b.jsonl";
  setup.serialAt = "0x3010";
  setup.serialFormat = "u32le";
  setup.serialList = list;
  try {
    stationui::PrepareStation(setup);
    // FAIL returns from the test rather than throwing, so the handler below cannot swallow it. The
    // handler then wants the list's path in the message, which tells the operator which file to
    // fill.
    FAIL() << "started without a value for its first board";
  } catch (const stationui::LaunchError& e) {
    EXPECT_NE(std::string(e.what()).find(list), std::string::npos) << e.what();
  }
  // Append mode keeps the comment line; opening without it would empty the file first. The same
  // setup is then prepared again, so the list must be read afresh at each start, and the one
  // remaining value is 41.
  std::ofstream(list, std::ios::app) << "41\n";
  const auto prepared = stationui::PrepareStation(setup);
  ASSERT_TRUE(prepared->serials);
  EXPECT_EQ(prepared->serials->Remaining(), 1u);
}

TEST_F(TraceProfiles, AHookProgramThatCannotRunKeepsTheStationFromStarting) {
  StationSetup setup = testing::FakeSetup(dir, 1);
  // The message must name the program alone, without its arguments, so the command line is split
  // into words before the check.
  setup.onResult = "/nonexistent/mes-push --line 3";
  try {
    stationui::PrepareStation(setup);
    FAIL() << "started with a hook that cannot run";
  } catch (const stationui::LaunchError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/mes-push does not exist"), std::string::npos)
        << e.what();
  }
  // A bare program name must be accepted as well as a path. Only the hook differs from the refused
  // setup, so the refusal above came from the hook.
  setup.onResult = "sh -c 'exit 0'";
  EXPECT_NO_THROW(stationui::PrepareStation(setup));
}

TEST_F(TraceProfiles, ARangesEndFromAProfileBoundsTheValuesAndIsSavedAgain) {
  StationSetup setup = testing::FakeSetup(dir, 1);
  setup.logPath = dir + "/b.jsonl";
  setup.serialAt = "0x3010";
  setup.serialFormat = "hex:6";
  setup.serialStart = "00:1B:C5:0C:30:00";
  // Both ends count: 0x37FF - 0x3000 + 1 = 0x800, the 2048 values expected below. Leaving out the
  // last one would give 2047.
  setup.serialEnd = "00:1B:C5:0C:37:FF";
  const auto prepared = stationui::PrepareStation(setup);
  ASSERT_TRUE(prepared->serials);
  EXPECT_EQ(prepared->serials->Remaining(), 2048u);  // this host's half of an MA-S block
  // Set after PrepareStation, so the start does not see it. It has the 64 characters of a SHA-256
  // in hex but is made up, so the load below relies on the hash not being compared with the image
  // at that point.
  setup.imageSha256 = std::string(64, 'a');
  const std::string saved = dir + "/range.ini";
  stationui::SaveStationProfile(saved, setup);
  EXPECT_EQ(stationui::LoadStationProfile(saved).serialEnd, setup.serialEnd);
}

TEST(TraceSetUpView, WhatItHasNoFieldForGoesOnAsGivenAndItsOwnFieldsAreRead) {
  StationSetup given;
  given.imagePath = "/srv/fw.bin";
  given.operatorName = "Zoë K";
  given.serialAt = "0x3010";
  given.serialFormat = "u32le";
  given.serialStart = "100";
  given.serialState = "/srv/line3.state";
  given.onResult = "mes-push --line 3";
  given.onResultRequired = true;
  given.json = true;
  given.count = 500;
  stationui::SetupView view;
  // Fill hands the view a whole setup and Setup gives one back. Settings the view does not show
  // have to be carried from one to the other, or starting from the window would silently drop the
  // serial values or the hook.
  view.Fill(given);
  StationSetup shown = view.Setup();
  EXPECT_EQ(shown.operatorName, given.operatorName);
  EXPECT_EQ(shown.serialAt, given.serialAt);
  EXPECT_EQ(shown.serialStart, given.serialStart);
  EXPECT_EQ(shown.serialState, given.serialState);
  EXPECT_EQ(shown.onResult, given.onResult);
  EXPECT_TRUE(shown.onResultRequired);
  EXPECT_TRUE(shown.json);
  EXPECT_EQ(shown.count, 500);
  EXPECT_FALSE(shown.askOperator);
  // The count and asking at Start are the view's own fields.
  given.count = 0;
  given.askOperator = true;
  // Filling the same view a second time must replace what the first left: the count goes from 500
  // back to 0 and asking goes from off to on.
  view.Fill(given);
  shown = view.Setup();
  EXPECT_EQ(shown.count, 0);
  EXPECT_TRUE(shown.askOperator);
}

}  // namespace
}  // namespace uartburn

namespace uartburn {
namespace {

// One rule for the station id wherever it is given: the command lines of both programs, a
// profile and the set-up view (which starts through PrepareStation); characters, not bytes.
TEST_F(TraceProfiles, TheStationIdHasOneRuleOnEveryPath) {
  // The character takes three bytes in UTF-8, so this id has 200 characters in 600 bytes. A limit
  // counted in bytes would refuse it; one more character makes 201 and must be refused.
  const std::string chinese200 = [] {
    std::string id;
    for (int i = 0; i < 200; ++i) id += "线";
    return id;
  }();
  // An empty text marks an id that must be accepted; otherwise it is the refusal as the command
  // lines word it.
  const std::pair<std::string, const char*> cases[] = {
      {"line\t3", "--station-id holds a control character"},
      {std::string(300, 'x'), "--station-id is longer than 200 characters"},
      {chinese200 + "线", "--station-id is longer than 200 characters"},
      {chinese200, ""},
      {"line 3", ""},
  };
  for (const auto& [id, says] : cases) {
    // Runs one way of giving the id and checks the outcome against `says`. The copy into a
    // std::string makes the comparisons with "" compare text and not pointers. Catching
    // std::exception lets one check serve all the paths, whose error types differ.
    const auto refusal = [&, says = std::string(says)](auto attempt, const std::string& path) {
      try {
        attempt();
        EXPECT_EQ(says, "") << path << " took " << id.size() << " bytes";
      } catch (const std::exception& e) {
        EXPECT_NE(says, "") << path << ": " << e.what();
        // Drops the first word, "--station-id", since a path may name the setting differently, and
        // looks for the rest, such as "holds a control character". For an accepted id find gives
        // npos, adding 1 wraps to 0 and the empty text is found anywhere, so a wrong refusal is
        // reported by the check above alone.
        EXPECT_NE(std::string(e.what()).find(says.substr(says.find(' ') + 1)), std::string::npos)
            << path << ": " << e.what();
      }
    };
    refusal(
        [&] {
          cli::ParseCliOptions({"--port", "a", "--station-id", id, "img.bin"});
        },
        "uartburn-cli");
    refusal([&] { ParseStationOptions(With({"--station-id", id})); }, "uartburn-station");
    // A new setup for each id, which skips option parsing altogether: PrepareStation must apply
    // the rule itself.
    StationSetup setup = testing::FakeSetup(dir, 1);
    setup.stationId = id;
    refusal([&] { stationui::PrepareStation(setup); }, "the set-up view");
    if (id.find('\t') == std::string::npos) {  // an INI value holds no tab
      refusal([&] { stationui::LoadStationProfile(Write("station_id=" + id + "\n")); },
              "a profile");
    }
  }
}

}  // namespace
}  // namespace uartburn
