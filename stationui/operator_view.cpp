/*
 * Ask() fills three fields and sets the focus; Enter walks from field to field, and in the last
 * one, like a click on confirm_, runs Confirm(). Confirm() has Check() judge the texts in field
 * order and emits confirmed() only when all three pass; otherwise the first bad field gets the
 * focus and error_ shows the reason. Index 0, 1, 2 means operator, lot and work order in labels_,
 * fields_ and both values arrays, so these orders have to change together.
 */
#include "stationui/operator_view.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace uartburn::stationui {
namespace {

// The result holds a value even for an empty field, which lets Check() dereference it without
// testing for one.
std::optional<std::string> Field(const QLineEdit* field) {
  return field->text().toStdString();
}

// What is wrong, in the operator's language.
QString ProblemText(station::TextProblem problem) {
  switch (problem) {
    case station::TextProblem::Empty:
      return OperatorView::tr("is empty");
    case station::TextProblem::ControlCharacter:
      return OperatorView::tr("holds a control character");
    case station::TextProblem::NotUtf8:
      return OperatorView::tr(
          "is not valid UTF-8 (a scanner or terminal set to another character set?)");
    // None shares the last sentence only to complete the switch: Check() skips it before asking
    // for words.
    case station::TextProblem::TooLong:
    case station::TextProblem::None:
      break;
  }
  return OperatorView::tr("is longer than %1 characters").arg(station::MaxProductionTextLength);
}

}  // namespace

OperatorView::OperatorView(QWidget* parent) : QWidget(parent) {
  title_ = new QLabel(this);
  QFont big = title_->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  title_->setFont(big);
  auto* form = new QFormLayout;
  for (int i = 0; i < 3; ++i) {
    labels_[i] = new QLabel(this);
    fields_[i] = new QLineEdit(this);
    fields_[i]->setMaxLength(static_cast<int>(station::MaxProductionTextLength));
    fields_[i]->setFont(big);
    form->addRow(labels_[i], fields_[i]);
    // A scanner ends what it reads with Enter: always on to the next field, its offered value
    // selected so that the next scan replaces it; only the last field's Enter starts.
    connect(fields_[i], &QLineEdit::returnPressed, this, [this, i] {
      if (i < 2) {
        fields_[i + 1]->setFocus();
        fields_[i + 1]->selectAll();
      } else {
        Confirm();
      }
    });
  }
  error_ = new QLabel(this);
  error_->setStyleSheet("color: #c62828; font-weight: bold");
  error_->setWordWrap(true);
  confirm_ = new QPushButton(this);
  cancel_ = new QPushButton(this);
  connect(confirm_, &QPushButton::clicked, this, &OperatorView::Confirm);
  connect(cancel_, &QPushButton::clicked, this, &OperatorView::cancelled);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  buttons->addWidget(confirm_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 30, 40, 30);
  layout->addWidget(title_);
  layout->addLayout(form);
  layout->addWidget(error_);
  layout->addLayout(buttons);
  layout->addStretch(1);
  Retranslate();
}

// A value that is not known clears its field, so nothing typed for an earlier run stays behind.
void OperatorView::Ask(const station::ProductionInfo& known) {
  const std::optional<std::string>* values[3] = {&known.operatorName, &known.lot, &known.workOrder};
  for (int i = 0; i < 3; ++i) {
    fields_[i]->setText(*values[i] ? QString::fromStdString(**values[i]) : QString());
  }
  error_->clear();
  // The first field keeps the focus when all three are filled; with operator and work order known
  // but no lot, the loop stops at the lot.
  QLineEdit* focus = fields_[0];
  for (QLineEdit* field : fields_) {
    if (field->text().isEmpty()) {
      focus = field;
      break;
    }
  }
  focus->setFocus();
  focus->selectAll();
}

bool OperatorView::Check(station::ProductionInfo& info) {
  // Overwritten before the tests, so after false info holds the rejected texts; use it only after
  // true.
  info = {Field(fields_[0]), Field(fields_[1]), Field(fields_[2])};
  const std::optional<std::string>* values[3] = {&info.operatorName, &info.lot, &info.workOrder};
  for (int i = 0; i < 3; ++i) {
    const station::TextProblem problem = station::ProductionTextKind(**values[i]);
    if (problem == station::TextProblem::None) continue;
    // The first arg() fills %1 and %2, which leaves %3 as the place for the limit.
    error_->setText(tr("%1 %2: give 1 to %3 characters without control characters")
                        .arg(labels_[i]->text(), ProblemText(problem))
                        .arg(station::MaxProductionTextLength));
    fields_[i]->setFocus();
    fields_[i]->selectAll();
    return false;
  }
  error_->clear();
  return true;
}

QString OperatorView::ErrorText() const {
  return error_->text();
}

void OperatorView::Confirm() {
  station::ProductionInfo info;
  if (Check(info)) emit confirmed(info);
}

void OperatorView::keyPressEvent(QKeyEvent* event) {
  // A field passes its Enter on once it has used it; the window would take it for the
  // operator's resume.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void OperatorView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QWidget::changeEvent(event);
}

// Runs at the end of the constructor, once the widgets exist, and again on each language change,
// so the fixed words are set here alone; what the operator typed stays.
void OperatorView::Retranslate() {
  title_->setText(tr("Who flashes, and for which lot?"));
  labels_[0]->setText(tr("Operator"));
  labels_[1]->setText(tr("Lot"));
  labels_[2]->setText(tr("Work order"));
  confirm_->setText(tr("Start"));
  cancel_->setText(tr("Cancel"));
}

}  // namespace uartburn::stationui
