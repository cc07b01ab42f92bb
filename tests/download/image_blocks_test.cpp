/*
 * Pins down how an image is cut into fixed-size blocks, which blocks count as data, and what check
 * value a block gets. Bytes past the image's end read as zero and an all-zero block is skipped, so
 * a short image acts as if zeros followed it. The images are built in memory, without files.
 */
#include "download/image_blocks.h"

#include <gtest/gtest.h>

namespace uartburn {
namespace {

// The image reaches 100 bytes into the first written block, so index 99 is its last real byte and
// index 100 the first filler.
TEST(ReadBlock, BytesBeyondTheImageReadAsZero) {
  ByteString image(FirstBlock * BlockSize + 100, 0x42);
  const ByteString partial = ReadBlock(image, FirstBlock);
  ASSERT_EQ(partial.size(), BlockSize);
  EXPECT_EQ(partial[99], 0x42);
  EXPECT_EQ(partial[100], 0x00);
  EXPECT_TRUE(IsEmptyBlock(ReadBlock(image, FirstBlock + 1)));
  EXPECT_TRUE(IsEmptyBlock(ReadBlock(ByteString{}, LastBlock)));
  EXPECT_EQ(CountSentBlocks(image), 1);
}

TEST(IsEmptyBlock, OnlyZerosAreEmpty) {
  ByteString block(BlockSize, 0x00);
  EXPECT_TRUE(IsEmptyBlock(block));
  // Changing just the last byte catches a scan that stops short of the block's end.
  block.back() = 0x01;
  EXPECT_FALSE(IsEmptyBlock(block));
  EXPECT_FALSE(IsEmptyBlock(ByteString(BlockSize, 0xFF)));
}

// An image of `size` bytes whose `blocks` hold data (their last byte only), the rest zero.
ByteString WithDataIn(std::initializer_list<int> blocks, std::size_t size) {
  ByteString image(size, 0x00);
  // Block 5 gets its byte at 6 * BlockSize - 1. The image must reach the end of each listed block,
  // or this writes out of bounds.
  for (const int b : blocks) image[static_cast<std::size_t>(b + 1) * BlockSize - 1] = 0x01;
  return image;
}

TEST(NextBlock, FindsTheNextSentAndTheNextSkippedBlockFromFirstToLast) {
  const ByteString full = WithDataIn({5, 13, 125}, FlashSize);
  const ByteString shortImage = WithDataIn({12, 20}, 21 * BlockSize);
  const struct {
    const ByteString& image;
    int from;
    int sent;
    int skipped;
  } cases[] = {
      {full, 0, 13, 12},  // block 5 is below the written ones
      {full, 13, 13, 14},       {full, 14, 125, 14}, {full, 124, 125, 124},
      {full, 125, 125, -1},     {full, 126, -1, -1}, {shortImage, 12, 12, 13},
      {shortImage, 20, 20, 21},  // past the image's end: empty
      {shortImage, 21, -1, 21},
  };
  // Both searches include the starting block: from 13 in the full image, 13 is sent and 14
  // skipped. From 126, past the last written block, both give -1.
  for (const auto& c : cases) {
    EXPECT_EQ(NextSentBlock(c.image, c.from), c.sent) << c.image.size() << " from " << c.from;
    EXPECT_EQ(NextSkippedBlock(c.image, c.from), c.skipped) << c.image.size() << " from " << c.from;
  }
}

TEST(BlockCheckValue, IsCrcOfTheComplement) {
  const ByteString ones(BlockSize, 0xFF);
  const ByteString zeros(BlockSize, 0x00);
  EXPECT_EQ(BlockCheckValue(ones).value(), CalcCrc16(zeros).value());
  // Mixed byte values, unlike uniform blocks, also show that the byte order is kept.
  ByteString block(BlockSize);
  for (std::size_t i = 0; i < BlockSize; ++i) block[i] = static_cast<std::uint8_t>(i);
  ByteString complemented(block);
  for (auto& b : complemented) b = static_cast<std::uint8_t>(~b);
  EXPECT_EQ(BlockCheckValue(block).value(), CalcCrc16(complemented).value());
}

}  // namespace
}  // namespace uartburn
