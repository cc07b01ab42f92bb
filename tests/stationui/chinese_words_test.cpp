// With the window in Chinese, every status, reason, cause, hook result and set-up error is in
// Chinese: built from the typed values, never from a lower layer's English words.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "station/station_plan.h"
#include "stationui/profile_words.h"
#include "stationui/setup_view.h"
#include "stationui/station_language.h"
#include "stationui/station_launch.h"
#include "stationui/station_options.h"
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
  // Names go in list order, and each removal takes out every occurrence, so a name that holds
  // another must come first. With "ttyUSB3" ahead of "/dev/ttyUSB3", the path would shrink to
  // "/dev/" and "dev" would be reported as English.
  for (const QString& name : names) text.remove(name);
  // Hex values go before the split into words: "0xE2" would otherwise leave "xE" as a word. The
  // pattern needs at least one digit after the prefix, so a text that writes a bare "0x" must have
  // it in `names`.
  text.remove(QRegularExpression("0x[0-9A-Fa-f]+"));
  static const QStringList Kept{"s", "ms", "KiB", "USB", "CRC", "SHA", "INI", "dialout"};
  QStringList english;
  // A word is an unbroken run of Latin letters; digits and punctuation end it. "CRC32" therefore
  // yields "CRC", which is kept. The match against Kept is on the whole word and its case, so
  // "Usb" would be reported.
  QRegularExpressionMatchIterator words = QRegularExpression("[A-Za-z]+").globalMatch(text);
  while (words.hasNext()) {
    const QString word = words.next().captured();
    if (!Kept.contains(word)) english << word;
  }
  return english;
}

// Half-width punctuation beside Chinese ("电路板,"), or ending a line: Chinese text takes the
// full-width marks (，：；).
QStringList HalfWidthMarks(const QString& text) {
  QStringList found;
  // The first range takes in the CJK punctuation and ideographs, the second the full-width forms.
  // A full-width mark such as "，" therefore counts as Chinese too, and a half-width mark right
  // after it is found.
  const auto chinese = [](QChar c) {
    return (c.unicode() >= 0x3000 && c.unicode() <= 0x9FFF) ||
           (c.unicode() >= 0xFF00 && c.unicode() <= 0xFFEF);
  };
  for (int i = 0; i < text.size(); ++i) {
    if (!QStringLiteral(",;:!?()").contains(text[i])) continue;
    // The index checks keep the first and last characters from reading outside the text. A mark
    // with no Chinese on either side passes, so the colons of "10:00:00" are left alone.
    const bool before = i > 0 && chinese(text[i - 1]);
    const bool after = i + 1 < text.size() && chinese(text[i + 1]);
    const bool endsLine = i + 1 == text.size() || text[i + 1] == '\n';
    // A closing bracket at the end of a line is let off unless Chinese stands right before it,
    // since it may close a half-width group such as "(2)". Each find is reported with up to three
    // characters before it, seven characters in all at most, so the place can be recognised in the
    // message.
    if (before || after || (endsLine && text[i] != ')')) found << text.mid(std::max(0, i - 3), 7);
  }
  return found;
}

// The text is evaluated once, into `shown`, so a caller must not pass a variable of that same
// name: it would initialise itself. The preprocessor splits arguments at commas inside braces, so
// a list of several names has to be wrapped in parentheses. The last check is needed because a
// blank text has neither English nor half-width marks and would pass the other two. The do/while
// makes the macro one statement, usable after an `if` without braces.
#define EXPECT_CHINESE(text, names, what)                                         \
  do {                                                                            \
    const QString shown = (text);                                                 \
    EXPECT_TRUE(EnglishWords(shown, names).isEmpty())                             \
        << (what) << ": " << shown.toStdString()                                  \
        << "\n  English: " << EnglishWords(shown, names).join(' ').toStdString(); \
    EXPECT_TRUE(HalfWidthMarks(shown).isEmpty())                                  \
        << (what) << ": " << shown.toStdString()                                  \
        << "\n  half-width: " << HalfWidthMarks(shown).join(" | ").toStdString(); \
    EXPECT_FALSE(shown.trimmed().isEmpty()) << (what);                            \
  } while (0)

// Every state and cause the engine names (a kind added later is named too, for the JSON, and
// so is rendered here).
std::vector<SlotState> AllStates() {
  std::vector<SlotState> states;
  // Counts up from 0 until the name function answers "unknown". This relies on the values being
  // contiguous: a gap in the enum would end the list early and leave the later states untested.
  for (int i = 0; std::string(station::SlotStateName(static_cast<SlotState>(i))) != "unknown"; ++i)
    states.push_back(static_cast<SlotState>(i));
  return states;
}
std::vector<SlotCause> AllCauses() {
  std::vector<SlotCause> causes;
  // Stops at the first value named "unknown", as AllStates does, so the causes must be numbered
  // from 0 without gaps too.
  for (int i = 0; std::string(station::SlotCauseName(static_cast<SlotCause>(i))) != "unknown"; ++i)
    causes.push_back(static_cast<SlotCause>(i));
  return causes;
}

