// Profiles as an operator's station is set up from them, and the command line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>

#include "common/argument_reader.h"
#include "stationui/profile_words.h"
#include "stationui/station_language.h"
#include "stationui/station_launch.h"
#include "stationui/station_options.h"
#include "stationui/station_profile.h"
#include "stationui/station_window.h"
#include "tests/stationui/station_fixture.h"
#include "tests/support/command.h"

namespace uartburn {
namespace {

using stationui::ProfileError;

// Gives each test a folder, a usable image and that image's real hash, so a profile built from
// them fails only for what the test changes. Inside this namespace, testing:: means
// uartburn::testing; GoogleTest's own names need the leading ::testing.
class Profiles : public ::testing::Test {
 protected:
  // The hash is taken from the image just written, so it stays right if the fixture's image
  // content changes. The image must be written before it can be loaded.
  void SetUp() override {
    dir = testing::TempDir();
    imagePath = testing::WriteStationImage(dir);
    sha = LoadFirmwareImage(imagePath, false).sha256;
  }
  // The stream is a temporary that is destroyed at the end of its statement, so the text is
  // flushed and closed before the path is handed to a reader. Writing the same name again replaces
  // the file.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  // The extra text lands after the ports line, still inside [station], so each key in it needs its
  // own newline. The hash is a parameter so that a test can pass a wrong or malformed one.
  std::string Profile(const std::string& extra, const std::string& hash) {
    return "[station]\nimage=" + imagePath + "\nimage_sha256=" + hash +
           "\nports=/dev/serial/by-id/usb-FTDI_A-if00, usb-serial:B77\n" + extra;
  }
  // Returns an empty string when the profile loads. The callers search for a non-empty phrase, so
  // a profile that was wrongly accepted fails their check. Exceptions other than ProfileError pass
  // through and fail the test.
  std::string ErrorOf(const std::string& path) {
    try {
      stationui::LoadStationProfile(path);
    } catch (const ProfileError& e) {
      return e.what();
    }
    return "";
  }
  std::string dir, imagePath, sha;
};

TEST_F(Profiles, AProfileLoadsWithEveryKey) {
  const std::string path = Write("line1.ini", Profile("log=" + dir +
                                                          "/boards.jsonl\nsettle=0.5\n"
                                                          "max_attempts=5\nstation_id=line-1\n"
                                                          "sound=false\nlocked=true\n",
                                                      sha));
  const stationui::StationSetup setup = stationui::LoadStationProfile(path);
  EXPECT_EQ(setup.imagePath, imagePath);
  EXPECT_EQ(setup.imageSha256, sha);
  // The ports value is one comma-separated line, and the space after the comma must not end up in
  // the second name.
  EXPECT_EQ(setup.ports,
            (std::vector<std::string>{"/dev/serial/by-id/usb-FTDI_A-if00", "usb-serial:B77"}));
  EXPECT_EQ(setup.logPath, dir + "/boards.jsonl");
  EXPECT_DOUBLE_EQ(setup.settleSeconds, 0.5);
  EXPECT_EQ(setup.maxAttempts, 5);
  EXPECT_EQ(setup.stationId, "line-1");
  EXPECT_FALSE(setup.sound);
  EXPECT_TRUE(setup.locked);
  // What is left out keeps the command line's defaults.
  const stationui::StationSetup plain =
      stationui::LoadStationProfile(Write("plain.ini", Profile("", sha)));
  // Profile("", sha) sets none of the optional keys, so these values come from the defaults alone.
  EXPECT_DOUBLE_EQ(plain.settleSeconds, 1);
  EXPECT_EQ(plain.maxAttempts, 3);
  EXPECT_TRUE(plain.sound);
  EXPECT_FALSE(plain.locked);
}

TEST_F(Profiles, WhatTheSetUpViewSavesLoadsBackTheSame) {
  // The values differ from the defaults, for example settle 2.5 against 1, attempts 4 against 3
  // and sound false against true. A key lost in saving would come back as its default and show up
  // below.
  stationui::StationSetup setup;
  setup.imagePath = imagePath;
  setup.imageSha256 = sha;
  setup.ports = {"/dev/serial/by-id/usb-1", "usb-serial:XYZ", "/dev/ttyS0"};
  setup.logPath = dir + "/log.jsonl";
  setup.settleSeconds = 2.5;
  setup.maxAttempts = 4;
  // The space inside the value has to survive the round trip.
  setup.stationId = "bench 3";
  setup.sound = false;
  setup.locked = true;
  // The value itself contains an equals sign, so the reader must split the line at the first one
  // only.
  setup.database = "service=line3";
  setup.serialAt = "0x3000";
  setup.serialPool = "line3-mac";
  setup.serialLease = 16;
  const std::string path = dir + "/saved.ini";
  stationui::SaveStationProfile(path, setup);
  const stationui::StationSetup loaded = stationui::LoadStationProfile(path);
  EXPECT_EQ(loaded.imagePath, setup.imagePath);
  EXPECT_EQ(loaded.imageSha256, setup.imageSha256);
  EXPECT_EQ(loaded.ports, setup.ports);
  EXPECT_EQ(loaded.logPath, setup.logPath);
  EXPECT_DOUBLE_EQ(loaded.settleSeconds, setup.settleSeconds);
  EXPECT_EQ(loaded.maxAttempts, setup.maxAttempts);
  EXPECT_EQ(loaded.stationId, setup.stationId);
  EXPECT_EQ(loaded.sound, setup.sound);
  EXPECT_EQ(loaded.locked, setup.locked);
  EXPECT_EQ(loaded.database, setup.database);
  EXPECT_EQ(loaded.serialPool, setup.serialPool);
  EXPECT_EQ(loaded.serialLease, setup.serialLease);
  // imagePath is a regular file, so nothing can be created beneath it. The failed write must be
  // reported as ProfileError, not pass silently.
  EXPECT_THROW(stationui::SaveStationProfile(imagePath + "/p.ini", setup), ProfileError);
#ifdef UARTBURN_WITH_DATABASE
  // This check is built only with database support. A connection string with a password in it must
  // be refused, not written to the profile.
  setup.database = "host=db password=s3cret dbname=uartburn";
  try {
    stationui::SaveStationProfile(dir + "/secret.ini", setup);
    ADD_FAILURE() << "a password saved in a profile";
  } catch (const ProfileError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("database holds a password; put it in ~/.pgpass"));
    // The refusal must not repeat the password, since error text can end up on a screen or in a
    // log.
    EXPECT_THAT(e.what(), ::testing::Not(::testing::HasSubstr("s3cret")));
  }
#endif
}

TEST_F(Profiles, AProfileWhoseImageChangedRefusesToStartNamingBothHashes) {
  // Sixty-four hex digits form a well-shaped hash, so the profile still loads. The mismatch comes
  // out only when PrepareStation compares it with the image.
  const std::string other(64, 'a');
  const stationui::StationSetup setup =
      stationui::LoadStationProfile(Write("old.ini", Profile("", other)));
  try {
    stationui::PrepareStation(setup);
    // FAIL leaves the test at once, while the ADD_FAILURE used further down records the problem
    // and lets the remaining checks run.
    FAIL() << "started with another image";
  } catch (const stationui::LaunchError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(sha), std::string::npos) << message;
    EXPECT_NE(message.find(other), std::string::npos) << message;
    EXPECT_NE(message.find(imagePath), std::string::npos) << message;
  }
  // An adapter kept by its USB serial must be plugged in.
  stationui::StationSetup unplugged = setup;
  // The right hash is put back so that the image check passes and the missing adapter is what
  // causes the refusal.
  unplugged.imageSha256 = sha;
  unplugged.ports = {"usb-serial:NOT-HERE-42"};
  try {
    stationui::PrepareStation(unplugged);
    ADD_FAILURE() << "started without the adapter";
  } catch (const stationui::LaunchError& e) {
    EXPECT_NE(std::string(e.what()).find("no connected adapter has the USB serial number "
                                         "NOT-HERE-42"),
              std::string::npos)
        << e.what();
  }
  // The program says it and opens no window.
  const testing::CommandResult r =
      testing::RunCommand(std::string(UARTBURN_STATION_BINARY) + " --profile " + dir + "/old.ini");
  // The real program is run on the old.ini written above. It must exit with 2 and put the expected
  // hash on standard error.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("the profile expects " + other), std::string::npos) << r.err;
}

