#pragma once

#include <string>

namespace uartburn {

enum class DownloadEnding {
  Success,
  Stopped,       // a stop request, no message
  Failed,        // "下载失败", progress hidden
  FinishFailed,  // "下载失败", progress left as it was
  PortError,     // the port failed under a send or its line went away; its text went to the
                 // error box
  Error,         // anything else that went wrong in the tool; its text went to the error box
};

enum class DownloadStep {
  Synchronisation,
  Start,
  SecondStart,
  BlockSelect,
  ChunkWrite,
  StopAfterChunk,
  BlockCheck,
  CheckValue,
  Finish,
  End,
  Done,
};

struct DownloadOutcome {
  DownloadEnding ending = DownloadEnding::Success;
  DownloadStep step = DownloadStep::Done;
  int block = -1;
  int chunk = -1;
  int result = 0;         // the transaction result of the failing command
  std::string error;      // the port error's text
  bool lineLost = false;  // the device went away under the port
  int blocksSent = 0;

  bool ok() const { return ending == DownloadEnding::Success; }
};

// "no reply (timeout)", "device status 0x01", ...
std::string DescribeResult(int result);
// Where the download was: "block 20 chunk 3", "synchronisation", "finish command".
std::string DescribeWhere(const DownloadOutcome& outcome);
// The reason for a user who needs to know where it ended: "block 20 chunk 3: device status 0x01".
std::string DescribeOutcome(const DownloadOutcome& outcome);

}  // namespace uartburn
