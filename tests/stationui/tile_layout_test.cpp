// The sizes a station's tiles give their text on the screens of a line, measured from the
// fonts' metrics: the state word, the board's value and the detail read from about two metres.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTest>
#include <iostream>

#include "stationui/station_language.h"
#include "stationui/text_wrap.h"
#include "stationui/tile_layout.h"
#include "tests/stationui/station_fixture.h"

namespace uartburn {
namespace {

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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stationui::WrapText(m, QString::fromUtf8(c.text), c.width), c.lines)
        << c.text << " in " << c.width << " px: "
        << stationui::WrapText(m, QString::fromUtf8(c.text), c.width).join(" | ").toStdString();
  }
}

}  // namespace
}  // namespace uartburn
