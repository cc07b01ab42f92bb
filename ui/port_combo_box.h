#pragma once

#include <QComboBox>
#include <functional>
#include <string>
#include <vector>

#include "protocol/port_list.h"

namespace uartburn {

// The port list: refreshed each time it drops down, so an adapter plugged in after start
// appears; its drop-down is wide enough for every entry even where the box is narrow.
class PortComboBox : public QComboBox {
 public:
  explicit PortComboBox(QWidget* parent) : QComboBox(parent) {}

  std::function<void()> beforePopup;

  // Lists what the start-up test found and what the system reports now, each port once (the
  // system's registry does not know every port that opens). The chosen port stays chosen: when
  // it is in neither list it stays in the box, shown as missing, rather than another port taking
  // its place. With nothing chosen yet, the first port is.
  void ShowPorts(const std::vector<PortEntry>& startUp, const std::vector<PortEntry>& reported);
  // The chosen port's name as opening it takes it (also for one shown as missing); empty when
  // none is chosen.
  std::string ChosenName() const;

  void showPopup() override;

  static constexpr int PathRole = Qt::UserRole;
  static constexpr int NameRole = Qt::UserRole + 1;
};

// How a chosen port no longer there is listed: "COM12（未找到）".
QString MissingPortText(const std::string& name);

}  // namespace uartburn
