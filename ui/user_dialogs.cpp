#include "ui/user_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace uartburn {

std::unique_ptr<QFileDialog> MakeOpenFileDialog(QWidget* parent, const std::string& filter,
                                                const std::string& defaultSuffix) {
  auto dialog = std::make_unique<QFileDialog>(parent);
  dialog->setFileMode(QFileDialog::ExistingFile);  // path and file must exist
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setNameFilter(QString::fromStdString(filter));
  dialog->setDefaultSuffix(QString::fromStdString(defaultSuffix));
  dialog->setSizeGripEnabled(true);
  return dialog;
}

std::unique_ptr<QMessageBox> MakeWarningBox(const std::string& text, const std::string& caption) {
  // No parent: centred on the screen, modal to the whole application.
  auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QString::fromStdString(caption),
                                           QString::fromStdString(text), QMessageBox::NoButton);
  // A standard Ok button would follow the system's language; this one is always "OK".
  box->setDefaultButton(box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
  return box;
}

std::optional<std::string> QtUserDialogs::GetOpenFileName(QWidget* parent,
                                                          const std::string& filter,
                                                          const std::string& defaultSuffix) {
  const std::unique_ptr<QFileDialog> dialog = MakeOpenFileDialog(parent, filter, defaultSuffix);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  // Shown as the system writes paths (backslashes on Windows), not as Qt keeps them.
  return QDir::toNativeSeparators(dialog->selectedFiles().first()).toStdString();
}

void QtUserDialogs::ShowWarning(const std::string& text, const std::string& caption) {
  MakeWarningBox(text, caption)->exec();
}

void QtUserDialogs::ShowError(QWidget* parent, const std::string& text) {
  QMessageBox::critical(parent, parent ? parent->windowTitle() : QString(),
                        QString::fromStdString(text));
}

}  // namespace uartburn
