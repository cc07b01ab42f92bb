// The sizes a station's tiles give their text on the screens of a line, measured from the
// fonts' metrics: the state word, the board's value and the detail read from about two metres.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTest>
#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>

#include "stationui/station_language.h"
#include "stationui/text_wrap.h"
#include "stationui/tile_layout.h"
#include "tests/stationui/station_fixture.h"

namespace uartburn {
namespace {

using station::SlotCause;
using station::SlotState;
using station::SlotStatus;

// What a tile says, in the longest words it has.
SlotStatus Told(std::size_t slot) {
  static const SlotState states[] = {
      SlotState::Paused,  SlotState::RecordsFailing, SlotState::Passed,  SlotState::Failed,
      SlotState::Waiting, SlotState::PortMissing,    SlotState::Stopped, SlotState::Flashing};
  const SlotState state = states[slot % 8];
  SlotStatus status(state);
  status.detail = "block 12 chunk 4: no reply (timeout)";
  if (state == SlotState::Paused) status.cause = station::SlotCause::FailedAttempts;
  if (state == SlotState::Waiting) status.cause = station::SlotCause::BoardWanted;
  if (state == SlotState::RecordsFailing) status.detail = "No space left on device";
  if (state == SlotState::PortMissing) {
    status.cause = station::SlotCause::OpenFailed;
    status.detail =
        "cannot open /dev/ttyUSB3: no such device; 'uartburn-cli --list' shows the ports there are";
  }
  // Failed and paused as the fixtures of a line show them: the device refused the start.
  if (state == SlotState::Failed || state == SlotState::Paused) {
    DownloadOutcome refused;
    refused.step = DownloadStep::Start;
    refused.reason = ReasonForResult(0xE3);
    status.lastResult = refused;
    status.detail.clear();  // the outcome is the whole reason
  }
  status.board = 12;
  status.attempt = state == SlotState::Failed ? 2 : 3;
  status.maxAttempts = 3;
  if (status.state != SlotState::Waiting && status.state != SlotState::PortMissing) {
    status.serial = "00:11:22:33:44:55";  // a MAC address, the longest of the usual values
  }
  return status;
}

struct Measured {
  int word = 0, value = 0, detail = 0;
};

struct ScreenCase {
  int width, height, count;
  const char* lang;
  int columns, rows;
  // The least the worst tile gives; 0: not asked. The paused tile's detail, the engine's
  // longest (three lines and the resume hint), is asked for on its own.
  int word, value, detail, pausedDetail;
};

class TileSizes : public ::testing::Test {
 protected:
  void SetUp() override { dir = testing::TempDir(); }
  std::string dir;
  testing::FakeEngine::Log engine;
  int beeps = 0;
};

TEST_F(TileSizes, EachScreenReadsFromAcrossTheBench) {
  const ScreenCase cases[] = {
      // A 16:9 screen: 32 slots in 8 x 4, no empty cells.
      {1920, 1080, 32, "zh", 8, 4, 48, 24, 0, 0},
      {1920, 1080, 24, "zh", 6, 4, 48, 24, 0, 0},
      // The failed and paused tiles' reasons too.
      {1920, 1080, 16, "zh", 4, 4, 48, 24, 24, 24},
      {1920, 1080, 8, "zh", 4, 2, 48, 24, 24, 24},
      {1920, 1080, 4, "zh", 2, 2, 48, 24, 24, 24},
      {1366, 768, 32, "zh", 8, 4, 40, 20, 0, 0},
      {1366, 768, 16, "zh", 4, 4, 40, 20, 12, 12},
      // A 5:4 screen keeps the grid with the larger tiles.
      {1280, 1024, 32, "zh", 7, 5, 40, 20, 0, 0},
      // English words are longer: the longest, NOT RECORDED, sets the least (on two lines
      // where that reads larger).
      {1920, 1080, 32, "en", 8, 4, 24, 24, 0, 0},
      {1920, 1080, 16, "en", 4, 4, 36, 26, 20, 16},
      {1366, 768, 32, "en", 8, 4, 16, 16, 0, 0},
      {1024, 700, 4, "en", 2, 2, 40, 36, 20, 20},
  };
  for (const ScreenCase& c : cases) {
    const stationui::StationLanguage language(stationui::StationLocale(c.lang));
    engine = {};
    stationui::StationWindow window(testing::FakeSeams(engine, beeps));
    ASSERT_EQ(window.Launch(testing::FakeSetup(dir, c.count)).toStdString(), "");
    window.resize(c.width, c.height);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < c.count; ++i) engine.view->Status(i, Told(i));
    testing::Deliver();
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                             std::to_string(c.count) + " slots " + c.lang;
    stationui::StationPage* page = window.Page();
    EXPECT_EQ(page->Grid()->Shape().columns, c.columns) << name;
    EXPECT_EQ(page->Grid()->Shape().rows, c.rows) << name;
    // The glyphs the sizes are read from: a full-height character of the language, a digit.
    const QString glyph = QString(c.lang) == "zh" ? QStringLiteral("板") : QStringLiteral("H");
    Measured least{1000, 1000, 1000};
    int pausedDetail = 1000;
    for (std::size_t i = 0; i < page->Slots(); ++i) {
      stationui::SlotTile* tile = page->Tile(i);
      const stationui::TileLook look = tile->Look();
      const stationui::TileLayout t = stationui::LayOutTile(tile->size(), tile->font(), look);
      const std::string what = name + ", tile " + std::to_string(i) + " " + look.word.toStdString();
      // Everything fits: the word on its line, the value whole, every part inside the tile
      // and none over another.
      EXPECT_EQ(QString(t.wordText).replace('\n', ' '), look.word) << what;
      for (const QString& line : t.wordText.split('\n')) {
        EXPECT_LE(QFontMetrics(t.word).horizontalAdvance(line), t.wordRect.width()) << what;
      }
      const QRect all(QPoint(0, 0), tile->size());
      std::vector<QRect> parts{t.titleRect, t.wordRect, t.valueRect, t.detailRect, t.countsRect};
      if (look.showProgress) parts.push_back(t.bar);
      for (std::size_t a = 0; a < parts.size(); ++a) {
        if (parts[a].isNull()) continue;
        EXPECT_TRUE(all.contains(parts[a])) << what << " part " << a;
        for (std::size_t b = a + 1; b < parts.size(); ++b) {
          if (!parts[b].isNull()) {
            EXPECT_FALSE(parts[a].intersects(parts[b])) << what;
          }
        }
      }
      least.word = std::min(least.word, stationui::InkHeight(t.word, t.wordText.split('\n')[0]));
      if (!look.value.isEmpty()) {
        for (const QString& line : t.valueText.split('\n')) {
          EXPECT_LE(QFontMetrics(t.value).horizontalAdvance(line), t.valueRect.width()) << what;
        }
        EXPECT_NE(QString(t.valueText).remove('\n').indexOf(look.serial), -1) << what;
        least.value = std::min(least.value, stationui::InkHeight(t.value, "0"));
      }
      if (!look.detail.isEmpty() && !look.showProgress) {
        EXPECT_FALSE(t.detailRect.isNull()) << what;
        // As the tile draws it: no Chinese character left alone on a line.
        for (const QString& line :
             stationui::WrapText(QFontMetrics(t.detail), look.detail, t.detailRect.width())) {
          EXPECT_FALSE(line.size() == 1 && line[0].unicode() >= 0x3400) << what;
        }
        int& smallest =
            tile->Model().status.state == SlotState::Paused ? pausedDetail : least.detail;
        smallest = std::min(smallest, stationui::InkHeight(t.detail, glyph));
      }
    }
    std::cout << name << ": state word " << least.word << " px, S/N " << least.value
              << " px, detail " << least.detail << " px (paused " << pausedDetail << " px)\n";
    EXPECT_GE(least.word, c.word) << name;
    EXPECT_GE(least.value, c.value) << name;
    EXPECT_GE(least.detail, c.detail) << name;
    EXPECT_GE(pausedDetail, c.pausedDetail) << name;
  }
}

// Lines break where a phrase ends, not inside a Chinese word, and never leave one character
// alone: "#3 — 请取下电路板" wrapped left 板 on a line of its own.
TEST(TextWrap, LinesBreakBetweenPhrasesAndLeaveNoCharacterAlone) {
  QFont font;
  font.setPixelSize(40);
  const QFontMetrics m(font);
  const auto w = [&m](const char* text) { return m.horizontalAdvance(QString::fromUtf8(text)); };
  struct Case {
    const char* text;
    int width;
    QStringList lines;
  };
  const Case cases[] = {
      {"#3 — 请取下电路板", w("#3 — 请取下电路板"), {"#3 — 请取下电路板"}},
      // One character short of the whole: the phrase goes down whole, not its last character.
      {"#3 — 请取下电路板", w("#3 — 请取下电路板") - 2, {"#3 —", "请取下电路板"}},
      // A phrase wider than the line is cut between characters, two at least going on.
      {"请取下电路板", w("请取下电路") + 2, {"请取下电", "路板"}},
      {"请更换电路板，按回车键或点击",
       w("请更换电路板，按回"),
       {"请更换电路板，", "按回车键或点击"}},
      {"replace the board", w("replace the bo"), {"replace the", "board"}},
      // A Latin word before the lone character goes down with it.
      {"请检查适配器和 USB 线", w("请检查适配器和 USB "), {"请检查适配器和", "USB 线"}},
      {"first\nsecond", w("first second"), {"first", "second"}},
      // A value stays whole: a MAC address is not broken at its ':', nor a number from its
      // unit, nor a short number that ends the phrase from its word.
      {"范围 00:00:11:22:33:00", w("范围 00:00:11:22:33"), {"范围", "00:00:11:22:33:00"}},
      {"最多 10.0 秒", w("最多 10.0"), {"最多", "10.0 秒"}},
      {"结果脚本失败：退出码 1", w("结果脚本失败：退出码"), {"结果脚本失败：", "退出码 1"}},
      // A run of Chinese breaks only where the translation marks it may.
      {"等待\u200b放入电路板", w("等待放入电"), {"等待", "放入电路板"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stationui::WrapText(m, QString::fromUtf8(c.text), c.width), c.lines)
        << c.text << " in " << c.width << " px: "
        << stationui::WrapText(m, QString::fromUtf8(c.text), c.width).join(" | ").toStdString();
  }
}

// A piece wider than the line is cut only as the last resort, and said to be.
TEST(TextWrap, SaysWhereAWordHadToBeCut) {
  QFont font;
  font.setPixelSize(40);
  const QFontMetrics m(font);
  bool cut = true;
  stationui::WrapText(m, "请取下 电路板", m.horizontalAdvance("请取下"), &cut);
  EXPECT_FALSE(cut);
  stationui::WrapText(m, "请取下电路板", m.horizontalAdvance("请取下"), &cut);
  EXPECT_TRUE(cut);
}

// A window of `count` slots at `size`, its tiles told `told(slot)` and painted.
class ShownTiles : public ::testing::Test {
 protected:
  void Show(int count, QSize size, const std::function<void(station::SlotView&, int)>& told) {
    window = std::make_unique<stationui::StationWindow>(testing::FakeSeams(engine, beeps));
    ASSERT_EQ(window->Launch(testing::FakeSetup(testing::TempDir(), count)).toStdString(), "");
    window->resize(size);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (int i = 0; i < count; ++i) told(*engine.view, i);
    testing::Deliver();
    for (std::size_t i = 0; i < window->Page()->Slots(); ++i) window->Page()->Tile(i)->grab();
  }
  stationui::SlotTile* Tile(std::size_t i) { return window->Page()->Tile(i); }
  testing::FakeEngine::Log engine;
  int beeps = 0;
  std::unique_ptr<stationui::StationWindow> window;
};

// At 8 slots in the default window, in Chinese: the details break between words, never
// inside one ("等待放入电 / 路板", "电路板连 / 接", "夹具中已 / 有"), nor inside a value (a MAC
// address split at its ':').
TEST_F(ShownTiles, ChineseDetailsBreakBetweenWordsAndKeepValuesWhole) {
  const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
  station::RunProblem spent;
  spent.kind = station::RunProblem::Kind::SerialRangeUsedUp;
  spent.args = {"00:00:11:22:33:00", "00:00:11:22:33:FF", "/srv/line/serial-state"};
  Show(8, {1024, 700}, [&](station::SlotView& view, int slot) {
    SlotStatus status{SlotState::Waiting, SlotCause::BoardWanted};
    if (slot % 4 == 1) {
      status = {SlotState::PortMissing, SlotCause::PortGone};
      status.hungUp = true;
    } else if (slot % 4 == 2) {
      status = {SlotState::Waiting, SlotCause::LeftInFixture};
    } else if (slot % 4 == 3) {
      status = {SlotState::Paused, SlotCause::NoSerialLeft};
      status.problem = spent;
    }
    view.Status(slot, status);
  });
  const QStringList whole = {"电路板", "连接", "已有", "00:00:11:22:33:00", "00:00:11:22:33:FF"};
  for (std::size_t i = 0; i < 8; ++i) {
    const stationui::TileLook look = Tile(i)->Look();
    const stationui::TileLayout& t = Tile(i)->DrawnLayout();
    const QStringList lines =
        stationui::WrapText(QFontMetrics(t.detail), look.detail, t.detailRect.width());
    ASSERT_FALSE(lines.isEmpty()) << i;
    EXPECT_LE(static_cast<int>(lines.size()) * QFontMetrics(t.detail).height(),
              t.detailRect.height())
        << lines.join(" | ").toStdString();
    for (const QString& word : whole) {
      if (!stationui::WithoutBreakMarks(look.detail).contains(word)) continue;
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                              [&](const QString& line) { return line.contains(word); }))
          << word.toStdString() << " split in: " << lines.join(" | ").toStdString();
    }
  }
}

