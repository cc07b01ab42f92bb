#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "download/image_checks.h"
#include "station/board_image.h"
#include "station/board_quota.h"
#include "station/result_hooks.h"
#include "station/serial_allocator.h"
#include "station/station_slot.h"

namespace uartburn::station {

// What one slot holds for its boards beyond the download: a place of --count, the serial value
// of the board in place (or the next one), and the wait for a required result hook; and so
// what keeps the slot from its next board. Each part is optional. Used from the slot's thread.
class SlotHolds {
 public:
  struct Parts {
    std::size_t slot = 0;
    const FirmwareImage* image = nullptr;
    BoardQuota* quota = nullptr;
    SerialAllocator* serials = nullptr;
    ResultHooks* resultHooks = nullptr;
    bool hookRequired = false;
    std::string label;  // the port as given, in the journal of serial takes
  };
  explicit SlotHolds(Parts parts) : parts_(parts) {}
  // Gives back a value taken for a board that never came, and a place of the count.
  ~SlotHolds();
  SlotHolds(const SlotHolds&) = delete;
  SlotHolds& operator=(const SlotHolds&) = delete;

  // StationSlot::Hooks::hold: why the slot takes no (next) board now.
  std::optional<StationSlot::Hold> Hold(StationSlot::InPlace inPlace);
  // StationSlot::Hooks::takeForBoard: the board's serial value, unless it has one.
  std::string TakeForBoard(int board);
  // StationSlot::Hooks::serialPause: the pause for a value that could not be had.
  StationSlot::Hold SerialPause(const std::string& why) const;
  // StationSlot::Hooks::pauseLifted: a pause on the database away ends once a value can be
  // taken again.
  bool PauseLifted(const SlotStatus& status) const;
  // StationSlot::Hooks::resumed: a value a failed board held over the pause is rejected, since
  // the board in place now may be another one; its next attempt takes a new one.
  void Resumed();
  // StationSlot::Hooks::boardEnded: the value and the place were that board's.
  void BoardEnded(StationSlot::BoardEnd end);
  // For the line that says what became of the board's value (`use`, not held): lets the
  // journal go of the value, to run once that line is in the log. Until then a crash leaves
  // the value in the journal, and the next start lists it as unknown. Empty without a value.
  std::function<void()> SettleWhenSaved(SerialUse use) const;

  // The image for the next attempt.
  const ByteString& Image() const {
    return board_ ? board_->Bytes(*parts_.image) : parts_.image->bytes;
  }
  // Why no serial value could be had, last time none could (NoSerialLeft), as data.
  const RunProblem& Refusal() const { return refusal_; }
  // The board's serial image, if one is taken.
  const BoardImage* Board() const { return board_ ? &*board_ : nullptr; }

 private:
  std::optional<StationSlot::Hold> HookHold(StationSlot::InPlace inPlace) const;
  std::optional<StationSlot::Hold> Claim(StationSlot::InPlace inPlace);
  std::string TakeSerial(int board);

  Parts parts_;
  bool claimed_ = false;
  bool onBoard_ = false;  // the claimed place's board is being flashed
  std::optional<BoardImage> board_;
  RunProblem refusal_;
};

}  // namespace uartburn::station
