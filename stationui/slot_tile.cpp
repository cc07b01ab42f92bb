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

void SlotTile::paintEvent(QPaintEvent*) {
  const TileLook look = Look();
  QPainter painter(this);
  painter.fillRect(rect(), look.background);
  painter.setPen(QPen(QColor(0, 0, 0, 90), 2));
  painter.drawRect(rect().adjusted(1, 1, -1, -1));
  painter.setPen(look.foreground);

  const int w = width();
  const int h = height();
  const int margin = std::max(4, h / 30);
  const QRect inner = rect().adjusted(margin, margin, -margin, -margin);
  // Sizes follow the tile, so a full-screen grid of few slots reads from afar.
  QFont small = font();
  small.setPixelSize(std::clamp(h / 14, 10, 28));
  QFont word = font();
  word.setBold(true);
  word.setPixelSize(std::clamp(std::min(h / 4, w / 7), 14, 160));
  QFont detail = font();
  detail.setPixelSize(std::clamp(h / 13, 10, 36));

  painter.setFont(small);
  const int line = QFontMetrics(small).height();
  painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop, look.title);
  painter.drawText(inner.adjusted(0, line, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                   QFontMetrics(small).elidedText(look.subtitle, Qt::ElideMiddle, inner.width()));
  painter.drawText(inner, Qt::AlignRight | Qt::AlignBottom, look.counts);

  const int top = inner.top() + 2 * line;
  const int bottom = inner.bottom() - line;
  const int wordHeight = QFontMetrics(word).height();
  const QRect wordRect(inner.left(), top, inner.width(), wordHeight);
  painter.setFont(word);
  painter.drawText(wordRect, Qt::AlignCenter, look.word);

  QRect below(inner.left(), wordRect.bottom() + margin, inner.width(),
              std::max(0, bottom - wordRect.bottom() - margin));
  if (look.showProgress) {
    const int barHeight = std::clamp(h / 14, 6, 30);
    const QRect bar(below.left(), below.top(), below.width(), barHeight);
    painter.fillRect(bar, QColor(255, 255, 255, 60));
    painter.fillRect(QRect(bar.left(), bar.top(), bar.width() * look.percent / 100, bar.height()),
                     Qt::white);
    below.setTop(bar.bottom() + margin);
    painter.setFont(detail);
    painter.drawText(below, Qt::AlignHCenter | Qt::AlignTop, look.progress);
    below.setTop(below.top() + QFontMetrics(detail).height());
  }
  painter.setFont(detail);
  painter.drawText(below, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, look.detail);
}

}  // namespace uartburn::stationui
