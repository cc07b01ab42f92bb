#pragma once

#include <string>

#include "protocol/byte_string.h"

namespace uartburn {

// SHA-256 of `bytes` as 64 lower-case hex digits: what a record says the board received.
std::string Sha256Hex(const ByteString& bytes);

}  // namespace uartburn
