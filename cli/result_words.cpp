/*
 * Builds the serial tail once, then pushes forms with less and less in front of it. A good result
 * ends with a bare "ok" form, while a failed one may yield no forms at all.
 */
#include "cli/result_words.h"

#include <cstdio>

namespace uartburn::cli {

using station::PortResult;
using station::SerialUse;

std::vector<std::string> ShorterResultTexts(const PortResult& result, const std::string& why) {
  if (result.stopped) return {};
  std::string serial;
  if (!result.serial.empty()) {
    serial = ", serial " + result.serial;
    if (!result.ok) serial += result.serialUse == SerialUse::Unused ? " not used" : " rejected";
  }
  // A second attempt that passed without a serial gives "ok, 12 blocks in 3.4 s, attempt 2", then
  // "ok, attempt 2".
  std::vector<std::string> forms;
  if (!result.ok) {
    if (result.attempts > 1) forms.push_back("failed: " + result.reason + serial);
    if (!why.empty() && why != result.reason) forms.push_back("failed: " + why + serial);
    // Where the reason does not fit beside the value, the value stays: the final lines show
    // the reason whole.
    if (!serial.empty()) forms.push_back("failed" + serial);
    // Still empty when one attempt failed with no serial and `why` is empty or equals the reason.
    return forms;
  }
  const std::string attempt =
      result.attempts > 1 ? ", attempt " + std::to_string(result.attempts) : std::string();
  // A negative median drops the form with blocks and seconds, so only the one below remains.
  if (result.replyMsMedian >= 0) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", result.seconds);
    forms.push_back("ok, " + std::to_string(result.blocks) +
                    (result.blocks == 1 ? " block in " : " blocks in ") + seconds + " s" + attempt +
                    serial);
  }
  forms.push_back("ok" + attempt + serial);
  return forms;
}

}  // namespace uartburn::cli
