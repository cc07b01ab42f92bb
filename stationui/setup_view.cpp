/*
 * Shows the form for setting up a station run and turns it to and from a StationSetup. SetPorts
 * lists the ports, Fill puts a set-up into the widgets and remembers it whole in given_, and Setup
 * reads the widgets back over a copy of given_, so that what has no field survives the round trip.
 * Start, save and refresh take their values from Setup, while opening a profile goes through Fill.
 * The connection string is shown with its password hidden, and given_ holds the real one, so the
 * two must be kept in step. Texts are set in Retranslate, which runs again when the language
 * changes.
 */
#include "stationui/setup_view.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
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
#include "protocol/port_probe.h"
#include "station/port_argument.h"
#include "station/production_info.h"
#include "station/station_run.h"
#include "stationui/profile_words.h"
#include "stationui/station_launch.h"
#include "stationui/station_profile.h"
#ifdef UARTBURN_WITH_DATABASE
#include "database/conninfo.h"
#endif

namespace uartburn::stationui {
namespace {

// The connection string as the field shows it: a password given in it is never on screen.
std::string ShownConninfo(const std::string& conninfo) {
#ifdef UARTBURN_WITH_DATABASE
  return database::RedactConninfo(conninfo);
#else
  // Without a database client nothing is hidden here and nothing is restored in KeptConninfo, so
  // comparing the shown string with the given one still tells whether the field was changed.
  return conninfo;
#endif
}

// The field's string as the start takes it: a password still shown as "***" after the user
// changed the rest is the one given.
std::string KeptConninfo(const std::string& edited, const std::optional<std::string>& given) {
#ifdef UARTBURN_WITH_DATABASE
  // With nothing given before there is no password to put back, so the edited text stands as
  // typed.
  return given ? database::RestoreHiddenPassword(edited, *given) : edited;
#else
  (void)given;
  return edited;
#endif
}

// The item data role under which a row of the port list holds the string that goes into the
// set-up. The row's visible text is only a description and is never read back.
constexpr int KeepRole = Qt::UserRole;

// A port typed as the system names it under /dev ("ttyUSB0", "pts/3") is that device; a path
// ("/dev/pts/3", "./link") is taken as it is. Windows names its ports without a folder.
std::string TypedPortPath(const std::string& typed) {
#ifdef _WIN32
  return typed;
#else
  // "ttyUSB0" becomes "/dev/ttyUSB0" and "pts/3" becomes "/dev/pts/3", while "../link" stays. A
  // slash further in does not make it a path, only the start counts. The caller rules out empty
  // text, which would come out as "/dev/".
  const bool path = typed[0] == '/' || typed.rfind("./", 0) == 0 || typed.rfind("../", 0) == 0;
  return path ? typed : "/dev/" + typed;
#endif
}

QString DefaultAskFile(QWidget* parent, const QString& caption, bool save, const QString& filter) {
  // Where the files of the line are, not wherever the program was started.
  const auto* view = qobject_cast<const SetupView*>(parent);
  // The cast gives null when the parent is some other widget, and the folder is then empty, which
  // leaves the choice to Qt. A cancelled dialog returns an empty path, and callers test for that.
  const QString folder = view ? view->FolderToOpen() : QString();
  // Shown as the system writes paths (backslashes on Windows), not as Qt keeps them.
  return QDir::toNativeSeparators(
      save ? QFileDialog::getSaveFileName(parent, caption, folder, filter)
           : QFileDialog::getOpenFileName(parent, caption, folder, filter));
}

// Empty: not given.
std::optional<std::string> Given(const QLineEdit* field) {
  // Trimming comes first, so a field holding only spaces counts as not given.
  const QString text = field->text().trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text.toStdString();
}

// For settings that are plain strings: here an empty result stands for not given, where Given
// returns no value.
std::string Trimmed(const QLineEdit* field) {
  return field->text().trimmed().toStdString();
}

void SetText(QLineEdit* field, const std::string& text) {
  field->setText(QString::fromStdString(text));
}

// A section's heading in the form.
QLabel* Heading(QWidget* parent) {
  // The heading is made without text; Retranslate gives it one. The font is copied, made bold and
  // set again because a widget's own font can't be changed in place.
  auto* label = new QLabel(parent);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  return label;
}

}  // namespace

// Asks the system anew at each call, so the list shows what is plugged in at that moment. Nothing
// is ticked or stored here; SetPorts does the listing.
std::vector<OfferedPort> OfferedPorts() {
  std::vector<OfferedPort> offered;
  for (const PortEntry& entry : ListPorts(PortListing::FromSystem)) {
    offered.push_back({entry.name, IdentifyPort(entry.path)});
  }
  return offered;
}

// Picks the name that goes into the set-up, the steadiest first: a by-id link, then the USB serial
// number behind its prefix, then the device path, then the listed name. Names such as ttyUSB0 are
// handed out in the order adapters appear, so a saved profile holding one could mean another
// adapter after a replug.
std::string PortToKeep(const OfferedPort& port) {
  for (const std::string& name : port.identity.stableNames) {
    if (name.find("/by-id/") != std::string::npos) return name;
  }
  if (port.identity.usbSerial) return UsbSerialPrefix + *port.identity.usbSerial;
  return port.identity.device.empty() ? port.name : port.identity.device;
}

// Builds the visible text of a row from whatever the system told about the port, leaving out what
// is absent. The stable name shown is the first one, which need not be the one PortToKeep chooses.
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

QString SetupView::FolderToOpen() const {
  const QFileInfo image(image_->text().trimmed());
  // The empty field is ruled out first: an empty path stands for the current directory in QDir,
  // which would pass the exists test and keep lastFolder_ from being used. A relative image path
  // is resolved against the working directory.
  if (!image_->text().trimmed().isEmpty() && image.absoluteDir().exists()) {
    return QDir::toNativeSeparators(image.absolutePath());
  }
  return lastFolder_;
}

// The view's file questions all go through askFile_, which starts as DefaultAskFile and gets this
// view as parent, so that it can ask FolderToOpen where to begin.
QString SetupView::AskForFile(const QString& caption, bool save, const QString& filter) {
  const QString path = askFile_(this, caption, save, filter);
  // A cancelled question leaves the remembered folder as it was.
  if (!path.isEmpty()) lastFolder_ = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
  return path;
}

// Makes the widgets first, with their ranges and starting values, then lays them out, connects
// them and lets Retranslate fill in the texts. The ranges also bind what Fill sets later, since a
// spin box pulls a value outside them to the nearest end.
SetupView::SetupView(QWidget* parent) : QWidget(parent), askFile_(DefaultAskFile) {
  imageLabel_ = new QLabel(this);
  image_ = new QLineEdit(this);
  chooseImage_ = new QPushButton(this);
  portsLabel_ = new QLabel(this);
  ports_ = new QListWidget(this);
  refresh_ = new QPushButton(this);
  portPath_ = new QLineEdit(this);
  addPort_ = new QPushButton(this);
  logLabel_ = new QLabel(this);
  log_ = new QLineEdit(this);
  chooseLog_ = new QPushButton(this);
  settleLabel_ = new QLabel(this);
  settle_ = new QDoubleSpinBox(this);
  // With one decimal and a lowest value of 0.1, a set-up asking for 0 seconds is shown, and read
  // back by Setup, as 0.1.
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
  // Zero means no limit, and the box shows those words for it because it is the minimum. The upper
  // end, 1000000000, still fits a 32-bit int.
  count_->setRange(0, 1000000000);
  whoLabel_ = Heading(this);
  operatorLabel_ = new QLabel(this);
  operator_ = new QLineEdit(this);
  lotLabel_ = new QLabel(this);
  lot_ = new QLineEdit(this);
  workOrderLabel_ = new QLabel(this);
  workOrder_ = new QLineEdit(this);
  for (QLineEdit* field : {operator_, lot_, workOrder_}) {
    // The limit holds for text set by Fill as well as for typing: a longer value is cut to this
    // length.
    field->setMaxLength(static_cast<int>(station::MaxProductionTextLength));
  }
  serialLabel_ = Heading(this);
  serialAtLabel_ = new QLabel(this);
  serialAt_ = new QLineEdit(this);
  serialFormatLabel_ = new QLabel(this);
  serialFormat_ = new QLineEdit(this);
  serialStartLabel_ = new QLabel(this);
  serialStart_ = new QLineEdit(this);
  serialListLabel_ = new QLabel(this);
  serialList_ = new QLineEdit(this);
  serialStateLabel_ = new QLabel(this);
  serialState_ = new QLineEdit(this);
  databaseLabel_ = new QLabel(this);
  database_ = new QLineEdit(this);
  serialPoolLabel_ = new QLabel(this);
  serialPool_ = new QLineEdit(this);
  serialLeaseLabel_ = new QLabel(this);
  serialLease_ = new QSpinBox(this);
  // Zero, the minimum, is shown as "none".
  serialLease_->setRange(0, station::MaxSerialLease);
  hookLabel_ = Heading(this);
  onResultLabel_ = new QLabel(this);
  onResult_ = new QLineEdit(this);
  hookTimeoutLabel_ = new QLabel(this);
  hookTimeout_ = new QDoubleSpinBox(this);
  hookTimeout_->setRange(0.1, 3600);
  hookTimeout_->setDecimals(1);
  hookTimeout_->setValue(10);
  hookRequired_ = new QCheckBox(this);
  error_ = new QLabel(this);
  error_->setWordWrap(true);
  error_->setStyleSheet("color: #c62828");
  message_ = new QLabel(this);
  message_->setWordWrap(true);
  message_->setStyleSheet("color: #2e7d32");
  start_ = new QPushButton(this);
  save_ = new QPushButton(this);
  open_ = new QPushButton(this);
  back_ = new QPushButton(this);
  // Hidden until SetCanGoBack says there is something to go back to.
  back_->hide();

  // The layouts are made without a parent and are owned once they are added to another one; the
  // outermost is given this widget and takes the rest with it.
  auto* form = new QFormLayout;
  auto* imageRow = new QHBoxLayout;
  imageRow->addWidget(image_, 1);
  imageRow->addWidget(chooseImage_);
  form->addRow(imageLabel_, imageRow);
  auto* portsColumn = new QVBoxLayout;
  portsColumn->addWidget(ports_, 1);
  auto* portsButtons = new QHBoxLayout;
  portsButtons->addWidget(refresh_);
  portsButtons->addWidget(portPath_, 1);
  portsButtons->addWidget(addPort_);
  portsColumn->addLayout(portsButtons);
  form->addRow(portsLabel_, portsColumn);
  auto* logRow = new QHBoxLayout;
  logRow->addWidget(log_, 1);
  logRow->addWidget(chooseLog_);
  form->addRow(logLabel_, logRow);
  form->addRow(databaseLabel_, database_);
  form->addRow(settleLabel_, settle_);
  form->addRow(attemptsLabel_, attempts_);
  form->addRow(stationLabel_, stationId_);
  // The empty label puts the check box in the column of the fields, under the other inputs.
  form->addRow(QString(), sound_);
  form->addRow(QString(), locked_);
  // Beside them: who flashes and how many, the serial values, the result hook.
  auto* run = new QFormLayout;
  run->addRow(whoLabel_);
  run->addRow(operatorLabel_, operator_);
  run->addRow(lotLabel_, lot_);
  run->addRow(workOrderLabel_, workOrder_);
  run->addRow(countLabel_, count_);
  run->addRow(QString(), askOperator_);
  run->addRow(serialLabel_);
  run->addRow(serialAtLabel_, serialAt_);
  run->addRow(serialFormatLabel_, serialFormat_);
  run->addRow(serialStartLabel_, serialStart_);
  run->addRow(serialListLabel_, serialList_);
  run->addRow(serialStateLabel_, serialState_);
  run->addRow(serialPoolLabel_, serialPool_);
  run->addRow(serialLeaseLabel_, serialLease_);
  run->addRow(hookLabel_);
  run->addRow(onResultLabel_, onResult_);
  run->addRow(hookTimeoutLabel_, hookTimeout_);
  run->addRow(QString(), hookRequired_);
  auto* columns = new QHBoxLayout;
  // The two columns share the width 3 to 2, with the image and ports on the wider side.
  columns->addLayout(form, 3);
  columns->addSpacing(16);
  columns->addLayout(run, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(back_);
  buttons->addStretch(1);
  buttons->addWidget(open_);
  buttons->addWidget(save_);
  buttons->addWidget(start_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns, 1);
  layout->addWidget(error_);
  layout->addWidget(message_);
  layout->addLayout(buttons);

#ifndef UARTBURN_WITH_DATABASE
  // A build without a database client has no line database to set up.
  for (QWidget* w : std::initializer_list<QWidget*>{databaseLabel_, database_, serialPoolLabel_,
                                                    serialPool_, serialLeaseLabel_, serialLease_}) {
    // Only hidden, not left out: Fill and Setup use these widgets in both builds without asking
    // which one it is.
    w->hide();
  }
#endif

  connect(chooseImage_, &QPushButton::clicked, this, [this] {
    const QString path =
        AskForFile(tr("Firmware image"), false, tr("Images (*.bin);;All files (*)"));
    if (!path.isEmpty()) image_->setText(path);
  });
  connect(chooseLog_, &QPushButton::clicked, this, [this] {
    const QString path = AskForFile(tr("Log file"), true, tr("Logs (*.jsonl);;All files (*)"));
    if (!path.isEmpty()) log_->setText(path);
  });
  connect(refresh_, &QPushButton::clicked, this, [this] {
    // The choices are read before SetPorts empties the list, and Fill then ticks them again. A
    // ticked port that has been unplugged comes back as a row of its own, while an unticked row
    // that the system no longer offers is gone.
    const StationSetup current = Setup();
    SetPorts(OfferedPorts());
    Fill(current);
  });
  connect(addPort_, &QPushButton::clicked, this, &SetupView::AddTypedPort);
  connect(portPath_, &QLineEdit::returnPressed, this, &SetupView::AddTypedPort);
  connect(start_, &QPushButton::clicked, this, [this] {
    const StationSetup setup = Setup();
    // Only the ports and the image are checked here; the set-up's other values go out with the
    // signal as they were entered.
    const QString missing = MissingChoice(setup);
    if (!missing.isEmpty()) {
      ShowError(missing);
      return;
    }
    emit startRequested(setup);
  });
  connect(save_, &QPushButton::clicked, this, [this] {
    const QString path = AskForFile(tr("Save profile"), true, tr("Profiles (*.ini)"));
    if (!path.isEmpty()) SaveProfile(path);
  });
  connect(open_, &QPushButton::clicked, this, [this] {
    const QString path = AskForFile(tr("Open profile"), false, tr("Profiles (*.ini)"));
    if (!path.isEmpty()) OpenProfile(path);
  });
  connect(back_, &QPushButton::clicked, this, &SetupView::backRequested);
  // A password typed in is hidden once the field is left, as one given is; kept as typed.
  connect(database_, &QLineEdit::editingFinished, this, [this] {
    std::optional<std::string> typed = Given(database_);
    // Puts the hidden password back before looking at the text, so that leaving the field
    // untouched stores the same string again and not the stars.
    if (typed) typed = KeptConninfo(*typed, given_.database);
    // Nothing to do for an empty field or a string that hiding does not change, which holds no
    // password to conceal.
    if (!typed || ShownConninfo(*typed) == *typed) return;
    // The full string is stored before the field is rewritten, because from then on given_ is the
    // only place that has the password. Setup finds it by comparing the field with the shown form
    // of this value.
    given_.database = typed;
    SetText(database_, ShownConninfo(*typed));
  });
  Retranslate();
}

void SetupView::AddPort(const QString& text, const std::string& keep, bool checked) {
  // Constructed with the list as its parent, the item adds itself at the end and belongs to the
  // list, which deletes it on clear.
  auto* item = new QListWidgetItem(text, ports_);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  item->setData(KeepRole, QString::fromStdString(keep));
}

// Runs for the button and for Return in the field. The list is changed only after the checks have
// passed, and on an error the typed text stays in the field to be corrected.
void SetupView::AddTypedPort() {
  const std::string typed = Trimmed(portPath_);
  if (typed.empty()) {
    ShowError(tr("type the path of the port to add, e.g. /dev/pts/7"));
    return;
  }
  // Tested before the path is used, so that a control character gets into neither the list nor a
  // message. The returned text serves only as a yes or no; the window says it in its own words.
  if (!station::PortArgumentProblem(typed).empty()) {
    ShowError(tr("the port's path holds a control character; type it again"));
    return;
  }
  const std::string path = TypedPortPath(typed);
  const QString shown = QString::fromStdString(path);
  // Only a port that is there now can be added by hand. A port that is absent can still enter the
  // list through Fill, from a set-up that names it.
  switch (DeviceNodeAt(path)) {
    case DeviceNode::Missing:
      ShowError(tr("%1: no such port; check the path (is the adapter plugged in?)").arg(shown));
      return;
    case DeviceNode::NotADevice:
      ShowError(tr("%1 is not a serial port (not a character device)").arg(shown));
      return;
    case DeviceNode::Serial:
      break;
  }
  // The same device already in the list (under this or another name) is ticked, not repeated.
  for (int i = 0; i < ports_->count(); ++i) {
    QListWidgetItem* item = ports_->item(i);
    const std::string keep = item->data(KeepRole).toString().toStdString();
    // Equal strings settle it without looking at the device; otherwise SameDevice compares, as
    // when "/dev/ttyUSB0" is typed and the row keeps a by-id link to it. The row's own string is
    // kept, so the steadier name is not replaced by the typed one.
    if (keep == path || SameDevice(keep, path)) {
      item->setCheckState(Qt::Checked);
      ShowError(QString());
      message_->setText(tr("%1 is in the list already; it is ticked").arg(shown));
      portPath_->clear();
      return;
    }
  }
  // The port is kept under the path as typed or completed, not under a steadier name as PortToKeep
  // would choose.
  AddPort(shown, path, true);
  ShowError(QString());
  message_->setText(tr("Added the port %1").arg(shown));
  portPath_->clear();
}

// Replaces the whole list with unticked rows, so ticks and ports added by hand are lost unless the
// caller reads Setup first and fills it in again.
void SetupView::SetPorts(const std::vector<OfferedPort>& ports) {
  ports_->clear();
  for (const OfferedPort& port : ports) AddPort(DescribePort(port), PortToKeep(port), false);
}

// Only ticks ports and never unticks one, so a caller replacing one set-up by another must clear
// the ticks first, as OpenProfile does.
void SetupView::Fill(const StationSetup& setup) {
  image_->setText(QString::fromStdString(setup.imagePath));
  for (const std::string& port : setup.ports) {
    bool found = false;
    for (int i = 0; i < ports_->count(); ++i) {
      QListWidgetItem* item = ports_->item(i);
      // Rows are matched by the exact kept string. A port named twice in the set-up still gets one
      // row, as the second pass finds the row that the first one added.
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
  // A missing value is shown as an empty field, and Given turns the empty field back into a
  // missing value.
  operator_->setText(QString::fromStdString(setup.operatorName.value_or("")));
  lot_->setText(QString::fromStdString(setup.lot.value_or("")));
  workOrder_->setText(QString::fromStdString(setup.workOrder.value_or("")));
  SetText(serialAt_, setup.serialAt);
  SetText(serialFormat_, setup.serialFormat);
  SetText(serialStart_, setup.serialStart);
  SetText(serialList_, setup.serialList);
  SetText(serialState_, setup.serialState);
  // The field gets the form with the password hidden; the real string is kept by the assignment to
  // given_ at the end. Without that, Setup would have nothing to put in place of the stars.
  SetText(database_, ShownConninfo(setup.database.value_or("")));
  SetText(serialPool_, setup.serialPool);
  serialLease_->setValue(setup.serialLease);
  SetText(onResult_, setup.onResult);
  hookTimeout_->setValue(setup.onResultTimeoutSeconds);
  hookRequired_->setChecked(setup.onResultRequired);
  // What the view has no field for (--json, the trace) goes on as given.
  given_ = setup;
}

StationSetup SetupView::Setup() const {
  StationSetup setup = given_;
  // The copy of given_ brings its ports along; they are dropped because the ticked rows alone
  // decide, in the order of the list.
  setup.ports.clear();
  setup.imagePath = image_->text().trimmed().toStdString();
  // A profile's image stays pinned to its hash, as in a start from the profile; another image
  // chosen here is pinned again when the profile is saved.
  if (setup.imagePath != given_.imagePath) setup.imageSha256.reset();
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
  setup.operatorName = Given(operator_);
  setup.lot = Given(lot_);
  setup.workOrder = Given(workOrder_);
  setup.serialAt = Trimmed(serialAt_);
  setup.serialFormat = Trimmed(serialFormat_);
  setup.serialStart = Trimmed(serialStart_);
  setup.serialList = Trimmed(serialList_);
  setup.serialState = Trimmed(serialState_);
  // The field shows a given password as "***": unchanged, it is the connection string given.
  const std::optional<std::string> database = Given(database_);
  // Three cases. The field equals the shown form of the given string: the copy from given_ already
  // holds the real one and stays. The field is empty: the database is removed, since no value
  // never equals a string. Anything else is an edit, and KeptConninfo puts the given password back
  // where the stars were left.
  if (!(given_.database && database == ShownConninfo(*given_.database))) {
    setup.database =
        database ? std::optional<std::string>(KeptConninfo(*database, given_.database)) : database;
  }
  setup.serialPool = Trimmed(serialPool_);
  setup.serialLease = serialLease_->value();
  setup.onResult = Trimmed(onResult_);
  setup.onResultTimeoutSeconds = hookTimeout_->value();
  setup.onResultRequired = hookRequired_->isChecked();
  return setup;
}

// An error clears the message of an earlier success, but an empty text clears only the error. A
// success is therefore reported by calling this with an empty text and setting message_ as well.
void SetupView::ShowError(const QString& text) {
  error_->setText(text);
  if (!text.isEmpty()) message_->clear();
}

QString SetupView::MessageText() const {
  return message_->text();
}

void SetupView::SetCanGoBack(bool can) {
  back_->setVisible(can);
}

bool SetupView::OpenProfile(const QString& path) {
  StationSetup setup;
  try {
    // Loaded into a local set-up, so a profile that is refused leaves the form and given_ as they
    // were.
    setup = LoadStationProfile(path.toStdString());
  } catch (const ProfileError& e) {
    ShowError(ProfileWords(e));
    return false;
  }
  // Fill only adds ticks, so the ports of the set-up shown before would otherwise be mixed with
  // the profile's.
  for (int i = 0; i < ports_->count(); ++i) ports_->item(i)->setCheckState(Qt::Unchecked);
  Fill(setup);
  ShowError(QString());
  message_->setText(tr("Opened the profile %1").arg(path));
  return true;
}
QString SetupView::ErrorText() const {
  return error_->text();
}

// Returns the first thing missing, ports before image, or an empty text when both are chosen.
// Start and save share it, so a profile is not saved without them either.
QString SetupView::MissingChoice(const StationSetup& setup) const {
  if (setup.ports.empty()) return tr("no port chosen; tick at least one port");
  if (setup.imagePath.empty()) return tr("no image chosen; choose the firmware image");
  return {};
}

bool SetupView::SaveProfile(const QString& path) {
  StationSetup setup = Setup();
  if (const QString missing = MissingChoice(setup); !missing.isEmpty()) {
    ShowError(missing);
    return false;
  }
  try {
    // The image is read again at each save, and the hash is that of the file as it is now, even if
    // an older hash was pinned. An image that fails to load throws here, before the profile is
    // written.
    setup.imageSha256 = LoadFirmwareImage(setup.imagePath, false).sha256;
    SaveStationProfile(path.toStdString(), setup);
  } catch (const ProfileError& e) {
    ShowError(ProfileWords(e));
    return false;
  } catch (const ImageError& e) {
    ShowError(RunProblemWords(station::ImageProblem(e, setup.imagePath), e.what()));
    return false;
  } catch (const std::exception& e) {
    // Comes last because it would also take the more specific errors derived from std::exception;
    // what ends up here is shown in the error's own words, untranslated.
    ShowError(QString::fromStdString(e.what()));
    return false;
  }
  ShowError(QString());
  // The hash now pinned: a start from the view checks it as a start from the profile does.
  given_.imagePath = setup.imagePath;
  // Path and hash are updated together: Setup drops the hash when the field's path differs from
  // given_.imagePath, so a new hash beside the old path would be lost at once.
  given_.imageSha256 = setup.imageSha256;
  message_->setText(tr("Saved the profile %1").arg(path));
  return true;
}

void SetupView::changeEvent(QEvent* event) {
  // Qt sends this event when a translator is installed or removed. It is still passed on to the
  // base class, like the others.
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QWidget::changeEvent(event);
}

// Sets the fixed texts of the form and touches no entered value. An error or message on show and
// the rows of the port list are not redone; they keep the language they were made in until they
// are next set.
void SetupView::Retranslate() {
  imageLabel_->setText(tr("Image"));
  chooseImage_->setText(tr("Choose…"));
  portsLabel_->setText(tr("Ports"));
  refresh_->setText(tr("Refresh"));
  portPath_->setPlaceholderText(
      tr("another port's name or path, e.g. ttyUSB0 or /dev/serial/by-id/…"));
  addPort_->setText(tr("Add port"));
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
  // Shown in place of the number when the box is at its minimum, 0; value() still returns 0, so
  // Setup is not affected by the wording.
  count_->setSpecialValueText(tr("no limit"));
  whoLabel_->setText(tr("Who flashes, and how many"));
  operatorLabel_->setText(tr("Operator"));
  lotLabel_->setText(tr("Lot"));
  workOrderLabel_->setText(tr("Work order"));
  serialLabel_->setText(tr("A value of its own in every board"));
  serialAtLabel_->setText(tr("Written at (offset)"));
  serialAt_->setPlaceholderText(tr("none, e.g. 0x1F000"));
  serialFormatLabel_->setText(tr("Format"));
  serialFormat_->setPlaceholderText(tr("e.g. hex:6 or u32le"));
  serialStartLabel_->setText(tr("First value"));
  serialListLabel_->setText(tr("Or a list of values (file)"));
  serialStateLabel_->setText(tr("State file (values used)"));
  databaseLabel_->setText(tr("Line database"));
  database_->setPlaceholderText(tr("none, e.g. service=line3 (passwords in ~/.pgpass)"));
  serialPoolLabel_->setText(tr("Or the line database's pool"));
  serialPool_->setPlaceholderText(tr("none, e.g. line3-mac"));
  serialLeaseLabel_->setText(tr("Values taken ahead (lease)"));
  serialLease_->setSpecialValueText(tr("none"));
  hookLabel_->setText(tr("Result hook"));
  onResultLabel_->setText(tr("Command after each record"));
  onResult_->setPlaceholderText(tr("none"));
  hookTimeoutLabel_->setText(tr("Time limit (s)"));
  hookRequired_->setText(tr("Pause the slot when the hook fails"));
  start_->setText(tr("Start"));
  save_->setText(tr("Save profile…"));
  open_->setText(tr("Open profile…"));
  back_->setText(tr("Back to the tiles"));
}

}  // namespace uartburn::stationui
