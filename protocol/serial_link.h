#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/byte_string.h"
#include "protocol/event_loop.h"
#include "protocol/serial_port.h"

namespace uartburn {

// Transaction results: 0 and any device status come from a valid reply; the local codes are
// the character codes of "0", "1", "3" (and "4" for a closed port, which is never reopened).
constexpr int ResultSuccess = 0x00;
constexpr int ResultTimeout = 0x30;
constexpr int ResultBadCrc = 0x31;
constexpr int ResultBusy = 0x33;
constexpr int ResultPortClosed = 0x34;

constexpr Milliseconds ReplyWait{1500};

// Receive buffer and the send-and-wait command transaction over one port.
class SerialLink {
 public:
  // Installs ApdComPort1Trigger as the port's notification handler.
  SerialLink(SerialPort& port, EventLoop& events);
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // The receive handler: takes `count` bytes into RxBuffer, then drops one leading 0x00.
  void ApdComPort1Trigger(int message, std::size_t count);

  // Sends one frame built by MakeFrame and waits up to ReplyWait for exactly one reply frame.
  // Returns the reply's status byte or a local code. A port error while sending propagates.
  int SendCommand(const ByteString& frame);

  SerialPort& Port() { return port_; }
  EventLoop& Events() { return events_; }

  // Received bytes; after a valid reply, the reply's hex text.
  ByteString RxBuffer;
  // True exactly while SendCommand waits.
  bool Busy = false;
  // How many leading 0x00 bytes the receive handler has dropped so far, so that a reader
  // scanning RxBuffer incrementally can tell how far its contents moved.
  std::uint64_t LeadingZerosDropped = 0;

 private:
  SerialPort& port_;
  EventLoop& events_;
};

}  // namespace uartburn
