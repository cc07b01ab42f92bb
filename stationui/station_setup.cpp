/*
 * Range checks for two numeric settings; each throws a UsageError that opens with `what`, the
 * caller's name for the setting.
 */
#include "stationui/station_setup.h"

#include <cmath>

#include "common/argument_reader.h"

namespace uartburn::stationui {

void CheckSettleSeconds(const std::string& what, double seconds) {
  // NaN would slip through both comparisons, so isfinite() must stay; MaxSettleSeconds itself is
  // accepted.
  if (!std::isfinite(seconds) || seconds <= 0 || seconds > MaxSettleSeconds) {
    throw UsageError(what + " needs a positive number of seconds up to " +
                     std::to_string(static_cast<int>(MaxSettleSeconds)));
  }
}

void CheckMaxAttempts(const std::string& what, long attempts) {
  if (attempts < 1 || attempts > MaxAttempts) {
    throw UsageError(what + " needs a count from 1 to " + std::to_string(MaxAttempts));
  }
}

}  // namespace uartburn::stationui
