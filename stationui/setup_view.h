#pragma once

#include <QWidget>
#include <functional>

#include "protocol/port_identity.h"
#include "stationui/station_setup.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace uartburn::stationui {

// A port the set-up view offers, as the system describes it.
struct OfferedPort {
  std::string name;  // what the system calls it ("ttyUSB0")
  PortIdentity identity;
};

// The system's serial ports with what identifies them (bounded reads of sysfs and udev data).
std::vector<OfferedPort> OfferedPorts();

// What a profile keeps of a port: its stable /dev/serial/by-id name where it has one (it
// survives a replug into another socket), else its USB serial, else its path.
std::string PortToKeep(const OfferedPort& port);

// "ttyUSB0  0403:6001  serial A1B2C3  FT232R USB UART  usb-FTDI_..."
QString DescribePort(const OfferedPort& port);

// The set-up view: the image, the ports to use, the log, settle time, attempts, station id,
// sound; Start, and Save profile....
class SetupView : public QWidget {
  Q_OBJECT
 public:
  // Where a file name is asked for: `save` for a file to write. Empty: cancelled.
  using AskFile = std::function<QString(QWidget* parent, const QString& caption, bool save)>;

  explicit SetupView(QWidget* parent = nullptr);

  void SetAskFile(AskFile ask) { askFile_ = std::move(ask); }
  // Lists the ports given (the system's, in the program; chosen ones in tests).
  void SetPorts(const std::vector<OfferedPort>& ports);
  // Fills the fields from a setup; its ports are ticked where offered and added where not.
  void Fill(const StationSetup& setup);
  // What the fields say now.
  StationSetup Setup() const;
  void ShowError(const QString& text);
  QString ErrorText() const;
  // Saves the fields as a profile at `path`, with the image's SHA-256; false with the reason
  // shown when that cannot be done.
  bool SaveProfile(const QString& path);

  QLineEdit* ImageField() const { return image_; }
  QListWidget* PortList() const { return ports_; }
  QPushButton* StartButton() const { return start_; }

 signals:
  void startRequested(const StationSetup& setup);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void Retranslate();
  void AddPort(const QString& text, const std::string& keep, bool checked);

  AskFile askFile_;
  QLabel* imageLabel_;
  QLineEdit* image_;
  QPushButton* chooseImage_;
  QLabel* portsLabel_;
  QListWidget* ports_;
  QPushButton* refresh_;
  QLabel* logLabel_;
  QLineEdit* log_;
  QPushButton* chooseLog_;
  QLabel* settleLabel_;
  QDoubleSpinBox* settle_;
  QLabel* attemptsLabel_;
  QSpinBox* attempts_;
  QLabel* stationLabel_;
  QLineEdit* stationId_;
  QCheckBox* sound_;
  QCheckBox* locked_;
  QCheckBox* askOperator_;
  QLabel* countLabel_;
  QSpinBox* count_;
  QLabel* error_;
  QPushButton* start_;
  QPushButton* save_;
  StationSetup given_;
};

}  // namespace uartburn::stationui