// The full product of steps, reason kinds, two codes and both values of hungUp: four outcomes for
// each pair of step and kind. End and Other serve as the upper bounds, so an enumerator placed
// after either would not be covered. The last outcome in the list is End, Other, 0xE2, hung up.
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
          // The reason carries the English detail in every outcome. Words that copied it would
          // fail the check: the port's name is taken out, but "the line was hung up" stays.
          o.reason = {static_cast<ReasonKind>(kind), code, EnglishDetail, hungUp};
          outcomes.push_back(o);
        }
      }
    }
  }
  return outcomes;
}

// Gives each kind twice: first with only its English message, then with the device, the holders
// and a system code. The words have to be Chinese in both forms, as the facts may be absent.
std::vector<PortError> AllOpenErrors() {
  std::vector<PortError> errors;
  for (int kind = 0; kind <= static_cast<int>(PortError::Kind::Other); ++kind) {
    for (bool withFacts : {false, true}) {
      PortError e(static_cast<PortError::Kind>(kind), "/dev/ttyUSB3: permission denied");
      if (withFacts) {
        e.device = "/dev/ttyUSB3";
        // One holder with a program name and one without, so the wording of a nameless holder is
        // rendered as well.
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
  // Built with the fixture, so the language is chosen before a test body makes any text or window.
  // Each test gets a fixture of its own and with it a new StationLanguage.
  stationui::StationLanguage chinese_{stationui::StationLocale("zh")};
  // The full path stands before the bare port name because EnglishWords removes the names in this
  // order.
  const QStringList names_{"/dev/ttyUSB3", "ttyUSB3", "minicom"};
};

TEST_F(ChineseWords, EveryStatusOfEveryCauseIsInChinese) {
  // An ASSERT, so the test stops here if Chinese is not in effect, instead of reporting the first
  // English status as though its wording were at fault.
  ASSERT_TRUE(chinese_.Chinese());
  std::vector<SlotStatus> statuses;
  for (SlotState state : AllStates()) {
    for (SlotCause cause : AllCauses()) {
      // For each pair of state and cause, one status object is changed step by step and a copy is
      // stored after each change: plain, hung up, with outcomes, with open errors. Pairs are not
      // filtered by whether they go together.
      SlotStatus s{state, cause, EnglishDetail};
      s.board = 3;
      s.attempt = 2;
      s.maxAttempts = 3;
      s.count = 4;
      statuses.push_back(s);
      s.hungUp = true;
      statuses.push_back(s);
      // Put back so that the variants below differ from the plain status only in the outcome or
      // the open error they carry.
      s.hungUp = false;
      // Every outcome where one is shown; one elsewhere, to show it is not read there.
      const bool showsOutcome = state == SlotState::Failed || cause == SlotCause::FailedAttempts;
      const std::vector<DownloadOutcome> outcomes = AllOutcomes();
      // The index runs from the end of the list. Where no outcome is shown the loop runs once,
      // with i = 0, and takes the last one: step End, kind Other, code 0xE2, hung up.
      for (std::size_t i = 0; i < (showsOutcome ? outcomes.size() : 1); ++i) {
        const DownloadOutcome& o = outcomes[outcomes.size() - 1 - i];
        s.lastResult = o;
        statuses.push_back(s);
      }
      // Cleared before the open errors are tried, so no status carries both an outcome and an open
      // error.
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
    // The status goes through DescribeTile, as a tile model does, so the check covers the word and
    // the detail together as one look.
    const stationui::TileLook look = stationui::DescribeTile(model);
    const std::string what =
        std::string(station::SlotStateName(s.state)) + "/" + station::SlotCauseName(s.cause);
    EXPECT_CHINESE(look.word, names_, what);
    // Some statuses have no detail, and EXPECT_CHINESE fails on a blank text, so an empty detail
    // is passed over. The word has no such guard: every status must have one.
    if (!look.detail.isEmpty()) EXPECT_CHINESE(look.detail, names_, what);
    if (HasFailure()) break;  // the first status with English is enough to read
  }
}

TEST_F(ChineseWords, EveryWhereAndWhyOfADownloadIsInChinese) {
  for (const DownloadOutcome& o : AllOutcomes()) {
    // DescribeOutcome supplies the English label of a failure, which tells the combination of step
    // and reason that was being rendered.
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
  // The copy keeps the step, block and chunk, so only the reason differs from the case above. Its
  // last field, hungUp, is what adds the bracketed words at the end.
  DownloadOutcome lost = chunk;
  lost.reason = {ReasonKind::LineLost, 0, EnglishDetail, true};
  EXPECT_EQ(stationui::OutcomeWords(lost), QString("数据块 12 第 5 包：串口断开（线路已挂断）"));
  // The same fact on a status in place of an outcome: hungUp chooses the cause named in the
  // detail, and the English detail given here must not appear.
  SlotStatus gone{SlotState::PortMissing, SlotCause::PortGone, EnglishDetail};
  gone.hungUp = true;
  EXPECT_EQ(stationui::WordStatus(gone).detail,
            QString("串口已断开：线路已挂断；请检查电路板连接和 USB 线"));
}

TEST_F(ChineseWords, EveryHookResultIsInChinese) {
  std::vector<HookOutcome> outcomes;
  HookOutcome exited;
  exited.exitCode = 1;
  // The tail is the hook's own output, not wording of the station. It is in Chinese here, so a
  // tile that quotes it still passes the check.
  exited.stderrTail = "测试失败";
  outcomes.push_back(exited);
  HookOutcome slow;
  slow.timedOut = true;
  slow.seconds = 10;
  slow.fault = HookOutcome::Fault::Killed;
  slow.error = "killed (timeout)";
  outcomes.push_back(slow);
  // Signal is taken as the last fault; one added after it would need this bound moved. Each
  // outcome has a program name that is in names_ and may be shown, and an English error that may
  // not.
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
    // Shows that the code has words of its own: the general form, checked below with EXDEV, would
    // contain the number.
    EXPECT_FALSE(stationui::PosixErrorWords(code).contains(QString::number(code))) << code;
  }
  EXPECT_EQ(stationui::PosixErrorWords(EXDEV), QString("系统错误 %1").arg(EXDEV));
  for (unsigned long code :
       {2ul, 3ul, 5ul, 19ul, 31ul, 32ul, 39ul, 55ul, 112ul, 170ul, 433ul, 995ul, 1117ul, 1167ul}) {
    EXPECT_CHINESE(stationui::Win32ErrorWords(code), {}, std::to_string(code));
  }
  // A code without words of its own falls back to the general form with its number, as on the
  // POSIX side.
  EXPECT_EQ(stationui::Win32ErrorWords(87), QString("系统错误 87"));
  // The same number means different things on the two systems.
  EXPECT_NE(stationui::PosixErrorWords(5), stationui::Win32ErrorWords(5));

  PortError held(PortError::Kind::HeldByOther, "/dev/ttyUSB3: the port is held by another program");
  held.device = "/dev/ttyUSB3";
  held.holders = {{812, "minicom"}};
  const QString words = stationui::OpenErrorWords(held);
  // The window has to name all three facts: the device, the holder's number and its program. An
  // operator needs them to find what keeps the port.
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
    // Here the number must stay visible even though the kind of error is worded: for the first
    // case the text has to contain both "COM9" and "系统错误 2".
    EXPECT_TRUE(words.contains("COM9") && words.contains(QString("系统错误 %1").arg(c.code)))
        << words.toStdString();
  }
}

TEST_F(ChineseWords, EverySetUpProblemIsInChinese) {
  // Commands, files and settings are named as they are typed.
  const QStringList names = names_ + QStringList{"uartburn-cli --database CONNINFO --db-setup",
                                                 "uartburn-cli --db-setup --pool",
                                                 "uartburn",
                                                 "~/.pgpass",
                                                 "pg_hba.conf",
                                                 "sslmode",
                                                 "sslrootcert",
                                                 "service=line3",
                                                 "Intel HEX",
                                                 "S-record",
                                                 ".bin",
                                                 "settle",
                                                 "on_result_timeout",
                                                 "on_result",
                                                 "on_result_required",
                                                 "/tmp/x.jsonl",
                                                 "A1B2",
                                                 "COM3",
                                                 "bad",
                                                 "--profile",
                                                 "--port",
                                                 "0x",
                                                 "u32le",
                                                 "u32be",
                                                 "u64le",
                                                 "ascii:N",
                                                 "hex:N"};
  // Starts at 1, so the kind with value 0 is not rendered. LastKind is the upper bound, which
  // brings a new kind into the test as long as LastKind moves with it.
  for (int kind = 1; kind <= static_cast<int>(RunProblem::LastKind); ++kind) {
    const RunProblem problem{static_cast<RunProblem::Kind>(kind), {"settle", "13", "600", "A1B2"}};
    // The second argument is the English message of the problem. A kind without Chinese words that
    // fell back on it would be caught by "English" and "message".
    EXPECT_CHINESE(stationui::RunProblemWords(problem, "an English message"), names,
                   std::to_string(kind));
  }
}

// Through the path the user takes: Start in the set-up view prepares the station. The terminal
// keeps its English; the window words the same problem in Chinese.
TEST_F(ChineseWords, ARefusedStartIsWordedInChineseAndKeepsItsEnglishMessage) {
  using Setup = stationui::StationSetup;
  const std::string dir = testing::TempDir() + "/chinese_images";
  QDir().mkpath(QString::fromStdString(dir));
  // Writes a file into `dir` and returns its path. The check is an EXPECT because an ASSERT
  // returns without a value and cannot be used in a function that returns one. The QFile is
  // destroyed on return, which closes it, so the bytes are on disk before the path is used.
  const auto write = [&dir](const char* name, const QByteArray& bytes) {
    QFile file(QString::fromStdString(dir + "/" + name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return dir + "/" + name;
  };
  const std::string empty = write("empty.bin", QByteArray(4096, '\0'));
  const std::string hex = write("image.hex", ":10000000000102030405060708090A0B0C0D0E0F78\n");
  const std::string good = testing::WriteStationImage(dir);
  const std::string repeated = write("repeated.txt", "5\n7\n5\n");
  const std::string emptyList = write("empty.txt", "# no values yet\n");
  const std::string foreign = write("foreign-state", "hello\n");
  const std::string state = dir + "/state";
  // The temporary folder can outlive a test run. A state left by an earlier one could make a
  // serial case fail for another reason than the one it is meant to show.
  QFile::remove(QString::fromStdString(state));
  // A serial set-up of the good image, with the state beside the images.
  const auto serial = [&good, &state](Setup& s, const char* format) {
    // The good image gets a set-up past the image checks to the serial ones. Neither a start nor a
    // list is set here; each case adds what it needs.
    s.imagePath = good;
    // 0x3010 is 12304, which with blocks of 1024 bytes lies in block 12, the first of the blocks
    // 12..125 that are written. The place is therefore valid unless a case changes it.
    s.serialAt = "0x3010";
    s.serialFormat = format;
    s.serialState = state;
  };
  // A case is one change to a common set-up and a piece of the English message it must lead to.
  // The functions capture the paths by reference, so they are valid only inside this test.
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
      {"serial format",
       [&](Setup& s) {
         serial(s, "u16");
         s.serialStart = "1";
       },
       "unknown --serial-format 'u16'"},
      {"serial end below start",
       [&](Setup& s) {
         serial(s, "u32le");
         s.serialStart = "10";
         s.serialEnd = "5";
       },
       "--serial-end 5 is below --serial-start 10"},
      {"serial value",
       [&](Setup& s) {
         serial(s, "u32le");
         s.serialStart = "ten";
       },
       "'ten' is no serial value"},
      {"serial outside the flash written",
       [&](Setup& s) {
         serial(s, "u32le");
         s.serialStart = "1";
         // Set after serial(), which would otherwise put 0x3010 back. 0x10 lies in block 0, below
         // the first block written.
         s.serialAt = "0x10";
       },
       "must lie in blocks 12..125"},
      {"serial list missing",
       [&](Setup& s) {
         serial(s, "u32le");
         // No file of this name is written above, so the path is well formed and only the file is
         // absent.
         s.serialList = dir + "/no-list.txt";
       },
       "does not exist"},
      {"serial list repeats",
       [&](Setup& s) {
         serial(s, "u32le");
         s.serialList = repeated;
       },
       "gives one value on lines 1 and 3"},
      {"serial list used up",
       [&](Setup& s) {
         serial(s, "u32le");
         s.serialList = emptyList;
       },
       "no serial value left"},
      {"serial state not one of ours",
       [&](Setup& s) {
         serial(s, "u32le");
         s.serialStart = "1";
         // Also set after serial(), to replace its state path. The file exists but holds just
         // "hello", so it is refused for its content and not for being absent.
         s.serialState = foreign;
       },
       "is not one of uartburn's"},
  };
  // The list files stand before `dir`, the folder they lie in: with `dir` removed first,
  // "/no-list.txt" would remain and count as English. For the same reason "--on-result-timeout"
  // and "--on-result-required" come before "--on-result".
  const QStringList names{QString::fromStdString(dir + "/no-list.txt"),
                          QString::fromStdString(repeated),
                          QString::fromStdString(emptyList),
                          QString::fromStdString(foreign),
                          QString::fromStdString(empty),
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
                          ".bin",
                          QString::fromStdString(good),
                          QString::fromStdString(state),
                          "--serial-format",
                          "--serial-start",
                          "--serial-end",
                          "--serial-at",
                          "u16",
                          "ten",
                          "0x10",
                          "0x",
                          "u32le",
                          "u32be",
                          "u64le",
                          "ascii:N",
                          "hex:N"};
  for (const Case& c : cases) {
    Setup setup;
    setup.ports = {"COM3"};
    // The common set-up names an image that does not exist, which is why the case "image not
    // there" changes nothing. The cases before it, such as settle and operator, expect their own
    // message all the same, so PrepareStation has to refuse those settings before it reports the
    // absent image.
    setup.imagePath = "/nonexistent/image.bin";
    c.change(setup);
    try {
      stationui::PrepareStation(setup);
      // Reached only if nothing was thrown. ADD_FAILURE does not end the test, so the remaining
      // cases still run; an exception that is not a LaunchError leaves the loop and fails the
      // test.
      ADD_FAILURE() << c.name << ": started";
    } catch (const stationui::LaunchError& e) {
      EXPECT_NE(std::string(e.what()).find(c.english), std::string::npos)
          << c.name << ": " << e.what();
      // Other would mean the refusal has no type the window can word, even if the English message
      // is right.
      EXPECT_NE(e.run.kind, RunProblem::Kind::Other) << c.name;
      EXPECT_CHINESE(stationui::LaunchWords(e), names, c.name);
    }
  }
}

// A profile's setting that cannot be used is worded in Chinese too (the profile is how a line's
// station is usually started).
TEST_F(ChineseWords, AProfilesBadSettingIsInChinese) {
  const std::string path = testing::TempDir() + "/chinese_profile.ini";
  for (const char* setting : {"settle=0", "max_attempts=0", "count=0", "on_result_required=true"}) {
    QFile file(QString::fromStdString(path));
    // Every setting uses the same path, so the file is truncated; otherwise the end of a longer
    // earlier profile could remain behind the new one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The rest of the profile is filled in, with 64 hex digits, the length of a SHA-256, so that
    // the setting at the end is what gets refused. The kind checked below confirms it.
    file.write(QByteArray("[station]\nimage=/x/image.bin\nimage_sha256=") + QByteArray(64, 'a') +
               "\nports=COM3\n" + setting + "\n");
    // Closed before loading: the loader opens the file by its path, and bytes still in this
    // object's buffer would not be seen.
    file.close();
    try {
      stationui::LoadStationProfile(path);
      ADD_FAILURE() << setting << ": loaded";
    } catch (const stationui::ProfileError& e) {
      EXPECT_EQ(e.kind, stationui::ProfileError::Kind::BadSetting) << setting << ": " << e.what();
      // The setting keys may appear as typed. "on_result_timeout" and "on_result_required" precede
      // "on_result" so that they are removed whole.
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
  const stationui::StationSetup setup = testing::FakeSetup(testing::TempDir(), 2);
  // Launch answers with the text of the problem, so an empty string means the station runs. The
  // view used below to speak as the engine is taken from the log after this point.
  ASSERT_EQ(window.Launch(setup).toStdString(), "");
  window.resize(900, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  stationui::StationHeader* header = window.Page()->Header();
  QStringList names = names_ + QStringList{"udev", "60-uartburn.rules"};
  // Prepended so that the ports' names are removed before the shorter or more general ones already
  // in the list.
  for (const std::string& port : setup.ports) names.prepend(QString::fromStdString(port));

  LatencySetup latency;
  latency.latencyTimerMs = 16;
  latency.latencyTimerTooHigh = true;
  engine.view->LatencyNote(0, latency, "p0: note: the adapter's latency timer is 16 ms");
  // Comes after each call on the view and before the header or a tile is read, so that the window
  // has taken in what the engine told it.
  testing::Deliver();
  // The milliseconds must be in the note as well: a Chinese text without the number would pass the
  // language check alone.
  EXPECT_NE(header->NoteText().indexOf("16"), -1) << header->NoteText().toStdString();
  EXPECT_CHINESE(header->NoteText(), names, "latency note");

  // This note comes as a plain English string with no typed fields, so the header has to say
  // something in Chinese without quoting it.
  engine.view->Note("uartburn: the hook's line could not be saved: No space left on device");
  testing::Deliver();
  EXPECT_CHINESE(header->NoteText(), names, "note");

  SlotStatus open{SlotState::PortMissing, SlotCause::OpenRetrying, EnglishDetail};
  open.openError = PortError(PortError::Kind::NotFound, "/dev/ttyUSB3: no such device");
  engine.view->Status(1, open);
  // Slot 0 and slot 1 are given different troubles before one delivery, so the header is read with
  // both present and each tile shows its own.
  engine.view->Status(0, {SlotState::RecordsFailing, SlotCause::RecordsUnsaved,
                          "cannot write boards.jsonl: No space left on device"});
  testing::Deliver();
  EXPECT_CHINESE(header->NoteText(), names, "records");
  for (int slot : {0, 1}) {
    const stationui::TileLook look = window.Page()->Tile(slot)->Look();
    // Word and detail are joined with a line break, which lets HalfWidthMarks treat the end of the
    // word as the end of a line.
    EXPECT_CHINESE(look.word + "\n" + look.detail, names, "tile");
  }
}

// A command line the window cannot start with is said in the start dialog in Chinese: every
// refusal of the options is a typed problem.
TEST_F(ChineseWords, ARefusedCommandLineIsWordedInChinese) {
  struct Case {
    std::vector<std::string> args;
    RunProblem::Kind kind;
    const char* english;
  };
  using Kind = RunProblem::Kind;
  const Case cases[] = {
      {{"--bogus"}, Kind::UnknownOption, "unknown option '--bogus'"},
      {{"--port", "COM3", "--settle"}, Kind::MissingValue, "--settle needs a value"},
      {{"--json=1", "--port", "COM3", "x.bin"}, Kind::TakesNoValue, "--json takes no value"},
      {{"--log", "a", "--log", "b"}, Kind::GivenTwice, "--log given twice"},
      {{"--lang", "fr"}, Kind::BadChoice, "--lang needs 'zh' or 'en'"},
      {{"--profile", "line.ini", "--port", "COM3"}, Kind::ProfileWithSettings, "--profile holds"},
      {{"--log", "boards.jsonl", "x.bin"}, Kind::NoPortGiven, "no --port given"},
      {{"--port", "COM3", "x.bin", "y.bin"}, Kind::ImageCount, "exactly one IMAGE"},
      {{"--port", "", "x.bin"}, Kind::BadPort, "needs a port name"},
      {{"--port", "COM3", "--max-attempts", "0", "x.bin"},
       Kind::BadCount,
       "--max-attempts needs a count from 1 to"},
      {{"--port", "COM3", "--settle", "soon", "x.bin"},
       Kind::BadSeconds,
       "--settle needs a positive number of seconds"},
      {{"--port", "COM3", "--serial-at", "0x3010", "x.bin"},
       Kind::SettingNeeds,
       "--serial-at needs --serial-format"},
      {{"--port", "COM3", "--serial-at", "0x3010", "--serial-format", "u32le", "--serial-start",
        "1", "--serial-list", "l.txt", "x.bin"},
       Kind::SettingsExclusive,
       "give either --serial-start or --serial-list"},
      {{"--port", "COM3", "--serial-at", "far", "--serial-format", "u32le", "--serial-start", "1",
        "--log", "b.jsonl", "x.bin"},
       Kind::BadOffset,
       "--serial-at needs a flash offset"},
  };
  // Options and the values typed with them may be repeated as they are. The bare "0x" is listed
  // because the hex pattern in EnglishWords needs a digit after it.
  const QStringList names{"--bogus",
                          "--settle",
                          "--json",
                          "--log",
                          "--lang",
                          "fr",
                          "--profile",
                          "--port",
                          "COM3",
                          "--max-attempts",
                          "soon",
                          "--serial-at",
                          "--serial-format",
                          "--serial-start",
                          "--serial-list",
                          "far",
                          "zh",
                          "en",
                          "0x"};
  for (const Case& c : cases) {
    const std::string what = c.args.front() + " … (" + c.english + ")";
    try {
      // Only the arguments are parsed, so none of the files or ports named in the cases has to
      // exist.
      stationui::ParseStationOptions(c.args);
      ADD_FAILURE() << what << ": accepted";
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.english), std::string::npos)
          << what << ": " << e.what();
      const auto* plan = dynamic_cast<const station::PlanError*>(&e);
      const auto* argument = dynamic_cast<const ArgumentError*>(&e);
      // The kind can be compared only on a PlanError, which carries a typed problem. For an
      // ArgumentError the type alone is accepted, and the English text checked above tells which
      // refusal it was.
      EXPECT_TRUE(argument || (plan && plan->problem.kind == c.kind)) << what;
      EXPECT_CHINESE(stationui::UsageWords(e), names, what);
    }
  }
}

// The header words every note of the station from its fields: a value that reads like blank
// flash, one taken and never recorded, a line that waits to be saved, hooks waited for at a
// stop.
TEST_F(ChineseWords, EveryNoteOfTheStationIsInChineseOnTheHeader) {
  testing::FakeEngine::Log engine;
  int beeps = 0;
  stationui::StationWindow window(testing::FakeSeams(engine, beeps, {}));
  ASSERT_EQ(window.Launch(testing::FakeSetup(testing::TempDir(), 1)).toStdString(), "");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  stationui::StationHeader* header = window.Page()->Header();
  using Note = station::StationNote;
  // The same kind appears more than once where its fields change the words: with a number or "0"
  // in the third field, with a system code or 0, with "rejected" or "unknown". The last field is
  // the English message, which must not show.
  const std::vector<Note> notes = {
      {Note::Kind::BlankSerial, {"A1B2", "FF"}, 0, "English"},
      {Note::Kind::SerialUnaccounted, {"A1B2", "ttyUSB3", "7", "2026-12-22T10:00:00Z"}, 0, "E"},
      {Note::Kind::SerialUnaccounted, {"A1B2", "ttyUSB3", "0", "2026-12-22T10:00:00Z"}, 0, "E"},
      {Note::Kind::HookLineUnsaved, {}, ENOSPC, "English"},
      {Note::Kind::HookLineUnsaved, {}, 0, "English"},
      {Note::Kind::SerialLineUnsaved, {"A1B2", "rejected"}, ENOSPC, "English"},
      {Note::Kind::SerialLineUnsaved, {"A1B2", "unknown"}, EIO, "English"},
      {Note::Kind::HooksAtStop, {"10.0", "2"}, 0, "English"},
      {Note::Kind::RunMarkLeft, {"/srv/line/boards.jsonl.run"}, 0, "English"},
      {Note::Kind::HooksEnded, {}, 0, "English"},
  };
  std::set<Note::Kind> kinds;
  for (const Note& note : notes) {
    kinds.insert(note.kind);
    engine.view->Noted(note);
    testing::Deliver();
    const QString said = header->NoteText();
    const std::string what = std::to_string(static_cast<int>(note.kind));
    // The time stamp is listed as a name because its "T" and "Z" would count as English words.
    EXPECT_CHINESE(said,
                   (QStringList{"A1B2", "ttyUSB3", "2026-12-22T10:00:00Z", "FF",
                                "/srv/line/boards.jsonl.run"}),
                   what);
    for (const std::string& arg : note.args) {
      // These three values select the wording and need not appear as given; the first two would
      // even fail as English. Every other field, such as "10.0" and "2" for the hooks at a stop,
      // must be readable in the note.
      if (arg != "rejected" && arg != "unknown" && arg != "0") {
        EXPECT_TRUE(said.contains(QString::fromStdString(arg)))
            << what << ": " << said.toStdString();
      }
    }
  }
  // The ten notes cover seven kinds, so LastKind has to have the value 6. A kind added to the enum
  // makes this fail until a note of that kind is listed above.
  EXPECT_EQ(kinds.size(), static_cast<std::size_t>(Note::LastKind) + 1);  // every kind shown
  // A line that waits says why, in the system's words.
  engine.view->Noted({station::StationNote::Kind::HookLineUnsaved, {}, ENOSPC, "English"});
  testing::Deliver();
  EXPECT_TRUE(header->NoteText().contains(stationui::PosixErrorWords(ENOSPC)))
      << header->NoteText().toStdString();
}

// A slot paused for want of a serial value says which store ran out and where it ended; records
// that cannot be saved say the system's cause.
TEST_F(ChineseWords, ATileSaysWhichSerialStoreRanOutAndWhyRecordsCannotBeSaved) {
  testing::FakeEngine::Log engine;
  int beeps = 0;
  stationui::StationWindow window(testing::FakeSeams(engine, beeps, {}));
  ASSERT_EQ(window.Launch(testing::FakeSetup(testing::TempDir(), 2)).toStdString(), "");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  struct Case {
    RunProblem problem;
    QStringList shows;  // what the tile must name
  };
  const Case cases[] = {
      {{RunProblem::Kind::SerialRangeUsedUp, {"1000", "1999", "/srv/line/state"}},
       {"1000", "1999", "/srv/line/state", "范围"}},
      {{RunProblem::Kind::SerialListUsedUp, {"/srv/line/macs.txt", "500"}},
       {"/srv/line/macs.txt", "500", "列表"}},
      {{RunProblem::Kind::SerialPoolUsedUp, {"line3-mac"}}, {"line3-mac", "序列号池"}},
      {{RunProblem::Kind::SerialStateMoved, {"/srv/line/state"}}, {"/srv/line/state"}},
  };
  // All cases go to slot 0 one after another, so each detail must replace the one before. The
  // typed problem is the source of the words; the English detail beside it must not be used.
  for (const Case& c : cases) {
    SlotStatus paused{SlotState::Paused, SlotCause::NoSerialLeft,
                      "no serial value left: English words"};
    paused.problem = c.problem;
    engine.view->Status(0, paused);
    testing::Deliver();
    const QString detail = window.Page()->Tile(0)->Look().detail;
    // The list serves twice: here as the names that may stand in the text, and below as what the
    // text has to contain.
    EXPECT_CHINESE(detail, c.shows, c.shows.front().toStdString());
    for (const QString& shown : c.shows) {
      EXPECT_TRUE(detail.contains(shown)) << shown.toStdString() << ": " << detail.toStdString();
    }
  }
  SlotStatus unsaved{SlotState::RecordsFailing, SlotCause::RecordsUnsaved,
                     "cannot save a record in boards.jsonl: No space left on device"};
  unsaved.systemCode = ENOSPC;
  engine.view->Status(1, unsaved);
  testing::Deliver();
  const QString cause = stationui::PosixErrorWords(ENOSPC);
  EXPECT_TRUE(window.Page()->Tile(1)->Look().detail.contains(cause))
      << window.Page()->Tile(1)->Look().detail.toStdString();
  // The same system code has to reach the header as well as the tile of slot 1.
  EXPECT_TRUE(window.Page()->Header()->NoteText().contains(cause))
      << window.Page()->Header()->NoteText().toStdString();
}

// The file dialog of the image's "Choose…" opens in the image's folder (not wherever the
// program was started), else in the folder a file was last chosen in, and says in Chinese what
// a folder is: Qt's own Chinese lacks that text.
TEST_F(ChineseWords, TheFileDialogOpensWhereTheImageIsAndNamesAFolderInChinese) {
  const QString dir = QString::fromStdString(testing::TempDir()) + "/dialog_images";
  // Starts from an empty folder, whatever an earlier run left there. "lot-7" is made as the one
  // subfolder whose type the dialog is asked for.
  QDir(dir).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(dir + "/lot-7"));
  testing::FakeEngine::Log engine;
  int beeps = 0;
  stationui::StationWindow window(testing::FakeSeams(engine, beeps, {}));
  window.ShowSetup(testing::FakeSetup(dir.toStdString(), 0));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QString openedIn, folderType;
  // Set before the click because the click opens a modal dialog and does not return until that is
  // closed. The timer fires inside the dialog's own event loop. If no file dialog is active it
  // returns early, and both strings stay empty and fail the checks below.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    openedIn = dialog->directory().absolutePath();
    auto* model = dialog->findChild<QFileSystemModel*>();
    QModelIndex folder;
    (void)QTest::qWaitFor(
        [&] {
          // The model reads folders in the background, so the row may not be there, or may have no
          // type yet. It is looked up anew on each try, for up to five seconds. Column 2 of a
          // QFileSystemModel is the type.
          folder = model ? model->index(dir + "/lot-7") : QModelIndex();
          return folder.isValid() && !model->data(folder.siblingAtColumn(2)).toString().isEmpty();
        },
        5000);
    if (folder.isValid()) folderType = model->data(folder.siblingAtColumn(2)).toString();
    // Closes the dialog without a choice, which lets the click below return. Without it the test
    // would hang.
    dialog->reject();
  });
  QTest::mouseClick(window.Setup()->ChooseImageButton(), Qt::LeftButton);
  EXPECT_EQ(openedIn, QFileInfo(dir).absoluteFilePath());
  EXPECT_EQ(folderType, QString("文件夹"));

  // Without an image, where a file was last chosen.
  stationui::SetupView* view = window.Setup();
  // Replaces the dialog with a function that answers at once. The file it names is never created;
  // only its folder exists.
  view->SetAskFile([&dir](QWidget*, const QString&, bool, const QString&) {
    return dir + "/lot-7/boards.jsonl";
  });
  view->ImageField()->clear();
  // Still empty, although the image dialog was open a moment ago: it was rejected, so no file was
  // chosen in it.
  EXPECT_EQ(view->FolderToOpen(), QString());
  // The log's button is found by its label, the same as the image button's, and the image button
  // itself is left out, so that the image field stays empty.
  for (QPushButton* button : view->findChildren<QPushButton*>()) {
    if (button != view->ChooseImageButton() && button->text() == view->ChooseImageButton()->text())
      QTest::mouseClick(button, Qt::LeftButton);  // the log's "Choose…"
  }
  EXPECT_EQ(view->FolderToOpen(),
            QDir::toNativeSeparators(QFileInfo(dir + "/lot-7").absoluteFilePath()));
}

// On a 1024 px screen the header keeps the blocks to write in sight, and says in Chinese which
// bytes of the image a download skips (said only on standard error before).
TEST_F(ChineseWords, TheHeaderKeepsTheBlocksInSightAndWarnsOfBytesNotWritten) {
  const std::string dir = testing::TempDir() + "/unwritten_image";
  QDir().mkpath(QString::fromStdString(dir));
  stationui::StationSetup setup = testing::FakeSetup(dir, 4);
  ByteString bytes = testing::ReadBytes(setup.imagePath);
  // With blocks of 1024 bytes, block 12 starts at 0x3000 and block 126 at 0x1F800. One byte is
  // thus changed on each side of the blocks 12..125 that a download writes, and the header must
  // report both.
  bytes[0x10] = 0x5A;     // below block 12
  bytes[0x1F900] = 0xA5;  // in block 126
  // A long file name, so that the image's line is short of room in a window 1024 px wide and the
  // count of blocks is what could be pushed out of sight.
  setup.imagePath = dir + "/fw-line3-v2.4.1-release.bin";
  testing::WriteBytes(setup.imagePath, bytes);
  testing::FakeEngine::Log engine;
  int beeps = 0;
  stationui::StationWindow window(testing::FakeSeams(engine, beeps, {}));
  ASSERT_EQ(window.Launch(setup).toStdString(), "");
  window.resize(1024, 700);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Lets pending resize and layout events run, so that the line read next is the one fitted to the
  // window's width.
  QCoreApplication::processEvents();
  stationui::StationHeader* header = window.Page()->Header();
  const QString shown = header->ImageLine()->Shown();
  EXPECT_TRUE(shown.contains("待写") && shown.contains("个数据块")) << shown.toStdString();
  const QString unwritten = header->UnwrittenText();
  EXPECT_CHINESE(unwritten, (QStringList{"0x10", "0x1F900"}), "unwritten");
  // A range names its first and last byte, both included, so a single byte appears with the same
  // offset twice.
  EXPECT_TRUE(unwritten.contains("0x10..0x10") && unwritten.contains("0x1F900..0x1F900"))
      << unwritten.toStdString();
}

}  // namespace
}  // namespace uartburn
