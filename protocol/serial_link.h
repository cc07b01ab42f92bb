#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "protocol/byte_string.h"
#include "protocol/event_loop.h"
#include "protocol/serial_port.h"

namespace uartburn {

// Transaction results: 0 and any device status (0x01..0xFF) come from a valid reply. The local
// codes "0", "1", "3" share that range, as the loader's hosts have always had them; the ones
// below lie outside it, so no device status can be taken for them.
constexpr int ResultSuccess = 0x00;
constexpr int ResultTimeout = 0x30;
constexpr int ResultBadCrc = 0x31;
constexpr int ResultBusy = 0x33;
constexpr int ResultPortClosed = 0x100;   // the port was closed (by its user); nothing was sent
constexpr int ResultLineLost = 0x101;     // the device went away; no reply can come
constexpr int ResultInterrupted = 0x102;  // the wait was interrupted (Interrupt())

constexpr Milliseconds ReplyWait{1500};

// The middle one of `times` (the lower middle of an even count); zero when there is none.
Clock::duration Median(std::vector<Clock::duration> times);

// How many more bytes complete the reply frame that `received` begins: 0 when its length byte
// is not known yet (nothing received, or a leading 0x00 that the next notification drops) or
// when no byte more can complete it.
std::size_t ReplyBytesStillDue(const ByteString& received);

// Receive buffer, the port's open state and the send-and-wait command transaction over one port.
class SerialLink {
 public:
  // Installs ApdComPort1Trigger and the line-lost handler on the port; the destructor removes
  // them.
  SerialLink(SerialPort& port, EventLoop& events);
  ~SerialLink();
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // Closes the port, then opens it under `name`. Throws PortError; a failed open leaves it closed.
  void Open(const std::string& name);
  // Closes the port. Not a loss of the line: LineLost() stays false.
  void Close();
  bool IsOpen() const { return port_.IsOpen(); }
  std::string PortName() const { return port_.PortName(); }

  // Sends bytes as they are (the bare synchronisation byte). False when the port is closed.
  // Throws PortError when the port fails under the send.
  bool SendRaw(const ByteString& bytes);

  // True once the device went away under the open port, until the next Open().
  bool LineLost() const { return lineLost_; }
  const std::string& LostReason() const { return lostReason_; }
  // How it was lost, as the port tells (Other where it cannot).
  SerialPort::Loss LostHow() const { return lostHow_; }
  // Runs once the link has noted a loss of the line (after a waiting transaction has seen it).
  std::function<void(const std::string& reason)> OnLineLost;

  // Makes a waiting SendCommand return ResultInterrupted at its next wake, or the next one
  // return it before sending anything. Open() clears it. The one call safe from any thread
  // (the caller then wakes the link's event loop).
  void Interrupt();

  // The receive handler: takes `count` bytes into RxBuffer, then drops one leading 0x00.
  void ApdComPort1Trigger(int message, std::size_t count);

  // Sends one frame built by MakeFrame and waits up to ReplyWait for exactly one reply frame.
  // Returns the reply's status byte or a local code. A port error while sending propagates.
  int SendCommand(const ByteString& frame);

  // On: once a reply's length byte is in, SendCommand tells the port how many bytes are still
  // due (SerialPort::ExpectBytes), so the wait wakes when they are all there instead of at
  // every byte; the outcomes are the same. Off (the default) keeps a wake-up per notification.
  void SetWaitForWholeReplies(bool on) { wholeReplies_ = on; }
  // On: once a reply's length byte is in, SendCommand sleeps for about the time the bytes still
  // due take on the line (ByteTime each, half a byte less) before it looks again, so a reply that
  // trickles in a byte at a time wakes the thread about twice instead of at every byte; the
  // deadline and the outcomes stay as they are. Where the event loop cannot sleep that briefly it
  // waits as before. Off (the default) keeps the wait per notification.
  void SetPaceReplyWaits(bool on) { paceReplies_ = on; }
  // One byte's time on the line: start bit, 8 data bits, stop bit at LineBaud.
  static constexpr Clock::duration ByteTime = std::chrono::duration_cast<Clock::duration>(
      std::chrono::nanoseconds(10'000'000'000) / LineBaud);
  // How often SendCommand's wait has woken from the event loop so far.
  std::uint64_t WaitWakes() const { return waitWakes_; }

  // How long valid replies took, from the command's send to the reply's last byte taken, for the
  // transactions since the last ClearReplyTimes() (at most MaxReplyTimes of them).
  const std::vector<Clock::duration>& ReplyTimes() const { return replyTimes_; }
  void ClearReplyTimes() { replyTimes_.clear(); }
  static constexpr std::size_t MaxReplyTimes = 1 << 16;

  // When the receive handler last took bytes; the clock's epoch before any came.
  Clock::time_point LastReceived() const { return lastReceived_; }

  // Received bytes; after a valid reply, the reply's hex text.
  ByteString RxBuffer;
  // True exactly while SendCommand waits.
  bool Busy = false;
  // How many leading 0x00 bytes the receive handler has dropped so far, so that a reader
  // scanning RxBuffer incrementally can tell how far its contents moved.
  std::uint64_t LeadingZerosDropped = 0;

 private:
  void NoteLineLost(const std::string& reason);
  // Sleeps through the rest of a reply whose length byte is in; true when it slept.
  bool SleepThroughRest(Clock::time_point deadline);

  SerialPort& port_;
  EventLoop& events_;
  bool lineLost_ = false;
  std::string lostReason_;
  SerialPort::Loss lostHow_ = SerialPort::Loss::Other;
  std::atomic<bool> interrupted_{false};
  bool wholeReplies_ = false;
  bool paceReplies_ = false;
  std::size_t sleptAt_ = 0;  // how much of the reply was in at the last such sleep
  std::uint64_t waitWakes_ = 0;
  std::vector<Clock::duration> replyTimes_;
  Clock::time_point lastReceived_{};
};

}  // namespace uartburn
