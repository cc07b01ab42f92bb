/*
 * Turns the integer result of a transaction into a typed reason, and a finished outcome into
 * English text. ReasonForResult sorts the code into a kind and keeps the number in resultCode.
 * DescribeOutcome later joins the place from DescribeWhere with the cause from DescribeReason,
 * which goes back to DescribeResult and that number for kinds without wording of their own. The
 * functions share no state; all they need is the outcome passed in.
 */
#include "download/download_outcome.h"

#include <cstdio>

#include "protocol/serial_link.h"

namespace uartburn {

// A code that matches no case counts as the device's own status, so a new local code needs a case
// both here and in DescribeResult, or users see it as a device status. The text and hungUp fields
// keep their defaults.
DownloadReason ReasonForResult(int result) {
  DownloadReason reason;
  reason.resultCode = result;
  switch (result) {
    case ResultSuccess:
      reason.kind = ReasonKind::None;
      break;
    case ResultTimeout:
      reason.kind = ReasonKind::Timeout;
      break;
    case ResultBadCrc:
      reason.kind = ReasonKind::BadCrc;
      break;
    case ResultBusy:
      reason.kind = ReasonKind::Busy;
      break;
    case ResultPortClosed:
      reason.kind = ReasonKind::PortClosed;
      break;
    case ResultLineLost:
      reason.kind = ReasonKind::LineLost;
      break;
    case ResultInterrupted:
      reason.kind = ReasonKind::Stopped;
      break;
    default:
      reason.kind = ReasonKind::DeviceStatus;
  }
  return reason;
}

std::string DescribeResult(int result) {
  switch (result) {
    case ResultTimeout:
      return "no reply (timeout)";
    case ResultBadCrc:
      return "reply with a bad CRC";
    case ResultBusy:
      return "another transaction in progress";
    case ResultPortClosed:
      return "port closed";
    case ResultLineLost:
      return "the port went away";
    case ResultInterrupted:
      return "stopped";
    default: {
      char text[32];
      // The mask keeps the low byte only, so 0x101 prints as 0x01. The text is at most 18
      // characters and fits the buffer.
      std::snprintf(text, sizeof text, "device status 0x%02X", result & 0xFF);
      return text;
    }
  }
}

std::string DescribeWhere(const DownloadOutcome& o) {
  const std::string block = "block " + std::to_string(o.block);
  switch (o.step) {
    case DownloadStep::Synchronisation:
      return "synchronisation";
    case DownloadStep::Start:
      return "start command";
    case DownloadStep::SecondStart:
      return "second start command";
    case DownloadStep::BlockSelect:
      return block + " select";
    case DownloadStep::ChunkWrite:
      return block + " chunk " + std::to_string(o.chunk);
    case DownloadStep::BlockCheck:
      return block + " check";
    case DownloadStep::Finish:
      return "finish command";
    case DownloadStep::End:
      break;
  }
  return "end command";
}

std::string DescribeReason(const DownloadOutcome& o) {
  switch (o.reason.kind) {
    case ReasonKind::None:
      return "ok";
    case ReasonKind::Stopped:
      return "stopped";
    case ReasonKind::SyncTimeout:
      return "synchronisation timed out";
    case ReasonKind::CheckMismatch:
      return "check value mismatch";
    case ReasonKind::ShortCheckReply:
      return "check reply too short to hold a value";
    case ReasonKind::LineLost:
      return "the port went away";
    case ReasonKind::PortError:
      return "port error";
    case ReasonKind::Other:
      return "error";
    // These kinds are worded from the numeric code, so resultCode must be set along with the kind.
    case ReasonKind::DeviceStatus:
    case ReasonKind::Timeout:
    case ReasonKind::BadCrc:
    case ReasonKind::Busy:
    case ReasonKind::PortClosed:
      break;
  }
  return DescribeResult(o.reason.resultCode);
}

std::string DescribeOutcome(const DownloadOutcome& o) {
  const std::string where = DescribeWhere(o);
  const std::string why = DescribeReason(o);
  switch (o.reason.kind) {
    case ReasonKind::None:
    case ReasonKind::SyncTimeout:
      return why;
    case ReasonKind::Stopped:
      if (o.step == DownloadStep::Synchronisation) return "stopped during synchronisation";
      // A zero code means no select failed, so the stop came before the block: "stopped before
      // block 20". With a code set, the generic form below gives "block 20 select: stopped".
      if (o.step == DownloadStep::BlockSelect && o.reason.resultCode == 0) {
        return "stopped before block " + std::to_string(o.block);
      }
      if (o.step == DownloadStep::Finish) return "stopped before the finish command";
      break;
    // The cause already names the check, so only the block number goes in front of it.
    case ReasonKind::CheckMismatch:
    case ReasonKind::ShortCheckReply:
      return "block " + std::to_string(o.block) + ": " + why;
    case ReasonKind::LineLost:
      return where + ": " + why + ": " + o.reason.text;
    case ReasonKind::PortError:
    case ReasonKind::Other:
      return why + ": " + o.reason.text;
    case ReasonKind::DeviceStatus:
    case ReasonKind::Timeout:
    case ReasonKind::BadCrc:
    case ReasonKind::Busy:
    case ReasonKind::PortClosed:
      break;
  }
  return where + ": " + why;
}

}  // namespace uartburn
