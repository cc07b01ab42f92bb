#pragma once

namespace uartburn::bench {

// `boards` boards over `slots` station ports, each a simulated fixture whose boards draw their
// own faults from `seed`; every board checked against the station's records. Prints what it
// found; 0 when nothing was wrong.
int RunStationSoak(int boards, unsigned seed, int slots);

}  // namespace uartburn::bench
