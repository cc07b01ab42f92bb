/*
 * Cuts an image into fixed-size blocks and tells which of them a download sends. Counting and
 * searching both judge a block through ReadBlock and IsEmptyBlock, so they agree on what is
 * skipped.
 */
#include "download/image_blocks.h"

#include <algorithm>

namespace uartburn {

ByteString ReadBlock(const ByteString& image, int block) {
  ByteString bytes(BlockSize, 0x00);
  const std::size_t begin = static_cast<std::size_t>(block) * BlockSize;
  // Keeps the unsigned subtraction below from wrapping. With 1500 bytes, block 1 starts at 1024,
  // gets 476 bytes and stays zero after them.
  if (begin < image.size()) {
    const std::size_t count = std::min(BlockSize, image.size() - begin);
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(begin), count, bytes.begin());
  }
  return bytes;
}

bool IsEmptyBlock(const ByteString& block) {
  return std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0x00; });
}

Crc16 BlockCheckValue(const ByteString& block) {
  ByteString complemented(block.size());
  std::transform(block.begin(), block.end(), complemented.begin(),
                 [](std::uint8_t b) { return static_cast<std::uint8_t>(b ^ 0xFF); });
  return CalcCrc16(complemented.data(), complemented.size());
}

int CountSentBlocks(const ByteString& image) {
  int count = 0;
  for (int b = FirstBlock; b <= LastBlock; ++b) count += IsEmptyBlock(ReadBlock(image, b)) ? 0 : 1;
  return count;
}

namespace {

// The search includes `block` itself, so a caller going on from a hit must pass the next number.
int NextBlockWhere(const ByteString& image, int block, bool empty) {
  for (int b = std::max(block, FirstBlock); b <= LastBlock; ++b) {
    if (IsEmptyBlock(ReadBlock(image, b)) == empty) return b;
  }
  return -1;
}

}  // namespace

int NextSentBlock(const ByteString& image, int block) {
  return NextBlockWhere(image, block, false);
}

int NextSkippedBlock(const ByteString& image, int block) {
  return NextBlockWhere(image, block, true);
}

}  // namespace uartburn
