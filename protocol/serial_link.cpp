#include "protocol/serial_link.h"

#include <exception>
#include <string>

#include "protocol/frame_codec.h"

namespace uartburn {
namespace {

class BusyGuard {
 public:
  explicit BusyGuard(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyGuard() { busy_ = false; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;

 private:
  bool& busy_;
};

}  // namespace

SerialLink::SerialLink(SerialPort& port, EventLoop& events) : port_(port), events_(events) {
  port_.SetTriggerHandler(
      [this](int message, std::size_t count) { ApdComPort1Trigger(message, count); });
}

void SerialLink::ApdComPort1Trigger(int message, std::size_t count) {
  if (message != DataAvailableMessage) return;
  try {
    ByteString received;
    received.reserve(count);
    for (std::size_t i = 0; i < count; ++i) received.push_back(port_.TakeByte());
    RxBuffer.insert(RxBuffer.end(), received.begin(), received.end());
    if (!RxBuffer.empty() && RxBuffer.front() == 0x00) {
      RxBuffer.erase(RxBuffer.begin());
      ++LeadingZerosDropped;
    }
  } catch (const std::exception&) {
    // A receive error loses this notification's bytes; the transaction then times out.
  }
}

int SerialLink::SendCommand(const ByteString& frame) {
  if (Busy) return ResultBusy;
  int result = ResultTimeout;
  const Clock::time_point deadline = events_.Now() + ReplyWait;
  RxBuffer.clear();
  BusyGuard busy(Busy);
  if (!port_.Send(frame)) return ResultPortClosed;
  // Nothing was pumped since the first clear, so this discards nothing sent in reply.
  RxBuffer.clear();
  while (events_.Now() < deadline) {
    events_.PumpUntil(deadline);
    if (!RxBuffer.empty() && IsFrameComplete(RxBuffer)) {
      if (IsFrameCrcValid(RxBuffer)) {
        result = RxBuffer[1];
        const std::string hex = ToHexText(RxBuffer);
        RxBuffer.assign(hex.begin(), hex.end());
      } else {
        result = ResultBadCrc;
      }
      break;
    }
  }
  return result;
}

}  // namespace uartburn
