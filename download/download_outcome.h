#pragma once

#include <string>

namespace uartburn {

// Where a download was when it ended.
enum class DownloadStep {
  Synchronisation,
  Start,
  SecondStart,
  BlockSelect,  // also a stop seen at the start of a block
  ChunkWrite,   // also a stop seen after a chunk
  BlockCheck,   // also a check value that did not match
  Finish,
  End,
};

// Why it ended.
enum class ReasonKind {
  None,             // it succeeded
  DeviceStatus,     // the device answered with a non-zero status
  Timeout,          // no complete reply within the wait
  BadCrc,           // a reply with a wrong CRC
  Busy,             // another transaction was in progress
  PortClosed,       // the port had been closed (by its user)
  LineLost,         // the device went away under the port
  CheckMismatch,    // the block check reported another value
  ShortCheckReply,  // the block check reply was too short to hold a value
  Stopped,          // a stop request
  SyncTimeout,      // no loader announced itself within the time the user allowed
  PortError,        // the port failed under a send
  Other,            // anything else that went wrong in the tool
};

struct DownloadReason {
  ReasonKind kind = ReasonKind::None;
  int resultCode = 0;   // the failing transaction's result; 0 where none failed
  std::string text;     // the port's or the error's own words, where there are any
  bool hungUp = false;  // LineLost: the other end hung up (as the port tells)
};

struct DownloadOutcome {
  DownloadStep step = DownloadStep::Synchronisation;
  int block = -1;  // -1 where no block was under way
  int chunk = -1;  // -1 where no chunk was under way
  DownloadReason reason;
  int blocksSent = 0;  // written and checked

  bool ok() const { return reason.kind == ReasonKind::None; }
};

// The reason for a transaction result: a device status, or one of the local codes.
DownloadReason ReasonForResult(int result);
// "no reply (timeout)", "device status 0x01", ...
std::string DescribeResult(int result);
// Where the download was: "block 20 chunk 3", "synchronisation", "finish command".
std::string DescribeWhere(const DownloadOutcome& outcome);
// What went wrong, without where or a lower layer's own words: "device status 0x01", "check
// value mismatch", "the port went away", "stopped"; "ok" when nothing did.
std::string DescribeReason(const DownloadOutcome& outcome);
// The reason for a user who needs to know where it ended: "block 20 chunk 3: device status 0x01".
std::string DescribeOutcome(const DownloadOutcome& outcome);

}  // namespace uartburn
