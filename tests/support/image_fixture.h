/*
 * Builds repeatable flash images for the tests, moves them to and from files, and checks what a
 * download left in flash. One block range decides which bytes count: ImageOfBlocks fills from its
 * start and FlashHoldsImage compares only inside it, so bytes outside it may differ.
 */
#pragma once

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "protocol/byte_string.h"
#include "protocol/loader_protocol.h"

namespace uartburn::testing {

constexpr std::size_t FlashBlocksBegin = uartburn::FirstBlock * uartburn::BlockSize;
// Exclusive end: 126 * 1024 = 129024, so byte 129023 is the last one compared.
constexpr std::size_t FlashBlocksEnd = 126 * 1024;

inline ByteString RandomImage(std::uint32_t seed, std::size_t size = uartburn::FlashSize) {
  std::mt19937 random(seed);
  ByteString image(size);
  for (auto& b : image) b = static_cast<std::uint8_t>(random());
  return image;
}

// A flash-sized image whose first `blocks` written blocks are random (from `seed`), the rest
// 0x00: a short download.
inline ByteString ImageOfBlocks(std::uint32_t seed, std::size_t blocks) {
  ByteString image(uartburn::FlashSize, 0x00);
  const ByteString random = RandomImage(seed);
  // The caller keeps `blocks` small enough for the range to end inside FlashSize; the copy has no
  // limit of its own.
  std::copy(random.begin() + FlashBlocksBegin,
            random.begin() + FlashBlocksBegin + blocks * uartburn::BlockSize,
            image.begin() + FlashBlocksBegin);
  return image;
}

inline void WriteBytes(const std::string& path, const ByteString& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline ByteString ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteString(std::istreambuf_iterator<char>(in), {});
}

// Blocks 12..125 of the flash equal those of the image.
inline bool FlashHoldsImage(const ByteString& flash, const ByteString& image) {
  // The sizes are checked first because std::equal would read past the end of a short flash; the
  // empty result of reading a missing file thus compares as false.
  return flash.size() >= FlashBlocksEnd && image.size() >= FlashBlocksEnd &&
         std::equal(image.begin() + FlashBlocksBegin, image.begin() + FlashBlocksEnd,
                    flash.begin() + FlashBlocksBegin);
}

}  // namespace uartburn::testing
