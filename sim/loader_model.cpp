/*
 * Plays a board's loader: bytes go in, replies come out with the delay after which they are due,
 * and sending them on time is left to the caller. Receive waits for sync bytes, then cuts the
 * stream into frames; Frame checks the CRC and either has Execute carry the command out or answers
 * with a planned error, and ApplyFaults spoils the reply last. Execute accepts commands in a fixed
 * order: start, second start, then select, chunks and check for each block, then finish and end.
 * After construction the flash changes only at a block check.
 */
#include "sim/loader_model.h"

#include <algorithm>

#include "protocol/frame_codec.h"
#include "protocol/loader_protocol.h"

namespace uartburn::sim {
namespace {

// The length byte does not count itself: the shortest frame is length, opcode and two CRC bytes.
// Frame reads payload[0] unchecked and relies on this minimum.
constexpr std::uint8_t MinLengthByte = 3;  // a frame is at least 4 bytes

ByteString StatusFrame(std::uint8_t status) {
  return MakeFrame({status});
}

}  // namespace

LoaderModel::LoaderModel(LoaderConfig config)
    : config_(std::move(config)), flash_(FlashSize, 0xFF) {
  // A shorter initial flash leaves the rest erased (0xFF); a longer one is cut at FlashSize.
  const std::size_t n = std::min(config_.initialFlash.size(), FlashSize);
  std::copy_n(config_.initialFlash.begin(), n, flash_.begin());
}

ByteString LoaderModel::Announcement() {
  return MakeFrame({'U', 'B', 'L', 'D', 'R', 1, 0, 0});
}

// Ends the session but leaves the flash and the occurrence counts alone, so a fault planned for a
// later occurrence can still strike in the next session.
void LoaderModel::Reset() {
  state_ = State::WaitSync;
  plusSeen_ = 0;
  partial_.clear();
}

std::vector<Reply> LoaderModel::Receive(const ByteString& bytes, Clock::time_point now) {
  std::vector<Reply> out;
  // A frame left unfinished for this long is dropped; otherwise the next command would be taken
  // for its missing bytes. The test comes before lastByte_ is renewed, or the silence would always
  // read as zero.
  if (!partial_.empty() && now - lastByte_ >= PartialFrameSilence) partial_.clear();
  if (!bytes.empty()) lastByte_ = now;
  for (std::uint8_t byte : bytes) {
    if (state_ == State::WaitSync) {
      if (byte == SyncByte) OnSyncByte(out);
      continue;
    }
    if (partial_.empty()) {
      // No command has a 0x2B length byte, so "+" at a frame boundary is the tool starting over.
      if (byte == SyncByte) {
        if (commandsSinceSync_ == 0) continue;  // more "+" sent before ours arrived
        // Reset clears plusSeen_ first, so this "+" counts as the first of the new session; with a
        // syncAfter above 1, more must follow before the announcement.
        Reset();
        OnSyncByte(out);
        continue;
      }
      // Answered at once and dropped, without starting a frame: the next byte is read as a length
      // byte again.
      if (byte < MinLengthByte) {
        out.push_back({StatusFrame(status::BadLength), config_.turnaround});
        continue;
      }
    }
    partial_.push_back(byte);
    // A length byte of 3 completes the frame at 4 bytes.
    if (partial_.size() == static_cast<std::size_t>(partial_[0]) + 1) {
      const ByteString frame = std::move(partial_);
      partial_.clear();
      Frame(frame, out);
    }
  }
  return out;
}

void LoaderModel::OnSyncByte(std::vector<Reply>& out) {
  ++plusSeen_;
  if (config_.silent || plusSeen_ < config_.syncAfter) return;
  state_ = State::Idle;
  commandsSinceSync_ = 0;
  out.push_back({Announcement(), config_.turnaround});
}

void LoaderModel::Frame(const ByteString& frame, std::vector<Reply>& out) {
  ++framesReceived_;
  // The increment stands first, so a frame with a bad CRC counts as well, and the command after it
  // is no longer the first.
  const bool first = ++commandsSinceSync_ == 1 && state_ == State::Idle;
  // The opcode of a damaged frame cannot be relied on, so this returns before occurrences_ is
  // touched and planned faults keep their place.
  if (!IsFrameCrcValid(frame)) {
    out.push_back({StatusFrame(status::BadCrc), config_.turnaround, first});
    return;
  }
  const ByteString payload(frame.begin() + 1, frame.end() - 2);
  const std::uint8_t opcode = payload[0];
  const int occurrence = ++occurrences_[opcode];

  Reply reply{{}, config_.turnaround, first};
  // A planned error status replaces the command: Execute does not run and the state stays as it
  // was, so a repeat can succeed, unless the fault matches that occurrence too.
  if (const ReplyFault* f = FaultFor(opcode, occurrence, FaultKind::Status)) {
    reply.bytes = StatusFrame(f->status);
  } else {
    ByteString replyPayload;
    replyPayload.reserve(3);
    // Keeps the status's place, so that the check bytes Execute appends land behind it.
    replyPayload.push_back(0);
    replyPayload[0] = Execute(payload, replyPayload);
    reply.finished = opcode == opcode::Finish && replyPayload[0] == status::Ok;
    reply.bytes = MakeFrame(replyPayload);
  }
  bool drop = false;
  // The command has been carried out by now. After a dropped reply to a chunk write, for example,
  // nextChunk_ has moved on, and the same chunk sent again is answered OutOfSequence.
  ApplyFaults(opcode, occurrence, reply, drop);
  if (!drop) out.push_back(std::move(reply));
}

// The cases test the length before reading arguments, then the state, then the values. A refused
// command changes nothing, so the session can go on from where it stood.
std::uint8_t LoaderModel::Execute(const ByteString& payload, ByteString& reply) {
  const std::size_t n = payload.size();
  switch (payload[0]) {
    case opcode::Start:
      if (n != 3) return status::BadLength;
      if (state_ != State::Idle) return status::OutOfSequence;
      if (payload[1] != config_.startKey[0] || payload[2] != config_.startKey[1]) {
        return status::BadKey;
      }
      state_ = State::Started;
      return status::Ok;
    case opcode::SecondStart:
      if (n != 1) return status::BadLength;
      if (state_ != State::Started) return status::OutOfSequence;
      state_ = State::Ready;
      return status::Ok;
    case opcode::BlockSelect:
      if (n != 2) return status::BadLength;
      if (state_ != State::Ready) return status::OutOfSequence;
      if (payload[1] < FirstBlock || payload[1] > LastBlock) return status::BadBlock;
      block_ = payload[1];
      nextChunk_ = 0;
      blockBuffer_.assign(BlockSize, 0x00);
      state_ = State::InBlock;
      return status::Ok;
    case opcode::ChunkWrite:
      if (n != 2 + ChunkSize) return status::BadLength;
      // The limit on nextChunk_ keeps a chunk numbered just past the last one from being copied
      // beyond the end of blockBuffer_.
      if (state_ != State::InBlock || nextChunk_ >= ChunksPerBlock || payload[1] != nextChunk_) {
        return status::OutOfSequence;
      }
      std::copy(payload.begin() + 2, payload.end(),
                blockBuffer_.begin() + static_cast<std::ptrdiff_t>(nextChunk_ * ChunkSize));
      ++nextChunk_;
      return status::Ok;
    case opcode::BlockCheck: {
      if (n != 1) return status::BadLength;
      if (state_ != State::InBlock || nextChunk_ != ChunksPerBlock) return status::OutOfSequence;
      ByteString complemented(blockBuffer_);
      for (std::uint8_t& b : complemented) b = static_cast<std::uint8_t>(b ^ 0xFF);
      const Crc16 check = CalcCrc16(complemented);
      // The block is committed before the tool can compare the check bytes, so a wrong or lost
      // check does not undo it. Back in Ready, the same block can be selected and written again.
      std::copy(blockBuffer_.begin(), blockBuffer_.end(),
                flash_.begin() + static_cast<std::ptrdiff_t>(block_ * BlockSize));
      ++blocksCommitted_;
      state_ = State::Ready;
      reply.push_back(check.low);
      reply.push_back(check.high);
      return status::Ok;
    }
    case opcode::Finish:
      if (n != 3) return status::BadLength;
      if (state_ != State::Ready) return status::OutOfSequence;
      if (payload[1] != config_.finishKey[0] || payload[2] != config_.finishKey[1]) {
        return status::BadKey;
      }
      state_ = State::Finished;
      return status::Ok;
    case opcode::End:
      if (n != 1) return status::BadLength;
      if (state_ != State::Finished) return status::OutOfSequence;
      ++endsSeen_;
      Reset();
      return status::Ok;
    default:
      return status::UnknownOpcode;
  }
}

// Where several faults of one kind match, the first in the list wins.
const ReplyFault* LoaderModel::FaultFor(std::uint8_t opcode, int occurrence, FaultKind kind) const {
  for (const ReplyFault& f : config_.faults) {
    if (f.kind == kind && f.opcode == opcode && (f.occurrence == 0 || f.occurrence == occurrence)) {
      return &f;
    }
  }
  return nullptr;
}

void LoaderModel::ApplyFaults(std::uint8_t opcode, int occurrence, Reply& reply, bool& drop) const {
  ByteString& bytes = reply.bytes;
  // Six bytes are length, status, two check bytes and two CRC bytes, so error replies, with four,
  // are passed over. The frame is rebuilt with a valid CRC, which is why the swap has to precede
  // CorruptCrc.
  if (FaultFor(opcode, occurrence, FaultKind::SwapCheck) && bytes.size() == 6) {
    bytes = MakeFrame({bytes[1], bytes[3], bytes[2]});
  }
  // Must run before a suffix is added, while the last byte still belongs to the CRC.
  if (FaultFor(opcode, occurrence, FaultKind::CorruptCrc)) bytes.back() ^= 0xFF;
  if (const ReplyFault* f = FaultFor(opcode, occurrence, FaultKind::Delay)) reply.delay += f->delay;
  if (const ReplyFault* f = FaultFor(opcode, occurrence, FaultKind::Prefix)) {
    bytes.insert(bytes.begin(), f->bytes.begin(), f->bytes.end());
  }
  if (const ReplyFault* f = FaultFor(opcode, occurrence, FaultKind::Suffix)) {
    bytes.insert(bytes.end(), f->bytes.begin(), f->bytes.end());
  }
  drop = FaultFor(opcode, occurrence, FaultKind::Drop) != nullptr;
}

}  // namespace uartburn::sim
