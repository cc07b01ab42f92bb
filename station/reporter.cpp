#include "station/reporter.h"

#include "protocol/loader_protocol.h"

namespace uartburn::station {
namespace {

constexpr std::chrono::milliseconds ProgressEventSpacing{100};

}  // namespace

Reporter::Reporter(std::vector<std::string> labels, SlotView& view, RecordLog* log, bool json,
                   const FirmwareImage& image, std::FILE* out)
    : labels_(std::move(labels)),
      view_(view),
      log_(log),
      json_(json),
      image_(image),
      out_(out),
      lastProgress_(labels_.size()) {}

void Reporter::EmitLocked(const JsonLine& line) {
  if (!json_) return;
  const std::string text = line.Text() + "\n";
  std::fwrite(text.data(), 1, text.size(), out_);
  std::fflush(out_);
}

void Reporter::Emit(const JsonLine& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  EmitLocked(line);
}

void Reporter::Started(std::size_t port, const PortIdentity& identity, int attempt) {
  view_.AttemptStarted(port);
  if (!json_) return;
  JsonLine line;
  line.Add("event", "start")
      .Add("time", UtcNow())
      .Add("port", labels_[port])
      .Add("device", identity.device)
      .AddOptional("usb_serial", identity.usbSerial)
      .Add("image", image_.path)
      .Add("image_size", static_cast<long long>(image_.bytes.size()))
      .Add("image_sha256", image_.sha256)
      .Add("blocks_total", image_.blocksToWrite)
      .Add("attempt", attempt);
  Emit(line);
}

void Reporter::Progress(std::size_t port, int sent, int total, double seconds) {
  view_.Progress(port, sent, total, seconds);
  if (!json_) return;  // the event is built only for someone to read it
  std::lock_guard<std::mutex> lock(mutex_);
  const Clock::time_point now = Clock::now();
  if (sent < total && now - lastProgress_[port] < ProgressEventSpacing) return;
  lastProgress_[port] = now;
  JsonLine line;
  line.Add("event", "progress")
      .Add("time", UtcNow())
      .Add("port", labels_[port])
      .Add("blocks_sent", sent)
      .Add("blocks_total", total)
      .Add("bytes_per_second", seconds > 0 ? sent * static_cast<double>(BlockSize) / seconds : 0.0,
           0);
  EmitLocked(line);
}

void Reporter::State(std::size_t port, const std::string& event, const SlotStatus& status) {
  view_.Status(port, status);
  const std::string& text = status.text;
  if (event.empty() || !json_) return;
  JsonLine line;
  line.Add("event", event).Add("time", UtcNow()).Add("port", labels_[port]).Add("state", text);
  Emit(line);
}

void Reporter::Record(const AttemptRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  // On disk first: the record outlives a crash the moment it is reported.
  if (log_) {
    try {
      log_->Write(record);
    } catch (const std::exception& e) {
      // A record that could not be kept is said at once and fails the run; the port's work
      // goes on.
      logFailed_ = true;
      view_.Note(std::string("uartburn-cli: ") + e.what());
    }
  }
  if (!json_) return;
  JsonLine line;
  line.Add("event", "result");
  AddRecordFields(line, record);
  EmitLocked(line);
}

}  // namespace uartburn::station
