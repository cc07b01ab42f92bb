/*
 * Adds up the slots' counts field by field, so a count added to SlotCounts stays out of the total
 * until it is summed here too.
 */
#include "stationui/station_totals.h"

namespace uartburn::stationui {

station::SlotCounts SumCounts(const std::vector<station::SlotCounts>& perSlot) {
  station::SlotCounts sum;
  for (const station::SlotCounts& c : perSlot) {
    sum.passedFirst += c.passedFirst;
    sum.passedRetry += c.passedRetry;
    sum.rejected += c.rejected;
    sum.stopped += c.stopped;
    sum.failedAttempts += c.failedAttempts;
  }
  return sum;
}

}  // namespace uartburn::stationui
