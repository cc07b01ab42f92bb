// Intel HEX and S-record detection against a plain restatement of the rule, over any bytes;
// the unwritten-bytes warnings must hold up against any image length as well.
#include <cstdlib>

#include "download/image_checks.h"

using namespace uartburn;

namespace {

bool IsHexDigit(std::uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Hex digits from `at` to the line's end (or the end); -1 when anything else comes first.
long DigitsToLineEnd(const ByteString& b, std::size_t at) {
  long n = 0;
  for (; at < b.size() && b[at] != '\r' && b[at] != '\n'; ++at, ++n) {
    if (!IsHexDigit(b[at])) return -1;
  }
  return n;
}

ImageFormat Expected(const ByteString& b) {
  std::size_t at = 0;
  while (at < b.size() && (b[at] == ' ' || b[at] == '\t' || b[at] == '\r' || b[at] == '\n')) ++at;
  if (b.size() - at < 2) return ImageFormat::Raw;
  if (b[at] == ':') {
    const long digits = DigitsToLineEnd(b, at + 1);
    if (digits >= 10 && digits % 2 == 0) return ImageFormat::IntelHex;
  }
  if (b[at] == 'S' && b[at + 1] >= '0' && b[at + 1] <= '9') {
    const long digits = DigitsToLineEnd(b, at + 2);
    if (digits >= 6 && digits % 2 == 0) return ImageFormat::SRecord;
  }
  return ImageFormat::Raw;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteString bytes(data, data + size);
  if (DetectTextFormat(bytes) != Expected(bytes)) std::abort();
  // Spread short inputs over the flash so that every range's bounds are reached.
  ByteString image(bytes);
  if (size > 0) image.resize(static_cast<std::size_t>(data[0]) * 1024 + size, 0x00);
  if (UnwrittenBytes(image).size() > 3) std::abort();
  return 0;
}
