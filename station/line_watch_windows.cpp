#include "station/line_watch.h"

namespace uartburn::station {

// A Win32 port's overlapped reads belong to its own thread; a waiting slot sends "+" and sleeps
// there, as it always has.
std::unique_ptr<LineWatch> MakeSystemLineWatch() {
  return nullptr;
}

}  // namespace uartburn::station
