#pragma once

namespace uartburn::bench {

// About `boards` boards through four uartburn-cli stations of eight slots taking their values
// from one pool of a throwaway PostgreSQL and sending their logs there, with random SIGKILLs
// (each station started again at once), database restarts and killed connections; every
// board's flash checked against the logs and the database. Prints what it found; 0 when
// nothing was wrong.
int RunLineStationSoak(int boards, unsigned seed);

}  // namespace uartburn::bench
