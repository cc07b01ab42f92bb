#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "protocol/qt_event_loop.h"
#include "protocol/qt_serial_port.h"
#include "ui/main_window.h"
#include "ui/qt_translations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Qt's own texts (the file dialog) in the system's language, as a system dialog would be.
  const std::unique_ptr<QTranslator> qtTexts = uartburn::LoadQtTranslations(QLocale::system());
  if (qtTexts) app.installTranslator(qtTexts.get());
  uartburn::QtSerialPort ApdComPort1;
  uartburn::QtEventLoop events;
  uartburn::QtUserDialogs dialogs;
  uartburn::TForm1 Form1({ApdComPort1, events, dialogs});
  Form1.show();
  // For the start-up benchmark and the README's picture: say when the window is up (saving
  // what it shows where asked), then leave.
  if (std::getenv("UARTBURN_EXIT_WHEN_SHOWN")) {
    QTimer::singleShot(0, &app, [&app, &Form1] {
      if (const char* path = std::getenv("UARTBURN_SCREENSHOT")) Form1.grab().save(path);
      std::printf("shown\n");
      std::fflush(stdout);
      app.quit();
    });
  }
  return app.exec();
}
