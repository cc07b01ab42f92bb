#include "sim/board_report.h"

namespace uartburn::sim {
namespace {

const char* Bool(bool value) {
  return value ? "true" : "false";
}

}  // namespace

std::string BoardReportJson(const BoardReport& r) {
  // The fault names are plain ASCII without quotes: nothing to escape.
  return std::string("{\"board\": ") + std::to_string(r.board) + ", \"fault\": \"" +
         BoardFaultName(r.fault) + "\", \"start_replied\": " + Bool(r.startAnswered) +
         ", \"ends\": " + std::to_string(r.ends) +
         ", \"flash_equals_image\": " + (r.flashHoldsImage ? Bool(*r.flashHoldsImage) : "null") +
         ", \"hung_up\": " + Bool(r.hungUp) + "}";
}

}  // namespace uartburn::sim
