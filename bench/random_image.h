#pragma once

#include <random>

#include "protocol/byte_string.h"
#include "protocol/loader_protocol.h"

namespace uartburn::bench {

// A random image with about a fifth of its blocks non-empty, to keep a download short.
inline ByteString RandomImage(std::mt19937& random) {
  ByteString image(FlashSize, 0x00);
  for (int b = FirstBlock; b <= LastBlock; ++b) {
    if (random() % 5 != 0) continue;
    for (std::size_t i = 0; i < BlockSize; ++i) {
      image[b * BlockSize + i] = static_cast<std::uint8_t>(random());
    }
  }
  return image;
}

}  // namespace uartburn::bench
