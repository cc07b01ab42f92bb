#pragma once

#include <QString>

#include "protocol/serial_port.h"

namespace uartburn::stationui {

// A system error code in the window's language: the common causes (no such device, permission,
// busy, no space, I/O error, hung up) in words, any other as its number. POSIX errno values and
// Win32 error codes are told apart because the same number means different things.
QString PosixErrorWords(int code);
QString Win32ErrorWords(unsigned long code);
// The code as the host that runs the window numbers it.
QString SystemErrorWords(int code);
// The log's error code (the C library's errno on every host), with what to do.
QString RecordsErrorWords(int code);

// Why a port did not open, with what to do: its kind, device, holders and code.
QString OpenErrorWords(const PortError& error);

}  // namespace uartburn::stationui
