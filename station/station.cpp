#include "station/station.h"

#include <QThread>

#include "station/port_download.h"

namespace uartburn::station {

struct Station::Slot {
  PortJob job;
  std::atomic<int> resumeGeneration{0};
  Broadcast wakes;  // a resume wakes the slot's thread at once
  std::unique_ptr<QThread> thread;
  SlotCounts counts;
};

Station::Station(StationConfig config, const FirmwareImage& image, Reporter& reporter)
    : config_(std::move(config)), image_(image), reporter_(reporter), quota_(config_.count) {
  // A freed place or the count reached: every waiting slot looks again at once.
  quota_.onChange = [this] {
    for (auto& slot : slots_) slot->wakes.CallAll();
  };
}

Station::~Station() {
  Stop();
  Wait();
}

void Station::Start() {
  if (started_) return;
  started_ = true;
  start_ = Clock::now();
  const std::size_t count = config_.labels.size();
  running_ = static_cast<int>(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto slot = std::make_unique<Slot>();
    PortJob& job = slot->job;
    job.index = i;
    job.label = config_.labels[i];
    job.device = config_.devices[i];
    job.image = &image_;
    job.reporter = &reporter_;
    job.syncTimeout = config_.syncTimeout;
    job.interrupted = &interrupted_;
    job.stops = &stops_;
    job.start = start_;
    job.trace = config_.trace;
    if (config_.count > 0) job.quota = &quota_;
    job.serials = config_.serials;
    job.boardMayBeLeft = config_.servedBefore.count(job.label) > 0;
    job.resultHooks = config_.resultHooks;
    job.hookRequired = config_.hookRequired;
    job.note = [this](const std::string& line) { reporter_.Note(line); };
    slots_.push_back(std::move(slot));
  }
  for (std::size_t i = 0; i < count; ++i) {
    Slot* slot = slots_[i].get();
    slot->thread.reset(QThread::create([this, slot] {
      slot->counts =
          RunStationSlot(slot->job, config_.settings, slot->resumeGeneration, &slot->wakes);
      if (--running_ == 0 && onFinished) onFinished();
    }));
    slot->thread->start();
  }
  if (count == 0 && onFinished) onFinished();
}

void Station::Stop() {
  interrupted_ = true;
  stops_.CallAll();
}

void Station::ResumeAll() {
  for (std::size_t i = 0; i < slots_.size(); ++i) Resume(i);
}

void Station::Resume(std::size_t slot) {
  if (slot >= slots_.size()) return;
  ++slots_[slot]->resumeGeneration;
  slots_[slot]->wakes.CallAll();
}

void Station::Wake(std::size_t slot) {
  if (slot < slots_.size()) slots_[slot]->wakes.CallAll();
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

double Station::Seconds() const {
  return started_ ? std::chrono::duration<double>(Clock::now() - start_).count() : 0.0;
}

}  // namespace uartburn::station
