#include "protocol/port_list.h"

#include <QSerialPort>
#include <QSerialPortInfo>
#include <cstdio>
#include <cstdlib>

namespace uartburn {
namespace {

#ifdef _WIN32
constexpr char ListSeparator = ';';
constexpr int LastComNumber = 15;
#else
constexpr char ListSeparator = ':';
#endif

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
  return port.error() == QSerialPort::PermissionError;
}

std::vector<PortEntry> ListPorts() {
  std::vector<PortEntry> ports;
#ifdef _WIN32
  for (int n = 1; n <= LastComNumber; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "COM%d", n);
    if (IsPortAvailable(name)) ports.push_back({name, name});
  }
#else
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