// The progress line is laid out for the widest text it takes, not for the "0%" it showed
// when the tile was laid out: "98%" was cut to ")8%" at 8 slots in the default window.
TEST_F(ShownTiles, TheProgressLineFitsAsTheFigureGrows) {
  const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
  Show(8, {1024, 700}, [](station::SlotView& view, int slot) {
    SlotStatus flashing{SlotState::Flashing};
    flashing.board = 1;
    flashing.attempt = 1;
    flashing.serial = "00:11:22:33:00:0" + std::to_string(slot);
    view.Status(slot, flashing);
    view.AttemptStarted(slot);
  });
  for (std::size_t i = 0; i < 8; ++i) {
    engine.view->Progress(i, 98, 114, 600);  // ten minutes in: "86%   剩余 1:38"
  }
  testing::Deliver();
  for (std::size_t i = 0; i < 8; ++i) {
    Tile(i)->grab();
    const stationui::TileLook look = Tile(i)->Look();
    const stationui::TileLayout& t = Tile(i)->DrawnLayout();
    ASSERT_TRUE(look.progress.contains("剩余")) << look.progress.toStdString();
    ASSERT_FALSE(t.progressRect.isNull());
    EXPECT_LE(QFontMetrics(t.progress).horizontalAdvance(look.progress), t.progressRect.width())
        << look.progress.toStdString();
  }
}

