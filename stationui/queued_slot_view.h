#pragma once

#include <QPointer>
#include <memory>
#include <mutex>
#include <vector>

#include "station/slot_view.h"
#include "stationui/station_page.h"

namespace uartburn::stationui {

// The slots' reports, carried from their threads to the page's thread as queued calls; the
// slots never wait for the window. Progress is coalesced per slot, so a busy station sends at
// most one progress call per slot for each turn of the window's event loop.
class QueuedSlotView : public station::SlotView {
 public:
  QueuedSlotView(StationPage& page, std::size_t slotCount);

  void Status(std::size_t slot, const station::SlotStatus& status) override;
  void AttemptStarted(std::size_t slot) override;
  void Progress(std::size_t slot, int sent, int total, double seconds) override;
  void Counts(std::size_t slot, const station::SlotCounts& counts) override;
  void Identity(std::size_t slot, const PortIdentity& identity) override;
  void HookEnded(std::size_t slot, int board, const station::HookOutcome& outcome,
                 const std::string& said) override;
  void RecordUnsaved(const std::string& why, const std::string& json) override;
  void LatencyNote(std::size_t slot, const LatencySetup& latency, const std::string& said) override;
  void Noted(const station::StationNote& note) override;
  void Note(const std::string& line) override;

 private:
  struct PendingProgress {
    bool pending = false;
    int sent = 0;
    int total = 0;
    double seconds = 0;
  };
  // Shared with the calls on their way, which may run after this view is gone.
  struct Pending {
    std::mutex mutex;
    std::vector<PendingProgress> progress;
  };
  template <typename Call>
  void Post(Call call);
  static void FlushProgress(StationPage& page, Pending& pending, std::size_t slot);

  QPointer<StationPage> page_;
  std::shared_ptr<Pending> pending_;
};

}  // namespace uartburn::stationui
