#pragma once

#include <memory>
#include <optional>
#include <string>

class QFileDialog;
class QMessageBox;
class QWidget;

namespace uartburn {

// The file dialog and the modal boxes, behind one seam so tests can answer them.
class UserDialogs {
 public:
  virtual ~UserDialogs() = default;

  // The chosen existing file, or nothing when the user cancels. `filter` in Qt's syntax.
  virtual std::optional<std::string> GetOpenFileName(QWidget* parent, const std::string& filter,
                                                     const std::string& defaultSuffix) = 0;
  // Exclamation icon, one OK button, centred on the screen; returns when dismissed.
  virtual void ShowWarning(const std::string& text, const std::string& caption) = 0;
  // The general error box: the error's text.
  virtual void ShowError(QWidget* parent, const std::string& text) = 0;
};

// The dialogs QtUserDialogs shows, made apart so their texts can be checked.
std::unique_ptr<QFileDialog> MakeOpenFileDialog(QWidget* parent, const std::string& filter,
                                                const std::string& defaultSuffix);
// Its one button reads "OK" in every language.
std::unique_ptr<QMessageBox> MakeWarningBox(const std::string& text, const std::string& caption);

class QtUserDialogs : public UserDialogs {
 public:
  std::optional<std::string> GetOpenFileName(QWidget* parent, const std::string& filter,
                                             const std::string& defaultSuffix) override;
  void ShowWarning(const std::string& text, const std::string& caption) override;
  void ShowError(QWidget* parent, const std::string& text) override;
};

}  // namespace uartburn
