#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

#include "protocol/byte_string.h"
#include "protocol/loader_protocol.h"

namespace uartburn::sim {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

constexpr Milliseconds PartialFrameSilence{100};

// Status bytes the loader answers with; none clashes with the tool's local codes 0x30..0x34.
namespace status {
constexpr std::uint8_t Ok = 0x00;
constexpr std::uint8_t BadCrc = 0xE1;
constexpr std::uint8_t BadKey = 0xE2;
constexpr std::uint8_t BadBlock = 0xE3;
constexpr std::uint8_t OutOfSequence = 0xE4;
constexpr std::uint8_t UnknownOpcode = 0xE5;
constexpr std::uint8_t BadLength = 0xE6;
}  // namespace status

enum class FaultKind {
  Status,      // answer with `status` instead of carrying out the command
  CorruptCrc,  // flip the reply's last CRC byte
  SwapCheck,   // block check reply: check bytes high first (frame CRC still valid)
  Delay,       // send the reply `delay` later
  Drop,        // send no reply
  Prefix,      // send `bytes` before the reply
  Suffix,      // send `bytes` after the reply
};

// Applies to the `occurrence`-th frame (counted from 1 over the model's life) with `opcode`;
// occurrence 0 means every one.
struct ReplyFault {
  std::uint8_t opcode = 0;
  int occurrence = 0;
  FaultKind kind = FaultKind::Drop;
  std::uint8_t status = 0;
  Milliseconds delay{0};
  ByteString bytes;
};

struct LoaderConfig {
  std::array<std::uint8_t, 2> startKey{};
  std::array<std::uint8_t, 2> finishKey{};
  int syncAfter = 1;    // the N-th "+" is answered
  bool silent = false;  // never answer "+"
  Milliseconds turnaround{0};
  std::vector<ReplyFault> faults;
  ByteString initialFlash;  // empty: all 0xFF
};

struct Reply {
  ByteString bytes;
  Milliseconds delay{0};        // from the moment the command's last byte arrived
  bool toFirstCommand = false;  // answers the first frame after the announcement (the start)
  bool finished = false;        // a finish command was carried out: its ok
};

// The device's loader, byte in, replies out; no I/O and no clock of its own.
class LoaderModel {
 public:
  explicit LoaderModel(LoaderConfig config);

  // Bytes that arrived at `now`. Returns the replies they caused, in order.
  std::vector<Reply> Receive(const ByteString& bytes, Clock::time_point now);
  // The link went away: back to waiting for "+", a partial frame forgotten.
  void Reset();

  const ByteString& Flash() const { return flash_; }
  int FramesReceived() const { return framesReceived_; }
  // "+" bytes seen since the session last started over.
  int SyncBytesSeen() const { return plusSeen_; }
  int EndsSeen() const { return endsSeen_; }
  int BlocksCommitted() const { return blocksCommitted_; }
  // Inside a frame: some of its bytes are in, not all.
  bool MidFrame() const { return !partial_.empty(); }

  static ByteString Announcement();

 private:
  enum class State { WaitSync, Idle, Started, Ready, InBlock, Finished };

  void OnSyncByte(std::vector<Reply>& out);
  void Frame(const ByteString& frame, std::vector<Reply>& out);
  // Carries out a command; returns the status and appends the bytes behind it to `reply`.
  std::uint8_t Execute(const ByteString& payload, ByteString& reply);
  const ReplyFault* FaultFor(std::uint8_t opcode, int occurrence, FaultKind kind) const;
  void ApplyFaults(std::uint8_t opcode, int occurrence, Reply& reply, bool& drop) const;

  LoaderConfig config_;
  ByteString flash_;
  State state_ = State::WaitSync;
  int plusSeen_ = 0;
  int commandsSinceSync_ = 0;
  ByteString partial_;
  Clock::time_point lastByte_{};
  int block_ = 0;
  int nextChunk_ = 0;
  ByteString blockBuffer_;
  std::map<std::uint8_t, int> occurrences_;
  int framesReceived_ = 0;
  int endsSeen_ = 0;
  int blocksCommitted_ = 0;
};

}  // namespace uartburn::sim
