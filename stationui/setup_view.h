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

// The set-up view: the image, the ports to use, the log, the line database, settle time,
// attempts, station id, sound; who flashes and how many; the serial values (or the line
// database's pool) and the result hook; Start, Open profile..., Save profile... and, while a
// station is set up, Back to its tiles. A password in the database's connection string is
// shown as "***" and kept as given.
class SetupView : public QWidget {
  Q_OBJECT
 public:
  // Where a file name is asked for: `save` for a file to write; `filter` as a file dialog takes
  // it ("Profiles (*.ini)"). Empty: cancelled.
  using AskFile = std::function<QString(QWidget* parent, const QString& caption, bool save,
                                        const QString& filter)>;

  explicit SetupView(QWidget* parent = nullptr);

  void SetAskFile(AskFile ask) { askFile_ = std::move(ask); }
  // The folder a file dialog opens in: the current image's, else the one a file was last
  // chosen in; empty: none yet.
  QString FolderToOpen() const;
  QPushButton* ChooseImageButton() const { return chooseImage_; }
  // Lists the ports given (the system's, in the program; chosen ones in tests).
  void SetPorts(const std::vector<OfferedPort>& ports);
  // Fills the fields from a setup; its ports are ticked where offered and added where not.
  void Fill(const StationSetup& setup);
  // What the fields say now.
  StationSetup Setup() const;
  void ShowError(const QString& text);
  QString ErrorText() const;
  // Saves the fields as a profile at `path`, with the image's SHA-256; says so, or the reason
  // it cannot be done (false).
  bool SaveProfile(const QString& path);
  // Fills the fields from the profile at `path`; false with the reason shown.
  bool OpenProfile(const QString& path);
  // Back to the tiles of the station set up before, without starting it.
  void SetCanGoBack(bool can);
  // What the view last said: a confirmation, or empty.
  QString MessageText() const;

  QLineEdit* ImageField() const { return image_; }
  QListWidget* PortList() const { return ports_; }
  QPushButton* StartButton() const { return start_; }
  QPushButton* BackButton() const { return back_; }
  QPushButton* OpenButton() const { return open_; }
  QPushButton* SaveButton() const { return save_; }
  QLineEdit* OperatorField() const { return operator_; }
  QLineEdit* SerialAtField() const { return serialAt_; }
  QLineEdit* DatabaseField() const { return database_; }
  QLineEdit* SerialPoolField() const { return serialPool_; }
  QSpinBox* SerialLeaseField() const { return serialLease_; }
  QLineEdit* HookField() const { return onResult_; }
  // A port the system does not list (a pseudo-terminal, a /dev/serial/by-id name): its path
  // typed in, added ticked by the button.
  QLineEdit* PortPathField() const { return portPath_; }
  QPushButton* AddPortButton() const { return addPort_; }

 signals:
  void startRequested(const StationSetup& setup);
  void backRequested();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void Retranslate();
  void AddPort(const QString& text, const std::string& keep, bool checked);
  // Adds the typed path ticked, or says why it cannot be a port.
  void AddTypedPort();
  // What must be chosen before a start or a save, in words; empty: nothing.
  QString MissingChoice(const StationSetup& setup) const;

  // Asks through askFile_, keeping the folder of what was chosen.
  QString AskForFile(const QString& caption, bool save, const QString& filter);

  AskFile askFile_;
  QString lastFolder_;
  QLabel* imageLabel_;
  QLineEdit* image_;
  QPushButton* chooseImage_;
  QLabel* portsLabel_;
  QListWidget* ports_;
  QPushButton* refresh_;
  QLineEdit* portPath_;
  QPushButton* addPort_;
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
  QLabel* whoLabel_;
  QLabel* operatorLabel_;
  QLineEdit* operator_;
  QLabel* lotLabel_;
  QLineEdit* lot_;
  QLabel* workOrderLabel_;
  QLineEdit* workOrder_;
  QLabel* serialLabel_;
  QLabel* serialAtLabel_;
  QLineEdit* serialAt_;
  QLabel* serialFormatLabel_;
  QLineEdit* serialFormat_;
  QLabel* serialStartLabel_;
  QLineEdit* serialStart_;
  QLabel* serialListLabel_;
  QLineEdit* serialList_;
  QLabel* serialStateLabel_;
  QLineEdit* serialState_;
  QLabel* databaseLabel_;
  QLineEdit* database_;
  QLabel* serialPoolLabel_;
  QLineEdit* serialPool_;
  QLabel* serialLeaseLabel_;
  QSpinBox* serialLease_;
  QLabel* hookLabel_;
  QLabel* onResultLabel_;
  QLineEdit* onResult_;
  QLabel* hookTimeoutLabel_;
  QDoubleSpinBox* hookTimeout_;
  QCheckBox* hookRequired_;
  QLabel* error_;
  QLabel* message_;
  QPushButton* start_;
  QPushButton* save_;
  QPushButton* open_;
  QPushButton* back_;
  StationSetup given_;
};

}  // namespace uartburn::stationui
