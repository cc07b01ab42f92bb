/*
 * Converts serial values between the text a user types, the number the program counts with, the
 * bytes in the flash and the text shown in records. ParseSerialFormat yields the kind and width
 * that the other functions work from. ParseSerialValue holds a value to MaxSerialValue, and
 * EncodeSerial relies on that limit, as it does not check the value itself. EncodeSerial and
 * SerialText call each other, but for different kinds: ascii bytes are made from the text, hex
 * text from the bytes.
 */
#include "station/serial_format.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace uartburn::station {
namespace {

// `prefix` is the length of the part before N, so "ascii:12" with 6 leaves "12". A number too
// large for strtol comes back as its maximum and fails the test against `max`.
int Width(const std::string& text, std::size_t prefix, int max, const std::string& name) {
  const std::string digits = text.substr(prefix);
  char* end = nullptr;
  const long n = std::strtol(digits.c_str(), &end, 10);
  if (digits.empty() || *end != '\0' || n < 1 || n > max) {
    throw SerialError(
        "--serial-format " + name + ":N needs N from 1 to " + std::to_string(max) + ", got '" +
            text + "'",
        {RunProblem::Kind::SerialFormatWidth, {"--serial-format", text, std::to_string(max)}});
  }
  return static_cast<int>(n);
}

// The cast matters: isxdigit is undefined for a negative char, which a non-ASCII byte can be.
bool HexDigit(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// "00:11:22" or "00-11-22": the bytes of a hex:N value, most significant first.
bool ParseBytePairs(const std::string& text, std::uint64_t& value, int& bytes) {
  value = 0;
  bytes = 0;
  // Each step covers two digits and a separator. Text must end right after a pair, so "00:" fails
  // on the next round when no pair follows.
  for (std::size_t at = 0;; at += 3) {
    if (at + 2 > text.size() || !HexDigit(text[at]) || !HexDigit(text[at + 1])) return false;
    // Eight pairs fill the 64 bits; a ninth would shift the first one out.
    if (++bytes > 8) return false;
    // "00:11:22" builds up 0, then 0x11, then 0x1122, which is 4386.
    value = value << 8 | std::strtoul(text.substr(at, 2).c_str(), nullptr, 16);
    if (at + 2 == text.size()) return true;
    if (text[at + 2] != ':' && text[at + 2] != '-') return false;
  }
}

}  // namespace

SerialFormat ParseSerialFormat(const std::string& text) {
  if (text == "u32le") return {SerialFormat::Kind::U32Le, 4};
  if (text == "u32be") return {SerialFormat::Kind::U32Be, 4};
  if (text == "u64le") return {SerialFormat::Kind::U64Le, 8};
  if (text.rfind("ascii:", 0) == 0) return {SerialFormat::Kind::Ascii, Width(text, 6, 20, "ascii")};
  if (text.rfind("hex:", 0) == 0) return {SerialFormat::Kind::Hex, Width(text, 4, 8, "hex")};
  throw SerialError(
      "unknown --serial-format '" + text + "'; use u32le, u32be, u64le, ascii:N or hex:N",
      {RunProblem::Kind::BadSerialFormat, {"--serial-format", text}});
}

std::uint64_t MaxSerialValue(const SerialFormat& format) {
  switch (format.kind) {
    case SerialFormat::Kind::U32Le:
    case SerialFormat::Kind::U32Be:
      return std::numeric_limits<std::uint32_t>::max();
    case SerialFormat::Kind::U64Le:
      return std::numeric_limits<std::uint64_t>::max();
    case SerialFormat::Kind::Ascii: {
      // Ten to the power of 20 does not fit in 64 bits, so ascii:20 is limited by the integer
      // instead. Narrower widths can be computed: ascii:3 gives 1000 - 1 = 999.
      if (format.width >= 20) return std::numeric_limits<std::uint64_t>::max();
      std::uint64_t max = 1;
      for (int i = 0; i < format.width; ++i) max *= 10;
      return max - 1;
    }
    case SerialFormat::Kind::Hex:
      // Shifting a 64-bit number by 64 is undefined, so width 8 is handled apart. For hex:2 the
      // result is 65536 - 1 = 65535.
      return format.width >= 8 ? std::numeric_limits<std::uint64_t>::max()
                               : (std::uint64_t{1} << (8 * format.width)) - 1;
  }
  return 0;
}

std::uint64_t ParseSerialValue(const SerialFormat& format, const std::string& text) {
  std::uint64_t value = 0;
  int pairs = 0;
  // Text that is not well-formed pairs goes on to the number parsing below, which refuses it there
  // with the general message.
  if (format.kind == SerialFormat::Kind::Hex && text.find_first_of(":-") != std::string::npos &&
      ParseBytePairs(text, value, pairs)) {
    if (pairs != format.width) {
      throw SerialError("'" + text + "' has " + std::to_string(pairs) + " bytes; hex:" +
                            std::to_string(format.width) + " takes " + std::to_string(format.width),
                        {RunProblem::Kind::SerialValueBytes,
                         {"", text, std::to_string(pairs), std::to_string(format.width)}});
    }
    // No check against the maximum is needed, since a matching number of pairs cannot exceed the
    // width.
    return value;
  }
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  bool allDigits = !digits.empty();
  // Every character is checked first because strtoull itself would accept leading blanks, a sign
  // or a second 0x.
  for (const char c : digits) {
    allDigits = allDigits && (hex ? HexDigit(c) : std::isdigit(static_cast<unsigned char>(c)));
  }
  // strtoull sets errno only on failure, so an old ERANGE has to be cleared. Without the test,
  // 18446744073709551616 would be taken as the largest u64le value.
  errno = 0;
  char* end = nullptr;
  value = allDigits ? std::strtoull(digits.c_str(), &end, hex ? 16 : 10) : 0;
  if (!allDigits || errno == ERANGE) {
    throw SerialError("'" + text + "' is no serial value (a decimal number or 0x hex" +
                          std::string(format.kind == SerialFormat::Kind::Hex
                                          ? ", or bytes such as 00:11:22:33:44:55)"
                                          : ")"),
                      {RunProblem::Kind::BadSerialValue, {"", text}});
  }
  if (value > MaxSerialValue(format)) {
    throw SerialError("'" + text + "' does not fit the serial format (at most " +
                          std::to_string(MaxSerialValue(format)) + ")",
                      {RunProblem::Kind::SerialValueTooLarge,
                       {"", text, std::to_string(MaxSerialValue(format))}});
  }
  return value;
}

ByteString EncodeSerial(const SerialFormat& format, std::uint64_t value) {
  ByteString bytes(static_cast<std::size_t>(format.width));
  switch (format.kind) {
    case SerialFormat::Kind::U32Le:
    case SerialFormat::Kind::U64Le:
      // Lowest byte first: 0x01020304 as u32le becomes 04 03 02 01.
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = (value >> (8 * i)) & 0xFF;
      break;
    case SerialFormat::Kind::U32Be:
    case SerialFormat::Kind::Hex:
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Fills from the back so that the highest byte comes first: 0x0102 as hex:2 becomes 01 02.
        bytes[bytes.size() - 1 - i] = (value >> (8 * i)) & 0xFF;
      }
      break;
    case SerialFormat::Kind::Ascii: {
      const std::string text = SerialText(format, value);
      bytes.assign(text.begin(), text.end());
      break;
    }
  }
  return bytes;
}

std::string SerialText(const SerialFormat& format, std::uint64_t value) {
  if (format.kind == SerialFormat::Kind::Ascii) {
    std::string digits = std::to_string(value);
    // Pads with zeros on the left but never cuts: 42 as ascii:6 becomes "000042".
    if (digits.size() < static_cast<std::size_t>(format.width)) {
      digits.insert(0, static_cast<std::size_t>(format.width) - digits.size(), '0');
    }
    return digits;
  }
  if (format.kind == SerialFormat::Kind::Hex) {
    static const char* const Digits = "0123456789ABCDEF";
    std::string text;
    // The bytes arrive highest first, so 17 as hex:2 reads "00:11", with a colon before each pair
    // except the first.
    for (const std::uint8_t b : EncodeSerial(format, value)) {
      if (!text.empty()) text += ':';
      text += Digits[b >> 4];
      text += Digits[b & 0xF];
    }
    return text;
  }
  return std::to_string(value);
}

}  // namespace uartburn::station
