#pragma once

namespace uartburn::bench {

// About `boards` boards through four stations of eight slots sharing one serial state file,
// with up to `kills` random SIGKILLs (each station started again at once) and the state moved
// away and back now and then; every board's flash checked against the records and the state's
// journal. Prints what it found; 0 when nothing was wrong.
int RunSerialSoak(int boards, int kills, unsigned seed);

}  // namespace uartburn::bench
