/*
 * Rebuilds the port list around the current choice, which it finds again by a bare name stored
 * beside each item's text, and widens the drop-down to fit the entries.
 */
#include "ui/port_combo_box.h"

#include <QAbstractItemView>
#include <QBrush>
#include <set>

namespace uartburn {

QString MissingPortText(const std::string& name) {
  return QString::fromStdString(name) + QString::fromUtf8("（未找到）");
}

void PortComboBox::ShowPorts(const std::vector<PortEntry>& startUp,
                             const std::vector<PortEntry>& reported) {
  // Read before clear(), which drops the selection along with the items.
  const std::string chosen = ChosenName();
  const QString chosenPath =
      currentIndex() >= 0 ? itemData(currentIndex(), PathRole).toString() : QString();
  clear();
  std::set<std::string> listed;
  for (const std::vector<PortEntry>* ports : {&startUp, &reported}) {
    for (const PortEntry& port : *ports) {
      // The start-up list goes first, so a name in both lists keeps its start-up path.
      if (!listed.insert(port.name).second) continue;
      addItem(QString::fromStdString(port.name), QString::fromStdString(port.path));
      setItemData(count() - 1, QString::fromStdString(port.name), NameRole);
    }
  }
  if (!chosen.empty() && listed.count(chosen) == 0) {
    addItem(MissingPortText(chosen), chosenPath);
    // The bare name, not the marked text: a later refresh then neither marks it twice nor fails to
    // match the port once it returns.
    setItemData(count() - 1, QString::fromStdString(chosen), NameRole);
    setItemData(count() - 1, QBrush(Qt::red), Qt::ForegroundRole);
  }
  const int index = chosen.empty() ? -1 : findData(QString::fromStdString(chosen), NameRole);
  setCurrentIndex(index >= 0 ? index : (count() > 0 ? 0 : -1));
}

std::string PortComboBox::ChosenName() const {
  if (currentIndex() < 0) return std::string();
  return itemData(currentIndex(), NameRole).toString().toStdString();
}

void PortComboBox::showPopup() {
  // Must come before the measuring, since it can replace the items.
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
