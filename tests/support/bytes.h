/*
 * Converts number lists and text to byte strings, and byte strings back to text, one byte per
 * element.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "protocol/byte_string.h"

namespace uartburn::testing {

inline ByteString Bytes(std::initializer_list<int> values) {
  ByteString bytes;
  // The cast keeps the low eight bits, so 0x1FF is stored as 0xFF.
  for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
  return bytes;
}

inline ByteString BytesOf(const std::string& text) {
  return ByteString(text.begin(), text.end());
}

inline std::string TextOf(const ByteString& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace uartburn::testing
