#include "stationui/tile_look.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace uartburn::stationui {
namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromStdString(text);
}

int Percent(int sent, int total) {
  if (total <= 0) return 100;
  return static_cast<int>(std::lround(100.0 * sent / total));
}

// The resume hint after why a slot waits for the operator.
QString WithResumeHint(const QString& why) {
  const QString hint = QCoreApplication::translate("SlotTile", "press Enter or click");
  return why.isEmpty() ? hint : why + ",\n" + hint;
}

// Why the slot is paused and what to do, as the engine says it, without the "paused: " that
// the tile's word already says.
QString PauseText(const station::SlotStatus& status) {
  const std::string prefix = "paused: ";
  if (status.text.compare(0, prefix.size(), prefix) == 0) {
    return FromUtf8(status.text.substr(prefix.size()));
  }
  return FromUtf8(status.reason.empty() ? status.text : status.reason);
}

// A failed hook in words, then the last lines of its standard error: the error is at its end.
QString HookText(const TileModel::HookFailure& failure) {
  const station::HookOutcome& outcome = failure.outcome;
  QString text;
  if (outcome.timedOut) {
    text = QCoreApplication::translate("SlotTile", "result hook of #%1 was too slow (%2 s)")
               .arg(failure.board)
               .arg(outcome.seconds, 0, 'f', 1);
  } else if (outcome.exitCode) {
    text = QCoreApplication::translate("SlotTile", "result hook of #%1 failed: exit code %2")
               .arg(failure.board)
               .arg(*outcome.exitCode);
  } else {
    text = QCoreApplication::translate("SlotTile", "result hook of #%1 did not run: %2")
               .arg(failure.board)
               .arg(FromUtf8(outcome.error));
  }
  QStringList lines = FromUtf8(outcome.stderrTail).split('\n', Qt::SkipEmptyParts);
  constexpr int TailLines = 2;
  if (lines.size() > TailLines) lines = lines.mid(lines.size() - TailLines);
  for (const QString& line : lines) text += "\n" + line.trimmed();
  return text;
}

}  // namespace

QString FormatDuration(double seconds) {
  long s = seconds > 0 ? static_cast<long>(std::lround(seconds)) : 0;
  const long h = s / 3600;
  const long m = (s / 60) % 60;
  s %= 60;
  if (h > 0) {
    return QString("%1:%2:%3").arg(h).arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0'));
  }
  return QString("%1:%2").arg(m).arg(s, 2, 10, QChar('0'));
}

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
    look.serial = FromUtf8(status.serial);
    look.value = QCoreApplication::translate("SlotTile", "S/N %1").arg(look.serial);
  }
  if (model.hookFailure) look.hook = HookText(*model.hookFailure);
  const QString reason = FromUtf8(status.reason.empty() ? status.text : status.reason);
  switch (status.state) {
    case SlotState::Waiting: {
      look.background = tile_colour::Waiting;
      look.word = QCoreApplication::translate("SlotTile", "WAITING");
      // What else it waits for (the count's last places, a hook) in the engine's words.
      const std::string board = "waiting for a board";
      const std::string waiting = "waiting: ";
      if (status.text.empty() || status.text.compare(0, board.size(), board) == 0) {
        look.detail = QCoreApplication::translate("SlotTile", "waiting for a board") +
                      FromUtf8(status.text.substr(std::min(board.size(), status.text.size())));
      } else if (status.text.compare(0, waiting.size(), waiting) == 0) {
        look.detail = FromUtf8(status.text.substr(waiting.size()));
      } else {
        look.detail = FromUtf8(status.text);
      }
      break;
    }
    case SlotState::Flashing: {
      look.background = tile_colour::Flashing;
      look.word = QCoreApplication::translate("SlotTile", "FLASHING");
      look.showProgress = true;
      look.percent = model.progressKnown ? Percent(model.sent, model.total) : 0;
      look.progress = QString("%1%").arg(look.percent);
      if (model.progressKnown && model.sent > 0 && model.sent < model.total) {
        const double left = model.seconds * (model.total - model.sent) / model.sent;
        look.progress +=
            "   " + QCoreApplication::translate("SlotTile", "%1 left").arg(FormatDuration(left));
      }
      if (status.attempt > 1) {
        look.detail = QCoreApplication::translate("SlotTile", "attempt %1 of %2")
                          .arg(status.attempt)
                          .arg(status.maxAttempts);
      } else if (status.attempt == 0) {
        // Which board and attempt, as the engine words it ("flashing board #2, attempt 2 of 3").
        const std::string prefix = "flashing ";
        if (status.text.compare(0, prefix.size(), prefix) == 0) {
          look.detail = FromUtf8(status.text.substr(prefix.size()));
        }
      }
      break;
    }
    case SlotState::Passed:
      look.background = tile_colour::Passed;
      look.word = QCoreApplication::translate("SlotTile", "PASSED");
      look.detail =
          status.board > 0
              ? QCoreApplication::translate("SlotTile", "#%1 — remove the board").arg(status.board)
              : FromUtf8(status.text);
      break;
    case SlotState::Failed:
      look.background = tile_colour::Failed;
      look.word = QCoreApplication::translate("SlotTile", "FAILED");
      look.detail = reason;
      if (status.attempt > 0 && status.attempt < status.maxAttempts) {
        look.detail += "\n" + QCoreApplication::translate("SlotTile", "retrying, attempt %1 of %2")
                                  .arg(status.attempt + 1)
                                  .arg(status.maxAttempts);
      }
      break;
    case SlotState::Paused:
      look.background = tile_colour::Paused;
      look.word = QCoreApplication::translate("SlotTile", "PAUSED");
      look.detail = WithResumeHint(PauseText(status));
      break;
    case SlotState::PortMissing:
      look.background = tile_colour::PortMissing;
      look.word = QCoreApplication::translate("SlotTile", "NO PORT");
      look.detail = reason;
      break;
    case SlotState::RecordsFailing:
      look.background = tile_colour::Paused;
      look.word = QCoreApplication::translate("SlotTile", "NOT RECORDED");
      look.detail = WithResumeHint(
          QCoreApplication::translate("SlotTile", "records cannot be saved: %1").arg(reason));
      break;
    case SlotState::Stopped:
      if (status.text == "done") {  // the count is reached: this slot takes no more boards
        look.background = tile_colour::Passed;
        look.word = QCoreApplication::translate("SlotTile", "DONE");
        look.detail = QCoreApplication::translate("SlotTile", "the count is reached");
        break;
      }
      look.background = tile_colour::Stopped;
      look.word = QCoreApplication::translate("SlotTile", "STOPPED");
      look.detail = status.text == "stopped" ? QString() : FromUtf8(status.text);
      break;
  }
  return look;
}

}  // namespace uartburn::stationui