TEST_F(Profiles, AProfileThatCannotBeUsedIsRefusedWithWhatToChange) {
  struct BadCase {
    const char* name;
    std::string text;
    const char* says;
  };
  // Each entry breaks one rule, and the phrase beside it must appear in the error. In the last
  // one, 70 * 1024 gives 71680 characters, above the limit of 64 KiB, which is 65536 bytes.
  const BadCase cases[] = {
      {"misspelt.ini", Profile("lockd=true\n", sha), "unknown key 'lockd'"},
      {"nogroup.ini", "image=x\n", "has no [station] group"},
      {"noimage.ini", "[station]\nimage_sha256=" + sha + "\nports=/dev/ttyS0\n", "no image="},
      {"badhash.ini", Profile("", "12ab"), "64 hex digits"},
      {"noports.ini", "[station]\nimage=" + imagePath + "\nimage_sha256=" + sha + "\n",
       "no ports="},
      {"settle.ini", Profile("settle=-1\n", sha), "settle needs a positive number"},
      {"attempts.ini", Profile("max_attempts=lots\n", sha), "max_attempts needs a count"},
      {"flag.ini", Profile("locked=maybe\n", sha), "locked must be true or false"},
      {"lease.ini", Profile("serial_lease=0\n", sha), "serial_lease needs a count from 1"},
      {"poolstate.ini",
       Profile("serial_at=0x3000\nserial_pool=line\nserial_state=s\ndatabase=service=x\n", sha),
       "serial_pool takes its values from the database's pool; serial_state is for a local"},
      {"huge.ini", Profile(std::string(70 * 1024, '#') + "\n", sha), "larger than 64 KiB"},
  };
  for (const BadCase& c : cases) {
    const std::string message = ErrorOf(Write(c.name, c.text));
    EXPECT_NE(message.find(c.says), std::string::npos) << c.name << ": " << message;
  }
  EXPECT_NE(ErrorOf(dir + "/absent.ini").find("does not exist; save one"), std::string::npos);
  // The folder itself is passed as the profile: it exists, so it must get a different message from
  // the absent file.
  EXPECT_NE(ErrorOf(dir).find("is not a regular file"), std::string::npos);
}

