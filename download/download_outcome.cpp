#include "download/download_outcome.h"

#include <cstdio>

#include "protocol/serial_link.h"

namespace uartburn {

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
    case DownloadStep::StopAfterChunk:
      return block + " chunk " + std::to_string(o.chunk);
    case DownloadStep::BlockCheck:
    case DownloadStep::CheckValue:
      return block + " check";
    case DownloadStep::Finish:
      return "finish command";
    case DownloadStep::End:
      return "end command";
    case DownloadStep::Done:
      break;
  }
  return "end";
}

std::string DescribeOutcome(const DownloadOutcome& o) {
  const std::string block = "block " + std::to_string(o.block);
  const std::string chunk = block + " chunk " + std::to_string(o.chunk);
  const std::string result = DescribeResult(o.result);
  if (o.ending == DownloadEnding::Success) return "ok";
  if (o.ending == DownloadEnding::PortError && o.lineLost) {
    return DescribeWhere(o) + ": the port went away: " + o.error;
  }
  if (o.ending == DownloadEnding::PortError) return "port error: " + o.error;
  if (o.ending == DownloadEnding::Error) return "error: " + o.error;
  switch (o.step) {
    case DownloadStep::Synchronisation:
      return "stopped during synchronisation";
    case DownloadStep::Start:
      return "start command: " + result;
    case DownloadStep::SecondStart:
      return "second start command: " + result;
    case DownloadStep::BlockSelect:
      return o.ending == DownloadEnding::Stopped ? "stopped before " + block
                                                 : block + " select: " + result;
    case DownloadStep::ChunkWrite:
      return chunk + ": " + result;
    case DownloadStep::StopAfterChunk:
      return chunk + ": stopped";
    case DownloadStep::BlockCheck:
      return block + " check: " + result;
    case DownloadStep::CheckValue:
      return block + ": check value mismatch";
    case DownloadStep::Finish:
      return "finish command: " + result;
    case DownloadStep::End:
    case DownloadStep::Done:
      break;
  }
  return "ended";
}

}  // namespace uartburn
