#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/desktop_session.h"
#include "app/parent_console.h"
#include "common/native_text.h"
#include "common/version.h"
#include "frontend/qt_translations.h"
#include "protocol/port_list.h"
#include "protocol/qt_event_loop.h"
#include "protocol/system_serial_port.h"
#include "ui/main_window.h"
#include "ui/port_combo_box.h"

int main(int argc, char** argv) {
  // Answered before any window system is asked for.
  for (const std::string& arg : uartburn::ProgramArguments(argc, argv)) {
    if (arg == "--version" || arg == "-V" || arg == "--help" || arg == "-h") {
      uartburn::UseParentConsole();
    }
    if (arg == "--version" || arg == "-V") {
      std::printf("uartburn %s\n", uartburn::ToolVersion);
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "usage: uartburn [--version]\n\nThe window of the firmware burn-in tool (烧入工具). "
          "Extra ports for its list: UARTBURN_PORTS,\nseparated by '%c'. The command-line tool is "
          "uartburn-cli.\n\nuartburn %s\n",
          uartburn::ExtraPortsSeparator, uartburn::ToolVersion);
      return 0;
    }
  }
  // Qt would abort with a page about platform plugins instead.
  const std::string noDesktop = uartburn::MissingDesktopSession();
  if (!noDesktop.empty()) {
    std::fprintf(stderr, "%s\n", noDesktop.c_str());
    return 1;
  }
  QApplication app(argc, argv);
  // Qt's own texts (the file dialog) in the system's language, as a system dialog would be.
  const std::unique_ptr<QTranslator> qtTexts = uartburn::LoadQtTranslations(QLocale::system());
  if (qtTexts) app.installTranslator(qtTexts.get());
  uartburn::SystemSerialPort ApdComPort1;
  uartburn::QtEventLoop events;
  uartburn::QtUserDialogs dialogs;
  uartburn::TForm1 Form1({ApdComPort1, events, dialogs});
  Form1.show();
  // For the start-up benchmark and the README's picture: say when the window is up (saving
  // what it shows where asked), then leave.
  if (std::getenv("UARTBURN_EXIT_WHEN_SHOWN")) {
    QTimer::singleShot(0, &app, [&Form1] {
      if (const char* path = std::getenv("UARTBURN_SCREENSHOT")) Form1.grab().save(path);
      std::printf("shown\n");
      // What the port list holds, for the start-up tests on each system.
      std::string ports = "ports:";
      for (int i = 0; i < Form1.ComboBox_COM->count(); ++i) {
        ports += " " + Form1.ComboBox_COM->itemText(i).toStdString();
      }
      std::printf("%s\n", ports.c_str());
      std::fflush(stdout);
      // Not quit(): in Qt 6.4 it asks every window to close, which loops for ever offscreen on
      // Windows.
      QCoreApplication::exit(0);
    });
  }
  return app.exec();
}
