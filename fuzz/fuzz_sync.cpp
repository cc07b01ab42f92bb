// The incremental announcement search against the whole-text search, over arbitrary growth
// of the buffer and drops of its leading zero.
#include <cstdlib>

#include "download/announcement_search.h"
#include "tests/support/announcement_oracle.h"

using namespace uartburn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  AnnouncementSearch search;
  ByteString rx;
  std::uint64_t dropped = 0;
  // Each step: a header byte (low 3 bits: bytes to append), then those bytes; then, as the
  // receive handler does, one leading 0x00 is dropped.
  for (std::size_t i = 0; i < size;) {
    const std::size_t header = data[i++];
    const std::size_t n = std::min<std::size_t>(header & 0x07, size - i);
    rx.insert(rx.end(), data + i, data + i + n);
    i += n;
    if (!rx.empty() && rx.front() == 0x00) {
      rx.erase(rx.begin());
      ++dropped;
    }
    const bool expected = testing::HoldsAnnouncement(rx);
    if (search.Found(rx, dropped) != expected) std::abort();
    if (expected) break;
  }
  return 0;
}
