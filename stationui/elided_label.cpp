#include "stationui/elided_label.h"

#include <QEvent>
#include <QPainter>

namespace uartburn::stationui {

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::SetText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  UpdateToolTip();
  update();
}

QString ElidedLabel::Shown() const {
  return fontMetrics().elidedText(text_, Qt::ElideRight, width());
}

void ElidedLabel::SetColour(const QColor& colour) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText,
             colour.isValid() ? colour : QPalette().color(QPalette::WindowText));
  setPalette(p);
}

QSize ElidedLabel::sizeHint() const {
  return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  // Room for a few characters and "…", whatever the text.
  return {fontMetrics().averageCharWidth() * 4, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, Shown());
}

void ElidedLabel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A larger font may cut the text short where it fitted.
  if (event->type() == QEvent::FontChange) {
    updateGeometry();
    UpdateToolTip();
  }
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateToolTip();
}

void ElidedLabel::UpdateToolTip() {
  // The whole text where the label cuts it short.
  setToolTip(Shown() == text_ ? QString() : text_);
}

}  // namespace uartburn::stationui