TEST_F(Profiles, ItsErrorsAreSaidInTheWindowsLanguageWithAMissingHashSaidAsSuch) {
  // Runs one use and returns a copy of its ProfileError, so the error can be examined after the
  // catch block has ended. An empty result means nothing was thrown.
  const auto error = [&](const std::function<void()>& use) -> std::optional<ProfileError> {
    try {
      use();
    } catch (const ProfileError& e) {
      return e;
    }
    return std::nullopt;
  };
  // CheckProfileImage is given this setup and the image's real hash directly, so the changed-image
  // case needs no profile file.
  stationui::StationSetup pinned;
  pinned.imagePath = imagePath;
  pinned.imageSha256 = std::string(64, 'a');
  struct Case {
    const char* name;
    std::function<void()> use;
    const char* english;  // in the window's English, as in the message
    const char* chinese;
  };
  // The lambdas capture by reference and run only in the loop below, while the fixture's members
  // and pinned are still alive.
  const Case cases[] = {
      {"a misspelt key",
       [&] { stationui::LoadStationProfile(Write("k.ini", Profile("lockd=true\n", sha))); },
       "unknown key 'lockd'", "未知的键“lockd”"},
      {"no hash",
       [&] {
         stationui::LoadStationProfile(
             Write("h.ini", "[station]\nimage=" + imagePath + "\nports=/dev/ttyS0\n"));
       },
       "no image_sha256= given", "缺少 image_sha256="},
      {"a changed image", [&] { stationui::CheckProfileImage(pinned, sha); }, "the profile expects",
       "配置文件要求"},
      {"no such profile", [&] { stationui::LoadStationProfile(dir + "/absent.ini"); },
       "does not exist", "不存在"},
  };
  for (const Case& c : cases) {
    const std::optional<ProfileError> e = error(c.use);
    // The error is dereferenced in the following lines, so the test has to stop here if nothing
    // was thrown.
    ASSERT_TRUE(e) << c.name;
    EXPECT_NE(std::string(e->what()).find(c.english), std::string::npos) << c.name;
    EXPECT_NE(stationui::ProfileWords(*e).toStdString().find(c.english), std::string::npos)
        << c.name;
    // Created only after the English check and destroyed at the end of each pass. The next case's
    // English check relies on the language being back by then.
    const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
    const std::string words = stationui::ProfileWords(*e).toStdString();
    EXPECT_NE(words.find(c.chinese), std::string::npos) << c.name << ": " << words;
  }
}

