#pragma once

#include <cstddef>
#include <cstdint>

namespace uartburn {

// The loader's side of the wire, shared by the tool and the simulated device: the bare
// synchronisation byte, the opcodes and the block geometry.

constexpr std::uint8_t SyncByte = 0x2B;  // "+", sent bare, not framed

namespace opcode {
constexpr std::uint8_t Start = 0x02;
constexpr std::uint8_t BlockSelect = 0x03;
constexpr std::uint8_t BlockCheck = 0x04;
constexpr std::uint8_t SecondStart = 0x05;
constexpr std::uint8_t ChunkWrite = 0x06;
constexpr std::uint8_t Finish = 0x07;
constexpr std::uint8_t End = 0x08;
}  // namespace opcode

constexpr std::size_t FlashSize = 131072;  // 128 KiB
constexpr std::size_t BlockSize = 1024;
constexpr std::size_t ChunkSize = 128;
constexpr int ChunksPerBlock = 8;
constexpr int FirstBlock = 12;
constexpr int LastBlock = 125;
constexpr int BlocksWritten = LastBlock - FirstBlock + 1;  // 114
static_assert(ChunkSize * ChunksPerBlock == BlockSize, "a block is its chunks");
static_assert((LastBlock + 1) * BlockSize <= FlashSize, "every written block lies in the flash");

}  // namespace uartburn
