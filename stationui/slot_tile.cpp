#include "stationui/slot_tile.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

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
  setAccessibleDescription(look.detail);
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

// Where a tile of `size` puts its parts, with fonts that follow the tile so that a full-screen
// grid of few slots reads from afar.
struct TileGeometry {
  TileGeometry(const QSize& size, const QFont& base) : small(base), word(base), detail(base) {
    const int w = size.width();
    const int h = size.height();
    margin = std::max(4, h / 30);
    inner = QRect(QPoint(0, 0), size).adjusted(margin, margin, -margin, -margin);
    small.setPixelSize(std::clamp(h / 14, 10, 28));
    word.setBold(true);
    word.setPixelSize(std::clamp(std::min(h / 4, w / 7), 14, 160));
    detail.setPixelSize(std::clamp(h / 13, 10, 36));
    line = QFontMetrics(small).height();
    const int top = inner.top() + 2 * line;
    const int bottom = inner.bottom() - line;
    wordRect = QRect(inner.left(), top, inner.width(), QFontMetrics(word).height());
    below = QRect(inner.left(), wordRect.bottom() + margin, inner.width(),
                  std::max(0, bottom - wordRect.bottom() - margin));
    const int barHeight = std::clamp(h / 14, 6, 30);
    bar = QRect(below.left(), below.top(), below.width(), barHeight);
    progressText = below.adjusted(0, barHeight + margin, 0, 0);
    progressText.setHeight(QFontMetrics(detail).height());
  }
  QFont small, word, detail;
  int margin = 0;
  int line = 0;
  QRect inner, wordRect, below, bar, progressText;
};

}  // namespace

void SlotTile::PaintStill(const TileLook& look) {
  // All but the progress, drawn once per change of text or size: text layout is the costly
  // part of a tile, and progress changes many times a second on every flashing slot.
  still_ = QPixmap(size() * devicePixelRatioF());
  still_.setDevicePixelRatio(devicePixelRatioF());
  QPainter painter(&still_);
  const TileGeometry g(size(), font());
  painter.fillRect(rect(), look.background);
  painter.setPen(QPen(QColor(0, 0, 0, 90), 2));
  painter.drawRect(rect().adjusted(1, 1, -1, -1));
  painter.setPen(look.foreground);
  painter.setFont(g.small);
  const QFontMetrics smallMetrics(g.small);
  painter.drawText(g.inner, Qt::AlignLeft | Qt::AlignTop,
                   smallMetrics.elidedText(look.title, Qt::ElideRight, g.inner.width()));
  // The board's value on the second line, left and whole: it is copied onto the board's label.
  // The adapter's names give way.
  const QRect second = g.inner.adjusted(0, g.line, 0, 0);
  const int valueWidth =
      look.value.isEmpty() ? 0 : smallMetrics.horizontalAdvance(look.value) + 2 * g.margin;
  painter.drawText(second, Qt::AlignLeft | Qt::AlignTop, look.value);
  painter.drawText(second.adjusted(valueWidth, 0, 0, 0),
                   (look.value.isEmpty() ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop,
                   smallMetrics.elidedText(look.subtitle, Qt::ElideMiddle,
                                           std::max(0, second.width() - valueWidth)));
  painter.drawText(g.inner, Qt::AlignRight | Qt::AlignBottom, look.counts);

  painter.setFont(g.word);
  painter.drawText(g.wordRect, Qt::AlignCenter, look.word);
  QRect below = g.below;
  if (look.showProgress) below.setTop(g.progressText.bottom() + 1);
  painter.setFont(g.detail);
  painter.drawText(below, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, look.detail);
}

void SlotTile::paintEvent(QPaintEvent*) {
  const TileLook look = Look();
  const QString key = look.background.name() + '\n' + look.word + '\n' + look.detail + '\n' +
                      look.title + '\n' + look.subtitle + '\n' + look.counts + '\n' + look.value +
                      '\n' + QString::number(look.showProgress);
  if (key != stillKey_ || still_.size() != size() * devicePixelRatioF()) {
    PaintStill(look);
    stillKey_ = key;
  }
  QPainter painter(this);
  painter.drawPixmap(0, 0, still_);
  if (!look.showProgress) return;
  const TileGeometry g(size(), font());
  painter.fillRect(g.bar, QColor(255, 255, 255, 60));
  painter.fillRect(
      QRect(g.bar.left(), g.bar.top(), g.bar.width() * look.percent / 100, g.bar.height()),
      Qt::white);
  painter.setPen(look.foreground);
  painter.setFont(g.detail);
  painter.drawText(g.progressText, Qt::AlignHCenter | Qt::AlignTop, look.progress);
}

}  // namespace uartburn::stationui
