// The frame tests and hex text on arbitrary bytes: no crash, and every string that passes both
// tests is exactly the frame MakeFrame builds from its payload.
#include <cstdlib>

#include "protocol/frame_codec.h"

using namespace uartburn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteString s(data, data + size);
  const std::string hex = ToHexText(s);
  if (hex.size() != 2 * size) std::abort();
  for (char c : hex) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) std::abort();
  }
  if (IsFrameComplete(s) && IsFrameCrcValid(s)) {
    const ByteString payload(s.begin() + 1, s.end() - 2);
    if (MakeFrame(payload) != s) std::abort();
  }
  if (size <= MaxPayloadSize) {
    const ByteString frame = MakeFrame(s);
    if (size >= 1 && !(IsFrameComplete(frame) && IsFrameCrcValid(frame))) std::abort();
  }
  return 0;
}
