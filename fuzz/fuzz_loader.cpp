// Arbitrary bytes from the tool into the simulated loader, at arbitrary moments: every input
// gets a defined reaction (no crash), and every reply is a well-formed frame.
#include <cstdlib>

#include "protocol/frame_codec.h"
#include "sim/loader_model.h"

using namespace uartburn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sim::LoaderConfig config;
  config.startKey = {0x5A, 0xA5};
  config.finishKey = {0xA5, 0x5A};
  sim::LoaderModel model(config);
  sim::Clock::time_point now{};
  // Each step: a header byte (low 6 bits: bytes to feed; high 2 bits: how long the line was
  // silent before, 0 to 150 ms), then those bytes.
  for (std::size_t i = 0; i < size;) {
    const std::uint8_t header = data[i++];
    const std::size_t n = std::min<std::size_t>(header & 0x3F, size - i);
    now += std::chrono::milliseconds{50 * (header >> 6)};
    for (const sim::Reply& reply : model.Receive(ByteString(data + i, data + i + n), now)) {
      const ByteString& r = reply.bytes;
      if (!(IsFrameComplete(r) && IsFrameCrcValid(r))) std::abort();
    }
    i += n;
  }
  if (model.Flash().size() != FlashSize) std::abort();
  return 0;
}
