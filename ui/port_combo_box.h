#pragma once

#include <QComboBox>
#include <functional>

namespace uartburn {

// The port list: refreshed each time it drops down, so an adapter plugged in after start
// appears; its drop-down is wide enough for every entry even where the box is narrow.
class PortComboBox : public QComboBox {
 public:
  explicit PortComboBox(QWidget* parent) : QComboBox(parent) {}

  std::function<void()> beforePopup;

  void showPopup() override;
};

}  // namespace uartburn
