#include "station/run_id.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <random>

namespace uartburn::station {

std::string NewRunId() {
  static std::mutex mutex;  // gmtime's buffer is shared
  std::lock_guard<std::mutex> guard(mutex);
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", std::gmtime(&now));
  std::random_device random;
  static const char* const Digits = "0123456789abcdef";
  std::string id = std::string(stamp) + "-";
  for (int i = 0; i < 6; ++i) id += Digits[random() % 16];
  return id;
}

}  // namespace uartburn::station
