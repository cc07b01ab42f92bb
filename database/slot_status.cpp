/*
 * Keeps the newest state of each slot in memory and writes it to the database through one link.
 * Update() stores a state as wanted and wakes the thread, which calls Flush(); a state that was
 * written moves from wanted to written, and one that could not be stays wanted. The map and flags
 * are guarded by mutex_, the link by linkMutex_, which is taken first and held for a whole
 * Flush(), so Update() does not wait for a query.
 */
#include "database/slot_status.h"

#include <vector>

#include "station/json_line.h"

namespace uartburn::database {

SlotStatusWriter::SlotStatusWriter(LinkSettings link, std::string station,
                                   std::chrono::milliseconds spacing)
    : clocks_(link.clocks),
      station_(std::move(station)),
      spacing_(spacing),
      link_(std::move(link)) {}

SlotStatusWriter::~SlotStatusWriter() {
  Stop();
}

void SlotStatusWriter::Update(const SlotStatus& status) {
  {
    // Compared with the state still to be written, if there is one, else with the last one
    // written. SameAs() leaves out the time, so a repeated state causes no write.
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = slots_[status.slot];
    const std::optional<SlotStatus>& last = slot.wanted ? slot.wanted : slot.written;
    if (last && last->SameAs(status)) return;
    slot.wanted = status;
    changed_ = true;
  }
  wake_.notify_all();
}

std::size_t SlotStatusWriter::Flush(std::optional<std::chrono::steady_clock::time_point>* next,
                                    bool last) {
  std::lock_guard<std::mutex> working(linkMutex_);
  const auto now = clocks_.steady();
  std::vector<SlotStatus> due;
  std::optional<std::chrono::steady_clock::time_point> later;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [number, slot] : slots_) {
      if (!slot.wanted) continue;
      // With a spacing of 1 s, a slot written at 10.0 and changed at 10.3 is left for 11.0; the
      // earliest such time goes to `next`.
      if (!last && slot.writtenAt && now < *slot.writtenAt + spacing_) {
        const auto at = *slot.writtenAt + spacing_;
        if (!later || at < *later) later = at;
        continue;
      }
      due.push_back(*slot.wanted);
    }
  }
  std::size_t written = 0;
  for (const SlotStatus& s : due) {
    try {
      link_.With([&](PgConnection& c) {
        c.Exec("SELECT uartburn.set_slot_status($1, $2, $3, $4, $5, $6, $7, $8)",
               {station_, std::to_string(s.slot), s.port, s.state, s.cause,
                s.board ? Param(std::to_string(*s.board)) : Param(), s.lastResult,
                station::UtcText(s.time)});
      });
    } catch (const DatabaseError&) {
      break;  // the newest state stays wanted and goes out when the database answers
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = slots_[s.slot];
    slot.written = s;
    slot.writtenAt = now;
    // A newer state that came meanwhile stays wanted.
    if (slot.wanted && slot.wanted->SameAs(s)) {
      slot.wanted.reset();
    } else if (slot.wanted) {
      later = now + spacing_;
    }
    ++written;
  }
  if (next) *next = later;
  return written;
}

void SlotStatusWriter::Start() {
  thread_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<std::chrono::steady_clock::time_point> next;
    while (!stopping_) {
      // Without a time from Flush() the thread looks again after 5 seconds, which also retries a
      // failed write.
      const auto wait = next ? *next - clocks_.steady() : std::chrono::seconds(5);
      wake_.wait_for(lock, wait, [this] { return changed_ || stopping_; });
      changed_ = false;
      lock.unlock();
      Flush(&next);
      lock.lock();
    }
  });
}

void SlotStatusWriter::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
    Flush(nullptr, true);
  }
}

}  // namespace uartburn::database
