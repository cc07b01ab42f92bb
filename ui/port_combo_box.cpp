#include "ui/port_combo_box.h"

#include <QAbstractItemView>

namespace uartburn {

void PortComboBox::showPopup() {
  if (beforePopup) beforePopup();
  int widest = width();
  const QFontMetrics metrics(view()->font());
  for (int i = 0; i < count(); ++i) {
    widest = std::max(widest, metrics.horizontalAdvance(itemText(i)) + 32);
  }
  view()->setMinimumWidth(widest);
  QComboBox::showPopup();
}

}  // namespace uartburn
