#include "stationui/setup_view.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "download/image_checks.h"
#include "protocol/port_list.h"
#include "stationui/station_launch.h"
#include "stationui/station_profile.h"

namespace uartburn::stationui {
namespace {

constexpr int KeepRole = Qt::UserRole;

QString DefaultAskFile(QWidget* parent, const QString& caption, bool save) {
  // Shown as the system writes paths (backslashes on Windows), not as Qt keeps them.
  return QDir::toNativeSeparators(
      save ? QFileDialog::getSaveFileName(parent, caption)
           : QFileDialog::getOpenFileName(parent, caption, QString(), "*.bin;;*"));
}

}  // namespace

std::vector<OfferedPort> OfferedPorts() {
  std::vector<OfferedPort> offered;
  for (const PortEntry& entry : ListPorts(PortListing::FromSystem)) {
    offered.push_back({entry.name, IdentifyPort(entry.path)});
  }
  return offered;
}

std::string PortToKeep(const OfferedPort& port) {
  for (const std::string& name : port.identity.stableNames) {
    if (name.find("/by-id/") != std::string::npos) return name;
  }
  if (port.identity.usbSerial) return UsbSerialPrefix + *port.identity.usbSerial;
  return port.identity.device.empty() ? port.name : port.identity.device;
}

QString DescribePort(const OfferedPort& port) {
  QStringList parts{QString::fromStdString(port.name)};
  const PortIdentity& id = port.identity;
  if (id.usbVidPid) parts << QString::fromStdString(*id.usbVidPid);
  if (id.usbSerial) {
    parts << QCoreApplication::translate("SetupView", "serial %1")
                 .arg(QString::fromStdString(*id.usbSerial));
  }
  if (id.description) parts << QString::fromStdString(*id.description);
  if (!id.stableNames.empty()) parts << QString::fromStdString(id.stableNames.front());
  return parts.join("   ");
}

SetupView::SetupView(QWidget* parent) : QWidget(parent), askFile_(DefaultAskFile) {
  imageLabel_ = new QLabel(this);
  image_ = new QLineEdit(this);
  chooseImage_ = new QPushButton(this);
  portsLabel_ = new QLabel(this);
  ports_ = new QListWidget(this);
  refresh_ = new QPushButton(this);
  logLabel_ = new QLabel(this);
  log_ = new QLineEdit(this);
  chooseLog_ = new QPushButton(this);
  settleLabel_ = new QLabel(this);
  settle_ = new QDoubleSpinBox(this);
  settle_->setRange(0.1, MaxSettleSeconds);
  settle_->setDecimals(1);
  settle_->setValue(1);
  attemptsLabel_ = new QLabel(this);
  attempts_ = new QSpinBox(this);
  attempts_->setRange(1, MaxAttempts);
  attempts_->setValue(3);
  stationLabel_ = new QLabel(this);
  stationId_ = new QLineEdit(this);
  sound_ = new QCheckBox(this);
  sound_->setChecked(true);
  locked_ = new QCheckBox(this);
  askOperator_ = new QCheckBox(this);
  countLabel_ = new QLabel(this);
  count_ = new QSpinBox(this);
  count_->setRange(0, 1000000000);
  error_ = new QLabel(this);
  error_->setWordWrap(true);
  error_->setStyleSheet("color: #c62828");
  start_ = new QPushButton(this);
  save_ = new QPushButton(this);

  auto* form = new QFormLayout;
  auto* imageRow = new QHBoxLayout;
  imageRow->addWidget(image_, 1);
  imageRow->addWidget(chooseImage_);
  form->addRow(imageLabel_, imageRow);
  auto* portsColumn = new QVBoxLayout;
  portsColumn->addWidget(ports_, 1);
  portsColumn->addWidget(refresh_, 0, Qt::AlignLeft);
  form->addRow(portsLabel_, portsColumn);
  auto* logRow = new QHBoxLayout;
  logRow->addWidget(log_, 1);
  logRow->addWidget(chooseLog_);
  form->addRow(logLabel_, logRow);
  form->addRow(settleLabel_, settle_);
  form->addRow(attemptsLabel_, attempts_);
  form->addRow(stationLabel_, stationId_);
  form->addRow(countLabel_, count_);
  form->addRow(QString(), askOperator_);
  form->addRow(QString(), sound_);
  form->addRow(QString(), locked_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(save_);
  buttons->addWidget(start_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form, 1);
  layout->addWidget(error_);
  layout->addLayout(buttons);

  connect(chooseImage_, &QPushButton::clicked, this, [this] {
    const QString path = askFile_(this, tr("Firmware image"), false);
    if (!path.isEmpty()) image_->setText(path);
  });
  connect(chooseLog_, &QPushButton::clicked, this, [this] {
    const QString path = askFile_(this, tr("Log file"), true);
    if (!path.isEmpty()) log_->setText(path);
  });
  connect(refresh_, &QPushButton::clicked, this, [this] {
    const StationSetup current = Setup();
    SetPorts(OfferedPorts());
    Fill(current);
  });
  connect(start_, &QPushButton::clicked, this, [this] { emit startRequested(Setup()); });
  connect(save_, &QPushButton::clicked, this, [this] {
    const QString path = askFile_(this, tr("Save profile"), true);
    if (!path.isEmpty()) SaveProfile(path);
  });
  Retranslate();
}

void SetupView::AddPort(const QString& text, const std::string& keep, bool checked) {
  auto* item = new QListWidgetItem(text, ports_);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  item->setData(KeepRole, QString::fromStdString(keep));
}

void SetupView::SetPorts(const std::vector<OfferedPort>& ports) {
  ports_->clear();
  for (const OfferedPort& port : ports) AddPort(DescribePort(port), PortToKeep(port), false);
}

void SetupView::Fill(const StationSetup& setup) {
  image_->setText(QString::fromStdString(setup.imagePath));
  for (const std::string& port : setup.ports) {
    bool found = false;
    for (int i = 0; i < ports_->count(); ++i) {
      QListWidgetItem* item = ports_->item(i);
      if (item->data(KeepRole).toString().toStdString() == port) {
        item->setCheckState(Qt::Checked);
        found = true;
      }
    }
    // A port that is not plugged in now stays in the setup.
    if (!found) AddPort(QString::fromStdString(port), port, true);
  }
  log_->setText(QString::fromStdString(setup.logPath));
  settle_->setValue(setup.settleSeconds);
  attempts_->setValue(setup.maxAttempts);
  stationId_->setText(QString::fromStdString(setup.stationId));
  sound_->setChecked(setup.sound);
  locked_->setChecked(setup.locked);
  askOperator_->setChecked(setup.askOperator);
  count_->setValue(setup.count);
  // What the view has no field for (serial values, the result hook, --json) goes on as given.
  given_ = setup;
}

StationSetup SetupView::Setup() const {
  StationSetup setup = given_;
  setup.ports.clear();
  setup.imageSha256.reset();
  setup.imagePath = image_->text().trimmed().toStdString();
  for (int i = 0; i < ports_->count(); ++i) {
    const QListWidgetItem* item = ports_->item(i);
    if (item->checkState() == Qt::Checked) {
      setup.ports.push_back(item->data(KeepRole).toString().toStdString());
    }
  }
  setup.logPath = log_->text().trimmed().toStdString();
  setup.settleSeconds = settle_->value();
  setup.maxAttempts = attempts_->value();
  setup.stationId = stationId_->text().trimmed().toStdString();
  setup.sound = sound_->isChecked();
  setup.locked = locked_->isChecked();
  setup.askOperator = askOperator_->isChecked();
  setup.count = count_->value();
  return setup;
}

void SetupView::ShowError(const QString& text) {
  error_->setText(text);
}
QString SetupView::ErrorText() const {
  return error_->text();
}

bool SetupView::SaveProfile(const QString& path) {
  StationSetup setup = Setup();
  try {
    if (setup.ports.empty()) throw LaunchError("no port chosen; tick at least one port");
    setup.imageSha256 = LoadFirmwareImage(setup.imagePath, false).sha256;
    SaveStationProfile(path.toStdString(), setup);
  } catch (const std::exception& e) {
    ShowError(QString::fromStdString(e.what()));
    return false;
  }
  ShowError(QString());
  return true;
}

void SetupView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QWidget::changeEvent(event);
}

void SetupView::Retranslate() {
  imageLabel_->setText(tr("Image"));
  chooseImage_->setText(tr("Choose…"));
  portsLabel_->setText(tr("Ports"));
  refresh_->setText(tr("Refresh"));
  logLabel_->setText(tr("Log file"));
  chooseLog_->setText(tr("Choose…"));
  settleLabel_->setText(tr("Settle time (s)"));
  attemptsLabel_->setText(tr("Attempts per board"));
  stationLabel_->setText(tr("Station id"));
  stationId_->setPlaceholderText(tr("the host name"));
  sound_->setText(tr("Beep on failures and paused slots"));
  locked_->setText(tr("Locked: operators cannot change the settings"));
  askOperator_->setText(tr("Ask for the operator, lot and work order at Start"));
  countLabel_->setText(tr("Boards to make"));
  count_->setSpecialValueText(tr("no limit"));
  start_->setText(tr("Start"));
  save_->setText(tr("Save profile…"));
}

}  // namespace uartburn::stationui
