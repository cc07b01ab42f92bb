/*
 * Sits between the download and the real port and logs the traffic in both directions. Sent
 * commands are logged in Send. Received bytes are noted as the trigger handler takes them through
 * TakeByte, and are cut into frames once that handler returns. A frame still incomplete then stays
 * in `rxPending_` until more bytes arrive or the next Send flushes it.
 */
#include "station/tracing_port.h"

#include <cstdio>

#include "protocol/frame_codec.h"
#include "station/frame_names.h"

namespace uartburn::station {

std::string SpacedHex(const ByteString& bytes) {
  const std::string hex = ToHexText(bytes);
  std::string spaced;
  // Room for two digits and a space per byte: 4 bytes make 8 digits, 12 are reserved and 11 used.
  spaced.reserve(hex.size() * 3 / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    if (i > 0) spaced += ' ';
    spaced.append(hex, i, 2);
  }
  return spaced;
}

void TracingPort::Log(const std::string& what, const ByteString& bytes, const char* note) {
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
  char head[128];
  std::snprintf(head, sizeof head, "%s +%.3f ms ", label_.c_str(), ms);
  sink_(head + what + " (" + SpacedHex(bytes) + ")" + note);
}

void TracingPort::ReportReceived(bool flush) {
  while (!rxPending_.empty()) {
    // The length byte does not count itself: 03 00 D0 DA starts with 3 and is 4 bytes long.
    const std::size_t length = static_cast<std::size_t>(rxPending_[0]) + 1;
    // A length byte below 3 starts no frame; nor does one whose frame is not all in yet.
    if (rxPending_[0] >= 3 && rxPending_.size() >= length) {
      const ByteString frame(rxPending_.begin(), rxPending_.begin() + static_cast<long>(length));
      rxPending_.erase(rxPending_.begin(), rxPending_.begin() + static_cast<long>(length));
      Log("RX " + DescribeReply(frame, lastOpcode_), frame);
      continue;
    }
    if (rxPending_[0] < 3 || flush) {
      // Without a flush only one byte is dropped, so that a frame starting right behind it is
      // still found.
      const std::size_t n = flush ? rxPending_.size() : 1;
      Log("RX not a frame",
          ByteString(rxPending_.begin(), rxPending_.begin() + static_cast<long>(n)));
      rxPending_.erase(rxPending_.begin(), rxPending_.begin() + static_cast<long>(n));
      continue;
    }
    break;
  }
}

bool TracingPort::Send(const ByteString& bytes) {
  // Must come before `lastOpcode_` changes, because pending replies are described by the command
  // they followed.
  ReportReceived(true);
  const bool sent = inner_.Send(bytes);
  lastOpcode_ = bytes.size() >= 2 ? bytes[1] : 0;
  Log("TX " + DescribeCommand(bytes), bytes, sent ? "" : " port closed, not sent");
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
    // Emptied first, so that only the bytes this call of the handler takes are added to the
    // pending ones.
    taken_.clear();
    handler(message, count);
    rxPending_.insert(rxPending_.end(), taken_.begin(), taken_.end());
    ReportReceived(false);
  });
}

}  // namespace uartburn::station
