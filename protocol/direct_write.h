#pragma once

#include <QSerialPort>
#include <cstddef>

namespace uartburn {

// Hands `bytes` straight to the driver of the open `port`, bypassing Qt's write buffer (which
// must be empty, so nothing overtakes what waits there). Returns how many the driver took: 0
// when it took none or the system offers no such path, and on an error, which Qt's own write
// of the rest then meets and reports in its usual way.
std::size_t WriteDirect(QSerialPort& port, const std::uint8_t* bytes, std::size_t count);

}  // namespace uartburn
