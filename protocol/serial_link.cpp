#include "protocol/serial_link.h"

#include <algorithm>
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

// What the port was last told of the reply in progress; the port is told again only when that
// changes, and returns to per-byte notifications however the transaction ends.
class ReplyHint {
 public:
  ReplyHint(SerialPort& port, bool enabled) : port_(port), enabled_(enabled) {}
  ~ReplyHint() {
    if (told_ != 0) port_.ExpectBytes(0);
  }
  ReplyHint(const ReplyHint&) = delete;
  ReplyHint& operator=(const ReplyHint&) = delete;

  void Update(const ByteString& received) {
    if (!enabled_) return;
    const std::size_t due = ReplyBytesStillDue(received);
    if (due == told_) return;
    port_.ExpectBytes(due);
    told_ = due;
  }

 private:
  SerialPort& port_;
  bool enabled_;
  std::size_t told_ = 0;
};

}  // namespace

std::size_t ReplyBytesStillDue(const ByteString& received) {
  if (received.empty() || received.front() == 0x00) return 0;
  const std::size_t frameSize = static_cast<std::size_t>(received.front()) + 1;
  return received.size() < frameSize ? frameSize - received.size() : 0;
}

Clock::duration Median(std::vector<Clock::duration> times) {
  if (times.empty()) return Clock::duration::zero();
  const auto middle = times.begin() + static_cast<std::ptrdiff_t>((times.size() - 1) / 2);
  std::nth_element(times.begin(), middle, times.end());
  return *middle;
}

SerialLink::SerialLink(SerialPort& port, EventLoop& events) : port_(port), events_(events) {
  port_.SetTriggerHandler(
      [this](int message, std::size_t count) { ApdComPort1Trigger(message, count); });
  port_.SetLostHandler([this](const std::string& reason) { NoteLineLost(reason); });
}

SerialLink::~SerialLink() {
  port_.SetTriggerHandler(nullptr);
  port_.SetLostHandler(nullptr);
}

void SerialLink::Open(const std::string& name) {
  port_.Close();
  port_.SetPortName(name);
  lineLost_ = false;
  lostReason_.clear();
  lostHow_ = SerialPort::Loss::Other;
  interrupted_ = false;
  port_.Open();
}

void SerialLink::Close() {
  port_.Close();
}

bool SerialLink::SendRaw(const ByteString& bytes) {
  return port_.Send(bytes);
}

void SerialLink::Interrupt() {
  interrupted_ = true;
}

void SerialLink::NoteLineLost(const std::string& reason) {
  if (lineLost_) return;
  lineLost_ = true;
  lostReason_ = reason;
  lostHow_ = port_.LastLoss();
  if (OnLineLost) OnLineLost(reason);
}

void SerialLink::ApdComPort1Trigger(int message, std::size_t count) {
  if (message != DataAvailableMessage) return;
  if (count > 0) lastReceived_ = events_.Now();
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
  if (interrupted_.exchange(false)) return ResultInterrupted;
  if (!port_.Send(frame)) return lineLost_ ? ResultLineLost : ResultPortClosed;
  // Nothing was pumped since the first clear, so this discards nothing sent in reply.
  RxBuffer.clear();
  const Clock::time_point sent = events_.Now();
  ReplyHint hint(port_, wholeReplies_);
  // After a sleep through a reply's rest, what came meanwhile is looked at even when the
  // deadline has passed, as a wait that ends at the deadline looks at it too.
  bool slept = false;
  sleptAt_ = 0;
  while (slept || events_.Now() < deadline) {
    if (slept) {
      events_.PumpPending();
    } else {
      events_.PumpUntil(deadline);
    }
    ++waitWakes_;
    if (!RxBuffer.empty() && IsFrameComplete(RxBuffer)) {
      if (IsFrameCrcValid(RxBuffer)) {
        result = RxBuffer[1];
        if (replyTimes_.size() < MaxReplyTimes) replyTimes_.push_back(events_.Now() - sent);
        const std::string hex = ToHexText(RxBuffer);
        RxBuffer.assign(hex.begin(), hex.end());
      } else {
        result = ResultBadCrc;
      }
      break;
    }
    // No reply can come over a line that went away; waiting out the deadline would only
    // report the loss late.
    if (lineLost_) return ResultLineLost;
    if (interrupted_.exchange(false)) return ResultInterrupted;
    hint.Update(RxBuffer);
    slept = paceReplies_ && SleepThroughRest(deadline);
  }
  return result;
}

bool SerialLink::SleepThroughRest(Clock::time_point deadline) {
  const std::size_t due = ReplyBytesStillDue(RxBuffer);
  const Clock::time_point now = events_.Now();
  // Once per piece of the reply: bytes later than the line's pace are waited for as they
  // come, not slept for over and over.
  if (due == 0 || RxBuffer.size() == sleptAt_ || now >= deadline) return false;
  sleptAt_ = RxBuffer.size();
  // Half a byte short of the rest's time on the line from now: the piece in hand was taken a
  // little after it came, so the rest is in by then as a rule, and when it is not, the wait
  // goes on as it would have.
  const Clock::duration rest =
      std::min<Clock::duration>(ByteTime * due - ByteTime / 2, deadline - now);
  return events_.SleepBriefly(rest);
}

}  // namespace uartburn