// A failed hook's box shows which board and the exit code whole, then the END of its
// standard error (the error), at every grid; it showed the head, cut from the left.
TEST_F(ShownTiles, AFailedHookShowsItsBoardAndCodeWholeAndTheEndOfItsStandardError) {
  const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
  station::HookOutcome failed;
  failed.exitCode = 1;
  failed.stderrTail = "MES: upload refused\nMES 服务器拒绝: 工单不存在";
  for (const int count : {1, 2, 4, 8, 16}) {
    Show(count, {1024, 700}, [&](station::SlotView& view, int slot) {
      SlotStatus status{SlotState::Paused, SlotCause::HookFailed};
      status.board = 2;
      view.Status(slot, status);
      view.HookEnded(slot, 2, failed, "");
    });
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
      const stationui::TileLayout& t = Tile(i)->DrawnLayout();
      const std::string what =
          std::to_string(count) + " slots: " + t.hookLines.join(" | ").toStdString();
      ASSERT_GE(t.hookLines.size(), 2) << what;
      EXPECT_TRUE(t.hookLines.join("").contains("#2 的结果脚本失败：退出码 1")) << what;
      EXPECT_TRUE(t.hookLines.join(" ").endsWith("MES 服务器拒绝: 工单不存在")) << what;
      EXPECT_LE(static_cast<int>(t.hookLines.size()) * QFontMetrics(t.hook).height(),
                t.hookRect.height())
          << what;
      for (const QString& line : t.hookLines) {
        EXPECT_LE(QFontMetrics(t.hook).horizontalAdvance(line), t.hookRect.width() - 8) << what;
      }
    }
  }
}

// The board's value is named the same way on every grid: beside it where that fits, else on a
// small line above it; 4-slot tiles showed it without "序列号", 16-slot tiles with it.
TEST_F(ShownTiles, TheBoardsValueIsNamedOnEveryGrid) {
  const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
  for (const int count : {4, 8, 16}) {
    for (const QSize size : {QSize(1024, 700), QSize(1920, 1080)}) {
      Show(count, size, [](station::SlotView& view, int slot) {
        SlotStatus passed{SlotState::Passed};
        passed.board = 5;
        passed.serial = "00:00:11:22:33:2" + std::to_string(slot % 10);
        view.Status(slot, passed);
      });
      for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        const stationui::TileLayout& t = Tile(i)->DrawnLayout();
        EXPECT_TRUE(t.valueText.startsWith("序列号") || !t.valueLabelRect.isNull())
            << count << " slots " << size.width() << ": " << t.valueText.toStdString();
        EXPECT_TRUE(t.valueLabelRect.isNull() || !t.valueLabelRect.intersects(t.valueRect));
      }
    }
  }
}

}  // namespace
}  // namespace uartburn
