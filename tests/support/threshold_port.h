#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "protocol/serial_link.h"
#include "tests/support/scripted_port.h"
#include "tests/support/virtual_event_loop.h"

namespace uartburn::testing {

// A driver's read threshold played over a scripted port, as Linux keeps VMIN with VTIME 0:
// data is reported only once as many bytes wait as the last ExpectBytes asked for; a hang-up is
// reported at once. Records every hint.
class ThresholdPort : public SerialPort {
 public:
  ThresholdPort(ScriptedPort& inner, VirtualEventLoop& loop) : inner_(inner), loop_(loop) {}
  ~ThresholdPort() override { inner_.SetTriggerHandler(nullptr); }
  ThresholdPort(const ThresholdPort&) = delete;
  ThresholdPort& operator=(const ThresholdPort&) = delete;

  void SetPortName(const std::string& name) override { inner_.SetPortName(name); }
  std::string PortName() const override { return inner_.PortName(); }
  void Open() override { inner_.Open(); }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  std::string LastError() const override { return inner_.LastError(); }
  bool Send(const ByteString& bytes) override { return inner_.Send(bytes); }
  std::uint8_t TakeByte() override { return inner_.TakeByte(); }
  void SetLostHandler(LostHandler handler) override { inner_.SetLostHandler(std::move(handler)); }
  void SetTriggerHandler(TriggerHandler handler) override {
    handler_ = std::move(handler);
    if (!handler_) {
      inner_.SetTriggerHandler(nullptr);
      return;
    }
    inner_.SetTriggerHandler([this](int message, std::size_t count) {
      if (message == DataAvailableMessage && count < Threshold()) {
        ++held;
        return;
      }
      handler_(message, count);
    });
  }

  void ExpectBytes(std::size_t count) override {
    hints.push_back(count);
    threshold_ = count;
    // A threshold lowered under what already waits is met at the driver's next poll.
    if (inner_.Waiting() >= Threshold()) {
      loop_.Post([this] {
        if (handler_ && inner_.Waiting() >= Threshold()) {
          handler_(DataAvailableMessage, inner_.Waiting());
        }
      });
    }
  }

  std::vector<std::size_t> hints;
  int held = 0;  // notifications held back under the threshold

 private:
  std::size_t Threshold() const { return std::max<std::size_t>(threshold_, 1); }

  ScriptedPort& inner_;
  VirtualEventLoop& loop_;
  TriggerHandler handler_;
  std::size_t threshold_ = 0;
};

// A scripted device behind a threshold-keeping driver, and a link that gives it hints.
struct ThresholdRig {
  ThresholdRig() { link.SetWaitForWholeReplies(true); }
  VirtualEventLoop loop;
  ScriptedPort port{loop};
  ThresholdPort driver{port, loop};
  SerialLink link{driver, loop};
};

}  // namespace uartburn::testing
