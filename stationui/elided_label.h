#pragma once

#include <QWidget>

namespace uartburn::stationui {

// A line of text that never widens its window: cut short with "…" where it has too little
// room, the whole text in its tooltip.
class ElidedLabel : public QWidget {
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  void SetText(const QString& text);
  QString Text() const { return text_; }
  // What is on the screen now: the text, or its start and "…".
  QString Shown() const;
  // A colour of its own (a warning); invalid: the palette's.
  void SetColour(const QColor& colour);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateToolTip();

  QString text_;
};

}  // namespace uartburn::stationui
