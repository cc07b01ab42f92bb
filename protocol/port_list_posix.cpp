#include <sys/stat.h>
#include <QSerialPort>
#include <QSerialPortInfo>

#include "protocol/port_list.h"

namespace uartburn {

const char ExtraPortsSeparator = ':';

namespace {

bool DeviceExists(const std::string& name) {
  struct stat info {};
  return stat(name.c_str(), &info) == 0 || stat(("/dev/" + name).c_str(), &info) == 0;
}

}  // namespace

bool IsPortAvailable(const std::string& name) {
  QSerialPort port;
  port.setPortName(QString::fromStdString(name));
  if (port.open(QIODevice::ReadWrite)) {
    port.close();
    return true;
  }
  // Refused yet there: held by another program. Qt also says "permission" when two openers
  // race for the lock file of a device that does not exist, so that is asked apart.
  return port.error() == QSerialPort::PermissionError && DeviceExists(name);
}

// Linux names its ports by what they are (ttyUSB0), so the start-up list needs no probe.
std::vector<PortEntry> ListPorts(PortListing) {
  std::vector<PortEntry> ports;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    ports.push_back({info.portName().toStdString(), info.systemLocation().toStdString()});
  }
  for (PortEntry& extra : ExtraPorts()) ports.push_back(std::move(extra));
  return ports;
}

}  // namespace uartburn
