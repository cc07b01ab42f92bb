#include "download/download.h"

#include <exception>
#include <string>

#include "download/announcement_search.h"
#include "download/download_keys.h"
#include "protocol/frame_codec.h"

namespace uartburn {

ByteString StartPayload() {
  return {opcode::Start, StartKey[0], StartKey[1]};
}
ByteString SecondStartPayload() {
  return {opcode::SecondStart};
}
ByteString BlockSelectPayload(int block) {
  return {opcode::BlockSelect, static_cast<std::uint8_t>(block)};
}
ByteString ChunkWritePayload(int chunk, const ByteString& block) {
  ByteString payload;
  payload.reserve(2 + ChunkSize);
  payload.push_back(opcode::ChunkWrite);
  payload.push_back(static_cast<std::uint8_t>(chunk));
  const auto begin = block.begin() + static_cast<std::ptrdiff_t>(chunk * ChunkSize);
  payload.insert(payload.end(), begin, begin + static_cast<std::ptrdiff_t>(ChunkSize));
  return payload;
}
ByteString BlockCheckPayload() {
  return {opcode::BlockCheck};
}
ByteString FinishPayload() {
  return {opcode::Finish, FinishKey[0], FinishKey[1]};
}
ByteString EndPayload() {
  return {opcode::End};
}

namespace {

// Characters 5 to 8 of the check reply's hex text: the two bytes behind the status byte.
constexpr std::size_t CheckTextOffset = 4;
constexpr std::size_t CheckTextLength = 4;
// A reply holding check bytes is at least 6 bytes: length, status, two check bytes, CRC.
constexpr std::size_t MinCheckReplyText = 2 * 6;

class Procedure {
 public:
  Procedure(SerialLink& link, DownloadHost& host, bool& stopRequested, ByteString image)
      : link_(link), host_(host), stop_(stopRequested), image_(std::move(image)) {}

  DownloadOutcome Run() {
    try {
      return Steps();
    } catch (const PortError& e) {
      // The port failed under a send: its text is the one message; no "下载失败" after it.
      return ErrorEnding({ReasonKind::PortError, 0, e.what()});
    } catch (const std::exception& e) {
      // Not the port's doing (out of memory, a fault of ours): said as it is, not as a port
      // error.
      return ErrorEnding({ReasonKind::Other, 0, e.what()});
    }
  }

 private:
  DownloadOutcome Steps() {
    stop_ = false;
    link_.RxBuffer.clear();
    host_.SetDownloadEnabled(false);
    host_.SetStopEnabled(true);

    outcome_.step = DownloadStep::Synchronisation;
    AnnouncementSearch announcement;
    for (;;) {
      // A line that went away answers no more "+"; sending on would never end.
      if (link_.LineLost()) return LineLostEnding();
      link_.SendRaw({SyncByte});
      host_.PumpEvents();
      host_.Sleep(StepSleep);
      if (announcement.Found(link_.RxBuffer, link_.LeadingZerosDropped)) break;
      if (stop_) return StopEnding();
    }

    host_.SetProgressMaximum(ProgressMaximum);
    host_.SetProgressPosition(0);
    host_.ShowProgress();
    host_.PumpEvents();
    host_.StepProgress(ProgressStep);
    link_.RxBuffer.clear();  // the announcement itself is not interpreted

    if (!Command(DownloadStep::Start, StartPayload())) return FailureEnding();
    if (!host_.ImageForBoard(image_)) {
      return ErrorEnding({ReasonKind::Other, 0, "no image for the board"});
    }
    host_.Started();
    if (!Command(DownloadStep::SecondStart, SecondStartPayload())) return FailureEnding();

    const int toSend = CountSentBlocks(image_);
    const bool pauseAtSkipped = host_.PausesAtSkippedBlocks();
    for (int b = FirstBlock; b <= LastBlock; ++b) {
      outcome_.block = b;
      outcome_.chunk = -1;
      outcome_.step = DownloadStep::BlockSelect;
      if (stop_) return StopBeforeBlock(b);
      if (host_.ProgressPosition() == ProgressMaximum) host_.SetProgressPosition(0);
      const ByteString block = ReadBlock(image_, b);
      const bool empty = IsEmptyBlock(block);
      if (!empty || pauseAtSkipped) host_.Sleep(StepSleep);
      host_.PumpEvents();

      if (empty) {
        host_.StepProgress(ProgressStep);
        continue;
      }
      const Crc16 check = BlockCheckValue(block);
      if (!Command(DownloadStep::BlockSelect, BlockSelectPayload(b))) return FailureEnding();
      for (int k = 0; k < ChunksPerBlock; ++k) {
        outcome_.chunk = k;
        if (!Command(DownloadStep::ChunkWrite, ChunkWritePayload(k, block))) {
          return FailureEnding();
        }
        if (stop_) {
          // Seen after a chunk: the failure ending, with its message.
          outcome_.reason = {ReasonKind::Stopped, 0, ""};
          return FailureEnding();
        }
        host_.PumpEvents();
      }
      outcome_.chunk = -1;
      if (!Command(DownloadStep::BlockCheck, BlockCheckPayload(), false)) return FailureEnding();
      if (const ReasonKind mismatch = CheckValueMismatch(check); mismatch != ReasonKind::None) {
        outcome_.reason = {mismatch, 0, ""};
        return FailureEnding();
      }
      host_.StepProgress(ProgressStep);
      ++outcome_.blocksSent;
      host_.BlockSent(b, outcome_.blocksSent, toSend);
    }

    outcome_.block = -1;
    if (!Command(DownloadStep::Finish, FinishPayload(), false)) {
      return FailureEnding(/*hideProgress=*/false);
    }
    EndButtons();
    host_.SetProgressPosition(ProgressMaximum);
    host_.PumpEvents();
    host_.Sleep(StepSleep);
    host_.HideProgress();
    outcome_.step = DownloadStep::End;
    link_.SendCommand(MakeFrame(EndPayload()));  // its result is not looked at
    outcome_.reason = {};
    return outcome_;
  }

