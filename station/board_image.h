#pragma once

#include <optional>
#include <string>

#include "download/image_checks.h"
#include "station/attempt_record.h"
#include "station/serial_allocator.h"
#include "station/slot_view.h"

namespace uartburn::station {

// The image as one board gets it: with the board's own serial value, when one is written.
struct BoardImage {
  std::optional<SerialValue> serial;
  ByteString stamped;
  std::string sha256;
  int blocks = 0;  // to write, with the value's block

  const ByteString& Bytes(const FirmwareImage& image) const {
    return serial ? stamped : image.bytes;
  }
  std::optional<std::string> SerialText() const {
    return serial ? std::optional<std::string>(serial->text) : std::nullopt;
  }
  int BlocksOr(int fallback) const { return serial ? blocks : fallback; }
};

// Takes the next value of `serials` (none: the image as it is) into `board`; the reason when
// none can be written, before anything is sent. A value that could not be written is given
// back. `why`, where given, gets the reason as data.
std::string TakeBoardImage(SerialAllocator* serials, const FirmwareImage& image, BoardImage& board,
                           const SerialTaker& taker = {}, RunProblem* why = nullptr);

// How many blocks a board's download writes: the image's, with the block(s) of its serial value
// when values are written (a value of non-zero bytes, as almost every value is).
int BlocksPerBoard(const FirmwareImage& image, const SerialAllocator* serials);

// The board's value in its record, with what became of it.
void AddSerial(AttemptRecord& record, const BoardImage& board, SerialUse use);

}  // namespace uartburn::station
