/*
 * Maps a slot's status to a list of replacement texts, longest first, from which a caller can take
 * one that fits. ShorterStateTexts looks at the cause first, and most causes return their own
 * list; failures to open a port go through OpenForms, which also uses the error's kind and
 * holders. Causes that only break out of the switch are then judged by the slot's state. LastWhy
 * supplies the failure text for both paths, and WithSerial works separately on a finished text.
 * Nothing here keeps state between calls.
 */
#include "cli/slot_words.h"

#include "station/status_words.h"

namespace uartburn::cli {
namespace {

using station::SlotCause;
using station::SlotState;
using station::SlotStatus;
using station::Times;

// Splits at either kind of slash; a path without one comes back whole, and one that ends in a
// slash gives an empty name.
std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `text` with `path` said by its file name: the line starts with the port's name already.
std::string WithoutFolders(std::string text, const std::string& path) {
  // With path "/dev/ttyUSB0", the text "/dev/ttyUSB0: busy" becomes "ttyUSB0: busy".
  const std::string name = FileName(path);
  // An empty path must leave here: it would be found at the same position forever in the loop
  // below.
  if (path.empty() || name == path) return text;
  // The search goes on behind the inserted name, not behind the old path length, because the text
  // has just become shorter.
  for (std::size_t at = text.find(path); at != std::string::npos;
       at = text.find(path, at + name.size())) {
    text.replace(at, path.size(), name);
  }
  return text;
}

// What went wrong in an attempt, without where: "no reply (timeout)", "device status 0xE2".
std::string Why(const DownloadOutcome& o) {
  if (o.ok()) return "";
  // The one reason a narrow line says in fewer words.
  if (o.reason.kind == ReasonKind::ShortCheckReply) return "check reply too short";
  // The other reasons keep the wording of DescribeReason.
  return DescribeReason(o);
}

// Joins the holders as "pid 812 (term), pid 900"; a holder without a program name shows its pid
// alone, and no holders give an empty string, which OpenForms tests for.
std::string Holders(const PortError& error) {
  std::string text;
  for (const PortError::Holder& h : error.holders) {
    if (!text.empty()) text += ", ";
    text += "pid " + std::to_string(h.pid);
    if (!h.program.empty()) text += " (" + h.program + ")";
  }
  return text;
}

std::vector<std::string> OpenForms(const SlotStatus& status) {
  const bool retrying = status.cause == SlotCause::OpenRetrying;
  std::vector<std::string> forms;
  // Without the error object neither kind nor device is known, so the general form is the only
  // one.
  if (!status.openError) return {"NO PORT: cannot open"};
  const PortError& e = *status.openError;
  const std::string shorter = WithoutFolders(status.reason, e.device);
  // Added only when a folder was really removed; otherwise it would just repeat the status's
  // reason.
  if (shorter != status.reason)
    forms.push_back("NO PORT (" + shorter + ")" + (retrying ? "; trying again" : ""));
  switch (e.kind()) {
    case PortError::Kind::HeldByOther:
    case PortError::Kind::DeviceBusy: {
      const std::string who = Holders(e);
      // Without known holders there is no pid to name, so the advice to close the program has to
      // stay general.
      if (who.empty()) {
        forms.push_back("NO PORT: held by another program; close it");
      } else {
        forms.push_back("NO PORT: held by " + who + "; close that program");
        forms.push_back("NO PORT: held by " + who);
      }
      // Both branches end here, so a long list of holders still has a short form to give way to.
      forms.push_back("NO PORT: held by another program");
      break;
    }
    case PortError::Kind::NotFound:
      forms.push_back("NO PORT: no such device; 'uartburn-cli --list' shows the ports");
      forms.push_back("NO PORT: no such device; see uartburn-cli --list");
      forms.push_back("NO PORT: no such device");
      break;
    case PortError::Kind::PermissionDenied:
      forms.push_back("NO PORT: permission denied; 'uartburn-cli --doctor' says how to fix it");
      forms.push_back("NO PORT: permission denied; see uartburn-cli --doctor");
      forms.push_back("NO PORT: permission denied");
      break;
    case PortError::Kind::Other:
      forms.push_back("NO PORT: " + WithoutFolders(e.what(), e.device));
      break;
  }
  // Every kind gets this last form, so the list is never empty.
  forms.push_back("NO PORT: cannot open");
  return forms;
}

}  // namespace

// An attempt's result wins over the detail even when that attempt succeeded: the answer is then
// empty, not the detail.
std::string LastWhy(const SlotStatus& status) {
  return status.lastResult ? Why(*status.lastResult) : status.detail;
}

std::string WithSerial(const std::string& text, const std::string& serial) {
  if (serial.empty()) return text;
  const std::string value = "S/N " + serial;
  const std::size_t action = text.find(" -- ");
  // The first " -- " marks where the action starts, so the value goes in before it and the action
  // stays at the end of the line.
  if (action != std::string::npos)
    return text.substr(0, action) + ", " + value + text.substr(action);
  // An empty text gives the value alone, without a leading comma.
  return text.empty() ? value : text + ", " + value;
}

std::vector<std::string> ShorterStateTexts(const SlotStatus& status) {
  const std::string why = LastWhy(status);
  switch (status.cause) {
    case SlotCause::OpenFailed:
    case SlotCause::OpenRetrying:
      return OpenForms(status);
    case SlotCause::FailedAttempts: {
      std::vector<std::string> forms;
      // With 3 attempts and "no reply" the middle form reads "paused: 3 failed (no reply): replace
      // the board". Without a known cause only the last form is left.
      if (!why.empty()) {
        forms.push_back("paused: " + std::to_string(status.attempt) +
                        " failed attempts (last: " + why + "): replace the board");
        forms.push_back("paused: " + std::to_string(status.attempt) + " failed (" + why +
                        "): replace the board");
        forms.push_back("paused: " + why + ": replace the board");
      }
      forms.push_back("paused: replace the board");
      return forms;
    }
    case SlotCause::NoStart:
      return {
          "paused: no answer to the start command (" + Times(status.count) + "): check the board",
          "paused: no answer to the start: check the board", "paused: check the board"};
    case SlotCause::HookFailed:
      return {"paused: result hook failed: " + status.detail, "paused: result hook failed"};
    case SlotCause::RecordsUnsaved:
      return {"paused: records not saved: " + status.detail, "paused: records not saved"};
    case SlotCause::NoSerialLeft:
      return {"paused: no serial value left"};
    case SlotCause::DatabaseAway:
      // While the lease is not spent the texts say that no serial value can be had; once it is
      // spent they name the lease instead. Both lists end in the same shortest form.
      if (!station::LeaseSpent(status)) {
        return {"paused: " + status.detail + "; no serial value until the database is back",
                "paused: database away, no serial value; goes on when it is back",
                "paused: database away"};
      }
      return {"paused: " + status.detail + "; goes on when the database is back",
              "paused: database away, lease spent; goes on when it is back",
              "paused: database away"};
    case SlotCause::PortGone:
      return {"paused: the port went away; waiting for it", "paused: port gone"};
    case SlotCause::PortTaken:
      return {"paused: the port's path is another adapter's now", "paused: another adapter"};
    case SlotCause::LeftInFixture:
      return {"TAKE OUT the board left from the last run, then place the next",
              "TAKE OUT the board"};
    case SlotCause::QuietInFixture:
      return {"TAKE OUT the board that answered, then went quiet", "TAKE OUT the board"};
    case SlotCause::DatabaseBacklog:
      return {"waiting: " + station::RecordsWaitText(status.count), "waiting for the database"};
    case SlotCause::LookingForLeftBoard:
      return {"looking for a board left in the fixture"};
    case SlotCause::CountOnOtherSlots:
      return {"waiting: the last boards are on other slots"};
    case SlotCause::BoardWanted:
      // With a count of 0 there is no unanswered start to mention, so the state decides below.
      if (status.count > 0) return {"waiting for a board (no answer to the start)"};
      break;
    case SlotCause::HookPending:
    case SlotCause::EventsBehind:
    case SlotCause::None:
      break;
  }
  // The value stays whole on the line: the board is labelled with it.
  if (status.state == SlotState::Passed && status.board > 0 && !status.result)
    return {"ok #" + std::to_string(status.board)};
  // A status that carries a result, or a failure with no known cause, skips this and gets the
  // empty list.
  if (status.state == SlotState::Failed && !why.empty() && !status.result) {
    std::vector<std::string> forms;
    // Attempt 1 of 3 reads "retrying, attempt 2 of 3". The last attempt, or an attempt number of
    // 0, promises no retry and leaves only the plain form.
    if (status.attempt > 0 && status.attempt < status.maxAttempts) {
      forms.push_back("FAILED (" + why + ") -- retrying, attempt " +
                      std::to_string(status.attempt + 1) + " of " +
                      std::to_string(status.maxAttempts));
      forms.push_back("FAILED (" + why + ") -- retrying");
    }
    forms.push_back("FAILED (" + why + ")");
    return forms;
  }
  return {};
}

}  // namespace uartburn::cli
