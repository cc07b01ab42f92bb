#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/byte_string.h"

namespace uartburn {

// SHA-256 of bytes given in pieces. The digest can be read at any point and adding goes on
// after it, so one pass over a text gives the digests of its starts.
class Sha256 {
 public:
  void Add(const std::uint8_t* bytes, std::size_t size);
  void Add(const std::string& text) {
    Add(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }
  // Of everything added so far, as 64 lower-case hex digits.
  std::string Hex() const;

 private:
  std::array<std::uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<std::uint8_t, 64> chunk_{};  // the bytes after the last whole chunk
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

// SHA-256 of `bytes` as 64 lower-case hex digits: what a record says the board received.
std::string Sha256Hex(const ByteString& bytes);

}  // namespace uartburn
