#include "stationui/slot_tile.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "stationui/text_wrap.h"
#include "stationui/tile_layout.h"

namespace uartburn::stationui {

SlotTile::SlotTile(std::size_t slot, QWidget* parent) : QWidget(parent) {
  model_.slot = slot;
  setMinimumSize(120, 90);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void SlotTile::SetModel(const TileModel& model, bool repaintNow) {
  model_ = model;
  if (!repaintNow) return;
  const TileLook look = Look();
  // For screen readers and for tests that look at the widget rather than its pixels.
  setAccessibleName(look.word);
  setAccessibleDescription(WithoutBreakMarks(look.detail));
  update();
}

void SlotTile::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) update();
  QWidget::changeEvent(event);
}

void SlotTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked(model_.slot);
  }
  QWidget::mouseReleaseEvent(event);
}

namespace {

// `text` wrapped into `rect`, centred, in whole lines only: where they do not all fit, the last
// one shown ends in "…".
void DrawWrapped(QPainter& painter, const QRect& rect, const QFont& font, const QString& text) {
  const QFontMetrics metrics(font);
  QStringList shown;
  bool cut = false;
  for (const QString& line : WrapText(metrics, text, rect.width())) {
    if ((shown.size() + 1) * metrics.height() > rect.height()) {
      cut = true;
      break;
    }
    shown << line;
  }
  if (cut && !shown.isEmpty()) {
    shown.last() = metrics.elidedText(shown.last() + " …", Qt::ElideRight, rect.width());
  }
  painter.setFont(font);
  for (int i = 0; i < shown.size(); ++i) {
    painter.drawText(
        QRect(rect.left(), rect.top() + i * metrics.height(), rect.width(), metrics.height()),
        Qt::AlignHCenter | Qt::AlignVCenter, shown[i]);
  }
}

// The state word, bold at every size: Qt emboldens a font without a bold face (the usual
// Chinese ones, also as the fallback of a Latin font) only up to the size it caches glyphs at,
// so a larger word is drawn as an outline, thickened.
void DrawWord(QPainter& painter, const QRect& rect, const QFont& font, const QString& word,
              const QColor& colour) {
  static constexpr int CachedPixels = 64;
  if (font.pixelSize() <= CachedPixels) {
    painter.setFont(font);
    painter.drawText(rect, Qt::AlignCenter, word);
    return;
  }
  const QFontMetrics metrics(font);
  QPainterPath path;
  const QStringList lines = word.split('\n');
  const double top = rect.top() + (rect.height() - metrics.height() * lines.size()) / 2.0;
  for (int i = 0; i < lines.size(); ++i) {
    const QPointF at(rect.left() + (rect.width() - metrics.horizontalAdvance(lines[i])) / 2.0,
                     top + i * metrics.height() + metrics.ascent());
    path.addText(at, font, lines[i]);
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour, font.pixelSize() / 28.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(colour);
  painter.drawPath(path);
  painter.restore();
}

}  // namespace

void SlotTile::PaintStill(const TileLook& look) {
  // All but the progress, drawn once per change of text or size: text layout is the costly
  // part of a tile, and progress changes many times a second on every flashing slot.
  still_ = QPixmap(size() * devicePixelRatioF());
  still_.setDevicePixelRatio(devicePixelRatioF());
  QPainter painter(&still_);
  layout_ = LayOutTile(size(), font(), look);
  const TileLayout& t = layout_;
  painter.fillRect(rect(), look.background);
  painter.setPen(QPen(QColor(0, 0, 0, 90), 2));
  painter.drawRect(rect().adjusted(1, 1, -1, -1));
  painter.setPen(look.foreground);
  if (!t.titleRect.isNull()) {
    painter.setFont(t.title);
    const QFontMetrics metrics(t.title);
    const int titleWidth = std::min(metrics.horizontalAdvance(look.title), t.titleRect.width());
    painter.drawText(t.titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(look.title, Qt::ElideRight, t.titleRect.width()));
    if (t.showSubtitle) {
      // The adapter's names give way to the slot's number and port.
      const QRect rest = t.titleRect.adjusted(titleWidth + metrics.height(), 0, 0, 0);
      painter.drawText(rest, Qt::AlignRight | Qt::AlignVCenter,
                       metrics.elidedText(look.subtitle, Qt::ElideMiddle, rest.width()));
    }
  }
  DrawWord(painter, t.wordRect, t.word, t.wordText, look.foreground);
  if (!t.valueRect.isNull()) {
    // Whole, never cut: it is copied onto the board's label.
    painter.setFont(t.value);
    painter.drawText(t.valueRect, Qt::AlignCenter, t.valueText);
  }
  if (!t.valueLabelRect.isNull()) {
    painter.setFont(t.valueLabel);
    painter.drawText(t.valueLabelRect, Qt::AlignCenter, look.valueLabel);
  }
  if (!t.detailRect.isNull()) DrawWrapped(painter, t.detailRect, t.detail, look.detail);
  if (!t.hookRect.isNull()) {
    // A failed hook stands out on any tile colour until it is seen; the end of its standard
    // error holds the error, so a long line loses its start.
    painter.fillRect(t.hookRect, QColor(0, 0, 0, 170));
    painter.setPen(QColor(0xff, 0xd5, 0x4f));
    painter.setFont(t.hook);
    const QFontMetrics metrics(t.hook);
    int y = t.hookRect.top();
    for (const QString& line : t.hookLines) {
      if (y + metrics.height() > t.hookRect.bottom() + 1) break;
      painter.drawText(QRect(t.hookRect.left() + 4, y, t.hookRect.width() - 8, metrics.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, line);
      y += metrics.height();
    }
    painter.setPen(look.foreground);
  }
  painter.setFont(t.counts);
  const QFontMetrics countsMetrics(t.counts);
  painter.drawText(t.countsRect, Qt::AlignRight | Qt::AlignVCenter, look.counts);
  if (t.titleRect.isNull()) {
    const int left = t.countsRect.width() - countsMetrics.horizontalAdvance(look.counts) -
                     countsMetrics.height();
    painter.drawText(t.countsRect.adjusted(0, 0, -(t.countsRect.width() - std::max(0, left)), 0),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     countsMetrics.elidedText(look.title, Qt::ElideRight, std::max(0, left)));
  }
}

void SlotTile::paintEvent(QPaintEvent*) {
  const TileLook look = Look();
  const QString key = look.background.name() + '\n' + look.word + '\n' + look.detail + '\n' +
                      look.title + '\n' + look.subtitle + '\n' + look.counts + '\n' + look.value +
                      '\n' + look.hook + '\n' + QString::number(look.showProgress);
  if (key != stillKey_ || still_.size() != size() * devicePixelRatioF()) {
    PaintStill(look);
    stillKey_ = key;
  }
  QPainter painter(this);
  painter.drawPixmap(0, 0, still_);
  if (!look.showProgress) return;
  const TileLayout& t = layout_;
  painter.fillRect(t.bar, QColor(255, 255, 255, 60));
  painter.fillRect(
      QRect(t.bar.left(), t.bar.top(), t.bar.width() * look.percent / 100, t.bar.height()),
      Qt::white);
  if (t.progressRect.isNull()) return;
  painter.setPen(look.foreground);
  // Laid out for its widest usual text; a longer one (hours left) is drawn smaller.
  QFont progress = t.progress;
  while (progress.pixelSize() > MinTilePixels &&
         QFontMetrics(progress).horizontalAdvance(look.progress) > t.progressRect.width()) {
    progress.setPixelSize(progress.pixelSize() - 1);
  }
  painter.setFont(progress);
  painter.drawText(t.progressRect, Qt::AlignHCenter | Qt::AlignVCenter, look.progress);
}

}  // namespace uartburn::stationui
