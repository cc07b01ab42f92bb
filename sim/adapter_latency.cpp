/*
 * Holds a device's bytes back the way the adapter does: Push queues each with its arrival time,
 * Take hands on those due by `now`, and NextDue tells the caller when Take will next have
 * something to give.
 */
#include "sim/adapter_latency.h"

namespace uartburn::sim {

void AdapterLatency::Push(std::uint8_t byte, Clock::time_point at) {
  if (waiting_.empty()) timerStart_ = at;
  waiting_.push_back({byte, at});
}

ByteString AdapterLatency::Take(Clock::time_point now) {
  ByteString out;
  while (!waiting_.empty()) {
    std::size_t count = 0;
    if (waiting_.size() >= PacketPayload && waiting_[PacketPayload - 1].at <= now) {
      count = PacketPayload;  // a full packet goes as soon as its last byte is in
    } else if (now >= timerStart_ + latency_) {
      count = waiting_.size();  // the timer ran out: whatever waits goes
    } else {
      break;
    }
    for (std::size_t i = 0; i < count; ++i) {
      out.push_back(waiting_.front().byte);
      waiting_.pop_front();
    }
    // Counting from the arrival of the oldest byte left, not from `now`, lets one late call hand
    // on everything already due.
    if (!waiting_.empty()) timerStart_ = waiting_.front().at;
  }
  return out;
}

Clock::time_point AdapterLatency::NextDue() const {
  if (waiting_.empty()) return Clock::time_point::max();
  Clock::time_point due = timerStart_ + latency_;
  if (waiting_.size() >= PacketPayload && waiting_[PacketPayload - 1].at < due) {
    due = waiting_[PacketPayload - 1].at;
  }
  return due;
}

}  // namespace uartburn::sim
