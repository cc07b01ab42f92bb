#include "stationui/tile_layout.h"

#include <QFontMetrics>
#include <algorithm>

#include "stationui/text_wrap.h"

namespace uartburn::stationui {
namespace {

QFont Sized(const QFont& base, int pixels, bool bold = false) {
  QFont font(base);
  font.setPixelSize(std::max(MinTilePixels, pixels));
  font.setBold(bold);
  return font;
}

int LineHeight(const QFont& font) {
  return QFontMetrics(font).height();
}

// The largest size up to `pixels` at which `text` takes one line of `width`.
QFont FitOneLine(const QFont& base, int pixels, bool bold, const QString& text, int width) {
  QFont font = Sized(base, pixels, bold);
  while (font.pixelSize() > MinTilePixels && QFontMetrics(font).horizontalAdvance(text) > width) {
    // Straight to the size the width allows, then down one by one for the rounding.
    const int advance = QFontMetrics(font).horizontalAdvance(text);
    const int guess = font.pixelSize() * width / std::max(1, advance);
    font.setPixelSize(std::max(MinTilePixels, std::min(font.pixelSize() - 1, guess)));
  }
  return font;
}

// The largest size up to `pixels` at which `text` wrapped in `width` takes at most `height`
// without cutting a word or a value: a smaller text reads better than a cut word. Only where
// none does, down to the least size, the largest at which it fits cut.
QFont FitWrapped(const QFont& base, int pixels, const QString& text, int width, int height) {
  QFont font = Sized(base, pixels);
  const auto fits = [&](bool cutAllowed) {
    bool cut = false;
    const QFontMetrics metrics(font);
    const int lines = static_cast<int>(WrapText(metrics, text, width, &cut).size());
    return (cutAllowed || !cut) && lines * metrics.height() <= height;
  };
  while (font.pixelSize() > MinTilePixels && !fits(false)) {
    font.setPixelSize(font.pixelSize() - 1);
  }
  if (fits(false)) return font;
  font.setPixelSize(std::max(MinTilePixels, pixels));
  while (font.pixelSize() > MinTilePixels && !fits(true)) {
    font.setPixelSize(font.pixelSize() - 1);
  }
  return font;
}

// A failed hook's lines in `font`: what it was whole, then as many of the last lines of its
// standard error as fit in `height` ("…" before them where earlier ones do not).
QStringList HookLines(const QFont& font, const QString& hook, int width, int height) {
  const QFontMetrics metrics(font);
  QStringList lines = WrapText(metrics, hook.section('\n', 0, 0), width);
  const int room = height / metrics.height() - static_cast<int>(lines.size());
  const QStringList tail = WrapText(metrics, hook.section('\n', 1), width);
  if (room <= 0 || tail.isEmpty() || tail.join("").isEmpty()) return lines;
  if (tail.size() <= room) return lines + tail;
  QStringList last = tail.mid(tail.size() - room);
  last.first() = metrics.elidedText("… " + last.first(), Qt::ElideRight, width);
  return lines + last;
}

// `value` in two lines, broken after the separator (':', '-', ' ', '.') nearest its middle;
// empty when it has none.
QString SplitInTwo(const QString& value) {
  int best = -1;
  for (int i = 1; i + 1 < value.size(); ++i) {
    if (!QStringLiteral(":- .").contains(value[i])) continue;
    if (best < 0 || std::abs(i - value.size() / 2) < std::abs(best - value.size() / 2)) best = i;
  }
  if (best < 0) return {};
  return value.left(best + 1) + '\n' + value.mid(best + 1);
}

}  // namespace

int InkHeight(const QFont& font, const QString& text) {
  return text.isEmpty() ? 0 : QFontMetrics(font).tightBoundingRect(text).height();
}

TileLayout LayOutTile(const QSize& size, const QFont& base, const TileLook& look) {
  TileLayout t;
  const int h = size.height();
  const int margin = std::clamp(h / 40, 3, 12);
  t.inner = QRect(QPoint(0, 0), size).adjusted(margin, margin, -margin, -margin);
  const int width = t.inner.width();
  // The sizes a tile's parts would have with room enough, in proportion to the tile.
  const int wordPixels = std::min(h * 27 / 100, 200);
  t.word = FitOneLine(base, wordPixels, true, look.word, width);
  t.wordText = look.word;
  // A word of two that the width makes small (NOT RECORDED on a narrow tile) goes on two
  // lines, where that makes it much larger.
  if (const int space = static_cast<int>(look.word.indexOf(' ')); space > 0) {
    const QString first = look.word.left(space), second = look.word.mid(space + 1);
    const QFont two = FitOneLine(base, wordPixels * 3 / 4, true,
                                 first.size() >= second.size() ? first : second, width);
    if (two.pixelSize() * 4 >= t.word.pixelSize() * 5) {
      t.word = two;
      t.wordText = first + '\n' + second;
    }
  }
  t.valueText = look.value;
  bool labelAbove = false;
  if (!look.value.isEmpty()) {
    // A sixth of the tile, and on a tile of 32 slots at 1080p no less than reads from afar.
    const int valuePixels = std::min(std::max(h * 16 / 100, std::min(34, h * 18 / 100)), 72);
    // Regular weight: narrower, so a long value stays large.
    t.value = FitOneLine(base, valuePixels, false, look.value, width);
    // Short of room, the value alone, large: it is what goes on the board's label; its label
    // goes above it, small.
    if (t.value.pixelSize() < valuePixels && !look.serial.isEmpty()) {
      labelAbove = !look.valueLabel.isEmpty();
      t.valueText = look.serial;
      t.value = FitOneLine(base, valuePixels, false, look.serial, width);
    }
    // Too small to read from afar: a value in groups ("00:11:22:33:44:55") on two lines,
    // broken after the separator nearest its middle, where that reads larger.
    constexpr int FarValuePixels = 36;
    const QString split = SplitInTwo(look.serial);
    if (t.value.pixelSize() < std::min(valuePixels, FarValuePixels) && !split.isEmpty()) {
      const QFont two = FitOneLine(base, valuePixels, false,
                                   split.section('\n', 0, 0).size() >= split.section('\n', 1).size()
                                       ? split.section('\n', 0, 0)
                                       : split.section('\n', 1),
                                   width);
      if (two.pixelSize() > t.value.pixelSize()) {
        t.value = two;
        t.valueText = split;
      }
    }
  }
  t.counts = FitOneLine(base, std::clamp(h * 8 / 100, MinTilePixels, 40), false, look.counts,
                        width * 6 / 10);
  t.title = Sized(base, std::clamp(h * 7 / 100, MinTilePixels, 28));
  t.valueLabel = Sized(base, std::clamp(h * 5 / 100, MinTilePixels, 20));
  const int detailPixels = std::clamp(h * 12 / 100, MinTilePixels, 56);
  const int hookPixels = std::clamp(h * 8 / 100, MinTilePixels, 32);

  // Top down: the title line, the word, the value; bottom up: the counts, a failed hook; the
  // progress and the detail take what is left between. The title line is the first to give
  // way: without it the slot's number and port go to the counts' line.
  const auto place = [&](bool withTitle) {
    int top = t.inner.top();
    t.titleRect = QRect();
    if (withTitle) {
      t.titleRect = QRect(t.inner.left(), top, width, LineHeight(t.title));
      top = t.titleRect.bottom() + 1;
    }
    t.wordRect = QRect(t.inner.left(), top, width,
                       LineHeight(t.word) * (static_cast<int>(t.wordText.count('\n')) + 1));
    top = t.wordRect.bottom() + 1;
    t.valueRect = t.valueLabelRect = QRect();
    if (labelAbove) {
      t.valueLabelRect = QRect(t.inner.left(), top, width, LineHeight(t.valueLabel));
      top = t.valueLabelRect.bottom() + 1;
    }
    if (!t.valueText.isEmpty()) {
      t.valueRect = QRect(t.inner.left(), top, width,
                          LineHeight(t.value) * (static_cast<int>(t.valueText.count('\n')) + 1));
      top = t.valueRect.bottom() + 1;
    }
    int bottom = t.inner.bottom();
    t.countsRect =
        QRect(t.inner.left(), bottom - LineHeight(t.counts) + 1, width, LineHeight(t.counts));
    bottom = t.countsRect.top() - 1;
    t.hookRect = QRect();
    t.hookLines.clear();
    if (!look.hook.isEmpty()) {
      // Up to half of what is left: what the hook was, whole, and at least the last line of
      // its standard error, where the error is, at the largest size where both fit uncut.
      const int room = std::max(0, (bottom - top) / 2);
      const int hookWidth = width - 8;
      const QString head = look.hook.section('\n', 0, 0);
      const QString last = look.hook.section('\n', -1);
      const bool tail = look.hook.contains('\n');
      t.hook = Sized(base, hookPixels);
      for (; t.hook.pixelSize() > MinTilePixels; t.hook.setPixelSize(t.hook.pixelSize() - 1)) {
        const QFontMetrics metrics(t.hook);
        bool headCut = false, lastCut = false;
        const int lines =
            static_cast<int>(WrapText(metrics, head, hookWidth, &headCut).size() +
                             (tail ? WrapText(metrics, last, hookWidth, &lastCut).size() : 0));
        if (!headCut && !lastCut && lines * metrics.height() <= room) break;
      }
      t.hookLines = HookLines(t.hook, look.hook, hookWidth, room);
      const int hookHeight =
          std::min(room, static_cast<int>(t.hookLines.size()) * LineHeight(t.hook));
      t.hookRect = QRect(t.inner.left(), bottom - hookHeight + 1, width, hookHeight);
      bottom = t.hookRect.top() - margin;
    }
    t.bar = t.progressRect = t.detailRect = QRect();
    t.detail = t.progress = Sized(base, detailPixels);
    if (look.showProgress) {
      const int barHeight = std::clamp(h / 16, 6, 30);
      t.bar = QRect(t.inner.left(), top + margin / 2, width, barHeight);
      top = t.bar.bottom() + 1 + margin / 2;
      // At the size its widest text fits: the tile is laid out once, its progress drawn often.
      t.progress =
          FitOneLine(base, detailPixels, false,
                     look.progressWidest.isEmpty() ? look.progress : look.progressWidest, width);
      if (top + LineHeight(t.progress) - 1 <= bottom) {
        t.progressRect = QRect(t.inner.left(), top, width, LineHeight(t.progress));
        top = t.progressRect.bottom() + 1;
      }
    }
    if (!look.detail.isEmpty() && bottom - top + 1 >= LineHeight(Sized(base, MinTilePixels))) {
      t.detailRect = QRect(t.inner.left(), top, width, bottom - top + 1);
      t.detail = FitWrapped(base, detailPixels, look.detail, width, t.detailRect.height());
    }
    // Whether the detail and the progress read from afar (or have all the size they want).
    constexpr int FarDetailPixels = 28;
    const int enough = std::min(detailPixels, FarDetailPixels);
    return (look.detail.isEmpty() || (!t.detailRect.isNull() && t.detail.pixelSize() >= enough)) &&
           (!look.showProgress || (!t.progressRect.isNull() && t.progress.pixelSize() >= enough));
  };
  // Then the word, then the value give up a little of their size, never below what reads
  // from afar.
  const auto shrink = [&](QFont& font, int farPixels) {
    const int target = font.pixelSize();
    const int floor = std::min(target, std::max(target * 3 / 4, farPixels));
    for (int pixels = target - 2; pixels >= floor; pixels -= 2) {
      font.setPixelSize(pixels);
      if (place(false)) return true;
    }
    return false;
  };
  constexpr int FarWordPixels = 54;
  constexpr int FarValuePixelsFloor = 34;
  // A value alone with its label above keeps its size: the detail gives way.
  if (!place(true) && !place(false) && !shrink(t.word, FarWordPixels) && !t.valueText.isEmpty() &&
      !labelAbove) {
    shrink(t.value, FarValuePixelsFloor);
  }
  t.showSubtitle = !look.subtitle.isEmpty();
  return t;
}

}  // namespace uartburn::stationui
