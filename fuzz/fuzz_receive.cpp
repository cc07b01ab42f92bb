// Arbitrary notification sequences through the receive handler during SendCommand, against a
// plain model of the same rules: append, drop one leading 0x00, stop at the first complete
// frame.
#include <cstdlib>

#include "protocol/frame_codec.h"
#include "protocol/serial_link.h"
#include "tests/support/scripted_port.h"

using namespace uartburn;
using namespace uartburn::testing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each notification: a header byte (low 4 bits: byte count; bit 7: report one byte more than
  // waits, so the taking fails), then its bytes.
  std::vector<std::pair<ByteString, bool>> notifications;
  for (std::size_t i = 0; i < size;) {
    const std::uint8_t header = data[i++];
    const std::size_t n = std::min<std::size_t>(header & 0x0F, size - i);
    notifications.push_back({ByteString(data + i, data + i + n), (header & 0x80) != 0});
    i += n;
  }

  // The model.
  int expected = ResultTimeout;
  ByteString buffer;
  for (const auto& [bytes, overstated] : notifications) {
    if (!overstated) {
      buffer.insert(buffer.end(), bytes.begin(), bytes.end());
      if (!buffer.empty() && buffer.front() == 0x00) buffer.erase(buffer.begin());
    }
    if (!buffer.empty() && IsFrameComplete(buffer)) {
      expected = IsFrameCrcValid(buffer) ? buffer[1] : ResultBadCrc;
      break;
    }
  }

  VirtualEventLoop loop;
  ScriptedPort port(loop);
  SerialLink link(port, loop);
  port.responder = [&](const ByteString&) {
    Milliseconds at{1};
    for (const auto& [bytes, overstated] : notifications) {
      const ByteString b = bytes;
      const bool over = overstated;
      loop.After(at, [&port, &link, b, over] {
        if (over) {
          // More bytes reported than wait: the taking fails and the handler loses them.
          link.ApdComPort1Trigger(DataAvailableMessage, port.Waiting() + b.size() + 1);
          while (port.Waiting() > 0) port.TakeByte();
        } else {
          port.Arrive(b);
        }
      });
      at += Milliseconds{1};
    }
  };
  const int result = link.SendCommand(MakeFrame({0x05}));
  if (link.Busy) std::abort();
  if (notifications.size() < 1400 && result != expected) std::abort();
  if (result != ResultTimeout && result != ResultBadCrc && result == expected &&
      IsFrameCrcValid(buffer)) {
    const std::string hex = ToHexText(buffer);
    if (link.RxBuffer != ByteString(hex.begin(), hex.end())) std::abort();
  }
  return 0;
}
