/*
 * Decides whether a file can serve as a firmware image and gathers what a user should know about
 * it. LoadFirmwareImage runs the checks from cheap to costly: file type and size first, then the
 * content, its format and whether any block would be sent. The first failure throws an ImageError
 * and nothing is returned. The helpers work on bytes in memory, and the byte offsets of the
 * written area, derived once from the block numbers, serve both the warnings and the error texts.
 */
#include "download/image_checks.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "common/native_text.h"
#include "download/image_blocks.h"
#include "download/sha256.h"

namespace uartburn {
namespace {

namespace fs = std::filesystem;

// Blocks 12 to 125 of 1024 bytes cover offsets 0x03000 up to, but not including, 0x1F800.
constexpr std::size_t FirstWritten = static_cast<std::size_t>(FirstBlock) * BlockSize;
constexpr std::size_t EndWritten = static_cast<std::size_t>(LastBlock + 1) * BlockSize;

std::string Hex(std::size_t offset) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%05zX", offset);
  return text;
}

// Hex digits from `at` to the end of the line; -1 when another character comes first.
int HexDigitsToLineEnd(const ByteString& bytes, std::size_t at) {
  int digits = 0;
  for (; at < bytes.size() && bytes[at] != '\r' && bytes[at] != '\n'; ++at, ++digits) {
    if (!std::isxdigit(bytes[at])) return -1;
  }
  return digits;
}

}  // namespace

// Only the first line that is not blank is judged. It must be hex digits to its end, so a raw
// image that merely begins with ':' or 'S' still counts as raw.
ImageFormat DetectTextFormat(const ByteString& bytes) {
  std::size_t at = 0;
  while (at < bytes.size() &&
         (bytes[at] == ' ' || bytes[at] == '\r' || bytes[at] == '\n' || bytes[at] == '\t')) {
    ++at;
  }
  // With fewer than two bytes left there is no record, and the read of bytes[at + 1] below would
  // run past the end.
  if (at + 1 >= bytes.size()) return ImageFormat::Raw;
  // ":00000001FF" is the shortest HEX record: ten digits, an even count.
  if (bytes[at] == ':') {
    const int digits = HexDigitsToLineEnd(bytes, at + 1);
    if (digits >= 10 && digits % 2 == 0) return ImageFormat::IntelHex;
  }
  if (bytes[at] == 'S' && bytes[at + 1] >= '0' && bytes[at + 1] <= '9') {
    // The type digit is not counted: "S9030000FC" gives eight digits and is taken as an S-record.
    const int digits = HexDigitsToLineEnd(bytes, at + 2);
    if (digits >= 6 && digits % 2 == 0) return ImageFormat::SRecord;
  }
  return ImageFormat::Raw;
}

std::vector<UnwrittenRange> UnwrittenRanges(const ByteString& image) {
  struct Range {
    std::size_t begin, end;
    UnwrittenRange::Where where;
  };
  // The ends are exclusive. For an image shorter than the flash the last range ends before it
  // begins, so its loop never runs.
  const Range ranges[] = {
      {0, FirstWritten, UnwrittenRange::Where::BelowBlock12},
      {EndWritten, FlashSize, UnwrittenRange::Where::Blocks126To127},
      {FlashSize, image.size(), UnwrittenRange::Where::PastFlash},
  };
  std::vector<UnwrittenRange> found;
  for (const Range& r : ranges) {
    // The range's end stands for "nothing found", since the loop never reaches that offset.
    // Non-zero bytes at 0x10 and 0x200 give one entry from 0x10 to 0x200, whatever lies between
    // them.
    std::size_t first = r.end, last = 0;
    for (std::size_t i = r.begin; i < r.end && i < image.size(); ++i) {
      if (image[i] == 0) continue;
      if (first == r.end) first = i;
      last = i;
    }
    if (first != r.end) found.push_back({first, last, r.where});
  }
  return found;
}

std::vector<std::string> UnwrittenBytes(const ByteString& image) {
  std::vector<std::string> warnings;
  for (const UnwrittenRange& r : UnwrittenRanges(image)) {
    const char* why = r.where == UnwrittenRange::Where::BelowBlock12     ? "below block 12"
                      : r.where == UnwrittenRange::Where::Blocks126To127 ? "in blocks 126..127"
                                                                         : "past the 128 KiB flash";
    // Both ends shown are inclusive, hence the 1 taken off EndWritten.
    warnings.push_back("non-zero bytes at " + Hex(r.first) + ".." + Hex(r.last) + " (" + why +
                       ") are not written: a download writes offsets " + Hex(FirstWritten) + ".." +
                       Hex(EndWritten - 1) + " only");
  }
  return warnings;
}

