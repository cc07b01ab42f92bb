// A port the system does not list, added by its path in the set-up view: checked, ticked, and
// kept in the profile; a path that is no port is said so, in the window's language.
#include <gtest/gtest.h>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

#include <filesystem>

#include "stationui/setup_view.h"
#include "stationui/station_language.h"
#include "stationui/station_profile.h"
#include "tests/stationui/station_fixture.h"
#include "tests/support/pty_pair.h"

namespace uartburn {
namespace {

// Drives a SetupView on its own, with no station window or engine: a test puts a path into the
// port field, adds it with the button or Enter, then reads the error, the message, the list and
// the ports the view would hand on. The view and its list live for one test, so a case in a loop
// sees what the cases before it added. Pseudo-terminals serve as ports since they are character
// devices that need no adapter.
class SetupPortPath : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::TempDir();
    setup.imagePath = testing::WriteStationImage(dir);
    // Starts the list empty, so the row counts checked below come from what the test added.
    view.SetPorts({});
    view.Fill(setup);
  }
  void Add(const std::string& path) {
    view.PortPathField()->setText(QString::fromStdString(path));
    QTest::mouseClick(view.AddPortButton(), Qt::LeftButton);
  }
  // Read from the setup the view gives out, not from the check boxes, so a ticked row that never
  // reached the setup would show.
  std::vector<std::string> Ticked() const { return view.Setup().ports; }

  std::string dir;
  stationui::StationSetup setup;
  stationui::SetupView view;
};

TEST_F(SetupPortPath, APseudoTerminalAddedByPathIsTickedAndKeptInTheProfile) {
  testing::PtyPair pty;
  // A link in the test's own folder gives the pseudo-terminal a second name, so two different
  // paths lead to one device.
  const std::string byId = dir + "/usb-FTDI_FT232R_A5XK3RJT-if00-port0";
  std::filesystem::create_symlink(pty.path(), byId);
  // The blanks around the path must be gone from both the message and the ticked port.
  Add(" " + byId + " ");
  EXPECT_EQ(view.ErrorText().toStdString(), "");
  EXPECT_EQ(view.MessageText().toStdString(), "Added the port " + byId);
  EXPECT_EQ(Ticked(), std::vector<std::string>{byId});
  EXPECT_TRUE(view.PortPathField()->text().isEmpty());

  // The same device again, also under its other name: ticked once, not listed twice.
  view.PortList()->item(0)->setCheckState(Qt::Unchecked);
  // The row was just unticked, so this add has to tick it again; it keeps the name it was first
  // added under, not the one typed now.
  view.PortPathField()->setText(QString::fromStdString(pty.path()));
  QTest::keyClick(view.PortPathField(), Qt::Key_Return);
  EXPECT_EQ(view.PortList()->count(), 1);
  EXPECT_EQ(Ticked(), std::vector<std::string>{byId});

  const std::string profile = dir + "/line.ini";
  ASSERT_TRUE(view.SaveProfile(QString::fromStdString(profile))) << view.ErrorText().toStdString();
  EXPECT_EQ(stationui::LoadStationProfile(profile).ports, std::vector<std::string>{byId});
  stationui::SetupView reopened;
  // With no ports listed, the ticked one can come only from the profile.
  reopened.SetPorts({});
  ASSERT_TRUE(reopened.OpenProfile(QString::fromStdString(profile)));
  EXPECT_EQ(reopened.Setup().ports, std::vector<std::string>{byId});
}

// A name as the system has it under /dev, without the folder, is that device: it must be
// there and be a character device, as a whole path must.
TEST_F(SetupPortPath, AShortNameIsTheDeviceOfThatNameUnderDev) {
  testing::PtyPair pty;
  // Cutting five characters below is right only if the path starts with "/dev/".
  ASSERT_EQ(pty.path().rfind("/dev/", 0), 0u) << pty.path();
  const std::string name = pty.path().substr(5);  // "pts/3"
  Add(name);
  EXPECT_EQ(view.ErrorText().toStdString(), "");
  EXPECT_EQ(view.MessageText().toStdString(), "Added the port " + pty.path());
  EXPECT_EQ(Ticked(), std::vector<std::string>{pty.path()});

  struct Case {
    std::string typed;
    std::string english;
    QString chinese;
  };
  // The first name does not exist; the second does, but is a folder. Both messages give the full
  // path, not the short name typed.
  const Case refused[] = {
      {"ttyUSB97", "/dev/ttyUSB97: no such port; check the path (is the adapter plugged in?)",
       "没有这个串口"},
      {"pts", "/dev/pts is not a serial port (not a character device)", "不是串口"},
  };
  for (const Case& c : refused) {
    Add(c.typed);
    EXPECT_EQ(view.ErrorText().toStdString(), c.english) << c.typed;
    {
      // Holds for this block only, as the next case expects English again; the path is added anew
      // so that its error is worded in Chinese.
      const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
      Add(c.typed);
      EXPECT_NE(view.ErrorText().indexOf(c.chinese), -1) << view.ErrorText().toStdString();
      EXPECT_NE(view.ErrorText().indexOf(QString::fromStdString("/dev/" + c.typed)), -1)
          << view.ErrorText().toStdString();
    }
    // The one row is the pseudo-terminal added at the top.
    EXPECT_EQ(view.PortList()->count(), 1) << c.typed;
  }
}

TEST_F(SetupPortPath, APathThatIsNoPortIsRefusedInTheWindowsLanguage) {
  const std::string file = dir + "/notes.txt";
  testing::WriteBytes(file, ByteString{'x'});
  const std::string missing = dir + "/ttyUSB9";
  struct Case {
    std::string typed;
    std::string english;
    QString chinese;
  };
  // Blanks alone count as no path. The file and the folder exist, so they get past the "no such
  // port" answer to the device check. The last path holds an escape character, and its message
  // leaves the path out where the three before it quote theirs.
  const Case cases[] = {
      {"  ", "type the path of the port to add, e.g. /dev/pts/7", "请输入要添加的串口路径"},
      {missing, missing + ": no such port; check the path (is the adapter plugged in?)",
       "没有这个串口"},
      {file, file + " is not a serial port (not a character device)", "不是串口"},
      {dir, dir + " is not a serial port (not a character device)", "不是串口"},
      {"/dev/pts/1\x1b[2J", "the port's path holds a control character; type it again", "控制字符"},
  };
  for (const Case& c : cases) {
    Add(c.typed);
    EXPECT_EQ(view.ErrorText().toStdString(), c.english) << c.typed;
    EXPECT_EQ(view.PortList()->count(), 0) << c.typed;
    {
      const stationui::StationLanguage chinese(stationui::StationLocale("zh"));
      Add(c.typed);
      EXPECT_NE(view.ErrorText().indexOf(c.chinese), -1) << view.ErrorText().toStdString();
    }
  }
  EXPECT_TRUE(Ticked().empty());
}

}  // namespace
}  // namespace uartburn
