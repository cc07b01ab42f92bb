// The window as uartburn.exe builds it (the Win32 port, the system's port list with the
// start-up test of COM1..COM15), driven through its buttons under Wine against the simulator
// on Linux. tests/windows/windows_end_to_end.sh maps the COM port, starts the simulator and
// compares its flash with the image afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "protocol/qt_event_loop.h"
#include "protocol/win32_serial_port.h"
#include "ui/main_window.h"
#include "ui/port_combo_box.h"

namespace uartburn {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Answers the file dialog with the image; any box is a failure of the run.
class ImageDialogs : public UserDialogs {
 public:
  explicit ImageDialogs(std::string image) : image_(std::move(image)) {}
  std::optional<std::string> GetOpenFileName(QWidget*, const std::string&,
                                             const std::string&) override {
    return image_;
  }
  void ShowWarning(const std::string& text, const std::string& caption) override {
    boxes.push_back(caption + ": " + text);
  }
  void ShowError(QWidget*, const std::string& text) override { boxes.push_back(text); }
  std::vector<std::string> boxes;

 private:
  std::string image_;
};

TEST(WindowOnWindows, ListsTheMappedPortAndDownloadsThroughIt) {
  const std::string portName = Env("UARTBURN_TEST_PORT");
  const std::string image = Env("UARTBURN_TEST_IMAGE");
  if (portName.empty() || image.empty()) {
    GTEST_SKIP() << "UARTBURN_TEST_PORT and UARTBURN_TEST_IMAGE name no port and image";
  }
  Win32SerialPort port;
  QtEventLoop events;
  ImageDialogs dialogs(image);
  TForm1 form({port, events, dialogs});
  // The start-up list is made as the window is shown (offscreen on Windows never reports it
  // exposed, so that is not waited for).
  form.show();

  int index = -1;
  QStringList listed;
  for (int i = 0; i < form.ComboBox_COM->count(); ++i) {
    listed << form.ComboBox_COM->itemText(i);
    if (form.ComboBox_COM->itemText(i) == QString::fromStdString(portName)) index = i;
  }
  ASSERT_GE(index, 0) << portName << " is not in the list: " << listed.join(", ").toStdString();
  form.ComboBox_COM->setCurrentIndex(index);

  QTest::mouseClick(form.btnOpenFile, Qt::LeftButton);
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  ASSERT_TRUE(port.IsOpen()) << port.LastError();
  const auto start = std::chrono::steady_clock::now();
  QTest::mouseClick(form.Button3, Qt::LeftButton);
  // For the README's figure beside the wire time.
  std::printf("download through the window: %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  EXPECT_TRUE(form.LastOutcome().ok()) << DescribeOutcome(form.LastOutcome());
  EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front();
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  EXPECT_FALSE(port.IsOpen());
}

}  // namespace
}  // namespace uartburn

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
