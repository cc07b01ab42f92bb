#include "ui/user_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace uartburn {

std::optional<std::string> QtUserDialogs::GetOpenFileName(QWidget* parent,
                                                          const std::string& filter,
                                                          const std::string& defaultSuffix) {
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::ExistingFile);  // path and file must exist
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilter(QString::fromStdString(filter));
  dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix));
  dialog.setSizeGripEnabled(true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

void QtUserDialogs::ShowWarning(const std::string& text, const std::string& caption) {
  // No parent: centred on the screen, modal to the whole application.
  QMessageBox box(QMessageBox::Warning, QString::fromStdString(caption),
                  QString::fromStdString(text), QMessageBox::Ok);
  box.exec();
}

void QtUserDialogs::ShowError(QWidget* parent, const std::string& text) {
  QMessageBox::critical(parent, parent ? parent->windowTitle() : QString(),
                        QString::fromStdString(text));
}

}  // namespace uartburn
