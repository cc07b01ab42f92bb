#pragma once

#include <cstdint>
#include <random>

#include "protocol/byte_string.h"

namespace uartburn::sim {

// Random damage on the line: each byte independently loses one bit to a flip or is lost.
// Seeded, so a run can be repeated.
class LineNoise {
 public:
  LineNoise(double flipRate, double dropRate, std::uint64_t seed)
      : flipRate_(flipRate), dropRate_(dropRate), random_(seed) {}

  bool Active() const { return flipRate_ > 0 || dropRate_ > 0; }

  ByteString Apply(const ByteString& bytes) {
    if (!Active()) return bytes;
    ByteString out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
      if (dropRate_ > 0 && Chance() < dropRate_) continue;
      if (flipRate_ > 0 && Chance() < flipRate_) {
        b = static_cast<std::uint8_t>(b ^ (1u << (random_() % 8)));
      }
      out.push_back(b);
    }
    return out;
  }

 private:
  double Chance() { return std::uniform_real_distribution<double>(0.0, 1.0)(random_); }

  double flipRate_;
  double dropRate_;
  std::mt19937_64 random_;
};

}  // namespace uartburn::sim
