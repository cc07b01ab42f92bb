/*
 * Puts short names on the byte strings exchanged with the loader. Both functions check a frame
 * before reading its fields, and a command's arguments are shown only when its length proves they
 * are there.
 */
#include "station/frame_names.h"

#include <cstdio>

#include "protocol/frame_codec.h"
#include "protocol/loader_protocol.h"

namespace uartburn::station {
namespace {

std::string HexByte(std::uint8_t b) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", b);
  return text;
}

}  // namespace

std::string DescribeCommand(const ByteString& s) {
  if (s == ByteString{SyncByte}) return "sync";
  if (!IsFrameComplete(s) || !IsFrameCrcValid(s)) return "bytes";
  // Counts the opcode at s[1] too: a start of 6 bytes has payload 3, its arguments being s[2] and
  // s[3]. The completeness check above keeps the subtraction from wrapping.
  const std::size_t payload = s.size() - 3;
  switch (s[1]) {
    case opcode::Start:
      return payload == 3 ? "start " + HexByte(s[2]) + " " + HexByte(s[3]) : "start";
    case opcode::SecondStart:
      return "second start";
    case opcode::BlockSelect:
      return payload == 2 ? "block select " + std::to_string(s[2]) : "block select";
    case opcode::ChunkWrite:
      // At least 2, not exactly: the data behind the number varies in length.
      return payload >= 2 ? "chunk write " + std::to_string(s[2]) : "chunk write";
    case opcode::BlockCheck:
      return "block check";
    case opcode::Finish:
      return payload == 3 ? "finish " + HexByte(s[2]) + " " + HexByte(s[3]) : "finish";
    case opcode::End:
      return "end";
    default:
      return "opcode 0x" + HexByte(s[1]);
  }
}

std::string DescribeReply(const ByteString& frame, std::uint8_t afterOpcode) {
  // Comes before the CRC check, so an announcement is named whatever its bytes.
  if (afterOpcode == 0) return "announcement";
  if (!IsFrameCrcValid(frame)) return "bad CRC";
  std::string text = "status 0x" + HexByte(frame[1]);
  if (afterOpcode == opcode::BlockCheck && frame.size() >= 6) {
    text += " check " + HexByte(frame[2]) + " " + HexByte(frame[3]);
  }
  return text;
}

}  // namespace uartburn::station
