#pragma once

#include <memory>
#include <string>

#include "protocol/low_latency.h"
#include "protocol/serial_port.h"

namespace uartburn {

// The path CreateFile opens for a port name: "COM12" -> "\\.\COM12" (the device namespace
// reaches every number, not only COM1..COM9); a name already in it is kept.
std::string Win32DevicePath(const std::string& name);
// The other way, for comparing names: "\\.\com12" -> "COM12".
std::string Win32PortKey(const std::string& device);

// How a failed CreateFile on a port reads to its user: no such port, held by another
// program (Windows opens a port exclusively, so a refused open means a holder), or another
// cause; each with the system's own text and code, and typed (the port as its user names it,
// "COM9", and the code) so that a front end in another language can word it.
PortError Win32OpenFailure(const std::string& name, unsigned long error);

// The serial port on the Win32 API: overlapped reads and writes whose completion events wake
// the Qt event loop of the thread it lives on, so nothing polls.
class Win32SerialPort : public SerialPort {
 public:
  Win32SerialPort();
  ~Win32SerialPort() override;
  Win32SerialPort(const Win32SerialPort&) = delete;
  Win32SerialPort& operator=(const Win32SerialPort&) = delete;

  void SetPortName(const std::string& name) override { name_ = name; }
  std::string PortName() const override { return name_; }
  void Open() override;
  void Close() override;
  bool IsOpen() const override;
  std::string LastError() const override { return lastError_; }
  bool Send(const ByteString& bytes) override;
  std::uint8_t TakeByte() override;
  void SetTriggerHandler(TriggerHandler handler) override { handler_ = std::move(handler); }
  void SetLostHandler(LostHandler handler) override { lostHandler_ = std::move(handler); }

  // What asking for low latency gave at the last open: on Windows only the note of where the
  // setting lives (the driver's own, in Device Manager).
  const LatencySetup& Latency() const { return latency_; }

 private:
  struct Io;  // the handle, the overlapped operations and their notifiers

  // A fresh set of handle, operations and notifiers, wired to this port.
  void NewIo();
  void StartRead();
  void OnReadDone();
  void StartWrite();
  void OnWriteDone();
  // A write the driver is done with, `count` bytes taken: the next one starts.
  void FinishWrite(unsigned long count);
  void LoseLine(const std::string& why);
  // The port as its user names it in messages ("COM9", also when opened as "\\.\COM9").
  std::string ShownName() const;

  std::unique_ptr<Io> io_;
  std::string name_;
  std::string lastError_;
  TriggerHandler handler_;
  LostHandler lostHandler_;
  LatencySetup latency_;
  ByteString waiting_;  // read from the device, not yet taken
  std::size_t waitingHead_ = 0;
  ByteString unsent_;  // queued while a write is under way
};

}  // namespace uartburn
