#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "download/download_host.h"
#include "download/download_outcome.h"
#include "protocol/byte_string.h"
#include "protocol/port_list.h"
#include "protocol/serial_link.h"
#include "ui/user_dialogs.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace uartburn {

class PortComboBox;

constexpr const char* WindowCaption = "烧入工具";
// The failure warning's caption; Chinese captions elsewhere, this one as the loader's hosts had it.
constexpr const char* WarningCaption = "Warning";
constexpr const char* NoPortSelectedText = "未选择串口 (no serial port is selected)";

// What the window works with, given from outside so tests can run it on a simulated line.
struct FormServices {
  SerialPort& port;
  EventLoop& events;
  UserDialogs& dialogs;
  std::function<std::vector<PortEntry>(PortListing)> listPorts = ListPorts;
};

// The main window: loads the image, opens and closes the port, runs and stops downloads.
class TForm1 : public QWidget, public DownloadHost {
 public:
  explicit TForm1(FormServices services, QWidget* parent = nullptr);
  ~TForm1() override;

  // Handlers, as the buttons run them.
  void FormCreate();
  void btnOpenFileClick();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button5Click();

  // Fills the port list again: the start-up test's ports with what the system reports now,
  // keeping the chosen port chosen (shown as missing when it is no longer there).
  void RefreshPortList(PortListing listing = PortListing::FromSystem);

  // DownloadHost, on the widgets.
  void SetDownloadEnabled(bool enabled) override;
  void SetStopEnabled(bool enabled) override;
  void SetProgressMaximum(int maximum) override;
  void SetProgressPosition(int position) override;
  int ProgressPosition() const override;
  void StepProgress(int amount) override;
  void ShowProgress() override;
  void HideProgress() override;
  void ShowWarning(const std::string& text) override;
  void ShowError(const std::string& text) override;
  void PumpEvents() override;
  void Sleep(Milliseconds duration) override;

  QGroupBox* GroupBox1;
  QPushButton* btnOpenFile;
  QLineEdit* edtOpenFilePath;
  QGroupBox* GroupBox2;
  QLabel* Label2;
  PortComboBox* ComboBox_COM;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button5;
  QProgressBar* ProgressBar1;

  ByteString FirmwareImage;
  std::string PortNumber;
  bool StopRequested = false;

  const DownloadOutcome& LastOutcome() const { return lastOutcome_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  // Runs a handler; whatever it throws goes to the general error box, never into Qt.
  void Guarded(const std::function<void()>& handler);
  // The device went away under the open port.
  void PortLost(const std::string& reason);

  FormServices services_;
  std::vector<PortEntry> startUpPorts_;  // what the start-up test found
  SerialLink link_;
  DownloadOutcome lastOutcome_;
  // Downloads running, nested ones included: Download is offered again before the outer one
  // has sent its end command.
  int downloadDepth_ = 0;
  // The window is closing: the download winding down shows no more boxes.
  bool closing_ = false;
  bool outerSizeFixed_ = false;
};

}  // namespace uartburn
