#pragma once

#include <QSerialPort>
#include <cstddef>
#include <string>

namespace uartburn {

// Asks the driver of the open `port` to report received data only once `count` bytes wait
// (0: as soon as any byte waits). Empty on success, else why it could not; the port then
// reports every byte, which is only slower.
std::string RequestReadThreshold(QSerialPort& port, std::size_t count);

}  // namespace uartburn
