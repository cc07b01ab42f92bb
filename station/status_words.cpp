/*
 * Words a slot's status and a board's result in English. A status that holds a result is worded
 * from that result alone. Otherwise the cause picks the words, and the state decides only when the
 * cause has none to give. StatusReason gives the bare reason, and StatusText sets it into a longer
 * line that also tells the operator what to do or what is awaited.
 */
#include "station/status_words.h"

#include <cstdio>

namespace uartburn::station {
namespace {

// The failure's words: where and why the attempt ended, and what a lower layer added.
std::string FailureWords(const SlotStatus& status) {
  // Either part may be missing, and "; " goes in only between two: "no reply" with the detail
  // "line noise" gives "no reply; line noise", the detail alone stands without a separator.
  std::string words = status.lastResult ? DescribeOutcome(*status.lastResult) : std::string();
  if (!status.detail.empty()) words += (words.empty() ? "" : "; ") + status.detail;
  return words;
}

std::string FailedAttemptsReason(const SlotStatus& status) {
  // The number is the attempt reached, not `count`, which other causes use for their own numbers.
  return std::to_string(status.attempt) + " failed attempts (last: " + FailureWords(status) + ")";
}

}  // namespace

std::string Times(int n) {
  return n == 1 ? "once" : std::to_string(n) + " times";
}

std::string NoStartText(int times) {
  return "a loader announces but does not answer the start command (" + Times(times) + " in a row)";
}

std::string RecordsWaitText(int count) {
  return std::to_string(count) + (count == 1 ? " record waits" : " records wait") +
         " for the database";
}

bool LeaseSpent(const SlotStatus& status) {
  // The second argument of the problem decides: missing, empty or "0" means that no lease was
  // held. Its presence is tested before it is read, so a problem with fewer arguments gives false.
  const RunProblem& p = status.problem;
  return p.kind == RunProblem::Kind::SerialPoolAway && p.args.size() > 1 && !p.args[1].empty() &&
         p.args[1] != "0";
}

std::string StatusReason(const SlotStatus& status) {
  // The result's own reason wins over the cause, which may still be set from before.
  if (status.result) return status.result->reason;
  switch (status.cause) {
    // These causes have no reason to give. They leave the switch rather than return, so a slot in
    // the Failed state still gets its failure words below. With no default here, a compiler can
    // warn when a new cause is not handled.
    case SlotCause::None:
    case SlotCause::BoardWanted:
    case SlotCause::CountOnOtherSlots:
    case SlotCause::HookPending:
    case SlotCause::EventsBehind:
    case SlotCause::LookingForLeftBoard:
    case SlotCause::LeftInFixture:
    case SlotCause::QuietInFixture:
      break;
    case SlotCause::FailedAttempts:
      return FailedAttemptsReason(status);
    case SlotCause::NoStart:
      return NoStartText(status.count);
    case SlotCause::HookFailed:
      return "the result hook failed: " + status.detail;
    case SlotCause::PortGone:
      // The detail replaces the general words here, while StatusText shows both; see its own
      // PortGone case.
      return status.detail.empty() ? "the port went away" : status.detail;
    case SlotCause::NoSerialLeft:
    case SlotCause::DatabaseAway:
    case SlotCause::RecordsUnsaved:
    case SlotCause::OpenFailed:
    case SlotCause::OpenRetrying:
    case SlotCause::PortTaken:
      return status.detail;
    case SlotCause::DatabaseBacklog:
      // With a count of 37 and the detail "timeout" this reads "37 records wait for the database
      // (timeout)".
      return RecordsWaitText(status.count) +
             (status.detail.empty() ? "" : " (" + status.detail + ")");
  }
  return status.state == SlotState::Failed ? FailureWords(status) : std::string();
}

std::string StatusText(const SlotStatus& status) {
  if (status.result) return FormatResult(*status.result);
  const std::string reason = StatusReason(status);
  switch (status.cause) {
    case SlotCause::BoardWanted:
      // A count above zero means that a loader has announced itself without starting, yet the slot
      // still waits. The same words come with "paused" under NoStart.
      return "waiting for a board" +
             (status.count > 0 ? " (a loader announces but does not answer the start command, " +
                                     Times(status.count) + " in a row)"
                               : std::string());
    case SlotCause::CountOnOtherSlots:
      // Tells boards already being flashed from places only held by slots that are still waiting.
      // `count` is the number named in both texts.
      if (status.flashingElsewhere > 0) {
        return "waiting: the last boards of " + std::to_string(status.count) +
               " are being flashed on other slots";
      }
      return "waiting: the last places of " + std::to_string(status.count) +
             " are held by other slots waiting for their boards; no board is needed here";
    case SlotCause::HookPending:
      return "waiting for the result hook";
    case SlotCause::EventsBehind:
      return "waiting: the reader of the events is behind";
    case SlotCause::LookingForLeftBoard:
      return "waiting: looking for a board left in the fixture";
    case SlotCause::LeftInFixture:
      return "a board was in the fixture at the start: take it out, then place the next one";
    case SlotCause::QuietInFixture:
      return "a board in the fixture answered, then went quiet: take it out, then place the next "
             "one";
    case SlotCause::DatabaseBacklog:
      return "waiting: " + reason + "; no new board until they are in";
    case SlotCause::FailedAttempts:
      return "paused: " + reason + ": replace the board";
    case SlotCause::NoStart:
      return "paused: " + reason + ": check the board";
    case SlotCause::NoSerialLeft:
    case SlotCause::HookFailed:
    case SlotCause::PortTaken:
      return "paused: " + reason;
    case SlotCause::DatabaseAway:
      // Without a lease nothing was in hand: no lease to speak of.
      return "paused: " + reason +
             (LeaseSpent(status) ? "" : "; no serial value can be taken meanwhile") +
             "; goes on by itself once the database is back";
    case SlotCause::RecordsUnsaved:
      return "paused: records cannot be saved: " + reason;
    // Not FAILED: no board failed, the port did not open.
    case SlotCause::OpenFailed:
      return "NO PORT (" + reason + ")";
    case SlotCause::OpenRetrying:
      return "NO PORT (" + reason + "); trying again";
    case SlotCause::PortGone:
      // Does not use `reason`: with an empty detail that is itself "the port went away", and the
      // line would say it twice.
      return "paused: the port went away" +
             (status.detail.empty() ? std::string() : " (" + status.detail + ")") +
             "; waiting for it to come back";
    case SlotCause::None:
      break;
  }
  // Only SlotCause::None gets here, as each other cause has returned its text above.
  switch (status.state) {
    case SlotState::Flashing:
      // Board 0 means there is no number to show, so the text stays empty and the state speaks for
      // itself. Passed does the same below.
      if (status.board == 0) return "";
      return "flashing board #" + std::to_string(status.board) + ", attempt " +
             std::to_string(status.attempt) + " of " + std::to_string(status.maxAttempts);
    case SlotState::Passed:
      return status.board > 0 ? "ok #" + std::to_string(status.board) + " -- remove the board" : "";
    case SlotState::Failed:
      // The tail names the next attempt, not the failed one: attempt 1 of 3 adds "retrying,
      // attempt 2 of 3". After attempt 3 of 3, or with no attempt counted, it is left out.
      return "FAILED (" + reason + ")" +
             (status.attempt > 0 && status.attempt < status.maxAttempts
                  ? " -- retrying, attempt " + std::to_string(status.attempt + 1) + " of " +
                        std::to_string(status.maxAttempts)
                  : std::string());
    case SlotState::Stopped:
      return "stopped";
    case SlotState::Done:
      return "done";
    case SlotState::Waiting:
    case SlotState::Paused:
    case SlotState::PortMissing:
    case SlotState::RecordsFailing:
      break;
  }
  return "";
}

SlotStatus Worded(SlotStatus status) {
  // Works on its own copy, so the caller's status keeps its old words. Neither function reads
  // `text` or `reason`, so the order of the two calls does not matter and wording a status twice
  // changes nothing.
  status.text = StatusText(status);
  status.reason = StatusReason(status);
  return status;
}

// Checks for a stop first, then for a failure, and words what is left as a pass. A stopped result
// is therefore never shown as failed, whatever its `ok` says.
std::string FormatResult(const PortResult& result) {
  // A board that did not pass may hold part of its value: the operator learns which one it is.
  std::string unpassedSerial;
  if (!result.serial.empty()) {
    // Only Unused is worded as given back; any other use of the value counts as rejected.
    unpassedSerial = ", serial " + result.serial +
                     (result.serialUse == SerialUse::Unused ? " not used" : " rejected");
  }
  if (result.stopped) return "stopped" + unpassedSerial;
  if (!result.ok) {
    // The number of attempts is added only from the second on, so a single failure reads "failed:
    // no reply".
    return "failed: " + result.reason +
           (result.attempts > 1 ? " (" + std::to_string(result.attempts) + " attempts)" : "") +
           unpassedSerial;
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", result.seconds);
  std::string text = "ok, " + std::to_string(result.blocks) +
                     (result.blocks == 1 ? " block in " : " blocks in ") + seconds + " s";
  // A negative median stands for no figure and leaves the part out, while 0 is shown as "reply 0.0
  // ms".
  if (result.replyMsMedian >= 0) {
    char reply[32];
    std::snprintf(reply, sizeof reply, ", reply %.1f ms", result.replyMsMedian);
    text += reply;
  }
  // A full line, for 120 blocks in 3.24 s with a median of 1.5 ms at the second attempt: "ok, 120
  // blocks in 3.2 s, reply 1.5 ms, attempt 2", then the serial if there is one.
  if (result.attempts > 1) text += ", attempt " + std::to_string(result.attempts);
  if (!result.serial.empty()) text += ", serial " + result.serial;
  return text;
}

std::string FormatResultLine(const std::string& label, const PortResult& result) {
  return label + ": " + FormatResult(result);
}

}  // namespace uartburn::station
