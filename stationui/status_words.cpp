#include "stationui/status_words.h"

#include <QCoreApplication>

namespace uartburn::stationui {
namespace {

using station::SlotCause;
using station::SlotState;
using station::SlotStatus;

QString Tr(const char* text) {
  return QCoreApplication::translate("SlotTile", text);
}

QString FromUtf8(const std::string& text) {
  return QString::fromStdString(text);
}

// The resume hint after why a slot waits for the operator.
QString WithResumeHint(const QString& why) {
  const QString hint = Tr("press Enter or click");
  return why.isEmpty() ? hint : why + ",\n" + hint;
}

QString Times(int n) {
  return n == 1 ? Tr("once") : Tr("%1 times").arg(n);
}

// The failed attempt's where and why, with what a lower layer added.
QString FailureWords(const SlotStatus& status) {
  QString words = status.lastResult ? OutcomeWords(*status.lastResult) : QString();
  if (!status.detail.empty()) {
    words += (words.isEmpty() ? "" : "; ") + FromUtf8(status.detail);
  }
  return words;
}

QString WaitingDetail(const SlotStatus& status) {
  switch (status.cause) {
    case SlotCause::CountOnOtherSlots:
      return Tr("the last boards of %1 are on other slots").arg(status.count);
    case SlotCause::HookPending:
      return Tr("waiting for the result hook");
    case SlotCause::EventsBehind:
      return Tr("the reader of the events is behind");
    default:
      break;
  }
  QString detail = Tr("waiting for a board");
  if (status.count > 0) {
    detail += Tr(" (a loader announces but does not answer the start command, %1 in a row)")
                  .arg(Times(status.count));
  }
  return detail;
}

QString PauseDetail(const SlotStatus& status) {
  switch (status.cause) {
    case SlotCause::FailedAttempts:
      return Tr("%1 failed attempts (last: %2): replace the board")
          .arg(status.attempt)
          .arg(FailureWords(status));
    case SlotCause::NoStart:
      return Tr("a loader announces but does not answer the start command (%1 in a row): check "
                "the board")
          .arg(Times(status.count));
    case SlotCause::HookFailed:
      return Tr("the result hook failed: %1").arg(FromUtf8(status.detail));
    default:
      return FromUtf8(status.detail);
  }
}

QString MissingDetail(const SlotStatus& status) {
  if (status.cause == SlotCause::PortGone && status.detail.empty()) {
    return Tr("the port went away");
  }
  return FromUtf8(status.detail);
}

}  // namespace

QString OutcomeWords(const DownloadOutcome& outcome) {
  return FromUtf8(DescribeOutcome(outcome));
}

StatusWords WordStatus(const SlotStatus& status) {
  StatusWords words;
  switch (status.state) {
    case SlotState::Waiting:
      words.word = Tr("WAITING");
      words.detail = WaitingDetail(status);
      break;
    case SlotState::Flashing:
      words.word = Tr("FLASHING");
      if (status.board > 0) {
        words.detail = Tr("board #%1, attempt %2 of %3")
                           .arg(status.board)
                           .arg(status.attempt)
                           .arg(status.maxAttempts);
      } else if (status.attempt > 1) {
        words.detail = Tr("attempt %1 of %2").arg(status.attempt).arg(status.maxAttempts);
      }
      break;
    case SlotState::Passed:
      words.word = Tr("PASSED");
      if (status.board > 0) words.detail = Tr("#%1 — remove the board").arg(status.board);
      break;
    case SlotState::Failed:
      words.word = Tr("FAILED");
      words.detail = FailureWords(status);
      if (status.attempt > 0 && status.attempt < status.maxAttempts) {
        words.detail +=
            "\n" + Tr("retrying, attempt %1 of %2").arg(status.attempt + 1).arg(status.maxAttempts);
      }
      break;
    case SlotState::Paused:
      words.word = Tr("PAUSED");
      words.detail = WithResumeHint(PauseDetail(status));
      break;
    case SlotState::PortMissing:
      words.word = Tr("NO PORT");
      words.detail = MissingDetail(status);
      break;
    case SlotState::RecordsFailing:
      words.word = Tr("NOT RECORDED");
      words.detail = WithResumeHint(Tr("records cannot be saved: %1").arg(FromUtf8(status.detail)));
      break;
    case SlotState::Stopped:
      words.word = Tr("STOPPED");
      break;
    case SlotState::Done:
      words.word = Tr("DONE");
      words.detail = Tr("the count is reached");
      break;
  }
  return words;
}

}  // namespace uartburn::stationui
