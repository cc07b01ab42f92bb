/*
 * Builds a run id whose random tail tells apart runs started within the same UTC second.
 */
#include "station/run_id.h"

#include <chrono>
#include <ctime>
#include <random>

#include "common/utc_time.h"

namespace uartburn::station {

std::string NewRunId() {
  const std::tm now =
      UtcCalendar(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &now);
  std::random_device random;
  static const char* const Digits = "0123456789abcdef";
  std::string id = std::string(stamp) + "-";
  // Six digits give 16^6 = 16,777,216 tails; a draw of 250 leaves 10, "a".
  for (int i = 0; i < 6; ++i) id += Digits[random() % 16];
  return id;
}

}  // namespace uartburn::station
