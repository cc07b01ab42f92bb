#pragma once

#include <string>
#include <vector>

#include "station/slot_view.h"

namespace uartburn::cli {

// Shorter ways to say a one-shot port's result (station::FormatResult) on a live line, from the
// longest to the shortest: the reply time and the attempts give way, then the reason; the
// board's serial value stays whole, with what became of it. Empty when there is no shorter way.
// `why` is what went wrong without where, said before the reason is given up.
std::vector<std::string> ShorterResultTexts(const station::PortResult& result,
                                            const std::string& why = {});

}  // namespace uartburn::cli