// A profile's key goes through its option's own reading and checks: what the command line
// takes, the profile takes as the same value; what it refuses, the profile refuses with the
// problem as data, for the window's words.
TEST_F(Profiles, AKeyIsReadAndCheckedAsItsOptionIs) {
  struct Case {
    const char* key;
    const char* value;
  };
  // The keys are in the profile's spelling. Accepted and refused values are mixed, and the table
  // does not say which is which: the test asks only that both readers agree.
  const Case cases[] = {
      {"settle", "0x10"},
      {"settle", "61"},
      {"max_attempts", "+3"},
      {"max_attempts", "2.5"},
      {"count", "7"},
      {"count", "0"},
      {"serial_lease", "0"},
      {"on_result_timeout", "2.5"},
      {"on_result_timeout", "inf"},
      {"on_result_required", "true"},
  };
  for (const Case& c : cases) {
    std::string option = std::string("--") + c.key;
    // Turns a key into its option: max_attempts becomes --max-attempts. The leading dashes are
    // unaffected, since only underscores are replaced.
    std::replace(option.begin(), option.end(), '_', '-');
    std::vector<std::string> args = {"--on-result", "mes-push", "--port", "a", option};
    // On the command line this option is a bare flag, while the profile writes it as
    // on_result_required=true. Passing the value here would add a stray argument.
    if (std::string(c.key) != "on_result_required") args.push_back(c.value);
    args.push_back("img.bin");
    std::optional<stationui::StationSetup> byOption;
    try {
      // A refusal leaves byOption empty, which is a result to compare, not a test failure.
      byOption = stationui::ParseStationOptions(args).setup;
    } catch (const UsageError&) {
    }
    const std::string path =
        // A file of its own: Qt keeps a profile it read, by its name, size and time.
        Write("key" + std::to_string(&c - cases) + ".ini",
              Profile("on_result=mes-push\n" + std::string(c.key) + "=" + c.value + "\n", sha));
    std::optional<stationui::StationSetup> byProfile;
    try {
      byProfile = stationui::LoadStationProfile(path);
    } catch (const ProfileError& e) {
      // A refusal must carry a specific kind of problem, because Other would leave the window with
      // no data to word it from.
      EXPECT_NE(e.setting.kind, station::RunProblem::Kind::Other) << c.key << "=" << c.value;
    }
    const std::string what = std::string(c.key) + "=" + c.value;
    // Stops the test when one side accepts and the other refuses, so that byProfile is never
    // dereferenced while empty.
    ASSERT_EQ(byProfile.has_value(), byOption.has_value()) << what;
    if (!byOption) continue;
    EXPECT_DOUBLE_EQ(byProfile->settleSeconds, byOption->settleSeconds) << what;
    EXPECT_EQ(byProfile->maxAttempts, byOption->maxAttempts) << what;
    EXPECT_EQ(byProfile->count, byOption->count) << what;
    EXPECT_EQ(byProfile->serialLease, byOption->serialLease) << what;
    EXPECT_DOUBLE_EQ(byProfile->onResultTimeoutSeconds, byOption->onResultTimeoutSeconds) << what;
    EXPECT_EQ(byProfile->onResultRequired, byOption->onResultRequired) << what;
  }
}

