#pragma once

#include <cstddef>
#include <string>

#include "protocol/byte_string.h"

namespace uartburn::station {

// What is wrong with writing `width` bytes at flash offset `offset`: only blocks 12..125 are
// written. Empty when nothing is.
std::string SerialPlacementProblem(std::size_t offset, std::size_t width);

// The image as one board gets it: `value` at `offset` (the image is extended with zeros where
// it is shorter).
ByteString StampSerial(const ByteString& image, std::size_t offset, const ByteString& value);

// What keeps the stamped value from reaching the board: a block that holds part of it and is
// still all zero would be skipped by the download, leaving the board's old bytes there. Empty
// when every part of it is written.
std::string UnwrittenSerialProblem(const ByteString& stamped, std::size_t offset,
                                   std::size_t width);

}  // namespace uartburn::station
