#pragma once

#include <ctime>

namespace uartburn {

// `seconds` since 1970 as UTC calendar fields, with the system's thread-safe call (std::gmtime
// shares one buffer between threads).
inline std::tm UtcCalendar(std::time_t seconds) {
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &seconds);
#else
  gmtime_r(&seconds, &utc);
#endif
  return utc;
}

}  // namespace uartburn
