/*
 * Turns one slot's model into what its tile shows: texts, a background colour and, while flashing,
 * a progress figure. DescribeTile fills the look in one pass, from the port's names and the counts
 * to the board's value and a failed hook, then lets the slot's state choose the colour. Nothing is
 * measured here and no state is kept between calls. Texts that may not fit therefore go out in
 * more than one form, for LayOutTile to choose from.
 */
#include "stationui/tile_look.h"

#include <QCoreApplication>
#include <cmath>

#include "stationui/status_words.h"

namespace uartburn::stationui {
namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromStdString(text);
}

// An empty total counts as complete, which also avoids dividing by zero. Halves round up, so 199
// of 200 (99.5) already reads 100.
int Percent(int sent, int total) {
  if (total <= 0) return 100;
  return static_cast<int>(std::lround(100.0 * sent / total));
}

// A failed hook in words, then the last lines of its standard error: the error is at its end.
QString HookText(const TileModel::HookFailure& failure) {
  const station::HookOutcome& outcome = failure.outcome;
  QString text;
  // The order matters: a timeout is reported as such even if an exit code is set, and the fault is
  // looked at only when there is neither.
  if (outcome.timedOut) {
    text = QCoreApplication::translate("SlotTile", "result hook of #%1 was too slow (%2 s)")
               .arg(failure.board)
               .arg(outcome.seconds, 0, 'f', 1);
  } else if (outcome.exitCode) {
    text = QCoreApplication::translate("SlotTile", "result hook of #%1 failed: exit code %2")
               .arg(failure.board)
               .arg(*outcome.exitCode);
  } else {
    QString why;
    switch (outcome.fault) {
      case station::HookOutcome::Fault::CannotStart:
        why = QCoreApplication::translate("SlotTile", "%1 cannot be started")
                  .arg(FromUtf8(outcome.program));
        break;
      case station::HookOutcome::Fault::Signal:
        why = QCoreApplication::translate("SlotTile", "it was ended by a signal");
        break;
      case station::HookOutcome::Fault::Killed:
      case station::HookOutcome::Fault::None:
        why = QCoreApplication::translate("SlotTile", "it did not end normally");
        break;
    }
    text = QCoreApplication::translate("SlotTile", "result hook of #%1 did not run: %2")
               .arg(failure.board)
               .arg(Own(outcome.error, why));
  }
  // Empty parts are dropped before counting, so the newline that ends the output does not use up
  // one of the two lines: "a\nb\nc\n" gives b and c.
  QStringList lines = FromUtf8(outcome.stderrTail).split('\n', Qt::SkipEmptyParts);
  constexpr int TailLines = 2;
  if (lines.size() > TailLines) lines = lines.mid(lines.size() - TailLines);
  // LayOutTile splits this text at its first newline: what comes before is the hook's summary, the
  // rest its standard error.
  for (const QString& line : lines) text += "\n" + line.trimmed();
  return text;
}

}  // namespace

QString FormatDuration(double seconds) {
  // Rounded before it is split, so that seconds never show as 60: 59.6 gives 1:00, and 3725 gives
  // 1:02:05. Zero and negative times give 0:00.
  long s = seconds > 0 ? static_cast<long>(std::lround(seconds)) : 0;
  const long h = s / 3600;
  const long m = (s / 60) % 60;
  s %= 60;
  if (h > 0) {
    return QString("%1:%2:%3").arg(h).arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0'));
  }
  return QString("%1:%2").arg(m).arg(s, 2, 10, QChar('0'));
}

// The last path component of the first by-id name, else of the first name of any kind; empty when
// there are none. A name without a slash comes back whole, as npos + 1 wraps to 0.
std::string ShortStableName(const PortIdentity& identity) {
  for (const std::string& name : identity.stableNames) {
    if (name.find("/by-id/") != std::string::npos) return name.substr(name.rfind('/') + 1);
  }
  if (identity.stableNames.empty()) return {};
  const std::string& name = identity.stableNames.front();
  return name.substr(name.rfind('/') + 1);
}

TileLook DescribeTile(const TileModel& model) {
  using station::SlotState;
  const station::SlotStatus& status = model.status;
  TileLook look;
  look.foreground = Qt::white;
  look.title = QString("%1  %2").arg(model.slot + 1).arg(FromUtf8(model.label));
  QStringList sub;
  const std::string stable = ShortStableName(model.identity);
  if (!stable.empty()) sub << FromUtf8(stable);
  if (model.identity.usbSerial)
    sub << QCoreApplication::translate("SlotTile", "adapter %1")
               .arg(FromUtf8(*model.identity.usbSerial));
  look.subtitle = sub.join("  ");
  look.counts = QCoreApplication::translate("SlotTile", "passed %1 · rejected %2")
                    .arg(model.counts.Passed())
                    .arg(model.counts.rejected);
  // The board's own value, with the board it belongs to: it is checked against the label.
  if (!status.serial.empty()) {
    // Kept without its label too: a narrow tile shows this alone, with valueLabel above it.
    look.serial = FromUtf8(status.serial);
    look.value = QCoreApplication::translate("SlotTile", "S/N %1").arg(look.serial);
    look.valueLabel = QCoreApplication::translate("SlotTile", "S/N");
  }
  // Set whatever the slot's state, so the text carries the number of the board it is about.
  if (model.hookFailure) look.hook = HookText(*model.hookFailure);
  const StatusWords words = WordStatus(status);
  look.word = words.word;
  look.detail = words.detail;
  switch (status.state) {
    case SlotState::Waiting:
      look.background = tile_colour::Waiting;
      break;
    case SlotState::Flashing:
      look.background = tile_colour::Flashing;
      look.showProgress = true;
      // Unknown progress shows 0, not the 100 that Percent gives for an empty total.
      look.percent = model.progressKnown ? Percent(model.sent, model.total) : 0;
      look.progress = QString("%1%").arg(look.percent);
      // LayOutTile sizes the font by this text, so the size holds while the figures change; keep
      // its form in step with the progress text below.
      look.progressWidest =
          "100%   " + QCoreApplication::translate("SlotTile", "%1 left").arg("00:00");
      // With nothing sent there is no rate to divide by, and once all is sent no time is left to
      // show.
      if (model.progressKnown && model.sent > 0 && model.sent < model.total) {
        // Assumes the rest goes at the average rate so far: 200 of 800 sent in 10 s leaves 10 *
        // 600 / 200 = 30 s, shown as 0:30.
        const double left = model.seconds * (model.total - model.sent) / model.sent;
        look.progress +=
            "   " + QCoreApplication::translate("SlotTile", "%1 left").arg(FormatDuration(left));
      }
      break;
    case SlotState::Passed:
    case SlotState::Done:
      look.background = tile_colour::Passed;
      break;
    case SlotState::Failed:
      look.background = tile_colour::Failed;
      break;
    case SlotState::Paused:
    case SlotState::RecordsFailing:
      look.background = tile_colour::Paused;
      break;
    case SlotState::PortMissing:
      look.background = tile_colour::PortMissing;
      break;
    case SlotState::Stopped:
      look.background = tile_colour::Stopped;
      break;
  }
  return look;
}

}  // namespace uartburn::stationui
