// With the window in Chinese, every status, reason, cause, hook result and set-up error is in
// Chinese: built from the typed values, never from a lower layer's English words.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "stationui/profile_words.h"
#include "stationui/station_language.h"
#include "stationui/station_launch.h"
#include "stationui/station_profile.h"
#include "stationui/station_window.h"
#include "stationui/status_words.h"
#include "stationui/system_error_words.h"
#include "stationui/tile_look.h"
#include "tests/stationui/station_fixture.h"

namespace uartburn {
namespace {

using station::HookOutcome;
using station::RunProblem;
using station::SlotCause;
using station::SlotState;
using station::SlotStatus;

// A lower layer's English, as a port or the log words it: never on a Chinese screen.
const std::string EnglishDetail = "/dev/ttyUSB3: the line was hung up";

// The English words left in `text` once the names of things are taken out: the port and
// program names and setting keys given (`names`), hex values, and the units and acronyms a
// Chinese screen writes as they are.
QStringList EnglishWords(QString text, const QStringList& names = {}) {
  for (const QString& name : names) text.remove(name);
  text.remove(QRegularExpression("0x[0-9A-Fa-f]+"));
  static const QStringList Kept{"s", "ms", "KiB", "USB", "CRC", "SHA", "INI", "dialout"};
  QStringList english;
  QRegularExpressionMatchIterator words = QRegularExpression("[A-Za-z]+").globalMatch(text);
  while (words.hasNext()) {
    const QString word = words.next().captured();
    if (!Kept.contains(word)) english << word;
  }
  return english;
}

#define EXPECT_CHINESE(text, names, what)                                         \
  do {                                                                            \
    const QString shown = (text);                                                 \
    EXPECT_TRUE(EnglishWords(shown, names).isEmpty())                             \
        << (what) << ": " << shown.toStdString()                                  \
        << "\n  English: " << EnglishWords(shown, names).join(' ').toStdString(); \
    EXPECT_FALSE(shown.trimmed().isEmpty()) << (what);                            \
  } while (0)

// Every state and cause the engine names (a kind added later is named too, for the JSON, and
// so is rendered here).
std::vector<SlotState> AllStates() {
  std::vector<SlotState> states;
  for (int i = 0; std::string(station::SlotStateName(static_cast<SlotState>(i))) != "unknown"; ++i)
    states.push_back(static_cast<SlotState>(i));
  return states;
}
std::vector<SlotCause> AllCauses() {
  std::vector<SlotCause> causes;
  for (int i = 0; std::string(station::SlotCauseName(static_cast<SlotCause>(i))) != "unknown"; ++i)
    causes.push_back(static_cast<SlotCause>(i));
  return causes;
}

std::vector<DownloadOutcome> AllOutcomes() {
  std::vector<DownloadOutcome> outcomes;
  for (int step = 0; step <= static_cast<int>(DownloadStep::End); ++step) {
    for (int kind = 0; kind <= static_cast<int>(ReasonKind::Other); ++kind) {
      for (int code : {0, 0xE2}) {
        for (bool hungUp : {false, true}) {
          DownloadOutcome o;
          o.step = static_cast<DownloadStep>(step);
          o.block = 12;
          o.chunk = 4;
          o.reason = {static_cast<ReasonKind>(kind), code, EnglishDetail, hungUp};
          outcomes.push_back(o);
        }
      }
    }
  }
  return outcomes;
}

std::vector<PortError> AllOpenErrors() {
  std::vector<PortError> errors;
  for (int kind = 0; kind <= static_cast<int>(PortError::Kind::Other); ++kind) {
    for (bool withFacts : {false, true}) {
      PortError e(static_cast<PortError::Kind>(kind), "/dev/ttyUSB3: permission denied");
      if (withFacts) {
        e.device = "/dev/ttyUSB3";
        e.holders = {{812, "minicom"}, {900, ""}};
        e.systemCode = EIO;
      }
      errors.push_back(e);
    }
  }
  return errors;
}

class ChineseWords : public ::testing::Test {
 protected:
  stationui::StationLanguage chinese_{stationui::StationLocale("zh")};
  const QStringList names_{"/dev/ttyUSB3", "ttyUSB3", "minicom"};
};

TEST_F(ChineseWords, EveryStatusOfEveryCauseIsInChinese) {
  ASSERT_TRUE(chinese_.Chinese());
  std::vector<SlotStatus> statuses;
  for (SlotState state : AllStates()) {
    for (SlotCause cause : AllCauses()) {
      SlotStatus s{state, cause, EnglishDetail};
      s.board = 3;
      s.attempt = 2;
      s.maxAttempts = 3;
      s.count = 4;
      statuses.push_back(s);
      s.hungUp = true;
      statuses.push_back(s);
      s.hungUp = false;
      // Every outcome where one is shown; one elsewhere, to show it is not read there.
      const bool showsOutcome = state == SlotState::Failed || cause == SlotCause::FailedAttempts;
      const std::vector<DownloadOutcome> outcomes = AllOutcomes();
      for (std::size_t i = 0; i < (showsOutcome ? outcomes.size() : 1); ++i) {
        const DownloadOutcome& o = outcomes[outcomes.size() - 1 - i];
        s.lastResult = o;
        statuses.push_back(s);
      }
      s.lastResult.reset();
      for (const PortError& e : AllOpenErrors()) {
        s.openError = e;
        statuses.push_back(s);
      }
    }
  }
  for (const SlotStatus& s : statuses) {
    stationui::TileModel model;
    model.label = "ttyUSB3";
    model.status = s;
    const stationui::TileLook look = stationui::DescribeTile(model);
    const std::string what =
        std::string(station::SlotStateName(s.state)) + "/" + station::SlotCauseName(s.cause);
    EXPECT_CHINESE(look.word, names_, what);
    if (!look.detail.isEmpty()) EXPECT_CHINESE(look.detail, names_, what);
    if (HasFailure()) break;  // the first status with English is enough to read
  }
}

TEST_F(ChineseWords, EveryWhereAndWhyOfADownloadIsInChinese) {
  for (const DownloadOutcome& o : AllOutcomes()) {
    EXPECT_CHINESE(stationui::OutcomeWords(o), names_, DescribeOutcome(o));
    if (HasFailure()) break;
  }
  DownloadOutcome chunk;
  chunk.step = DownloadStep::ChunkWrite;
  chunk.block = 12;
  chunk.chunk = 4;
  chunk.reason = ReasonForResult(0xE2);
  // The operator counts chunks from 1: the fifth chunk, 4 in the records.
  EXPECT_EQ(stationui::OutcomeWords(chunk), QString("数据块 12 第 5 包：设备返回状态 0xE2"));
  DownloadOutcome lost = chunk;
  lost.reason = {ReasonKind::LineLost, 0, EnglishDetail, true};
  EXPECT_EQ(stationui::OutcomeWords(lost), QString("数据块 12 第 5 包：串口断开（线路已挂断）"));
  SlotStatus gone{SlotState::PortMissing, SlotCause::PortGone, EnglishDetail};
  gone.hungUp = true;
  EXPECT_EQ(stationui::WordStatus(gone).detail,
            QString("串口已断开：线路已挂断；请检查电路板连接和 USB 线"));
}

TEST_F(ChineseWords, EveryHookResultIsInChinese) {
  std::vector<HookOutcome> outcomes;
  HookOutcome exited;
  exited.exitCode = 1;
  exited.stderrTail = "测试失败";
  outcomes.push_back(exited);
  HookOutcome slow;
  slow.timedOut = true;
  slow.seconds = 10;
  slow.fault = HookOutcome::Fault::Killed;
  slow.error = "killed (timeout)";
  outcomes.push_back(slow);
  for (int fault = 0; fault <= static_cast<int>(HookOutcome::Fault::Signal); ++fault) {
    HookOutcome notRun;
    notRun.fault = static_cast<HookOutcome::Fault>(fault);
    notRun.program = "minicom";
    notRun.error = "cannot start minicom: No such file or directory";
    outcomes.push_back(notRun);
  }
  for (const HookOutcome& outcome : outcomes) {
    stationui::TileModel model;
    model.hookFailure = stationui::TileModel::HookFailure{7, outcome};
    EXPECT_CHINESE(stationui::DescribeTile(model).hook, names_, outcome.error);
  }
}

TEST_F(ChineseWords, SystemErrorsAreInChineseForTheCommonCausesAndByCodeOtherwise) {
  for (int code : {ENOENT, ENODEV, ENXIO, EACCES, EPERM, EBUSY, ENOSPC, EROFS, EIO, EPIPE}) {
    EXPECT_CHINESE(stationui::PosixErrorWords(code), {}, std::to_string(code));
    EXPECT_FALSE(stationui::PosixErrorWords(code).contains(QString::number(code))) << code;
  }
  EXPECT_EQ(stationui::PosixErrorWords(EXDEV), QString("系统错误 %1").arg(EXDEV));
  for (unsigned long code :
       {2ul, 3ul, 5ul, 19ul, 31ul, 32ul, 39ul, 55ul, 112ul, 170ul, 433ul, 995ul, 1117ul, 1167ul}) {
    EXPECT_CHINESE(stationui::Win32ErrorWords(code), {}, std::to_string(code));
  }
  EXPECT_EQ(stationui::Win32ErrorWords(87), QString("系统错误 87"));
  // The same number means different things on the two systems.
  EXPECT_NE(stationui::PosixErrorWords(5), stationui::Win32ErrorWords(5));

  PortError held(PortError::Kind::HeldByOther, "/dev/ttyUSB3: the port is held by another program");
  held.device = "/dev/ttyUSB3";
  held.holders = {{812, "minicom"}};
  const QString words = stationui::OpenErrorWords(held);
  EXPECT_TRUE(words.contains("/dev/ttyUSB3") && words.contains("812") && words.contains("minicom"))
      << words.toStdString();

  // A refused open as the Win32 port types it: the port as its user names it and the system's
  // code, worded in Chinese, never the system's English.
  const struct {
    PortError::Kind kind;
    int code;
    const char* english;
  } windowsOpens[] = {
      {PortError::Kind::NotFound, 2,
       "COM9: no such port: The system cannot find the file specified. (error 2)"},
      {PortError::Kind::HeldByOther, 5,
       "COM9: the port is held by another program: Access "
       "denied. (error 5)"},
  };
  for (const auto& c : windowsOpens) {
    PortError e(c.kind, c.english);
    e.device = "COM9";
    e.systemCode = c.code;
    const QString words = stationui::OpenErrorWords(e);
    EXPECT_CHINESE(words, {"COM9"}, c.english);
    EXPECT_TRUE(words.contains("COM9") && words.contains(QString("系统错误 %1").arg(c.code)))
        << words.toStdString();
  }
}

TEST_F(ChineseWords, EverySetUpProblemIsInChinese) {
  const QStringList names =
      names_ +
      QStringList{"Intel HEX", "S-record",           ".bin",         "settle", "on_result_timeout",
                  "on_result", "on_result_required", "/tmp/x.jsonl", "A1B2",   "COM3",
                  "bad"};
  for (int kind = 1; kind <= static_cast<int>(RunProblem::LastKind); ++kind) {
    const RunProblem problem{static_cast<RunProblem::Kind>(kind), {"settle", "13", "600"}};
    EXPECT_CHINESE(stationui::RunProblemWords(problem, "an English message"), names,
                   std::to_string(kind));
  }
}

// Through the path the user takes: Start in the set-up view prepares the station. The terminal
// keeps its English; the window words the same problem in Chinese.
TEST_F(ChineseWords, ARefusedStartIsWordedInChineseAndKeepsItsEnglishMessage) {
  using Setup = stationui::StationSetup;
  const std::string dir = ::testing::TempDir() + "/chinese_images";
  QDir().mkpath(QString::fromStdString(dir));
  const auto write = [&dir](const char* name, const QByteArray& bytes) {
    QFile file(QString::fromStdString(dir + "/" + name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return dir + "/" + name;
  };
  const std::string empty = write("empty.bin", QByteArray(4096, '\0'));
  const std::string hex = write("image.hex", ":10000000000102030405060708090A0B0C0D0E0F78\n");
  struct Case {
    const char* name;
    std::function<void(Setup&)> change;
    const char* english;
  };
  const Case cases[] = {
      {"no port", [](Setup& s) { s.ports.clear(); }, "no port chosen; tick at least one port"},
      {"no image", [](Setup& s) { s.imagePath.clear(); },
       "no image chosen; choose the firmware image"},
      {"settle", [](Setup& s) { s.settleSeconds = 0; },
       "--settle needs a positive number of seconds up to"},
      {"attempts", [](Setup& s) { s.maxAttempts = 0; }, "--max-attempts needs a count from 1 to"},
      {"hook settings without a hook", [](Setup& s) { s.onResultRequired = true; },
       "--on-result-timeout and --on-result-required need --on-result"},
      {"hook command", [](Setup& s) { s.onResult = "\"unclosed"; }, "--on-result '\"unclosed'"},
      {"operator", [](Setup& s) { s.operatorName = std::string("a\tb"); },
       "--operator holds a control character"},
      {"image not there", [](Setup&) {}, "/nonexistent/image.bin"},
      {"image a folder", [&dir](Setup& s) { s.imagePath = dir; }, "is a directory"},
      {"image empty", [&empty](Setup& s) { s.imagePath = empty; }, "has nothing to write"},
      {"image Intel HEX", [&hex](Setup& s) { s.imagePath = hex; }, "is an Intel HEX file"},
  };
  const QStringList names{QString::fromStdString(empty),
                          QString::fromStdString(hex),

                          QString::fromStdString(dir),
                          "/nonexistent/image.bin",
                          "--settle",
                          "--max-attempts",
                          "--on-result-timeout",
                          "--on-result-required",
                          "--on-result",
                          "--operator",
                          "unclosed",
                          "Intel HEX",
                          "S-record",
                          ".bin"};
  for (const Case& c : cases) {
    Setup setup;
    setup.ports = {"COM3"};
    setup.imagePath = "/nonexistent/image.bin";
    c.change(setup);
    try {
      stationui::PrepareStation(setup);
      ADD_FAILURE() << c.name << ": started";
    } catch (const stationui::LaunchError& e) {
      EXPECT_NE(std::string(e.what()).find(c.english), std::string::npos)
          << c.name << ": " << e.what();
      EXPECT_NE(e.run.kind, RunProblem::Kind::Other) << c.name;
      EXPECT_CHINESE(stationui::LaunchWords(e), names, c.name);
    }
  }
}

// A profile's setting that cannot be used is worded in Chinese too (the profile is how a line's
// station is usually started).
TEST_F(ChineseWords, AProfilesBadSettingIsInChinese) {
  const std::string path = ::testing::TempDir() + "/chinese_profile.ini";
  for (const char* setting : {"settle=0", "max_attempts=0", "count=0", "on_result_required=true"}) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray("[station]\nimage=/x/image.bin\nimage_sha256=") + QByteArray(64, 'a') +
               "\nports=COM3\n" + setting + "\n");
    file.close();
    try {
      stationui::LoadStationProfile(path);
      ADD_FAILURE() << setting << ": loaded";
    } catch (const stationui::ProfileError& e) {
      EXPECT_EQ(e.kind, stationui::ProfileError::Kind::BadSetting) << setting << ": " << e.what();
      EXPECT_CHINESE(stationui::ProfileWords(e),
                     (QStringList{QString::fromStdString(path), "settle", "max_attempts",
                                  "on_result_timeout", "on_result_required", "on_result", "count"}),
                     setting);
    }
  }
}

// The header and a tile of a running window, told by the engine what a Chinese operator must
// read in Chinese: the latency advice, a note without words of its own, records that cannot be
// saved, a port that does not open.
TEST_F(ChineseWords, TheRunningWindowsHeaderAndTilesAreInChinese) {
  testing::FakeEngine::Log engine;
  int beeps = 0;
  stationui::StationWindow window(testing::FakeSeams(engine, beeps, {}));
  const stationui::StationSetup setup = testing::FakeSetup(::testing::TempDir(), 2);
  ASSERT_EQ(window.Launch(setup).toStdString(), "");
  window.resize(900, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  stationui::StationHeader* header = window.Page()->Header();
  QStringList names = names_ + QStringList{"udev", "60-uartburn.rules"};
  for (const std::string& port : setup.ports) names.prepend(QString::fromStdString(port));

  LatencySetup latency;
  latency.latencyTimerMs = 16;
  latency.latencyTimerTooHigh = true;
  engine.view->LatencyNote(0, latency, "p0: note: the adapter's latency timer is 16 ms");
  testing::Deliver();
  EXPECT_NE(header->NoteText().indexOf("16"), -1) << header->NoteText().toStdString();
  EXPECT_CHINESE(header->NoteText(), names, "latency note");

  engine.view->Note("uartburn: the hook's line could not be saved: No space left on device");
  testing::Deliver();
  EXPECT_CHINESE(header->NoteText(), names, "note");

  SlotStatus open{SlotState::PortMissing, SlotCause::OpenRetrying, EnglishDetail};
  open.openError = PortError(PortError::Kind::NotFound, "/dev/ttyUSB3: no such device");
  engine.view->Status(1, open);
  engine.view->Status(0, {SlotState::RecordsFailing, SlotCause::RecordsUnsaved,
                          "cannot write boards.jsonl: No space left on device"});
  testing::Deliver();
  EXPECT_CHINESE(header->NoteText(), names, "records");
  for (int slot : {0, 1}) {
    const stationui::TileLook look = window.Page()->Tile(slot)->Look();
    EXPECT_CHINESE(look.word + "\n" + look.detail, names, "tile");
  }
}

}  // namespace
}  // namespace uartburn