FirmwareImage LoadFirmwareImage(const std::string& path, bool allowEmpty) {
  const std::string shown = ShownPath(DisplayPathOf(path));
  std::error_code error;
  // The overload with an error code does not throw for a missing or refused path, so the failure
  // can be reported as an ImageError below.
  const fs::file_status status = fs::status(NativePath(path), error);
  if (!fs::exists(status)) {
    // Not there is no error to every system's library; the wording stays the same everywhere.
    const bool notFound = !error || error == std::errc::no_such_file_or_directory;
    const std::error_code why =
        notFound ? std::make_error_code(std::errc::no_such_file_or_directory) : error;
    throw ImageError(FileErrorText(path, why), ImageError::Kind::Unreadable, why.value());
  }
  // Tested ahead of the general case, which would also catch a directory but describe it as a
  // FIFO, device or socket.
  if (fs::is_directory(status)) {
    throw ImageError(shown + " is a directory, not an image file", ImageError::Kind::NotAFile);
  }
  if (!fs::is_regular_file(status)) {
    // A FIFO would block for ever, a device could stream without end.
    throw ImageError(shown +
                         " is not a regular file (a FIFO, device or socket); give the image "
                         "file itself",
                     ImageError::Kind::NotAFile);
  }
  const std::uintmax_t size = fs::file_size(NativePath(path), error);
  if (error) {
    throw ImageError(FileErrorText(path, error), ImageError::Kind::Unreadable, error.value());
  }
  // Refuses a large file before any of it is read. ReadImageFile applies the limit again to the
  // bytes it really gets.
  if (size > MaxImageFileSize) {
    throw ImageError(shown + " is " + std::to_string(size) +
                         " bytes; a firmware image for the 128 KiB flash is at most 131072 bytes, "
                         "and files over 16 MiB are refused",
                     ImageError::Kind::TooLarge, 0, size);
  }

  FirmwareImage image;
  image.path = path;
  try {
    // Read to its end, not to its size: the size of a /proc or /sys file says nothing.
    image.bytes = ReadImageFile(path);
  } catch (const std::runtime_error& e) {
    // The caught exception carries only text, so the kind falls back to Unreadable with system
    // code 0, even when the read stopped at the size limit.
    throw ImageError(e.what());
  }
  // A truly empty file passes here and is dealt with by the check for something to write.
  if (size == 0 && !image.bytes.empty()) {
    throw ImageError(shown +
                         " is not a regular firmware file: its size is 0 bytes, yet reading it "
                         "gives data (a /proc or /sys file?); give the image file itself",
                     ImageError::Kind::NotAFile);
  }

  // Must come before the blocks are counted: the characters of a text file are non-zero bytes and
  // would count as blocks to write.
  switch (DetectTextFormat(image.bytes)) {
    case ImageFormat::IntelHex:
      throw ImageError(shown +
                           " is an Intel HEX file, not a raw image; convert it first, e.g. "
                           "objcopy -I ihex -O binary --gap-fill 0x00 " +
                           path + " image.bin (file offset 0 is the lowest address in it)",
                       ImageError::Kind::IntelHex);
    case ImageFormat::SRecord:
      throw ImageError(shown +
                           " is an S-record file, not a raw image; convert it first, e.g. "
                           "objcopy -I srec -O binary --gap-fill 0x00 " +
                           path + " image.bin (file offset 0 is the lowest address in it)",
                       ImageError::Kind::SRecord);
    case ImageFormat::Raw:
      break;
  }
  image.blocksToWrite = CountSentBlocks(image.bytes);
  // An image can be full of data and still fail here, when all its non-zero bytes lie outside
  // blocks 12..125. With allowEmpty it is returned with blocksToWrite at 0.
  if (image.blocksToWrite == 0 && !allowEmpty) {
    throw ImageError(shown + (image.bytes.empty() ? " is empty" : " has nothing to write") +
                         ": no non-zero byte in blocks 12..125 (offsets " + Hex(FirstWritten) +
                         ".." + Hex(EndWritten - 1) +
                         "); --allow-empty sends the opening and closing commands anyway",
                     ImageError::Kind::NothingToWrite);
  }
  image.warnings = UnwrittenBytes(image.bytes);
  image.unwritten = UnwrittenRanges(image.bytes);
  // The digest covers the whole file, including bytes the warnings list as not written.
  image.sha256 = Sha256Hex(image.bytes);
  return image;
}

}  // namespace uartburn
