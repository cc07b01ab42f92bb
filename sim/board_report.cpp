#include "sim/board_report.h"

#include <algorithm>
#include <cctype>

#include "protocol/frame_codec.h"

namespace uartburn::sim {
namespace {

const char* Bool(bool value) {
  return value ? "true" : "false";
}

std::string WallMilliseconds(Clock::time_point t, std::chrono::system_clock::duration offset) {
  const auto wall =
      std::chrono::duration_cast<std::chrono::system_clock::duration>(t.time_since_epoch()) +
      offset;
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(wall).count());
}

// The asked-for bytes of the flash as hex, when asked for. Lower case, as the report has always
// written them and its readers (the station tests, the Windows end-to-end script) match them.
std::string FlashBytes(const ByteString& bytes) {
  if (bytes.empty()) return "";
  std::string hex = ToHexText(bytes);
  std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return ", \"flash_bytes\": \"" + hex + "\"";
}

}  // namespace

std::string BoardReportJson(const BoardReport& r, std::chrono::system_clock::duration wallOffset) {
  // The fault names are plain ASCII without quotes: nothing to escape.
  return std::string("{\"board\": ") + std::to_string(r.board) + ", \"fault\": \"" +
         BoardFaultName(r.fault) + "\", \"start_replied\": " + Bool(r.startAnswered) +
         ", \"finishes\": " + std::to_string(r.finishes) + ", \"ends\": " + std::to_string(r.ends) +
         ", \"flash_equals_image\": " + (r.flashHoldsImage ? Bool(*r.flashHoldsImage) : "null") +
         ", \"hung_up\": " + Bool(r.hungUp) +
         ", \"placed_ms\": " + WallMilliseconds(r.placed, wallOffset) +
         ", \"left_ms\": " + (r.left ? WallMilliseconds(*r.left, wallOffset) : "null") +
         FlashBytes(r.flashBytes) + "}";
}

}  // namespace uartburn::sim
