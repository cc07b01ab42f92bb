#include "stationui/queued_slot_view.h"

#include <QCoreApplication>
#include <cstdio>

#include "stationui/status_words.h"

namespace uartburn::stationui {

QueuedSlotView::QueuedSlotView(StationPage& page, std::size_t slotCount)
    : page_(&page), pending_(std::make_shared<Pending>()) {
  pending_->progress.resize(slotCount);
}

template <typename Call>
void QueuedSlotView::Post(Call call) {
  // A call for a page that is gone is dropped with the page's pending events.
  QMetaObject::invokeMethod(page_.data(), std::move(call), Qt::QueuedConnection);
}

void QueuedSlotView::Status(std::size_t slot, const station::SlotStatus& status) {
  Post([page = page_, slot, status] {
    if (page) page->ShowStatus(slot, status);
  });
}

void QueuedSlotView::AttemptStarted(std::size_t slot) {
  Post([page = page_, slot] {
    if (page) page->ShowAttemptStarted(slot);
  });
}

void QueuedSlotView::Progress(std::size_t slot, int sent, int total, double seconds) {
  {
    std::lock_guard<std::mutex> lock(pending_->mutex);
    if (slot >= pending_->progress.size()) return;
    PendingProgress& p = pending_->progress[slot];
    const bool queued = p.pending;
    p = {true, sent, total, seconds};
    if (queued) return;  // the call on its way takes the newest figures
  }
  Post([page = page_, pending = pending_, slot] {
    if (page) FlushProgress(*page, *pending, slot);
  });
}

void QueuedSlotView::FlushProgress(StationPage& page, Pending& pending, std::size_t slot) {
  PendingProgress p;
  {
    std::lock_guard<std::mutex> lock(pending.mutex);
    p = pending.progress[slot];
    pending.progress[slot].pending = false;
  }
  page.ShowProgress(slot, p.sent, p.total, p.seconds);
}

void QueuedSlotView::Counts(std::size_t slot, const station::SlotCounts& counts) {
  Post([page = page_, slot, counts] {
    if (page) page->ShowCounts(slot, counts);
  });
}

void QueuedSlotView::Identity(std::size_t slot, const PortIdentity& identity) {
  Post([page = page_, slot, identity] {
    if (page) page->ShowIdentity(slot, identity);
  });
}

void QueuedSlotView::HookEnded(std::size_t slot, int board, const station::HookOutcome& outcome,
                               const std::string&) {
  // On its slot's tile, not in the header's one line that every slot's hook would overwrite.
  Post([page = page_, slot, board, outcome] {
    if (page) page->ShowHook(slot, board, outcome);
  });
}

void QueuedSlotView::RecordUnsaved(const std::string& why, const std::string& json) {
  // Kept on standard error, as the command line keeps it; the tiles and the header say in
  // words that records cannot be saved, and stop saying it once they are.
  std::lock_guard<std::mutex> lock(pending_->mutex);
  std::fprintf(stderr, "uartburn-station: %s\nuartburn-station: unsaved record: %s\n", why.c_str(),
               json.c_str());
  std::fflush(stderr);
}

void QueuedSlotView::LatencyNote(std::size_t slot, const LatencySetup& latency,
                                 const std::string& said) {
  Post([page = page_, slot, timerMs = latency.latencyTimerMs, said] {
    if (page) page->ShowLatencyNote(slot, timerMs, said);
  });
}

void QueuedSlotView::Noted(const station::StationNote& note) {
  // Worded from its fields on the header; in full on standard error too, as a terminal has it.
  if (!WindowInEnglish()) {
    std::lock_guard<std::mutex> lock(pending_->mutex);
    std::fprintf(stderr, "uartburn-station: %s\n", note.said.c_str());
    std::fflush(stderr);
  }
  Post([page = page_, note] {
    if (page) page->ShowStationNote(note);
  });
}

void QueuedSlotView::Note(const std::string& line) {
  // A note has no typed form: in English it is shown as it is; in another language the header
  // says where it went, and it goes to standard error in full.
  if (!WindowInEnglish()) {
    std::lock_guard<std::mutex> lock(pending_->mutex);
    std::fprintf(stderr, "uartburn-station: %s\n", line.c_str());
    std::fflush(stderr);
  }
  Post([page = page_, line] {
    if (page) {
      page->ShowNote(Own(line, QCoreApplication::translate(
                                   "StationHeader",
                                   "the station wrote a note to its standard error (the terminal "
                                   "or the journal)")));
    }
  });
}

}  // namespace uartburn::stationui
