#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "download/image_file.h"
#include "protocol/byte_string.h"

namespace uartburn {

// An image file that cannot be used; the message names it and says what to do.
class ImageError : public std::runtime_error {
 public:
  // The same as data, for a front end in another language.
  enum class Kind {
    Unreadable,  // not there or cannot be read: `systemCode` says why (0: not known)
    NotAFile,    // a directory, FIFO, device or socket, or a /proc-like file
    TooLarge,    // `size` bytes
    IntelHex,    // a text format, not a raw image
    SRecord,
    NothingToWrite,  // empty, or no non-zero byte in the blocks that are written
  };
  explicit ImageError(const std::string& message, Kind kind_ = Kind::Unreadable,
                      int systemCode_ = 0, unsigned long long size_ = 0)
      : std::runtime_error(message), kind(kind_), systemCode(systemCode_), size(size_) {}
  Kind kind;
  int systemCode;
  unsigned long long size;
};

enum class ImageFormat { Raw, IntelHex, SRecord };
// Intel HEX (":" records) and S-record ("S0".."S9" records) are text, not raw images.
ImageFormat DetectTextFormat(const ByteString& bytes);

// Non-zero bytes that a download does not write: the first and last offset of a range.
struct UnwrittenRange {
  enum class Where { BelowBlock12, Blocks126To127, PastFlash };
  std::size_t first = 0, last = 0;
  Where where = Where::BelowBlock12;
};
// Where `image` holds non-zero bytes that a download does not write, one per range: below
// block 12, from block 126 to the end of the flash, and past the flash.
std::vector<UnwrittenRange> UnwrittenRanges(const ByteString& image);
// The same in words, one text per range.
std::vector<std::string> UnwrittenBytes(const ByteString& image);

struct FirmwareImage {
  std::string path;
  ByteString bytes;
  std::string sha256;  // of the file's bytes
  int blocksToWrite = 0;
  std::vector<std::string> warnings;      // bytes that are not written
  std::vector<UnwrittenRange> unwritten;  // the same as data
};

// Reads and checks the image before any port is opened: a regular file of at most
// MaxImageFileSize, raw (not HEX or S-record), with something to write in blocks 12..125
// unless `allowEmpty`. Throws ImageError.
FirmwareImage LoadFirmwareImage(const std::string& path, bool allowEmpty);

}  // namespace uartburn
