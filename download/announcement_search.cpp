/*
 * Looks for the first "0A" from where the last call stopped, then measures the text from there to
 * the end.
 */
#include "download/announcement_search.h"

namespace uartburn {
namespace {

// At character 0, 11 bytes give 22 characters and suffice; at character 1 they give 21, so a
// twelfth is needed.
bool LongEnough(std::size_t bytes, std::size_t matchChar) {
  return bytes >= AnnouncementMinBytes && 2 * bytes - matchChar >= AnnouncementMinChars;
}

}  // namespace

bool AnnouncementSearch::Found(const ByteString& rx, std::uint64_t dropped) {
  const std::uint64_t moved = dropped - dropped_;
  dropped_ = dropped;
  clean_ = moved >= clean_ ? 0 : clean_ - static_cast<std::size_t>(moved);
  if (clean_ > rx.size()) clean_ = 0;
  for (std::size_t i = clean_; i < rx.size(); ++i) {
    // "0A" straddling bytes i-1 and i comes before one inside byte i.
    const bool straddles = i > 0 && (rx[i - 1] & 0x0F) == 0x0 && (rx[i] >> 4) == 0xA;
    if (straddles || rx[i] == 0x0A) {
      clean_ = i;
      return LongEnough(rx.size(), straddles ? 2 * i - 1 : 2 * i);
    }
  }
  clean_ = rx.size();
  return false;
}

}  // namespace uartburn