TEST(StationOptions, TheCommandLine) {
  using stationui::ParseStationOptions;
  // Mixes the accepted forms: --port and its short -p, a value joined by an equals sign, and
  // values as separate words. The ports must keep their order.
  const stationui::StationOptions full = ParseStationOptions(
      {"--port", "a", "-p", "b", "--log=l.jsonl", "--settle", "0.5", "--max-attempts", "2",
       "--station-id", "s1", "--json", "--quiet", "--lang", "zh", "img.bin"});
  EXPECT_TRUE(full.startNow);
  EXPECT_EQ(full.setup.ports, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(full.setup.logPath, "l.jsonl");
  EXPECT_DOUBLE_EQ(full.setup.settleSeconds, 0.5);
  EXPECT_EQ(full.setup.maxAttempts, 2);
  EXPECT_EQ(full.setup.stationId, "s1");
  EXPECT_TRUE(full.setup.json);
  EXPECT_TRUE(full.quiet);
  EXPECT_EQ(full.lang, "zh");
  EXPECT_EQ(full.setup.imagePath, "img.bin");
  EXPECT_FALSE(ParseStationOptions({}).startNow);  // the set-up view
  // A profile replaces the image and ports on the command line, so neither is required here.
  EXPECT_EQ(ParseStationOptions({"--profile", "p.ini", "--quiet"}).profilePath, "p.ini");

  // Each line pairs arguments with a phrase the error must contain. In the control character case
  // the message cuts the name at the escape byte, giving 'tty...', so the raw sequence is not
  // echoed to a terminal.
  const std::pair<std::vector<std::string>, const char*> bad[] = {
      {{"--port", "a"}, "exactly one IMAGE"},
      {{"img.bin"}, "no --port given"},
      {{"--settle", "0", "--port", "a", "i"}, "--settle needs a positive number"},
      {{"--max-attempts", "0", "--port", "a", "i"}, "--max-attempts needs a count from 1"},
      {{"--lang", "fr"}, "--lang needs 'zh' or 'en'"},
      {{"--profile", "p.ini", "--port", "a"}, "give none of them with it"},
      {{"--log", "a", "--log", "b", "--port", "a", "i"}, "--log given twice"},
      {{"--frobnicate"}, "unknown option"},
      {{"--port", "tty\x1b[2JUSB0", "i"}, "--port 'tty...' holds a control character"},
      {{"--profile", "a.ini", "--profile", "b.ini"}, "--profile given twice"},
      {{"--count", "1", "--count", "3", "--port", "a", "i"}, "--count given twice"},
      {{"--lang", "en", "--lang", "zh"}, "--lang given twice"},
  };
  for (const auto& [args, says] : bad) {
    try {
      ParseStationOptions(args);
      ADD_FAILURE() << says;
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
    }
  }
}

TEST(StationOptions, HelpAndVersionNeedNoDisplay) {
  const std::string program = UARTBURN_STATION_BINARY;
  // The variable names no usable Qt platform, so a run that tried to set up the display first
  // would fail before printing the help.
  const testing::CommandResult help =
      testing::RunCommand("QT_QPA_PLATFORM=none " + program + " --help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("usage: uartburn-station"), std::string::npos);
  const testing::CommandResult version =
      testing::RunCommand("QT_QPA_PLATFORM=none " + program + " --version");
  EXPECT_EQ(version.exitCode, 0);
  // rfind with position 0 can match only at the start, so this checks that the output begins with
  // the program's name.
  EXPECT_EQ(version.out.rfind("uartburn-station ", 0), 0u) << version.out;
  const testing::CommandResult bad = testing::RunCommand(program + " --port");
  // An option without its value is a usage error: exit code 2, with the reason on standard error.
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("--port needs a value"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace uartburn
