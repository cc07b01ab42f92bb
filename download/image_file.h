#pragma once

#include <string>

#include "protocol/byte_string.h"

namespace uartburn {

// The whole file as raw bytes: offset x of the file is image offset x. Throws
// std::runtime_error naming the file and the system's reason.
ByteString ReadImageFile(const std::string& path);

}  // namespace uartburn
