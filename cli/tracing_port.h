#pragma once

#include <functional>
#include <string>

#include "protocol/event_loop.h"
#include "protocol/serial_port.h"

namespace uartburn::cli {

// Passes everything to the real port and reports each byte string sent and each
// notification's bytes taken, as "PORT +12.345 ms TX 03 05 7D 8D".
class TracingPort : public SerialPort {
 public:
  using Sink = std::function<void(const std::string& line)>;

  TracingPort(SerialPort& inner, std::string label, Clock::time_point start, Sink sink)
      : inner_(inner), label_(std::move(label)), start_(start), sink_(std::move(sink)) {}
  ~TracingPort() override;
  TracingPort(const TracingPort&) = delete;
  TracingPort& operator=(const TracingPort&) = delete;

  void SetPortName(const std::string& name) override { inner_.SetPortName(name); }
  std::string PortName() const override { return inner_.PortName(); }
  void Open() override { inner_.Open(); }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  std::string LastError() const override { return inner_.LastError(); }
  bool Send(const ByteString& bytes) override;
  std::uint8_t TakeByte() override;
  void SetTriggerHandler(TriggerHandler handler) override;
  void SetLostHandler(LostHandler handler) override;

 private:
  void Log(const char* direction, const ByteString& bytes, const char* note = "");

  SerialPort& inner_;
  std::string label_;
  Clock::time_point start_;
  Sink sink_;
  ByteString taken_;
};

// "03 05 7D 8D"
std::string SpacedHex(const ByteString& bytes);

}  // namespace uartburn::cli
