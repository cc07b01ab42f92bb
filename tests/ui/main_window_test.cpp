/*
 * Drives the real window with mouse clicks against a real serial port object and a simulator
 * process on a pseudo-terminal; only the dialogs and the port list are replaced. A click on
 * Download returns when the download is over, since events are pumped inside it, so whatever
 * should happen during a download is scheduled before that click. Afterwards the tests check the
 * outcome, the recorded boxes, the button states and, where a download completes, the flash file.
 * The last test starts the built application itself.
 */
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>

#include "protocol/loader_protocol.h"
#include "protocol/qt_event_loop.h"
#include "protocol/qt_serial_port.h"
#include "tests/support/image_fixture.h"
#include "tests/support/sim_process.h"
#include "tests/support/unique_names.h"
#include "ui/port_combo_box.h"

namespace uartburn {
namespace {

using namespace std::chrono_literals;
using testing::SimProcess;

// Answers the file dialog from a queue and records the boxes.
class FakeDialogs : public UserDialogs {
 public:
  std::optional<std::string> GetOpenFileName(QWidget*, const std::string& filter,
                                             const std::string& suffix) override {
    lastFilter = filter;
    lastSuffix = suffix;
    // An unprepared dialog behaves like a cancelled one, so a test that queues nothing cannot hang
    // here. A queued nullopt gives the same answer on purpose.
    if (files.empty()) return std::nullopt;
    std::optional<std::string> file = files.front();
    files.pop_front();
    return file;
  }
  void ShowWarning(const std::string& text, const std::string& caption) override {
    // Caption and text are joined so that one string comparison covers both, as in "Warning:
    // 下载失败".
    warnings.push_back(caption + ": " + text);
  }
  void ShowError(QWidget*, const std::string& text) override { errors.push_back(text); }

