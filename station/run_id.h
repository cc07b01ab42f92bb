#pragma once

#include <string>

namespace uartburn::station {

// A new id for one run of a station (one start): its UTC start time and random hex digits,
// "20261222T103211Z-3fa9c1", so that records of one station's runs never share an id.
std::string NewRunId();

}  // namespace uartburn::station
