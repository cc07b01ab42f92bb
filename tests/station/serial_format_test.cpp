/*
 * Follows a serial number from typed text to its place in a flash image. The format is parsed
 * first, because it decides how a value is read, how large it may be, and how its bytes and text
 * come out. The stamping test then puts such bytes into an image and checks that they lie in
 * blocks that get written.
 */
#include "station/serial_format.h"

#include <gtest/gtest.h>

#include "station/serial_stamp.h"

namespace uartburn::station {
namespace {

TEST(SerialFormat, EachFormatLaysOutItsValueAndSaysItsText) {
  const struct {
    std::string format, value;
    ByteString bytes;
    std::string text;
  } cases[] = {
      {"u32le", "0x11223344", {0x44, 0x33, 0x22, 0x11}, "287454020"},
      {"u32be", "287454020", {0x11, 0x22, 0x33, 0x44}, "287454020"},
      {"u32le", "4294967295", {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
      {"u64le", "0x0102030405060708", {8, 7, 6, 5, 4, 3, 2, 1}, "72623859790382856"},
      {"ascii:6", "42", {'0', '0', '0', '0', '4', '2'}, "000042"},
      {"ascii:2", "99", {'9', '9'}, "99"},
      {"hex:6", "0x0011223300", {0x00, 0x00, 0x11, 0x22, 0x33, 0x00}, "00:00:11:22:33:00"},
      {"hex:6", "00:11:22:33:44:5a", {0x00, 0x11, 0x22, 0x33, 0x44, 0x5A}, "00:11:22:33:44:5A"},
      {"hex:3", "0a-0b-0c", {0x0A, 0x0B, 0x0C}, "0A:0B:0C"},
      {"hex:1", "12", {12}, "0C"},  // without separators a number, as everywhere
  };
  // The typed base does not matter to the result: 0x11223344 and 287454020 are one value, and
  // u32le stores it as 44 33 22 11. Short values are padded at the front, so 42 in ascii:6 becomes
  // 000042.
  for (const auto& c : cases) {
    const SerialFormat format = ParseSerialFormat(c.format);
    const std::uint64_t value = ParseSerialValue(format, c.value);
    EXPECT_EQ(EncodeSerial(format, value), c.bytes) << c.format << " " << c.value;
    EXPECT_EQ(SerialText(format, value), c.text) << c.format << " " << c.value;
  }
}

TEST(SerialFormat, RefusesFormatsAndValuesThatDoNotFit) {
  // The largest 64-bit value has 20 decimal digits and fills 8 bytes, which is why ascii:21 and
  // hex:9 are refused.
  for (const std::string bad : {"u16le", "ascii:0", "ascii:21", "hex:9", "hex:", "hex:x", ""}) {
    EXPECT_THROW(ParseSerialFormat(bad), SerialError) << bad;
  }
  const struct {
    std::string format, value;
  } cases[] = {
      {"u32le", "4294967296"},
      {"u32be", "0x100000000"},
      {"u64le", "18446744073709551616"},  // one past 2^64 - 1
      {"ascii:3", "1000"},
      {"hex:2", "0x10000"},
      {"hex:6", "00:11:22:33:44"},  // five bytes for six
      {"hex:6", "00:11:22:33:44:55:66"},
      {"u32le", "-1"},
      {"u32le", "12a"},
      {"u32le", ""},
      {"u32le", "0x"},
      {"hex:2", "0g:11"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(ParseSerialValue(ParseSerialFormat(c.format), c.value), SerialError)
        << c.format << " " << c.value;
  }
  EXPECT_EQ(MaxSerialValue(ParseSerialFormat("u64le")), ~std::uint64_t{0});
  // Twenty digits could spell numbers beyond 64 bits, so the limit is that of the integer, not 20
  // nines.
  EXPECT_EQ(MaxSerialValue(ParseSerialFormat("ascii:20")), ~std::uint64_t{0});
}

TEST(SerialStamp, TheValueMustLieInTheWrittenBlocksAndReachTheBoard) {
  EXPECT_EQ(SerialPlacementProblem(0x3000, 4), "");
  EXPECT_EQ(SerialPlacementProblem(0x1F7FC, 4), "");  // its last byte is the last one written
  // An empty string means the place is fine. The allowed range is 0x3000 up to but not including
  // 0x1F800: this value starts one byte early, and four bytes at 0x1F7FD would end one byte late.
  EXPECT_NE(SerialPlacementProblem(0x2FFF, 4), "");
  EXPECT_NE(SerialPlacementProblem(0x1F7FD, 4), "");
  EXPECT_NE(SerialPlacementProblem(0x1F800, 1), "");

  // A short file is extended; the value's block is no longer empty, so it is written.
  const ByteString image(0x3400, 0x00);
  const ByteString stamped = StampSerial(image, 0x5010, {0x11, 0x22});
  ASSERT_EQ(stamped.size(), 0x5012u);
  EXPECT_EQ(stamped[0x5010], 0x11);
  EXPECT_EQ(stamped[0x5011], 0x22);
  EXPECT_EQ(UnwrittenSerialProblem(stamped, 0x5010, 2), "");
  // Straddling two empty blocks with its zero bytes in the second: that part would be skipped.
  const ByteString straddling = StampSerial(image, 0x53FF, {0x01, 0x00});
  // Blocks are 0x400 bytes, so 0x53FF is the last byte of block 20 and the zero at 0x5400 opens
  // block 21.
  EXPECT_NE(UnwrittenSerialProblem(straddling, 0x53FF, 2).find("block 21"), std::string::npos);
  // An all-zero value leaves its own block empty too, so it is reported even without straddling.
  EXPECT_NE(UnwrittenSerialProblem(StampSerial(image, 0x5000, {0, 0, 0, 0}), 0x5000, 4), "");
}

}  // namespace
}  // namespace uartburn::station
