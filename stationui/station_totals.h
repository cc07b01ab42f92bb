#pragma once

#include <vector>

#include "station/slot_view.h"

namespace uartburn::stationui {

// The station's board counts summed over its slots.
station::SlotCounts SumCounts(const std::vector<station::SlotCounts>& perSlot);

}  // namespace uartburn::stationui
