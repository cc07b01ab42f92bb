#pragma once

#include <string>

#include "download/announcement_search.h"
#include "protocol/frame_codec.h"

namespace uartburn::testing {

// The announcement rule read straight off its words, searching the whole hex text every time:
// the reference the incremental search is checked against.
inline bool HoldsAnnouncement(const ByteString& rx) {
  if (rx.size() < AnnouncementMinBytes) return false;
  const std::string text = ToHexText(rx);
  const std::size_t match = text.find("0A");
  return match != std::string::npos && text.size() - match >= AnnouncementMinChars;
}

}  // namespace uartburn::testing
