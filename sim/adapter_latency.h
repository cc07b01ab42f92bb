#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "protocol/byte_string.h"
#include "protocol/event_loop.h"

namespace uartburn::sim {

// A USB-serial adapter's latency timer, FTDI-like, on the device-to-host direction: bytes from
// the device's UART reach the host when a packet's worth is waiting or `latency` after the
// first of them arrived, whichever comes first. A latency of zero hands every byte on at once.
class AdapterLatency {
 public:
  static constexpr std::size_t PacketPayload = 62;  // a 64-byte USB packet less 2 status bytes

  explicit AdapterLatency(Milliseconds latency) : latency_(latency) {}

  // A byte that left the device's UART at `at`.
  void Push(std::uint8_t byte, Clock::time_point at);
  // The bytes the host has got by `now`, in order.
  ByteString Take(Clock::time_point now);
  // When the next hand-over is due; time_point::max() when nothing waits.
  Clock::time_point NextDue() const;
  bool Empty() const { return waiting_.empty(); }

 private:
  struct Waiting {
    std::uint8_t byte;
    Clock::time_point at;
  };
  Milliseconds latency_;
  std::deque<Waiting> waiting_;
  Clock::time_point timerStart_{};  // when the oldest byte not yet handed on arrived
};

}  // namespace uartburn::sim
