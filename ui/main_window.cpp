#include "ui/main_window.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "download/download.h"
#include "download/image_file.h"
#include "ui/port_combo_box.h"

namespace uartburn {
namespace {

constexpr QPoint WindowPosition{399, 211};
constexpr QSize WindowOuterSize{557, 364};
// Client size until the window system tells the real frame: a typical title bar and border.
constexpr QSize AssumedFrame{16, 38};
constexpr int InitialProgressMaximum = 130;
constexpr Milliseconds CloseSettleTime{200};

constexpr const char* ImageFilter = "*.bin (*.bin)";
constexpr const char* ImageSuffix = "bin";

template <typename W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(name);
  widget->setGeometry(left, top, width, height);
  return widget;
}

}  // namespace

TForm1::TForm1(FormServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      services_(std::move(services)),
      link_(services_.port, services_.events) {
  setObjectName("Form1");
  setWindowTitle(QString::fromUtf8(WindowCaption));
  setWindowIcon(QIcon(":/uartburn/uartburn.png"));
  QFont font("MS Sans Serif");
  font.setPointSize(8);
  setFont(font);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  setPalette(palette);
  setAutoFillBackground(true);
  move(WindowPosition);
  resize(WindowOuterSize - AssumedFrame);
  CreateControls();
  link_.OnLineLost = [this](const std::string& reason) { PortLost(reason); };
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
  GroupBox1 = Place(new QGroupBox(this), "GroupBox1", 12, 9, 522, 64);
  btnOpenFile = Place(new QPushButton("打开文件", GroupBox1), "btnOpenFile", 17, 23, 73, 25);
  edtOpenFilePath = Place(new QLineEdit(GroupBox1), "edtOpenFilePath", 105, 23, 392, 21);

  GroupBox2 = Place(new QGroupBox(this), "GroupBox2", 12, 78, 522, 235);
  Label2 = Place(new QLabel("串口号", GroupBox2), "Label2", 28, 48, 48, 13);
  ComboBox_COM = Place(new PortComboBox(GroupBox2), "ComboBox_COM", 82, 44, 72, 21);
  Button1 = Place(new QPushButton("打开", GroupBox2), "Button1", 184, 42, 123, 25);
  Button2 = Place(new QPushButton("关闭", GroupBox2), "Button2", 341, 42, 123, 25);
  Button3 = Place(new QPushButton("下载", GroupBox2), "Button3", 184, 103, 123, 25);
  Button5 = Place(new QPushButton("停止", GroupBox2), "Button5", 341, 103, 121, 25);
  ProgressBar1 = Place(new QProgressBar(GroupBox2), "ProgressBar1", 24, 168, 481, 23);

  Button1->setEnabled(false);
  Button2->setEnabled(false);
  Button3->setEnabled(false);
  Button5->setEnabled(false);
  ProgressBar1->setRange(0, InitialProgressMaximum);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->hide();

  setTabOrder(btnOpenFile, edtOpenFilePath);
  setTabOrder(edtOpenFilePath, ComboBox_COM);
  setTabOrder(ComboBox_COM, Button1);
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Button3);
  setTabOrder(Button3, Button5);

  ComboBox_COM->beforePopup = [this] { RefreshPortList(); };
  connect(ComboBox_COM, &QComboBox::currentIndexChanged, this, [this](int index) {
    ComboBox_COM->setToolTip(index < 0 ? QString() : ComboBox_COM->itemData(index).toString());
  });
  connect(btnOpenFile, &QPushButton::clicked, this,
          [this] { Guarded([this] { btnOpenFileClick(); }); });
  connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
  connect(Button3, &QPushButton::clicked, this, [this] { Guarded([this] { Button3Click(); }); });
  connect(Button5, &QPushButton::clicked, this, [this] { Guarded([this] { Button5Click(); }); });
}

void TForm1::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

void TForm1::FormCreate() {
  FirmwareImage.assign(ImageSize, 0x00);
  RefreshPortList(PortListing::Probe);  // selects the first port, if there is one
}

void TForm1::RefreshPortList(PortListing listing) {
  const std::vector<PortEntry> ports = services_.listPorts(listing);
  if (listing == PortListing::Probe) startUpPorts_ = ports;
  ComboBox_COM->ShowPorts(startUpPorts_, ports);
}

