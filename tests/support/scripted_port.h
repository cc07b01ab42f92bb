#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "protocol/serial_port.h"
#include "tests/support/virtual_event_loop.h"

namespace uartburn::testing {

// A port whose device is a script: it records what was sent, lets a responder answer each send,
// and delivers received bytes as notifications on the virtual loop.
class ScriptedPort : public SerialPort {
 public:
  using Responder = std::function<void(const ByteString& sent)>;

  explicit ScriptedPort(VirtualEventLoop& loop) : loop_(loop) {}

  void SetPortName(const std::string& name) override { name_ = name; }
  std::string PortName() const override { return name_; }
  void Open() override {
    if (openError) throw PortError(openErrorKind, "cannot open " + name_);
    open_ = true;
  }
  void Close() override {
    open_ = false;
    waiting_.clear();
  }
  bool IsOpen() const override { return open_; }
  std::string LastError() const override { return lastError_; }
  bool Send(const ByteString& bytes) override {
    if (sendError || (failSendWhen && failSendWhen(bytes))) {
      throw PortError("write failed: device unplugged");
    }
    if (!open_) {
      ++closedSends;
      return false;
    }
    sent.push_back(bytes);
    if (responder) responder(bytes);
    return true;
  }
  std::uint8_t TakeByte() override {
    if (waiting_.empty()) throw PortError("no byte waiting");
    const std::uint8_t byte = waiting_.front();
    waiting_.pop_front();
    return byte;
  }
  void SetTriggerHandler(TriggerHandler handler) override { handler_ = std::move(handler); }
  void SetLostHandler(LostHandler handler) override { lostHandler_ = std::move(handler); }
  bool HasHandlers() const { return handler_ || lostHandler_; }

  // The device goes away: the port closes and says why, as a real one does.
  void HangUp(const std::string& reason = "ttyTEST0: the line was hung up") {
    if (!open_) return;
    Close();
    lastError_ = reason;
    if (lostHandler_) lostHandler_(reason);
  }
  void HangUpAfter(Milliseconds delay) {
    loop_.After(delay, [this] { HangUp(); });
  }

  // Bytes arrive and one notification reports everything waiting.
  void Arrive(const ByteString& bytes) {
    if (!open_) return;
    waiting_.insert(waiting_.end(), bytes.begin(), bytes.end());
    Notify(DataAvailableMessage, waiting_.size());
  }
  void Notify(int message, std::size_t count) {
    if (handler_) handler_(message, count);
  }
  // Schedules bytes to arrive `delay` after now, as one notification.
  void ArriveAfter(Milliseconds delay, ByteString bytes) {
    loop_.After(delay, [this, bytes] { Arrive(bytes); });
  }
  std::size_t Waiting() const { return waiting_.size(); }

  Responder responder;
  std::vector<ByteString> sent;
  int closedSends = 0;
  bool sendError = false;
  std::function<bool(const ByteString&)> failSendWhen;  // a send it picks throws
  bool openError = false;
  PortError::Kind openErrorKind = PortError::Kind::Other;

 private:
  VirtualEventLoop& loop_;
  std::string name_ = "ttyTEST0";
  bool open_ = true;
  std::deque<std::uint8_t> waiting_;
  TriggerHandler handler_;
  LostHandler lostHandler_;
  std::string lastError_;
};

}  // namespace uartburn::testing
