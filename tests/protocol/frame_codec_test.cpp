/*
 * Fixes the layout of a frame and the two tests applied to one. A frame is a length byte, the
 * payload and a CRC, low byte first. The length counts the bytes behind it, and the CRC covers the
 * length byte and the payload. IsFrameComplete judges the length and IsFrameCrcValid the CRC, so
 * neither replaces the other.
 */
#include "protocol/frame_codec.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/bytes.h"

namespace uartburn {
namespace {

using testing::Bytes;
using testing::BytesOf;

TEST(CalcCrc16, KnownVectors) {
  struct Case {
    ByteString input;
    std::uint16_t crc;
  };
  // Empty input gives the CRC's starting value. The \x05 has a literal of its own because a, b and
  // c are hex digits and would be read as part of the escape.
  const Case cases[] = {
      {BytesOf("123456789"), 0x6F91},
      {{}, 0xFFFF},
      {Bytes({0x03, 0x05}), 0x8D7D},
      {BytesOf("\x05"
               "abc"),
       0x359F},
  };
  for (const Case& c : cases) {
    const Crc16 crc = CalcCrc16(c.input);
    EXPECT_EQ(crc.value(), c.crc) << ToHexText(c.input);
    EXPECT_EQ(crc.low, c.crc & 0xFF);
    EXPECT_EQ(crc.high, c.crc >> 8);
  }
}

TEST(CalcCrc16, BufferFormCoversOnlyTheFirstCountBytes) {
  const ByteString digits = BytesOf("123456789XYZ");
  EXPECT_EQ(CalcCrc16(digits.data(), 9).value(), 0x6F91);
  EXPECT_EQ(CalcCrc16(digits.data(), 0).value(), 0xFFFF);
}

// Payload 05 gets length 3; the CRC of 03 05 is 0x8D7D, which goes out as 7D 8D.
TEST(MakeFrame, WorkedExamples) {
  EXPECT_EQ(MakeFrame(Bytes({0x05})), Bytes({0x03, 0x05, 0x7D, 0x8D}));
  EXPECT_EQ(MakeFrame(BytesOf("abc")), Bytes({0x05, 0x61, 0x62, 0x63, 0x9F, 0x35}));
}

// Length byte and CRC both match here, yet both tests refuse the frame because it is under four
// bytes.
TEST(MakeFrame, EmptyPayloadIsThreeBytesAndNotComplete) {
  const ByteString frame = MakeFrame({});
  const Crc16 crc = CalcCrc16(Bytes({0x02}));
  EXPECT_EQ(frame, Bytes({0x02, crc.low, crc.high}));
  EXPECT_FALSE(IsFrameComplete(frame));
  EXPECT_FALSE(IsFrameCrcValid(frame));
}

TEST(MakeFrame, EveryPayloadLengthPassesBothTests) {
  for (std::size_t n = 1; n <= MaxPayloadSize; ++n) {
    ByteString payload(n);
    for (std::size_t i = 0; i < n; ++i) payload[i] = static_cast<std::uint8_t>(i * 37 + n);
    const ByteString frame = MakeFrame(payload);
    // Stops the test on a wrong size, before the frame is indexed.
    ASSERT_EQ(frame.size(), n + 3);
    EXPECT_EQ(frame[0], n + 2);
    EXPECT_TRUE(IsFrameComplete(frame)) << n;
    EXPECT_TRUE(IsFrameCrcValid(frame)) << n;
  }
}

TEST(MakeFrame, RejectsPayloadTheLengthByteCannotDescribe) {
  EXPECT_THROW(MakeFrame(ByteString(MaxPayloadSize + 1)), std::length_error);
}

TEST(IsFrameComplete, LengthMustMatchFirstByteExactly) {
  struct Case {
    ByteString s;
    bool complete;
  };
  // The last two bytes are plain numbers, not a computed CRC, since the length alone decides here.
  const Case cases[] = {
      {Bytes({0x05, 1, 2, 3, 4, 5}), true},
      {Bytes({0x05, 1, 2, 3, 4, 5, 6}), false},     // extra byte behind
      {Bytes({0x00, 0x05, 1, 2, 3, 4, 5}), false},  // byte in front
      {Bytes({0x05, 1, 2, 3, 4}), false},           // short
      {Bytes({0x02, 1, 2}), false},                 // under 4 bytes though the length byte fits
      {{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsFrameComplete(c.s), c.complete) << ToHexText(c.s);
}

TEST(IsFrameCrcValid, ChecksOnlyTheTrailingCrc) {
  ByteString frame = MakeFrame(Bytes({0x00, 0x11, 0x22}));
  ByteString wrongLength = frame;
  // The right value is 5 for this six-byte frame. With the CRC recomputed over the false 9, only
  // the length test can notice.
  wrongLength[0] = 0x09;
  const Crc16 crc = CalcCrc16(wrongLength.data(), wrongLength.size() - 2);
  wrongLength[wrongLength.size() - 2] = crc.low;
  wrongLength[wrongLength.size() - 1] = crc.high;
  EXPECT_TRUE(IsFrameCrcValid(wrongLength));
  EXPECT_FALSE(IsFrameComplete(wrongLength));

  // Guards the low-byte-first order of the CRC.
  ByteString swapped = frame;
  std::swap(swapped[swapped.size() - 1], swapped[swapped.size() - 2]);
  EXPECT_FALSE(IsFrameCrcValid(swapped));
  EXPECT_FALSE(IsFrameCrcValid(Bytes({0x02, 0x40, 0xC0})));
}

// The leading zero must stay, or the text could not be split back into bytes.
TEST(ToHexText, UpperCaseTwoDigitsPerByte) {
  EXPECT_EQ(ToHexText(Bytes({0x0A, 0x1F})), "0A1F");
  EXPECT_EQ(ToHexText(Bytes({0x0A})), "0A");
  EXPECT_EQ(ToHexText(Bytes({0xFF})), "FF");
  EXPECT_EQ(ToHexText(Bytes({0x00, 0xAB, 0xCD, 0xEF})), "00ABCDEF");
  EXPECT_EQ(ToHexText(ByteString{}), "");
}

}  // namespace
}  // namespace uartburn
