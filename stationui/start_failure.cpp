/*
 * Shows a modal error box and blocks in its event loop until the user, or a queued timer, closes
 * it.
 */
#include "stationui/start_failure.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace uartburn::stationui {

void ShowStartFailure(const QString& message) {
  QMessageBox box(
      QMessageBox::Critical, QCoreApplication::translate("StationStart", "uartburn station"),
      QCoreApplication::translate("StationStart", "The station cannot start:") + "\n\n" + message);
  if (std::getenv("UARTBURN_EXIT_WHEN_SHOWN")) {
    // Queued before exec(), this runs once that loop turns, so done(0) has a loop to end.
    QTimer::singleShot(0, &box, [&box] {
      std::printf("shown: %s\n", box.text().toUtf8().constData());
      std::fflush(stdout);
      box.done(0);
    });
  }
  box.exec();
}

}  // namespace uartburn::stationui