  std::deque<std::optional<std::string>> files;
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
  std::string lastFilter;
  std::string lastSuffix;
};

// Enabled states of Open, Close, Download and Stop.
struct Buttons {
  // The order matters: the tests write expected states as four positional values, so {false, true,
  // true, false} means an open port with Close and Download available.
  bool open, close, download, stop;
  bool operator==(const Buttons& o) const {
    return open == o.open && close == o.close && download == o.download && stop == o.stop;
  }
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, so a
// mismatch names the buttons instead of dumping bytes.
void PrintTo(const Buttons& b, std::ostream* os) {
  *os << "open=" << b.open << " close=" << b.close << " download=" << b.download
      << " stop=" << b.stop;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void Start(std::vector<PortEntry> ports) {
    ports_ = std::move(ports);
    // The lister reads ports_ at the time it is called, not a copy from now, so a test can assign
    // ports_ later and the next refresh of the list sees the change.
    form = std::make_unique<TForm1>(
        FormServices{port, events, dialogs, [this](PortListing) { return ports_; }});
    form->show();
    // The window must be on screen before the first click, or the simulated mouse events may not
    // reach the buttons.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  // The events are delivered synchronously: when this returns, the button's handler has finished,
  // including a whole download in the case of Button3.
  void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  // Clicks `button` after `delay`, from inside whatever loop is pumping then.
  void ClickLater(Milliseconds delay, QPushButton* button) {
    // The form is the timer's context object, so a click still pending when the form is destroyed
    // is dropped.
    QTimer::singleShot(static_cast<int>(delay.count()), form.get(),
                       [this, button] { Click(button); });
  }
  // Runs `action` once `ready` holds, checking every 5 ms from inside whatever loop pumps.
  void When(std::function<bool()> ready, std::function<void()> action) {
    auto* timer = new QTimer(form.get());
    QObject::connect(timer, &QTimer::timeout, form.get(), [timer, ready, action] {
      if (!ready()) return;
      // Stopped before the action runs, because the action may pump events itself and the 5 ms
      // timer would then start it a second time.
      timer->stop();
      timer->deleteLater();
      action();
    });
    timer->start(5);
  }
  // Once synchronised (the bar shows), `delay` later: inside the first transactions' wait.
  void AfterSync(Milliseconds delay, std::function<void()> action) {
    // The wait for the bar has no limit of its own: if synchronisation never succeeds, the action
    // never runs. Tests with a silent simulator therefore use a plain timer instead.
    When([this] { return form->ProgressBar1->isVisible(); },
         [this, delay, action] {
           QTimer::singleShot(static_cast<int>(delay.count()), form.get(), action);
         });
  }
  std::string WriteImage(const std::string& name, const ByteString& image) {
    const std::string path = dir + "/" + name;
    testing::WriteBytes(path, image);
    return path;
  }
  void LoadFile(const std::string& path) {
    // The path has to be queued before the click, since the dialog takes its answer while the
    // click is being handled.
    dialogs.files.push_back(path);
    Click(form->btnOpenFile);
  }
  // Loads `image`, opens the simulator's port.
  void ReadyToDownload(const SimProcess& sim, const ByteString& image) {
    Start({{sim.path(), sim.path()}});
    // Loading comes before opening because Button1 stays disabled until a file has been loaded;
    // the other way round, the click on it would do nothing and the port would stay closed.
    LoadFile(WriteImage("image.bin", image));
    Click(form->Button1);
    ASSERT_TRUE(port.IsOpen());
  }
  Buttons State() const {
    return {form->Button1->isEnabled(), form->Button2->isEnabled(), form->Button3->isEnabled(),
            form->Button5->isEnabled()};
  }

  std::string dir = testing::TempDir();
  QtSerialPort port;
  QtEventLoop events;
  FakeDialogs dialogs;
  std::vector<PortEntry> ports_;
  // Declared last, so it is destroyed first, while the port, event loop, dialogs and port list
  // that were handed to it still exist.
  std::unique_ptr<TForm1> form;
};

TEST_F(MainWindowTest, StartUpStateAndGeometry) {
  Start({{"ttyUSB0", "/dev/ttyUSB0"}, {"/tmp/sim", "/tmp/sim"}});
  EXPECT_EQ(form->windowTitle(), QString("烧入工具"));
  EXPECT_EQ(form->frameGeometry().size(), QSize(557, 364));
  EXPECT_EQ(form->pos(), QPoint(399, 211));
  EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(form->windowIcon().isNull());
  // Before any file is loaded the image is already a full flash of 0x00 bytes, not an empty
  // string.
  EXPECT_EQ(form->FirmwareImage, ByteString(uartburn::FlashSize, 0x00));

  struct Control {
    QWidget* widget;
    const char* name;
    QWidget* parent;
    QRect geometry;
    const char* text;
  };
  // Rectangles are relative to the parent: Button1 at (184, 42) in GroupBox2, itself at (12, 78),
  // lies at (196, 120) in the form. The text is null for controls that are not buttons, and only
  // buttons have it compared.
  const Control controls[] = {
      {form->GroupBox1, "GroupBox1", form.get(), {12, 9, 522, 64}, nullptr},
      {form->btnOpenFile, "btnOpenFile", form->GroupBox1, {17, 23, 73, 25}, "打开文件"},
      {form->edtOpenFilePath, "edtOpenFilePath", form->GroupBox1, {105, 23, 392, 21}, nullptr},
      {form->GroupBox2, "GroupBox2", form.get(), {12, 78, 522, 235}, nullptr},
      {form->Label2, "Label2", form->GroupBox2, {28, 48, 48, 13}, nullptr},
      {form->ComboBox_COM, "ComboBox_COM", form->GroupBox2, {82, 44, 72, 21}, nullptr},
      {form->Button1, "Button1", form->GroupBox2, {184, 42, 123, 25}, "打开"},
      {form->Button2, "Button2", form->GroupBox2, {341, 42, 123, 25}, "关闭"},
      {form->Button3, "Button3", form->GroupBox2, {184, 103, 123, 25}, "下载"},
      {form->Button5, "Button5", form->GroupBox2, {341, 103, 121, 25}, "停止"},
      {form->ProgressBar1, "ProgressBar1", form->GroupBox2, {24, 168, 481, 23}, nullptr},
  };
  for (const Control& c : controls) {
    EXPECT_EQ(c.widget->objectName(), QString(c.name));
    EXPECT_EQ(c.widget->parentWidget(), c.parent) << c.name;
    EXPECT_EQ(c.widget->geometry(), c.geometry) << c.name;
    if (auto* button = qobject_cast<QPushButton*>(c.widget)) {
      EXPECT_EQ(button->text(), QString::fromUtf8(c.text));
    }
  }
  EXPECT_EQ(form->Label2->text(), QString("串口号"));
  EXPECT_TRUE(form->edtOpenFilePath->text().isEmpty());
  EXPECT_TRUE(form->GroupBox1->title().isEmpty());
  EXPECT_EQ(State(), (Buttons{false, false, false, false}));
  EXPECT_TRUE(form->btnOpenFile->isEnabled());
  EXPECT_TRUE(form->ProgressBar1->isHidden());
  EXPECT_EQ(form->ProgressBar1->minimum(), 0);
  EXPECT_EQ(form->ProgressBar1->maximum(), 130);
  EXPECT_EQ(form->ComboBox_COM->count(), 2);
  EXPECT_EQ(form->ComboBox_COM->currentText(), QString("ttyUSB0"));
  EXPECT_EQ(form->ComboBox_COM->toolTip(), QString("/dev/ttyUSB0"));

  // Tab order within each group, GroupBox1's before GroupBox2's.
  const std::vector<QWidget*> order = {form->btnOpenFile, form->edtOpenFilePath, form->ComboBox_COM,
                                       form->Button1,     form->Button2,         form->Button3,
                                       form->Button5};
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    QWidget* next = order[i]->nextInFocusChain();
    // The focus chain also holds widgets that Tab passes over, such as labels and group boxes, so
    // those are skipped. The walk stops at the first widget that can take focus; if that is not
    // the expected one, the check below fails.
    while (next != order[i + 1] && next->focusPolicy() == Qt::NoFocus)
      next = next->nextInFocusChain();
    EXPECT_EQ(next, order[i + 1]) << i;
  }

  // Resizing moves nothing.
  form->resize(800, 600);
  EXPECT_EQ(form->Button3->geometry(), QRect(184, 103, 123, 25));
}

TEST_F(MainWindowTest, LoadingAFileEnablesOpenAndReplacesTheImage) {
  Start({});
  // The two sizes show that the image takes the file's exact length: 5000 bytes are not padded,
  // and 140000 bytes replace them completely without being cut.
  const ByteString first(5000, 0x11);
  LoadFile(WriteImage("first.bin", first));
  EXPECT_EQ(dialogs.lastFilter, "*.bin (*.bin)");
  EXPECT_EQ(dialogs.lastSuffix, "bin");
  EXPECT_EQ(form->FirmwareImage, first);
  EXPECT_EQ(form->edtOpenFilePath->text().toStdString(), dir + "/first.bin");
  EXPECT_TRUE(form->Button1->isEnabled());

  const ByteString second(140000, 0x22);
  LoadFile(WriteImage("second.bin", second));
  EXPECT_EQ(form->FirmwareImage, second);

  // An empty file counts as loaded: it replaces the previous image with nothing and raises no
  // error box.
  LoadFile(WriteImage("empty.bin", {}));
  EXPECT_TRUE(form->FirmwareImage.empty());
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(MainWindowTest, CancelAndUnreadableFileChangeNothing) {
  Start({});
  dialogs.files.push_back(std::nullopt);
  Click(form->btnOpenFile);
  EXPECT_FALSE(form->Button1->isEnabled());
  EXPECT_TRUE(dialogs.errors.empty());

  // Unlike a cancelled dialog, a file that cannot be read gives one error box with the system's
  // reason. The image, the path field and the Open button stay as they were at start-up.
  LoadFile(dir + "/missing.bin");
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_NE(dialogs.errors[0].find("No such file or directory"), std::string::npos);
  EXPECT_EQ(form->FirmwareImage, ByteString(uartburn::FlashSize, 0x00));
  EXPECT_TRUE(form->edtOpenFilePath->text().isEmpty());
  EXPECT_FALSE(form->Button1->isEnabled());
}

TEST_F(MainWindowTest, NoPortSelectedShowsTheErrorAndChangesNothing) {
  Start({});
  EXPECT_EQ(form->ComboBox_COM->count(), 0);
  LoadFile(WriteImage("a.bin", ByteString(10, 1)));
  Click(form->Button1);
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{NoPortSelectedText});
  // Open depends on a loaded file and not on a chosen port, so it stays enabled and the user can
  // pick a port and try again.
  EXPECT_EQ(State(), (Buttons{true, false, false, false}));
}

// The port path exists nowhere, so opening fails. The buttons are the only sign: Open stays
// enabled for another try, Close and Download stay disabled, and no box appears.
TEST_F(MainWindowTest, PortThatCannotBeOpenedLeavesOpenEnabledSilently) {
  const std::string missing = testing::UniqueMissingDevice();
  Start({{missing, missing}});
  LoadFile(WriteImage("a.bin", ByteString(10, 1)));
  Click(form->Button1);
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_EQ(State(), (Buttons{true, false, false, false}));
}

TEST_F(MainWindowTest, OpenAndCloseFollowTheButtonTable) {
  SimProcess sim({});
  Start({{sim.path(), sim.path()}});
  LoadFile(WriteImage("a.bin", ByteString(10, 1)));
  Click(form->Button1);
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(form->PortNumber, sim.path());
  EXPECT_EQ(State(), (Buttons{false, true, true, false}));
  Click(form->Button2);
  EXPECT_FALSE(port.IsOpen());
  // Closing raises the stop request even when no download is running, so it cannot be read as
  // proof that one was interrupted.
  EXPECT_TRUE(form->StopRequested);
  EXPECT_EQ(State(), (Buttons{true, false, false, false}));
}

TEST_F(MainWindowTest, ListIsRefreshedWhenDroppedDownKeepingTheSelection) {
  Start({{"a", "/dev/a"}, {"b", "/dev/b"}});
  form->ComboBox_COM->setCurrentIndex(1);
  const std::string longName = "/dev/serial/by-id/usb-FTDI_FT232R_A5XK3RJT-if00-port0";
  ports_ = {{longName, longName}, {"b", "/dev/b"}};
  form->ComboBox_COM->showPopup();
  // The start-up list stays beside what the system reports now.
  EXPECT_EQ(form->ComboBox_COM->count(), 3);
  EXPECT_EQ(form->ComboBox_COM->currentText(), QString("b"));
  EXPECT_EQ(form->ComboBox_COM->width(), 72);  // the closed box keeps its width
  const QFontMetrics metrics(form->ComboBox_COM->view()->font());
  // The popup has to be wider than the longest name's text, or names like this one would be cut
  // off, as the closed box is only 72 pixels wide.
  EXPECT_GT(form->ComboBox_COM->view()->minimumWidth(),
            metrics.horizontalAdvance(QString::fromStdString(longName)));
  form->ComboBox_COM->hidePopup();
}

// A port the start-up test found but the system's registry does not report (a COM port that
// opens without a SERIALCOMM entry) stays listed and chosen; a chosen port that vanished from
// every list stays chosen, shown as missing, and opening tries that port, never another.
TEST_F(MainWindowTest, TheListKeepsItsPortsAndTheChosenOne) {
  const std::string missing = testing::UniqueMissingDevice();
  Start({{"COM1", "\\\\.\\COM1"}, {"COM12", "\\\\.\\COM12"}});
  form->ComboBox_COM->setCurrentIndex(1);
  ports_ = {{"COM1", "\\\\.\\COM1"}};  // the registry knows COM1 only
  // Showing the popup is what reads ports_ again; it is hidden at once because only the refreshed
  // list is of interest.
  form->ComboBox_COM->showPopup();
  form->ComboBox_COM->hidePopup();
  EXPECT_EQ(form->ComboBox_COM->count(), 2);
  EXPECT_EQ(form->ComboBox_COM->ChosenName(), "COM12");
  EXPECT_EQ(form->ComboBox_COM->currentText(), QString("COM12"));

  // An adapter reported later, chosen, then unplugged.
  ports_ = {{"COM1", "\\\\.\\COM1"}, {missing, missing}};
  form->ComboBox_COM->showPopup();
  form->ComboBox_COM->hidePopup();
  form->ComboBox_COM->setCurrentIndex(
      form->ComboBox_COM->findText(QString::fromStdString(missing)));
  ports_ = {{"COM1", "\\\\.\\COM1"}};
  form->ComboBox_COM->showPopup();
  form->ComboBox_COM->hidePopup();
  // COM1, COM12 and the unplugged adapter. The shown text now marks the adapter as missing, so
  // code that needs the port itself must use ChosenName() and not currentText().
  EXPECT_EQ(form->ComboBox_COM->count(), 3);
  EXPECT_EQ(form->ComboBox_COM->ChosenName(), missing);
  EXPECT_EQ(form->ComboBox_COM->currentText(), MissingPortText(missing));
  LoadFile(WriteImage("a.bin", ByteString(10, 1)));
  Click(form->Button1);
  // The port number is recorded even though opening fails, which shows that the chosen port was
  // tried and not one of the two others.
  EXPECT_EQ(form->PortNumber, missing);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(State(), (Buttons{true, false, false, false}));

  // Back again: listed as itself, still chosen.
  ports_ = {{"COM1", "\\\\.\\COM1"}, {missing, missing}};
  form->ComboBox_COM->showPopup();
  form->ComboBox_COM->hidePopup();
  // Still three: the returning adapter takes over its old entry, and the missing mark goes away
  // without a duplicate.
  EXPECT_EQ(form->ComboBox_COM->count(), 3);
  EXPECT_EQ(form->ComboBox_COM->currentText(), QString::fromStdString(missing));
}

TEST_F(MainWindowTest, FullDownloadThroughTheWindow) {
  const std::string flash = dir + "/flash.bin";
  const ByteString image = testing::RandomImage(21);
  {
    SimProcess sim({"--once", "--flash-out", flash});
    ReadyToDownload(sim, image);
    Click(form->Button3);
    EXPECT_TRUE(form->LastOutcome().ok()) << DescribeOutcome(form->LastOutcome());
    EXPECT_TRUE(dialogs.warnings.empty());
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(State(), (Buttons{false, true, true, false}));
    EXPECT_TRUE(form->ProgressBar1->isHidden());
    // The maximum is 130 at start-up; a download sets its own, and 125 is what remains after it,
    // even with the bar hidden.
    EXPECT_EQ(form->ProgressBar1->maximum(), 125);
    // A finished download leaves the port open, so the test closes it and then waits for the
    // simulator to exit. Only after that is the flash file read, when nothing can still be writing
    // to it.
    port.Close();
    EXPECT_EQ(sim.Wait(5s), 0);
  }
  EXPECT_TRUE(testing::FlashHoldsImage(testing::ReadBytes(flash), image));
}

// A download that fails on a bad answer leaves the port open: Close and Download are enabled
// again, so another attempt needs no reopening. The failure appears as a warning, while the error
// list stays empty.
TEST_F(MainWindowTest, FailureShowsExactlyOneWarning) {
  SimProcess sim({"--status", "06:3:01"});
  ReadyToDownload(sim, testing::RandomImage(22));
  Click(form->Button3);
  EXPECT_EQ(dialogs.warnings, std::vector<std::string>{"Warning: 下载失败"});
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_EQ(State(), (Buttons{false, true, true, false}));
  EXPECT_TRUE(form->ProgressBar1->isHidden());
}

TEST_F(MainWindowTest, StopEndsTheDownloadSilently) {
  SimProcess sim({"--silent"});
  ReadyToDownload(sim, testing::RandomImage(23));
  // Queued first, because the click on Button3 does not return until the download has ended. The
  // timer fires 200 ms later from inside that download's own event pumping.
  ClickLater(200ms, form->Button5);
  Click(form->Button3);
  EXPECT_EQ(form->LastOutcome().reason.kind, ReasonKind::Stopped);
  EXPECT_TRUE(dialogs.warnings.empty());
  EXPECT_EQ(State(), (Buttons{false, true, true, false}));
}

// Closing the port in mid-transaction counts as a failure, not as a stop by the user, so the
// warning does appear. The final button state follows the closed port: Open is enabled and
// Download is not.
TEST_F(MainWindowTest, CloseWhileAReplyNeverComesFailsAndKeepsThePortClosed) {
  SimProcess sim({"--drop", "02:1"});  // the start command is never answered
  ReadyToDownload(sim, testing::RandomImage(24));
  AfterSync(100ms, [this] { Click(form->Button2); });
  Click(form->Button3);
  EXPECT_EQ(dialogs.warnings, std::vector<std::string>{"Warning: 下载失败"});
  EXPECT_EQ(form->LastOutcome().step, DownloadStep::Start);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(State(), (Buttons{true, false, false, false}));
}

TEST_F(MainWindowTest, ReopeningDuringADownloadOffersNoSecondDownload) {
  SimProcess sim({"--drop", "02:1"});
  ReadyToDownload(sim, testing::RandomImage(28));
  // Filled in by the callback while the download is still running and checked afterwards; it
  // outlives the callback because the click on Button3 returns later.
  Buttons reopened{};
  AfterSync(100ms, [this, &reopened] {
    Click(form->Button2);
    Click(form->Button1);  // the start command's wait is still running
    reopened = State();
  });
  Click(form->Button3);
  // With the port open again but the old download unfinished, only Close is offered; an enabled
  // Download here would let a second run start inside the first. Once the first has timed out,
  // Download comes back.
  EXPECT_EQ(reopened, (Buttons{false, true, false, false}));
  EXPECT_EQ(form->LastOutcome().reason.kind, ReasonKind::Timeout);
  EXPECT_EQ(State(), (Buttons{false, true, true, false}));  // the port is open again
}

TEST_F(MainWindowTest, LoadingASecondFileDuringADownloadDoesNotChangeWhatItSends) {
  const std::string flash = dir + "/flash.bin";
  const ByteString first = testing::RandomImage(25);
  const ByteString second = testing::RandomImage(26);
  const std::string secondPath = WriteImage("second.bin", second);
  {
    SimProcess sim({"--once", "--flash-out", flash});
    ReadyToDownload(sim, first);
    // Queued only after ReadyToDownload, which takes the front of the same queue for its own file;
    // queued earlier, the two images would change places.
    dialogs.files.push_back(secondPath);
    ClickLater(400ms, form->btnOpenFile);
    Click(form->Button3);
    EXPECT_TRUE(form->LastOutcome().ok()) << DescribeOutcome(form->LastOutcome());
    EXPECT_EQ(form->FirmwareImage, second);  // kept for the next download
    port.Close();
    EXPECT_EQ(sim.Wait(5s), 0);
  }
  // The flash holds the first image although FirmwareImage already held the second when the
  // download ended, so replacing the window's image must not reach a running download.
  EXPECT_TRUE(testing::FlashHoldsImage(testing::ReadBytes(flash), first));
}

TEST_F(MainWindowTest, ClosingTheWindowStopsARunningDownload) {
  SimProcess sim({"--silent"});
  ReadyToDownload(sim, testing::RandomImage(27));
  // The simulator never answers, so the download is still trying to synchronise when the window
  // closes. Closing counts as a stop, releases the port and lets the click on Button3 return.
  QTimer::singleShot(200, form.get(), [this] { form->close(); });
  Click(form->Button3);
  EXPECT_EQ(form->LastOutcome().reason.kind, ReasonKind::Stopped);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(form->isHidden());
}

TEST_F(MainWindowTest, ClosingTheWindowDuringATransactionEndsAtOnceWithoutABox) {
  SimProcess sim({"--drop", "02:1"});  // the start command's reply never comes
  ReadyToDownload(sim, testing::RandomImage(29));
  Clock::time_point closedAt{};
  AfterSync(100ms, [this, &closedAt] {
    // Taken just before closing, so the 2 s limit below measures only the reaction to the close
    // and not the time spent synchronising.
    closedAt = Clock::now();
    form->close();
  });
  Click(form->Button3);
  EXPECT_LT(Clock::now() - closedAt, 2s);
  EXPECT_TRUE(dialogs.warnings.empty());
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_FALSE(port.IsOpen());  // released
  EXPECT_TRUE(form->isHidden());
}

TEST_F(MainWindowTest, ThePortGoingAwayWhileIdleIsShownOnceAndClosesThePort) {
  // Held by pointer so that the test can end the simulator early; its destructor ends the process
  // and waits for it, which takes the other end of the line away.
  auto sim = std::make_unique<SimProcess>(std::vector<std::string>{});
  ReadyToDownload(*sim, testing::RandomImage(30));
  ASSERT_EQ(State(), (Buttons{false, true, true, false}));
  sim.reset();  // the device is unplugged
  EXPECT_TRUE(QTest::qWaitFor([this] { return !dialogs.errors.empty(); }, 3000));
  // Another 50 ms of event handling gives a second report of the same loss time to show up before
  // the boxes are counted.
  QTest::qWait(50);
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_NE(dialogs.errors.front().find("hung up"), std::string::npos) << dialogs.errors.front();
  EXPECT_EQ(State(), (Buttons{true, false, false, false}));
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(MainWindowTest, ThePortGoingAwayDuringADownloadIsItsOneMessage) {
  SimProcess sim({"--hang-up-after", "30"});
  ReadyToDownload(sim, testing::RandomImage(31));
  const Clock::time_point start = Clock::now();
  Click(form->Button3);
  // The loss must end the download promptly instead of leaving it to wait for replies that cannot
  // come.
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_EQ(form->LastOutcome().reason.kind, ReasonKind::LineLost);
  QTest::qWait(50);  // nothing more is queued behind it
  // A lost line is reported through the error box and replaces the usual failure warning, so the
  // user sees one message for one event.
  EXPECT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.warnings.empty());
  EXPECT_FALSE(form->ProgressBar1->isVisible());
  EXPECT_EQ(State(), (Buttons{true, false, false, false}));
}

TEST(AppBinary, StartsAndShowsTheWindow) {
  testing::ChildProcess app(UARTBURN_BINARY, {}, true, "/dev/null");
  // A child gets the environment as it is at the moment it is started. The variable is set between
  // the two starts, so `app` runs without it and only `shown` exits by itself.
  setenv("UARTBURN_EXIT_WHEN_SHOWN", "1", 1);
  testing::ChildProcess shown(UARTBURN_BINARY, {}, true, "/dev/null");
  // Removed at once so that no process started later from this test binary inherits it.
  unsetenv("UARTBURN_EXIT_WHEN_SHOWN");
  EXPECT_EQ(shown.ReadLine(10s), "shown");
  EXPECT_EQ(shown.Wait(10s), 0);
  // Here -1 means still running after 300 ms; the destructor of `app` then ends it.
  EXPECT_EQ(app.Wait(300ms), -1);  // without the variable it stays up until closed
}

}  // namespace
}  // namespace uartburn
