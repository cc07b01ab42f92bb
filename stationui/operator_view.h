#pragma once

#include <QWidget>

#include "station/production_info.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace uartburn::stationui {

// Asked at Start: who flashes, the lot and the work order. Each field takes a barcode
// scanner's text as typing (a scanner is a keyboard); Enter always goes on to the next field
// and, in the last, confirms. Every field is needed: 1 to 200 characters, no control characters.
class OperatorView : public QWidget {
  Q_OBJECT
 public:
  explicit OperatorView(QWidget* parent = nullptr);

  // Fills the fields (the last run's values) and puts the focus in the first one empty.
  void Ask(const station::ProductionInfo& known);
  // What the fields hold, or the reason they cannot be used (shown in the view).
  bool Check(station::ProductionInfo& info);
  QString ErrorText() const;

  QLineEdit* OperatorField() const { return fields_[0]; }
  QLineEdit* LotField() const { return fields_[1]; }
  QLineEdit* WorkOrderField() const { return fields_[2]; }

 signals:
  void confirmed(const station::ProductionInfo& info);
  void cancelled();

 protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Retranslate();
  void Confirm();

  QLabel* title_;
  QLabel* labels_[3];
  QLineEdit* fields_[3];
  QLabel* error_;
  QPushButton* confirm_;
  QPushButton* cancel_;
};

}  // namespace uartburn::stationui
