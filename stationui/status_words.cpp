/*
 * Turns a slot's status, a finished attempt or a station note into the text the window shows.
 * WordStatus picks the large word from the slot's state and leaves longer details to a helper that
 * chooses by the cause; a failed attempt is worded by OutcomeWords, and system error numbers by
 * the functions of system_error_words. A lower layer's English words come in through OwnWords,
 * which is empty in another language, so a sentence built from typed fields then takes their
 * place. Nothing is kept between calls: the text is built afresh from the fields and the
 * translation installed at that moment.
 */
#include "stationui/status_words.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include "station/status_words.h"
#include "stationui/profile_words.h"
#include "stationui/system_error_words.h"

namespace uartburn::stationui {
namespace {

using station::SlotCause;
using station::SlotState;
using station::SlotStatus;

// Every text below is a literal in a translate() call of its own (not a helper's argument),
// so that lupdate finds it.

// What follows a typed text in English: ": " and a lower layer's own words, where there are.
QString WithOwn(const QString& typed, const std::string& own) {
  // Appends where Own replaces: the typed text stays in front in both languages, and outside
  // English it stands alone, without a dangling colon.
  const QString words = OwnWords(own);
  return words.isEmpty() ? typed : typed + ": " + words;
}

// The resume hint after why a slot waits for the operator.
QString WithResumeHint(const QString& why) {
  // `why` can be empty: the default branch of PauseDetail has nothing but own words, which vanish
  // outside English. The hint then stands alone instead of following a stray comma and line break.
  const QString hint = QCoreApplication::translate("SlotTile", "press Enter or click");
  // Both values go into one arg() call, which fills the places in a single pass. With two chained
  // calls, a "%2" inside `why` would be taken for the place of the hint.
  return why.isEmpty() ? hint : QCoreApplication::translate("SlotTile", "%1,\n%2").arg(why, hint);
}

// A passed board that is still in its fixture.
QString RemoveWords(int board) {
  return QCoreApplication::translate("SlotTile", "#%1 — remove the board").arg(board);
}

// Words a number of repeats for insertion into a longer sentence: 1 gives "once", 3 gives "3
// times". Callers put it before "in a row".
QString Times(int n) {
  return n == 1 ? QCoreApplication::translate("SlotTile", "once")
                : QCoreApplication::translate("SlotTile", "%1 times").arg(n);
}

// The failed attempt's where and why, with what a lower layer added (in English only).
QString FailureWords(const SlotStatus& status) {
  // `lastResult` may be unset, in which case the text starts empty and the two steps below supply
  // it.
  QString words = status.lastResult ? OutcomeWords(*status.lastResult) : QString();
  const QString own = OwnWords(status.detail);
  // The separator goes in only between two parts. With an outcome "port closed" and own words "x"
  // the result is "port closed; x"; without an outcome it is just "x".
  if (!own.isEmpty()) words += (words.isEmpty() ? "" : "; ") + own;
  // Last resort, so that a failed slot does not show an empty reason: reached with no result and
  // no own words, which includes own words dropped because the window is not in English.
  if (words.isEmpty()) words = QCoreApplication::translate("SlotTile", "the attempt failed");
  return words;
}

// What `count` means depends on the cause: the number of boards wanted for CountOnOtherSlots, the
// records still to be saved for DatabaseBacklog, and in the plain waiting text the start commands
// left unanswered in a row. A new cause that uses `count` needs a case of its own, or its number
// is shown as unanswered starts.
QString WaitingDetail(const SlotStatus& status) {
  switch (status.cause) {
    case SlotCause::CountOnOtherSlots:
      // Said as flashing only while another slot flashes one of them.
      if (status.flashingElsewhere > 0) {
        return QCoreApplication::translate("SlotTile",
                                           "the last boards of %1 are being flashed on other slots")
            .arg(status.count);
      }
      return QCoreApplication::translate(
                 "SlotTile",
                 "the last places of %1 are held by other slots waiting for their boards (a "
                 "passed board to be taken out, its result hook, a new board): no board is "
                 "needed here")
          .arg(status.count);
    case SlotCause::HookPending:
      return QCoreApplication::translate("SlotTile", "waiting for the result hook");
    case SlotCause::EventsBehind:
      return QCoreApplication::translate("SlotTile", "the reader of the events is behind");
    case SlotCause::LookingForLeftBoard:
      return QCoreApplication::translate("SlotTile", "looking for a board left in the fixture");
    case SlotCause::DatabaseBacklog:
      // Why the database is behind is the header's outage line.
      return QCoreApplication::translate(
                 "SlotTile", "%1 records wait for the database; no new board until they are in")
          .arg(status.count);
    case SlotCause::LeftInFixture:
      return QCoreApplication::translate(
          "SlotTile",
          "a board was in the fixture at the start: take it out, then place the next one");
    case SlotCause::QuietInFixture:
      return QCoreApplication::translate(
          "SlotTile",
          "a board in the fixture answered, then went quiet: take it out, then place "
          "the next one");
    default:
      break;
  }
  // Causes without a case above share this text. The remark about the silent loader is added from
  // the first unanswered start on, so a count of 0 leaves "waiting for a board" alone.
  QString detail = QCoreApplication::translate("SlotTile", "waiting for a board");
  if (status.count > 0) {
    detail +=
        QCoreApplication::translate(
            "SlotTile", " (a loader announces but does not answer the start command, %1 in a row)")
            .arg(Times(status.count));
  }
  return detail;
}

// Shared by PauseDetail and MissingDetail, so a port taken over reads the same whether the slot is
// paused or its port is missing. In English a non-empty `detail` replaces the whole sentence,
// including its advice.
QString PortTakenWords(const SlotStatus& status) {
  return Own(status.detail,
             QCoreApplication::translate(
                 "SlotTile",
                 "the port's name now belongs to another adapter; put the slot's adapter back"));
}

// `hungUp` shows only when the typed sentence is used: in English a non-empty `detail` wins over
// both variants. This is also the fallback of MissingDetail for causes it does not list.
QString GoneWords(const SlotStatus& status) {
  // With what to do: a hang-up is most often the board's connection or the cable.
  return Own(
      status.detail,
      status.hungUp
          ? QCoreApplication::translate("SlotTile",
                                        "the port went away: the line was hung up; check the "
                                        "board's connection and the USB cable")
          : QCoreApplication::translate("SlotTile",
                                        "the port went away; check the USB cable and the adapter"));
}

// The local time of day, as the header says when the database went away.
QString ClockWords(std::chrono::system_clock::time_point when) {
  // The clock's own tick differs between standard libraries, so it is cut to the milliseconds that
  // Qt takes. fromMSecsSinceEpoch gives local time, and the format drops the date: an outage that
  // began yesterday shows just its hour and minute.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
  return QDateTime::fromMSecsSinceEpoch(ms.count()).toString(QStringLiteral("HH:mm"));
}

// Why records cannot be saved: the log's own words in English, else the system's error.
QString RecordsWords(const SlotStatus& status) {
  // The order sets the preference: own words first, then the system code, then general advice.
  // Outside English the first test fails even when `detail` is filled, so the code decides there.
  if (!OwnWords(status.detail).isEmpty()) {
    return QCoreApplication::translate("SlotTile", "records cannot be saved: %1")
        .arg(OwnWords(status.detail));
  }
  // Zero means that no code was reported. Without this test PosixErrorWords would turn it into
  // "system error 0".
  if (status.systemCode != 0) {
    return QCoreApplication::translate("SlotTile", "records cannot be saved: %1")
        .arg(RecordsErrorWords(status.systemCode));
  }
  return QCoreApplication::translate("SlotTile",
                                     "records cannot be saved: fix the disk or folder of the log");
}

// Gives the reason alone, without the resume hint; WordStatus adds the hint where it applies. An
// empty result is allowed and leaves the tile with just the hint.
QString PauseDetail(const SlotStatus& status) {
  switch (status.cause) {
    case SlotCause::FailedAttempts:
      // The number is filled in first and the free text last, because a later arg() scans what
      // earlier ones inserted. A "%" followed by a digit in the failure text therefore stays as it
      // is. With attempt 3 and a timeout at the start command, the tile reads "3 failed attempts
      // (last: start command: no reply (timeout)): replace the board".
      return QCoreApplication::translate("SlotTile",
                                         "%1 failed attempts (last: %2): replace the board")
          .arg(status.attempt)
          .arg(FailureWords(status));
    case SlotCause::NoStart:
      return QCoreApplication::translate(
                 "SlotTile",
                 "a loader announces but does not answer the start command (%1 in a row): check "
                 "the board")
          .arg(Times(status.count));
    case SlotCause::HookFailed:
      return WithOwn(QCoreApplication::translate("SlotTile", "the result hook failed"),
                     status.detail);
    case SlotCause::NoSerialLeft:
      // Three levels: own words in English, else the typed problem, else, when the problem's kind
      // is Other and so names nothing, the general advice to check the serial settings.
      return Own(status.detail,
                 status.problem.kind != station::RunProblem::Kind::Other
                     ? RunProblemWords(status.problem, "")
                     : QCoreApplication::translate(
                           "SlotTile", "no serial value can be given; check the serial settings"));
    case SlotCause::DatabaseAway: {
      // `awaySince` may be unset; "?" then holds its place, so the sentence stays whole and the
      // unset value is not read.
      const QString since = status.awaySince ? ClockWords(*status.awaySince) : QStringLiteral("?");
      // Tells a lease that has been used up from a slot that had no value to begin with. Both
      // texts say that the slot goes on by itself, which is why WordStatus leaves out the resume
      // hint for this cause; change the two together.
      if (station::LeaseSpent(status)) {
        return QCoreApplication::translate("SlotTile",
                                           "the database is unreachable since %1 and no serial "
                                           "value is left in the lease; goes on by itself once "
                                           "the database is back")
            .arg(since);
      }
      // No lease is kept: the slot had no value in hand to begin with.
      return QCoreApplication::translate("SlotTile",
                                         "the database is unreachable since %1 and no serial "
                                         "value can be taken meanwhile; goes on by itself once "
                                         "the database is back")
          .arg(since);
    }
    case SlotCause::PortTaken:
      return PortTakenWords(status);
    case SlotCause::RecordsUnsaved:
      return RecordsWords(status);
    case SlotCause::PortGone:
      return GoneWords(status);
    default:
      // Causes without a wording here have nothing but the lower layer's English. In another
      // language this is empty, and the tile shows just the resume hint.
      return OwnWords(status.detail);
  }
}

QString OpenWords(const SlotStatus& status) {
  // The typed text is built even when `detail` replaces it, since arguments are evaluated before
  // the call. The test of `openError` is therefore needed in English too: it keeps an unset value
  // from being read.
  return Own(status.detail, status.openError ? OpenErrorWords(*status.openError)
                                             : QCoreApplication::translate(
                                                   "SlotTile", "the port cannot be opened"));
}

// A failed open and a retried one share their words. Causes not listed are worded as a port that
// went away.
QString MissingDetail(const SlotStatus& status) {
  switch (status.cause) {
    case SlotCause::OpenFailed:
    case SlotCause::OpenRetrying:
      return OpenWords(status);
    case SlotCause::PortTaken:
      return PortTakenWords(status);
    default:
      return GoneWords(status);
  }
}

// Where the download was.
QString WhereWords(const DownloadOutcome& o) {
  // The steps are listed without a default, so a compiler that checks enum switches can point out
  // a new step that has no words. End leaves the switch and takes the return below it.
  switch (o.step) {
    case DownloadStep::Synchronisation:
      return QCoreApplication::translate("SlotTile", "synchronisation");
    case DownloadStep::Start:
      return QCoreApplication::translate("SlotTile", "start command");
    case DownloadStep::SecondStart:
      return QCoreApplication::translate("SlotTile", "second start command");
    case DownloadStep::BlockSelect:
      return QCoreApplication::translate("SlotTile", "block %1 select").arg(o.block);
    // Only the chunk is shifted; the block number is shown as recorded. Block 0, chunk 0 reads
    // "block 0 chunk 1".
    case DownloadStep::ChunkWrite:
      // The operator counts chunks from 1; the records keep theirs from 0.
      return QCoreApplication::translate("SlotTile", "block %1 chunk %2")
          .arg(o.block)
          .arg(o.chunk + 1);
    case DownloadStep::BlockCheck:
      return QCoreApplication::translate("SlotTile", "block %1 check").arg(o.block);
    case DownloadStep::Finish:
      return QCoreApplication::translate("SlotTile", "finish command");
    case DownloadStep::End:
      break;
  }
  return QCoreApplication::translate("SlotTile", "end command");
}

// A transaction's result: a local code or the device's status.
QString ResultWords(const DownloadReason& reason) {
  // Expects one of the kinds that OutcomeWords leaves for its last line. Whatever is not named
  // here is taken for a device status, so a new local kind needs its own case or its code is shown
  // as the device's.
  switch (reason.kind) {
    case ReasonKind::Timeout:
      return QCoreApplication::translate("SlotTile", "no reply (timeout)");
    case ReasonKind::BadCrc:
      return QCoreApplication::translate("SlotTile", "reply with a bad CRC");
    case ReasonKind::Busy:
      return QCoreApplication::translate("SlotTile", "another transaction in progress");
    case ReasonKind::PortClosed:
      return QCoreApplication::translate("SlotTile", "port closed");
    default:
      // Keeps the low byte and pads it to two digits: 10 gives "0x0A", and 0x105 gives "0x05". The
      // "0x" is part of the translated text, so toUpper() leaves it in lower case.
      return QCoreApplication::translate("SlotTile", "device status 0x%1")
          .arg(QString::number(reason.resultCode & 0xFF, 16).toUpper().rightJustified(2, '0'));
  }
}

}  // namespace

// With no translation installed, translate() returns its source text, "en", so the plain program
// counts as English. A translation has to give this entry another value; if it leaves it out, the
// English words of the lower layers appear among the translated ones.
bool WindowInEnglish() {
  // The translation names its language, as Qt's own name their layout direction.
  return QCoreApplication::translate("Language", "en") == QLatin1String("en");
}

// The text is read as UTF-8. Empty input and a window in another language give the same empty
// result, so callers need a single isEmpty() test for both.
QString OwnWords(const std::string& words) {
  return WindowInEnglish() ? QString::fromStdString(words) : QString();
}

// Replaces `typed` instead of adding to it, as WithOwn does. Use it where the own words already
// say the whole reason, otherwise the advice in `typed` is lost in English.
QString Own(const std::string& own, const QString& typed) {
  const QString words = OwnWords(own);
  return words.isEmpty() ? typed : words;
}

// Reasons that need a sentence of their own return from inside the switch. The rest are named at
// its end and break out to the general "where: result" line, for example "block 2 check: reply
// with a bad CRC".
QString OutcomeWords(const DownloadOutcome& o) {
  const QString where = WhereWords(o);
  switch (o.reason.kind) {
    case ReasonKind::None:
      return QCoreApplication::translate("SlotTile", "ok");
    case ReasonKind::Stopped:
      if (o.step == DownloadStep::Synchronisation)
        return QCoreApplication::translate("SlotTile", "stopped during synchronisation");
      // A stop at BlockSelect with result code 0 is worded as coming before the block: block 3
      // gives "stopped before block 3". With another code the step is named instead: "block 3
      // select: stopped".
      if (o.step == DownloadStep::BlockSelect && o.reason.resultCode == 0) {
        return QCoreApplication::translate("SlotTile", "stopped before block %1").arg(o.block);
      }
      return QCoreApplication::translate("SlotTile", "%1: stopped").arg(where);
    case ReasonKind::SyncTimeout:
      return QCoreApplication::translate("SlotTile", "synchronisation timed out");
    case ReasonKind::CheckMismatch:
      return QCoreApplication::translate("SlotTile", "block %1: check value mismatch").arg(o.block);
    case ReasonKind::ShortCheckReply:
      return QCoreApplication::translate("SlotTile",
                                         "block %1: check reply too short to hold a value")
          .arg(o.block);
    case ReasonKind::LineLost:
      // Outside English `reason.text` is dropped, and with it any mention of a hang-up, so the
      // flag supplies it. In English the text itself follows after a colon, and saying it here as
      // well could repeat it.
      if (o.reason.hungUp && !WindowInEnglish()) {
        return QCoreApplication::translate("SlotTile",
                                           "%1: the port went away: the line was hung up")
            .arg(where);
      }
      return WithOwn(QCoreApplication::translate("SlotTile", "%1: the port went away").arg(where),
                     o.reason.text);
    case ReasonKind::PortError:
      return WithOwn(QCoreApplication::translate("SlotTile", "port error"), o.reason.text);
    case ReasonKind::Other:
      return WithOwn(QCoreApplication::translate("SlotTile", "error"), o.reason.text);
    // Named one by one instead of under a default, so that a new reason can be noticed by the
    // compiler and is not silently worded as a device status.
    case ReasonKind::DeviceStatus:
    case ReasonKind::Timeout:
    case ReasonKind::BadCrc:
    case ReasonKind::Busy:
    case ReasonKind::PortClosed:
      break;
  }
  return QCoreApplication::translate("SlotTile", "%1: %2").arg(where, ResultWords(o.reason));
}

QString NoteWords(const station::StationNote& note) {
  using Kind = station::StationNote::Kind;
  // A note without English words goes on to the switch even in English, so an empty `said` still
  // gives a message for the kinds listed there.
  if (WindowInEnglish() && !note.said.empty()) return QString::fromStdString(note.said);
  QStringList a;
  // The list is then filled up to four entries, since the cases read a[0] to a[3] without looking
  // at its size. A note with fewer arguments shows gaps in its text instead of reading past the
  // end.
  for (const std::string& arg : note.args) a << QString::fromStdString(arg);
  while (a.size() < 4) a << QString();
  // Worked out for every kind, though only the two kinds about unsaved lines use it. The code is
  // read as an errno value; zero means none was given.
  const QString why = note.systemCode != 0 ? PosixErrorWords(note.systemCode)
                                           : QCoreApplication::translate(
                                                 "StationHeader", "the log cannot be written");
  switch (note.kind) {
    case Kind::BlankSerial:
      return QCoreApplication::translate(
                 "StationHeader",
                 "warning: serial %1 is all %2 bytes, which reads like blank or erased flash; "
                 "leave it out of the range or list")
          .arg(a[0], a[1]);
    case Kind::SerialUnaccounted:
      // a[2] is the board number as text. toInt() gives 0 for an empty or non-numeric string,
      // which selects the wording without a board. The arguments "S1", "A", "12", "10:05" give
      // "serial S1 was taken for board #12 on A at 10:05"; with "0" as the third it becomes
      // "serial S1 was taken for A at 10:05".
      if (a[2].toInt() > 0) {
        return QCoreApplication::translate(
                   "StationHeader",
                   "serial %1 was taken for board #%3 on %2 at %4 and never recorded: check that "
                   "board")
            .arg(a[0], a[1], a[2], a[3]);
      }
      return QCoreApplication::translate(
                 "StationHeader",
                 "serial %1 was taken for %2 at %3 and never recorded: check that board")
          .arg(a[0], a[1], a[3]);
    case Kind::HookLineUnsaved:
      return QCoreApplication::translate(
                 "StationHeader",
                 "a result hook's line cannot be saved yet (%1); it is kept and saved before the "
                 "next record")
          .arg(why);
    case Kind::SerialLineUnsaved:
      // "rejected" is a fixed keyword in the note's arguments, not text for display, so it must
      // match exactly and stay untranslated. Another value, or a missing one, is worded as
      // unaccounted.
      if (a[1] == "rejected") {
        return QCoreApplication::translate(
                   "StationHeader",
                   "the line of the rejected serial %1 cannot be saved yet (%2); it is kept and "
                   "saved before the next record")
            .arg(a[0], why);
      }
      return QCoreApplication::translate(
                 "StationHeader",
                 "the line of the unaccounted serial %1 cannot be saved yet (%2); it is kept and "
                 "saved before the next record")
          .arg(a[0], why);
    case Kind::RunMarkLeft:
      return QCoreApplication::translate(
                 "StationHeader",
                 "warning: %1 cannot be removed; remove it, or a crash of this run may go unseen "
                 "at the next start")
          .arg(a[0]);
    case Kind::HooksAtStop:
      return QCoreApplication::translate("StationHeader",
                                         "stopped: waiting up to %1 s for %2 result hooks to end")
          .arg(a[0], a[1]);
    case Kind::HooksEnded:
      return QCoreApplication::translate("StationHeader", "the result hooks have ended");
  }
  // Reached by a kind without a case above. The English words are shown even in a translated
  // window here, since there is no typed text to take their place.
  return QString::fromStdString(note.said);
}

// Relies on a board number of 0 meaning that none is known: the board lines are left out then. A
// state without a case would give two empty strings, so a new state must be added here.
StatusWords WordStatus(const SlotStatus& status) {
  StatusWords words;
  switch (status.state) {
    case SlotState::Waiting:
      // A board the station will not flash until it is put in again: the operator acts.
      words.word =
          status.cause == SlotCause::LeftInFixture || status.cause == SlotCause::QuietInFixture
              ? QCoreApplication::translate("SlotTile", "TAKE OUT")
              : QCoreApplication::translate("SlotTile", "WAITING");
      words.detail = WaitingDetail(status);
      break;
    case SlotState::Flashing:
      words.word = QCoreApplication::translate("SlotTile", "FLASHING");
      // An attempt can be shown before the board has a number. Board 0 on attempt 2 of 3 gives
      // "attempt 2 of 3", while a first attempt without a number leaves the detail empty.
      if (status.board > 0) {
        words.detail = QCoreApplication::translate("SlotTile", "board #%1, attempt %2 of %3")
                           .arg(status.board)
                           .arg(status.attempt)
                           .arg(status.maxAttempts);
      } else if (status.attempt > 1) {
        words.detail = QCoreApplication::translate("SlotTile", "attempt %1 of %2")
                           .arg(status.attempt)
                           .arg(status.maxAttempts);
      }
      break;
    case SlotState::Passed:
      words.word = QCoreApplication::translate("SlotTile", "PASSED");
      if (status.board > 0) words.detail = RemoveWords(status.board);
      break;
    case SlotState::Failed:
      words.word = QCoreApplication::translate("SlotTile", "FAILED");
      words.detail = FailureWords(status);
      // `attempt` is the one that just failed, so the retry is one higher: 1 of 3 gives "retrying,
      // attempt 2 of 3". At 3 of 3 no attempt is left and the line is omitted; 0 means there is no
      // attempt to count from.
      if (status.attempt > 0 && status.attempt < status.maxAttempts) {
        words.detail += "\n" + QCoreApplication::translate("SlotTile", "retrying, attempt %1 of %2")
                                   .arg(status.attempt + 1)
                                   .arg(status.maxAttempts);
      }
      break;
    case SlotState::Paused:
      words.word = QCoreApplication::translate("SlotTile", "PAUSED");
      // A pause that ends by itself needs no hint (a resume only tries again).
      words.detail = status.cause == SlotCause::DatabaseAway ? PauseDetail(status)
                                                             : WithResumeHint(PauseDetail(status));
      break;
    case SlotState::PortMissing:
      words.word = QCoreApplication::translate("SlotTile", "NO PORT");
      words.detail = MissingDetail(status);
      break;
    case SlotState::RecordsFailing:
      words.word = QCoreApplication::translate("SlotTile", "NOT RECORDED");
      // Uses the same words as a pause with the cause RecordsUnsaved, so the two differ in the
      // large word but not in the advice.
      words.detail = WithResumeHint(RecordsWords(status));
      break;
    case SlotState::Stopped:
      // A board in place at the stop is the one that passed: it still goes out.
      words.word = QCoreApplication::translate("SlotTile", "STOPPED");
      words.detail = QCoreApplication::translate("SlotTile", "press Start to go on");
      // The board goes in front of the start hint, because it has to be taken out before going on.
      // In the Done state below it comes second, after the reason the slot has ended.
      if (status.board > 0) words.detail.prepend(RemoveWords(status.board) + "\n");
      break;
    case SlotState::Done:
      words.word = QCoreApplication::translate("SlotTile", "DONE");
      words.detail = QCoreApplication::translate("SlotTile", "the count is reached");
      if (status.board > 0) words.detail += "\n" + RemoveWords(status.board);
      break;
  }
  return words;
}

}  // namespace uartburn::stationui
