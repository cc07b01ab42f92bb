#include "protocol/qt_serial_port.h"

#include <QObject>

#include "protocol/device_hold.h"
#include "protocol/direct_write.h"
#include "protocol/lock_files.h"
#include "protocol/port_probe.h"
#include "protocol/reply_wait.h"

namespace uartburn {
namespace {

// Qt takes a short name ("ttyUSB0") to mean the device of that name under /dev.
std::string DevicePath(const std::string& name) {
  if (!name.empty() && name.find('/') == std::string::npos) return "/dev/" + name;
  return name;
}

}  // namespace

QtSerialPort::QtSerialPort() {
  QObject::connect(&port_, &QSerialPort::readyRead, &port_, [this] { OnReadyRead(); });
  QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                   [this](QSerialPort::SerialPortError error) { OnError(error); });
}

QtSerialPort::~QtSerialPort() {
  Close();
}

void QtSerialPort::Open() {
  if (port_.isOpen()) return;
  port_.setPortName(QString::fromStdString(name_));
  port_.setBaudRate(LineBaud);
  port_.setDataBits(QSerialPort::Data8);
  port_.setParity(QSerialPort::NoParity);
  port_.setStopBits(QSerialPort::OneStop);
  port_.setFlowControl(QSerialPort::NoFlowControl);
  port_.setReadBufferSize(static_cast<qint64>(InSize));
  // A program that opened the device without a lock (a script, a terminal) is refused before
  // the device is touched: it would take the loader's replies or write to the board.
  if (const std::optional<PortError> held = HeldElsewhere(DevicePath(name_))) {
    lastError_ = held->what();
    throw *held;
  }
  bool opened = port_.open(QIODevice::ReadWrite);
  // Qt takes a lock under our own pid and program name for live; an earlier run given the
  // same pid may have left it, and it would refuse the device for ever.
  if (!opened && RemoveOwnStaleLocks(DevicePath(name_))) {
    port_.clearError();
    opened = port_.open(QIODevice::ReadWrite);
  }
  if (!opened) {
    const std::string qtText = port_.errorString().toStdString();
    port_.clearError();
    // Qt reports a lock held elsewhere, a busy device and refused access all as one
    // "permission error"; the probes tell them apart.
    const PortError failure = DiagnoseOpenFailure(DevicePath(name_), qtText);
    lastError_ = failure.what();
    throw failure;
  }
  // Replies are short and every one is waited for: the driver should hand them on at once.
  latency_ = RequestLowLatency(static_cast<int>(port_.handle()), DevicePath(name_));
  // A pseudo-terminal has no modem lines; failing to raise them there is harmless.
  port_.setDataTerminalReady(true);
  port_.setRequestToSend(true);
  port_.clearError();
  lastError_.clear();
  waiting_.clear();
  waitingHead_ = 0;
  readThreshold_ = 0;
  thresholdRefused_ = false;
}

void QtSerialPort::Close() {
  if (port_.isOpen() && !closing_) {
    // Flushing a device that went away raises errors of its own; they say nothing new.
    closing_ = true;
    // Qt lets go of the device before it removes its lock file, and a pseudo-terminal's number
    // is given again at its last close: another program would be given it while our lock still
    // names it, and be refused. The device is let go only after the lock.
    const DeviceHold hold(port_.handle());
    port_.clear(QSerialPort::AllDirections);
    port_.close();
    port_.clearError();
    closing_ = false;
  }
  waiting_.clear();
  waitingHead_ = 0;
  readThreshold_ = 0;
}

void QtSerialPort::ExpectBytes(std::size_t count) {
  if (!port_.isOpen() || closing_ || count == readThreshold_ || thresholdRefused_) return;
  const std::string refusal = RequestReadThreshold(port_, count);
  if (refusal.empty()) {
    readThreshold_ = count;
    return;
  }
  thresholdRefused_ = true;
  // Left holding back bytes, the port would hide the next announcement: worth saying.
  if (readThreshold_ != 0) lastError_ = name_ + ": " + refusal;
}

bool QtSerialPort::Send(const ByteString& bytes) {
  if (!port_.isOpen()) return false;
  if (static_cast<std::size_t>(port_.bytesToWrite()) + bytes.size() > OutSize) {
    throw PortError(name_ + ": output buffer cannot take " + std::to_string(bytes.size()) +
                    " more bytes");
  }
  // With nothing queued, the driver takes the bytes at once: Qt's buffer, its write notifier
  // and the wake-up that notifier costs are needed only for what it leaves.
  const std::size_t direct =
      port_.bytesToWrite() == 0 ? WriteDirect(port_, bytes.data(), bytes.size()) : 0;
  if (direct == bytes.size()) return true;
  const qint64 rest = static_cast<qint64>(bytes.size() - direct);
  const qint64 written = port_.write(reinterpret_cast<const char*>(bytes.data() + direct), rest);
  if (written != rest) {
    throw PortError(name_ + ": " + port_.errorString().toStdString());
  }
  // Hand the bytes to the driver now rather than at the next event-loop pass.
  port_.flush();
  return true;
}

void QtSerialPort::ReadWaiting() {
  if (waitingHead_ == waiting_.size()) {
    waiting_.clear();
    waitingHead_ = 0;
  }
  if (!port_.isOpen()) return;
  const QByteArray data = port_.readAll();
  waiting_.insert(waiting_.end(), data.begin(), data.end());
}

std::uint8_t QtSerialPort::TakeByte() {
  if (waitingHead_ == waiting_.size()) ReadWaiting();
  if (waitingHead_ == waiting_.size()) throw PortError(name_ + ": no received byte is waiting");
  return waiting_[waitingHead_++];
}

void QtSerialPort::OnReadyRead() {
  ReadWaiting();
  const std::size_t count = waiting_.size() - waitingHead_;
  if (count > 0 && handler_) handler_(DataAvailableMessage, count);
}

void QtSerialPort::OnError(QSerialPort::SerialPortError error) {
  if (error == QSerialPort::NoError || closing_) return;
  if (error == QSerialPort::UnsupportedOperationError) return;  // e.g. modem lines on a pty
  if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError ||
      error == QSerialPort::WriteError) {
    // A read that would have blocked (another reader took the bytes) or was interrupted is
    // reported the same way as a lost device; only a hang-up closes the port.
    const long long handle = port_.handle();
    if (!DeviceHungUp(handle)) {
      if (error == QSerialPort::WriteError)
        lastError_ = name_ + ": " + port_.errorString().toStdString();
      port_.clearError();
      return;
    }
    // The device went away (adapter unplugged, other end hung up). A failed read would fire
    // again at once for ever, so the port is closed and its user told.
    // The probe above found the hang-up, whatever error Qt reported with it (a pty's is EIO).
    loss_ = Loss::HungUp;
    lastError_ = name_ + ": " +
                 (error == QSerialPort::ReadError ? std::string("the line was hung up")
                                                  : port_.errorString().toStdString());
    port_.clearError();
    Close();
    if (lostHandler_) {
      const LostHandler handler = lostHandler_;  // the handler may replace itself
      handler(lastError_);
    }
    return;
  }
  lastError_ = name_ + ": " + port_.errorString().toStdString();
}

}  // namespace uartburn
