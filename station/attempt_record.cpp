#include "station/attempt_record.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "common/version.h"
#include "protocol/serial_link.h"

namespace uartburn::station {
namespace {

const char* StepName(const DownloadOutcome& o) {
  switch (o.step) {
    case DownloadStep::Synchronisation:
      return "synchronisation";
    case DownloadStep::Start:
      return "start";
    case DownloadStep::SecondStart:
      return "second_start";
    case DownloadStep::BlockSelect:
      return "block_select";
    case DownloadStep::ChunkWrite:
      return "chunk_write";
    case DownloadStep::BlockCheck:
      return o.reason.kind == ReasonKind::CheckMismatch ||
                     o.reason.kind == ReasonKind::ShortCheckReply
                 ? "check_value"
                 : "block_check";
    case DownloadStep::Finish:
      return "finish";
    case DownloadStep::End:
      break;
  }
  return "end";
}

}  // namespace

std::string ResultOf(const DownloadOutcome& o) {
  if (o.ok()) return "ok";
  return o.reason.kind == ReasonKind::Stopped ? "stopped" : "failed";
}

AttemptRecord MakeRecord(const std::string& port, const PortIdentity& identity,
                         const FirmwareImage& image, const DownloadOutcome& outcome,
                         const std::string& reason, double seconds, int attempt,
                         std::optional<double> replyMsMedian) {
  AttemptRecord r;
  r.time = UtcNow();
  r.port = port;
  r.identity = identity;
  r.image = image.path;
  r.imageSize = image.bytes.size();
  r.imageSha256 = image.sha256;
  r.blocks = outcome.blocksSent;
  r.blocksTotal = image.blocksToWrite;
  r.seconds = seconds;
  r.result = ResultOf(outcome);
  r.attempt = attempt;
  r.replyMsMedian = replyMsMedian;
  if (r.result == "ok") {
    r.resultCode = ResultSuccess;
    return r;
  }
  r.step = StepName(outcome);
  if (outcome.block >= 0) r.block = outcome.block;
  if (outcome.chunk >= 0) r.chunk = outcome.chunk;
  if (outcome.reason.resultCode != ResultSuccess) r.resultCode = outcome.reason.resultCode;
  r.reason = reason;
  return r;
}

void AddRecordFields(JsonLine& line, const AttemptRecord& r) {
  line.Add("time", r.time)
      .Add("port", r.port)
      .Add("device", r.identity.device)
      .AddOptional("usb_serial", r.identity.usbSerial)
      .AddOptional("usb_vid_pid", r.identity.usbVidPid)
      .AddOptional("usb_location", r.identity.usbLocation)
      .Add("image", r.image)
      .Add("image_size", static_cast<long long>(r.imageSize))
      .Add("image_sha256", r.imageSha256)
      .Add("blocks", r.blocks)
      .Add("blocks_total", r.blocksTotal)
      .Add("seconds", r.seconds, 3)
      .Add("result", r.result)
      .AddOptional("step", r.step)
      .AddOptional("block", r.block)
      .AddOptional("chunk", r.chunk)
      .AddOptional("result_code", r.resultCode)
      .AddOptional("reason", r.reason)
      .Add("attempt", r.attempt)
      .Add("tool_version", ToolVersion);
  if (r.replyMsMedian) {
    line.Add("reply_ms_median", *r.replyMsMedian, 3);
  } else {
    line.AddNull("reply_ms_median");
  }
}

std::string RecordJson(const AttemptRecord& record) {
  JsonLine line;
  AddRecordFields(line, record);
  return line.Text();
}

RecordLog::RecordLog(const std::string& path) : path_(path) {
#ifdef _WIN32
  fd_ = _open(path.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, 0644);
#else
  fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
#endif
  if (fd_ < 0) {
    throw std::runtime_error("cannot open the log " + path +
                             " for appending: " + std::strerror(errno));
  }
}

RecordLog::~RecordLog() {
#ifdef _WIN32
  if (fd_ >= 0) _close(fd_);
#else
  if (fd_ >= 0) close(fd_);
#endif
}

void RecordLog::Write(const AttemptRecord& record) {
  const std::string line = RecordJson(record) + "\n";
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t done = 0;
  while (done < line.size()) {
#ifdef _WIN32
    const int n = _write(fd_, line.data() + done, static_cast<unsigned>(line.size() - done));
#else
    const ssize_t n = write(fd_, line.data() + done, line.size() - done);
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw std::runtime_error("cannot write the log " + path_ + ": " + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
#ifdef _WIN32
  if (_commit(fd_) != 0)
#else
  if (fsync(fd_) != 0)
#endif
    throw std::runtime_error("cannot sync the log " + path_ + ": " + std::strerror(errno));
}

}  // namespace uartburn::station