void TForm1::btnOpenFileClick() {
  const std::optional<std::string> path =
      services_.dialogs.GetOpenFileName(this, ImageFilter, ImageSuffix);
  if (!path) return;
  // Read whole before anything changes, so a failed read leaves the old image in place.
  FirmwareImage = ReadImageFile(*path);
  edtOpenFilePath->setText(QString::fromStdString(*path));
  Button1->setEnabled(true);
}

void TForm1::Button1Click() {
  if (ComboBox_COM->currentIndex() < 0) throw std::runtime_error(NoPortSelectedText);
  PortNumber = ComboBox_COM->ChosenName();
  try {
    link_.Open(PortNumber);
    Button1->setEnabled(false);
    Button2->setEnabled(true);
    // A download still winding down after Close must end before another can start.
    Button3->setEnabled(downloadDepth_ == 0);
  } catch (const std::exception&) {
    // A port that fails to open leaves the buttons as they were, without a message.
  }
}

void TForm1::Button2Click() {
  if (link_.PortName() != PortNumber) return;
  try {
    StopRequested = true;
    services_.events.Sleep(CloseSettleTime);
    services_.events.PumpPending();
    link_.Close();
    Button1->setEnabled(true);
    Button2->setEnabled(false);
    Button3->setEnabled(false);
    Button5->setEnabled(false);
  } catch (const std::exception&) {
    // Closing errors are dropped; the buttons keep their state.
  }
}

void TForm1::Button3Click() {
  ++downloadDepth_;
  struct DepthGuard {
    int& depth;
    ~DepthGuard() { --depth; }
  } guard{downloadDepth_};
  lastOutcome_ = RunDownload(link_, *this, StopRequested, FirmwareImage);
}

void TForm1::PortLost(const std::string& reason) {
  // The port is closed: the buttons take the closed row. A download running now ends by
  // itself at its next step, with the loss as its one message.
  Button1->setEnabled(true);
  Button2->setEnabled(false);
  if (downloadDepth_ > 0 || closing_) return;
  Button3->setEnabled(false);
  Button5->setEnabled(false);
  // The box waits for the port's notification to return; a modal loop inside it would run
  // the port's handlers again from within themselves.
  QMetaObject::invokeMethod(
      this, [this, reason] { ShowError(reason); }, Qt::QueuedConnection);
}

void TForm1::Button5Click() {
  StopRequested = true;
}

void TForm1::SetDownloadEnabled(bool enabled) {
  Button3->setEnabled(enabled);
}
void TForm1::SetStopEnabled(bool enabled) {
  Button5->setEnabled(enabled);
}
void TForm1::SetProgressMaximum(int maximum) {
  ProgressBar1->setMaximum(maximum);
}
void TForm1::SetProgressPosition(int position) {
  ProgressBar1->setValue(position);
}
int TForm1::ProgressPosition() const {
  return ProgressBar1->value();
}
void TForm1::StepProgress(int amount) {
  ProgressBar1->setValue(std::min(ProgressBar1->value() + amount, ProgressBar1->maximum()));
}
void TForm1::ShowProgress() {
  ProgressBar1->show();
}
void TForm1::HideProgress() {
  ProgressBar1->hide();
}
void TForm1::ShowWarning(const std::string& text) {
  if (closing_) return;  // no box for a window that is gone
  services_.dialogs.ShowWarning(text, WarningCaption);
}
void TForm1::ShowError(const std::string& text) {
  if (closing_) return;
  services_.dialogs.ShowError(this, text);
}
void TForm1::PumpEvents() {
  services_.events.PumpPending();
}
void TForm1::Sleep(Milliseconds duration) {
  services_.events.Sleep(duration);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (outerSizeFixed_) return;
  outerSizeFixed_ = true;
  // The outer size includes the frame, which is known only once the window is shown.
  const QSize frame = frameGeometry().size() - size();
  resize(WindowOuterSize - frame);
  move(WindowPosition);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Closing the window in the middle of a download stops it at once and quietly: the port is
  // released, a waiting transaction gives up, and no box is shown for the hidden window.
  if (downloadDepth_ > 0) {
    closing_ = true;
    StopRequested = true;
    link_.Interrupt();
    link_.Close();
  }
  QWidget::closeEvent(event);
}

}  // namespace uartburn
