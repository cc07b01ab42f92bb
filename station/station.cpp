/*
 * Runs each job's slot on a QThread of its own, which other threads reach through a resume counter
 * and a broadcast. The slots are all made in the constructor and each sits behind its own pointer,
 * so the threads can keep plain pointers to them.
 */
#include "station/station.h"

#include <QThread>

namespace uartburn::station {

struct Station::Slot {
  PortJob job;
  std::atomic<int> resumeGeneration{0};
  Broadcast wakes;  // a resume wakes the slot's thread at once
  std::unique_ptr<QThread> thread;
  SlotCounts counts;
};

Station::Station(std::vector<PortJob> jobs) {
  for (PortJob& job : jobs) {
    slots_.push_back(std::make_unique<Slot>());
    slots_.back()->job = std::move(job);
  }
}

Station::~Station() {
  Wait();
}

void Station::Start() {
  if (started_) return;
  started_ = true;
  // Set in full before the first thread starts, or a slot ending early could reach zero too soon.
  running_ = static_cast<int>(slots_.size());
  for (auto& owned : slots_) {
    Slot* slot = owned.get();
    slot->thread.reset(QThread::create([this, slot] {
      slot->counts = RunStationSlot(slot->job, slot->resumeGeneration, &slot->wakes);
      // The counts are stored before the decrement, so onFinished can read every slot's final
      // counts.
      if (--running_ == 0 && onFinished) onFinished();
    }));
    slot->thread->start();
  }
  // Without slots no thread would report the end.
  if (slots_.empty() && onFinished) onFinished();
}

void Station::ResumeAll() {
  for (std::size_t i = 0; i < slots_.size(); ++i) Resume(i);
}

void Station::Resume(std::size_t slot) {
  if (slot >= slots_.size()) return;
  // Counted before the wake, so the woken thread finds the new number.
  ++slots_[slot]->resumeGeneration;
  slots_[slot]->wakes.CallAll();
}

void Station::Wake(std::size_t slot) {
  if (slot < slots_.size()) slots_[slot]->wakes.CallAll();
}

void Station::WakeAll() {
  for (auto& slot : slots_) slot->wakes.CallAll();
}

void Station::Wait() {
  for (auto& slot : slots_) {
    if (slot->thread) slot->thread->wait();
  }
}

std::vector<SlotCounts> Station::Counts() const {
  std::vector<SlotCounts> counts;
  for (const auto& slot : slots_) counts.push_back(slot->counts);
  return counts;
}

}  // namespace uartburn::station
