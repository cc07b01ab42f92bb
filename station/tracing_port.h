#pragma once

#include <functional>
#include <string>

#include "protocol/event_loop.h"
#include "protocol/serial_port.h"

namespace uartburn::station {

// Passes everything to the real port and reports, one line per frame, what was sent and what
// came back, decoded and in hex: "PORT +12.345 ms TX block select 12 (04 03 0C 56 BA)",
// "PORT +12.401 ms RX status 0x00 (03 00 D0 DA)". Received bytes that form no frame are
// reported as such when the next command goes out.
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
  void Log(const std::string& what, const ByteString& bytes, const char* note = "");
  // Reports every whole frame in rxPending_, and with `flush` whatever else is left.
  void ReportReceived(bool flush);

  SerialPort& inner_;
  std::string label_;
  Clock::time_point start_;
  Sink sink_;
  ByteString taken_;
  ByteString rxPending_;         // received, not yet reported
  std::uint8_t lastOpcode_ = 0;  // of the last command sent; 0 for "+"
};

// "03 05 7D 8D"
std::string SpacedHex(const ByteString& bytes);

}  // namespace uartburn::station
