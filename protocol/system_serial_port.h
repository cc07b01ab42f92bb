#pragma once

// The serial port this system's programs open: Qt SerialPort on Linux, the Win32 API on
// Windows (Qt SerialPort is not built for Windows here). The one place that chooses.
#ifdef _WIN32
#include "protocol/win32_serial_port.h"
namespace uartburn {
using SystemSerialPort = Win32SerialPort;
}
#else
#include "protocol/qt_serial_port.h"
namespace uartburn {
using SystemSerialPort = QtSerialPort;
}
#endif