  // Sends one command; false on a non-zero result, which becomes the outcome's reason. Steps
  // the bar on success when asked.
  bool Command(DownloadStep step, const ByteString& payload, bool stepProgress = true) {
    outcome_.step = step;
    const int result = link_.SendCommand(MakeFrame(payload));
    outcome_.reason = ReasonForResult(result);
    if (result != ResultSuccess) return false;
    if (stepProgress) host_.StepProgress(ProgressStep);
    return true;
  }

  ReasonKind CheckValueMismatch(const Crc16& check) const {
    const ByteString& reply = link_.RxBuffer;
    // A reply frame under 6 bytes has no check bytes behind its status; its own CRC would be
    // compared instead.
    if (reply.size() < MinCheckReplyText) return ReasonKind::ShortCheckReply;
    const std::string got(reply.begin() + CheckTextOffset,
                          reply.begin() + CheckTextOffset + CheckTextLength);
    return got == ToHexText(ByteString{check.low, check.high}) ? ReasonKind::None
                                                               : ReasonKind::CheckMismatch;
  }

  void EndButtons() {
    // A closed port is never reopened, so Download is offered only while it is open.
    host_.SetDownloadEnabled(link_.IsOpen());
    host_.SetStopEnabled(false);
  }

  // A stop at the start of block `b` is placed at the next block that would have been sent:
  // skipped blocks are no place in the image, and with none left the finish was next.
  DownloadOutcome StopBeforeBlock(int b) {
    outcome_.block = NextSentBlock(image_, b);
    if (outcome_.block < 0) outcome_.step = DownloadStep::Finish;
    return StopEnding();
  }

  DownloadOutcome StopEnding() {
    EndButtons();
    outcome_.reason = {ReasonKind::Stopped, 0, ""};
    return outcome_;
  }

  DownloadOutcome ErrorEnding(DownloadReason reason) {
    host_.ShowError(reason.text);
    EndButtons();
    host_.HideProgress();
    outcome_.reason = std::move(reason);
    return outcome_;
  }

  // The device went away: the loss is the one message, ended as a port error under a send.
  DownloadOutcome LineLostEnding(int resultCode = 0) {
    return ErrorEnding({ReasonKind::LineLost, resultCode, link_.LostReason(),
                        link_.LostHow() == SerialPort::Loss::HungUp});
  }

  // "下载失败"; the finish command's failure leaves the bar as it was.
  DownloadOutcome FailureEnding(bool hideProgress = true) {
    if (outcome_.reason.kind == ReasonKind::LineLost) {
      return LineLostEnding(outcome_.reason.resultCode);
    }
    EndButtons();
    if (hideProgress) host_.HideProgress();
    host_.ShowWarning(DownloadFailedText);
    return outcome_;
  }

  SerialLink& link_;
  DownloadHost& host_;
  bool& stop_;
  ByteString image_;  // replaced by the host's only before the first block
  DownloadOutcome outcome_;
};

}  // namespace

DownloadOutcome RunDownload(SerialLink& link, DownloadHost& host, bool& StopRequested,
                            ByteString image) {
  return Procedure(link, host, StopRequested, std::move(image)).Run();
}

}  // namespace uartburn
