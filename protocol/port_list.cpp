#include "protocol/port_list.h"

#include <QSerialPort>
#include <QSerialPortInfo>
#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace uartburn {
namespace {

#ifdef _WIN32
constexpr char ListSeparator = ';';
constexpr int LastComNumber = 15;
#else
constexpr char ListSeparator = ':';
#endif

bool DeviceExists(const std::string& name) {
#ifdef _WIN32
  (void)name;
  return true;  // COMn is no path; the system's refusal says it is there
#else
  struct stat info {};
  return stat(name.c_str(), &info) == 0 || stat(("/dev/" + name).c_str(), &info) == 0;
#endif
}

}  // namespace

std::vector<std::string> SplitPortList(const std::string& value) {
  std::vector<std::string> entries;
  std::size_t begin = 0;
  while (begin <= value.size()) {
    std::size_t end = value.find(ListSeparator, begin);
    if (end == std::string::npos) end = value.size();
    if (end > begin) entries.push_back(value.substr(begin, end - begin));
    begin = end + 1;
  }
  return entries;
}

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

std::vector<PortEntry> ListPorts(PortListing listing) {
  std::vector<PortEntry> ports;
#ifdef _WIN32
  const QList<QSerialPortInfo> reported = QSerialPortInfo::availablePorts();
  if (listing == PortListing::Probe) {
    for (int n = 1; n <= LastComNumber; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "COM%d", n);
      if (IsPortAvailable(name)) ports.push_back({name, name});
    }
  } else {
    // Opening a port can pulse DTR/RTS and reset a board, so a refresh only asks the system.
    for (int n = 1; n <= LastComNumber; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "COM%d", n);
      for (const QSerialPortInfo& info : reported) {
        if (info.portName().compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0) {
          ports.push_back({name, name});
          break;
        }
      }
    }
  }
  // USB adapters get numbers above 15, where the probe does not look: the ones the system
  // reports are added, opened through the device namespace.
  for (const QSerialPortInfo& info : reported) {
    const QString name = info.portName();
    bool numbered = false;
    const int n = name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)
                      ? name.mid(3).toInt(&numbered)
                      : 0;
    if (numbered && n > LastComNumber) {
      ports.push_back({name.toStdString(), "\\\\.\\" + name.toStdString()});
    }
  }
#else
  (void)listing;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    ports.push_back({info.portName().toStdString(), info.systemLocation().toStdString()});
  }
#endif
  if (const char* extra = std::getenv(ExtraPortsVariable)) {
    for (const std::string& path : SplitPortList(extra)) ports.push_back({path, path});
  }
  return ports;
}

}  // namespace uartburn
