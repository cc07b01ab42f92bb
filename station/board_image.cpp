/*
 * Prepares what one board receives: the plain image, or a copy stamped with a serial value, with
 * that copy's hash and block count. TakeBoardImage fills a BoardImage before the download, and
 * AddSerial later carries its values into the record. An unset `serial` means the plain image, so
 * it is set last, once the copy has passed its check.
 */
#include "station/board_image.h"

#include <algorithm>

#include "download/image_blocks.h"
#include "download/sha256.h"
#include "station/serial_stamp.h"

namespace uartburn::station {

std::string TakeBoardImage(SerialAllocator* serials, const FirmwareImage& image, BoardImage& board,
                           const SerialTaker& taker, RunProblem* why) {
  // Clears the previous board's value, so every early return below leaves `serial` unset.
  board = {};
  if (!serials) return "";
  RunProblem unused;
  RunProblem& problem = why ? *why : unused;
  try {
    // No value means that the allocator has run out, which is reported as a reason and not thrown.
    std::optional<SerialValue> value = serials->Take(taker);
    if (!value) {
      problem = serials->UsedUpProblem();
      return serials->UsedUpReason();
    }
    const SerialSettings& settings = serials->Settings();
    board.stamped = StampSerial(image.bytes, settings.offset, value->bytes);
    if (const std::string unwritten =
            UnwrittenSerialProblem(board.stamped, settings.offset, value->bytes.size());
        !unwritten.empty()) {
      serials->GiveBack(*value);  // never sent
      // The division gives the block in which the value starts: an offset anywhere in the third
      // block gives 2, and the search for a skipped block begins there.
      const int block =
          NextSkippedBlock(board.stamped, static_cast<int>(settings.offset / BlockSize));
      problem = {RunProblem::Kind::SerialUnwritable, {value->text, std::to_string(block)}};
      return "serial " + value->text + " cannot be written: " + unwritten;
    }
    board.sha256 = Sha256Hex(board.stamped);
    board.blocks = CountSentBlocks(board.stamped);
    board.serial = std::move(value);
  } catch (const SerialError& e) {
    problem = e.problem;
    return e.what();
  }
  return "";
}

int BlocksPerBoard(const FirmwareImage& image, const SerialAllocator* serials) {
  if (!serials) return image.blocksToWrite;
  const SerialSettings& settings = serials->Settings();
  // A non-zero sample makes the value's blocks count as sent without using up a real serial. A
  // width of 0 or less still gives one byte, and a negative one cannot turn into a huge size.
  const ByteString value(static_cast<std::size_t>(std::max(1, settings.format.width)), 0x5A);
  return CountSentBlocks(StampSerial(image.bytes, settings.offset, value));
}

void AddSerial(AttemptRecord& record, const BoardImage& board, SerialUse use) {
  if (!board.serial) return;
  record.serial = board.serial->text;
  record.serialUse = SerialUseName(use);
  record.sentSha256 = board.sha256;
  record.blocksTotal = board.blocks;
}

}  // namespace uartburn::station
