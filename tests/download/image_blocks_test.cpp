#include "download/image_blocks.h"

#include <gtest/gtest.h>

namespace uartburn {
namespace {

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
  block.back() = 0x01;
  EXPECT_FALSE(IsEmptyBlock(block));
  EXPECT_FALSE(IsEmptyBlock(ByteString(BlockSize, 0xFF)));
}

TEST(BlockCheckValue, IsCrcOfTheComplement) {
  const ByteString ones(BlockSize, 0xFF);
  const ByteString zeros(BlockSize, 0x00);
  EXPECT_EQ(BlockCheckValue(ones).value(), CalcCrc16(zeros).value());
  ByteString block(BlockSize);
  for (std::size_t i = 0; i < BlockSize; ++i) block[i] = static_cast<std::uint8_t>(i);
  ByteString complemented(block);
  for (auto& b : complemented) b = static_cast<std::uint8_t>(~b);
  EXPECT_EQ(BlockCheckValue(block).value(), CalcCrc16(complemented).value());
}

}  // namespace
}  // namespace uartburn
