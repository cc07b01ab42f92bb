#pragma once

#include <cstddef>

#include "protocol/byte_string.h"
#include "protocol/frame_codec.h"
#include "protocol/loader_protocol.h"

namespace uartburn {

constexpr std::size_t ImageSize = FlashSize;  // the image before any file is loaded

// Block `b` of the image; offsets beyond the image's end read as 0x00.
ByteString ReadBlock(const ByteString& image, int block);

// All 1024 bytes are 0x00.
bool IsEmptyBlock(const ByteString& block);

// CRC over the block with every byte complemented.
Crc16 BlockCheckValue(const ByteString& block);

// How many of blocks FirstBlock..LastBlock are not empty.
int CountSentBlocks(const ByteString& image);

// The first block from `block` to LastBlock that is not empty; -1 when none is left.
int NextSentBlock(const ByteString& image, int block);

// The first block from `block` to LastBlock that is empty (a download skips it); -1 when none
// is left.
int NextSkippedBlock(const ByteString& image, int block);

}  // namespace uartburn
