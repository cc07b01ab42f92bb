#pragma once

#include <string>

#include "protocol/byte_string.h"

namespace uartburn::station {

// What a byte string sent to the loader is: "sync", "start 5A A5", "block select 12",
// "chunk write 3", "block check", "finish A5 5A", "end", or "bytes" for anything else.
std::string DescribeCommand(const ByteString& sent);

// What one frame from the device is: "announcement", "status 0x00", "status 0x00 check 12 34"
// (behind a block check), "bad CRC". `afterOpcode` is the last command's opcode, 0 for "+".
std::string DescribeReply(const ByteString& frame, std::uint8_t afterOpcode);

}  // namespace uartburn::station
