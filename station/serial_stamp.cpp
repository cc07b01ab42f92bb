/*
 * Places a serial value in one board's copy of an image. The three functions share no state: one
 * bounds the value's range, one returns a stamped copy and leaves the input image alone, and one
 * looks through the stamped copy for touched blocks a download would skip.
 */
#include "station/serial_stamp.h"

#include <algorithm>
#include <cstdio>

#include "download/image_blocks.h"
#include "protocol/loader_protocol.h"

namespace uartburn::station {
namespace {

std::string Hex(std::size_t offset) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%zX", offset);
  return text;
}

constexpr std::size_t WrittenBegin = FirstBlock * BlockSize;
constexpr std::size_t WrittenEnd = (LastBlock + 1) * BlockSize;

}  // namespace

std::string SerialPlacementProblem(std::size_t offset, std::size_t width) {
  // Offset is tested first so that the subtraction cannot wrap, and width is compared with the
  // room left because offset + width could overflow.
  if (offset >= WrittenBegin && offset <= WrittenEnd && width <= WrittenEnd - offset) return "";
  return "--serial-at " + Hex(offset) + ": the value's " + std::to_string(width) +
         " bytes must lie in blocks 12..125 (" + Hex(WrittenBegin) + " to " + Hex(WrittenEnd - 1) +
         "), the only ones a download writes";
}

ByteString StampSerial(const ByteString& image, std::size_t offset, const ByteString& value) {
  ByteString stamped = image;
  if (stamped.size() < offset + value.size()) stamped.resize(offset + value.size(), 0x00);
  std::copy(value.begin(), value.end(), stamped.begin() + static_cast<std::ptrdiff_t>(offset));
  return stamped;
}

std::string UnwrittenSerialProblem(const ByteString& stamped, std::size_t offset,
                                   std::size_t width) {
  // With no width there is no last byte: at offset 0, offset + width - 1 would wrap.
  if (width == 0) return "";
  const int first = static_cast<int>(offset / BlockSize);
  const int last = static_cast<int>((offset + width - 1) / BlockSize);
  for (int block = first; block <= last; ++block) {
    if (IsEmptyBlock(ReadBlock(stamped, block))) {
      return "its bytes in block " + std::to_string(block) +
             " are all zero and so is the rest of that block, which a download skips; put the "
             "value where it has a non-zero byte in every block it touches";
    }
  }
  return "";
}

}  // namespace uartburn::station
