#pragma once

#include <QSerialPort>
#include <string>

#include "protocol/low_latency.h"
#include "protocol/serial_port.h"

namespace uartburn {

// The serial port over Qt SerialPort. Lives on the thread whose event loop delivers its data.
class QtSerialPort : public SerialPort {
 public:
  QtSerialPort();
  ~QtSerialPort() override;

  void SetPortName(const std::string& name) override { name_ = name; }
  std::string PortName() const override { return name_; }
  void Open() override;
  void Close() override;
  bool IsOpen() const override { return port_.isOpen(); }
  std::string LastError() const override { return lastError_; }
  Loss LastLoss() const override { return loss_; }
  bool Send(const ByteString& bytes) override;
  std::uint8_t TakeByte() override;
  // Where the system offers it, the driver holds its report until `count` bytes wait.
  void ExpectBytes(std::size_t count) override;
  std::intptr_t WatchHandle() const override {
    return port_.isOpen() && !closing_ ? static_cast<std::intptr_t>(port_.handle()) : -1;
  }
  void SetTriggerHandler(TriggerHandler handler) override { handler_ = std::move(handler); }
  void SetLostHandler(LostHandler handler) override { lostHandler_ = std::move(handler); }

  // What asking the driver for short reply latency achieved at the last open.
  const LatencySetup& Latency() const { return latency_; }

 private:
  void ReadWaiting();
  void OnReadyRead();
  void OnError(QSerialPort::SerialPortError error);

  QSerialPort port_;
  std::string name_;
  std::string lastError_;
  Loss loss_ = Loss::Other;
  TriggerHandler handler_;
  LostHandler lostHandler_;
  LatencySetup latency_;
  ByteString waiting_;  // read from the device, not yet taken
  std::size_t waitingHead_ = 0;
  bool closing_ = false;
  std::size_t readThreshold_ = 0;  // as the driver was last told; Qt opens with 0
  bool thresholdRefused_ = false;  // not asked again until the next open
};

}  // namespace uartburn
