#include "cli/tracing_port.h"

#include <cstdio>

#include "protocol/frame_codec.h"

namespace uartburn::cli {

std::string SpacedHex(const ByteString& bytes) {
  const std::string hex = ToHexText(bytes);
  std::string spaced;
  spaced.reserve(hex.size() * 3 / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    if (i > 0) spaced += ' ';
    spaced.append(hex, i, 2);
  }
  return spaced;
}

void TracingPort::Log(const char* direction, const ByteString& bytes, const char* note) {
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
  char head[128];
  std::snprintf(head, sizeof head, "%s +%.3f ms %s ", label_.c_str(), ms, direction);
  sink_(head + SpacedHex(bytes) + note);
}

bool TracingPort::Send(const ByteString& bytes) {
  const bool sent = inner_.Send(bytes);
  Log("TX", bytes, sent ? "" : " (port closed, not sent)");
  return sent;
}

std::uint8_t TracingPort::TakeByte() {
  const std::uint8_t byte = inner_.TakeByte();
  taken_.push_back(byte);
  return byte;
}

TracingPort::~TracingPort() {
  // The inner port outlives this one; nothing of ours may stay installed in it.
  inner_.SetTriggerHandler(nullptr);
  inner_.SetLostHandler(nullptr);
}

void TracingPort::SetLostHandler(LostHandler handler) {
  if (!handler) return inner_.SetLostHandler(nullptr);
  inner_.SetLostHandler([this, handler](const std::string& reason) {
    sink_(label_ + " line lost: " + reason);
    handler(reason);
  });
}

void TracingPort::SetTriggerHandler(TriggerHandler handler) {
  if (!handler) return inner_.SetTriggerHandler(nullptr);
  inner_.SetTriggerHandler([this, handler](int message, std::size_t count) {
    taken_.clear();
    handler(message, count);
    if (!taken_.empty()) Log("RX", taken_);
  });
}

}  // namespace uartburn::cli
