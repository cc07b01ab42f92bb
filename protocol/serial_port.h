#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/byte_string.h"

namespace uartburn {

// Line settings in force whenever a port is open.
constexpr int LineBaud = 115200;
constexpr std::size_t InSize = 4096;
constexpr std::size_t OutSize = 4096;

// Message number of the data-available notification; others reach the handler and are ignored.
constexpr int DataAvailableMessage = 0x7E01;

class PortError : public std::runtime_error {
 public:
  enum class Kind {
    NotFound,          // no such device
    PermissionDenied,  // the device's permissions refuse this user
    HeldByOther,       // another program holds the port (its lock file or an open handle)
    DeviceBusy,        // the system refused it as busy (opened exclusively elsewhere)
    Other,
  };
  // A process that holds the port, where the system names one.
  struct Holder {
    long pid = 0;
    std::string program;  // empty when it cannot be read
  };
  PortError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  explicit PortError(const std::string& message) : PortError(Kind::Other, message) {}
  Kind kind() const { return kind_; }

  // The facts behind the message, so that a front end in another language can word them:
  // the device, the holders found, and the system's own error code (errno or a Win32 code;
  // 0 where none is known).
  std::string device;
  std::vector<Holder> holders;
  int systemCode = 0;

 private:
  Kind kind_;
};

// The serial port as the rest of the program sees it. All calls on one thread, the one whose
// event loop delivers the notifications.
class SerialPort {
 public:
  // message number, count of received bytes waiting (those left untaken earlier included)
  using TriggerHandler = std::function<void(int message, std::size_t count)>;
  // The device went away under an open port (hang-up, unplug, I/O error). The port is closed
  // by the time this runs; `reason` says why. Close() never raises it.
  using LostHandler = std::function<void(const std::string& reason)>;

  virtual ~SerialPort() = default;

  // Which port Open() opens: a short name ("ttyUSB0", "COM3") or a device path.
  virtual void SetPortName(const std::string& name) = 0;
  virtual std::string PortName() const = 0;

  // Opens with the line settings above, DTR and RTS raised. Throws PortError.
  virtual void Open() = 0;
  // Discards unsent and untaken bytes. Does nothing on a closed port.
  virtual void Close() = 0;
  // False also once the device has gone away under us (unplugged, hung up).
  virtual bool IsOpen() const = 0;
  // Why the port last failed or went away; empty when it has not.
  virtual std::string LastError() const = 0;
  // How the device went away under the open port, where the port can tell: the device hung up
  // (a USB adapter pulled out, the other end of a line closed), or another error.
  enum class Loss { Other, HungUp };
  virtual Loss LastLoss() const { return Loss::Other; }

  // Queues all bytes and returns without waiting for them to leave. A closed port is not
  // reopened: nothing is sent and the result is false. Throws PortError when the port is
  // unusable or the output buffer cannot take the bytes.
  virtual bool Send(const ByteString& bytes) = 0;
  // The oldest received byte not yet taken. Throws PortError when none is waiting.
  virtual std::uint8_t TakeByte() = 0;

  // A hint while a reply is awaited: `count` more bytes complete it, so a port that can may
  // hold its notification until that many wait (a hang-up is still told at once). 0 returns
  // to a notification as soon as any byte waits. Notifications stay correct without it, so
  // the default ignores it; never throws.
  virtual void ExpectBytes(std::size_t /*count*/) {}

  // The open port's system handle (a file descriptor), so that one thread can send "+" on many
  // waiting ports and watch them for an answer while their own threads sleep; -1 where the
  // port has none or must not be used behind its back (a closed port, a tracing wrapper).
  virtual std::intptr_t WatchHandle() const { return -1; }

  // One handler of each kind; an empty one removes it. Whoever installs a handler removes it
  // before it goes away.
  virtual void SetTriggerHandler(TriggerHandler handler) = 0;
  virtual void SetLostHandler(LostHandler handler) = 0;
};

}  // namespace uartburn
