/*
 * Each registration adds its interrupt to a shared map under a fresh id and erases it when
 * destroyed, all under one mutex; a null broadcast registers nothing.
 */
#include "cli/stop_broadcast.h"

namespace uartburn::cli {

StopBroadcast::Registration::Registration(StopBroadcast* broadcast, Interrupt interrupt)
    : broadcast_(broadcast) {
  if (broadcast_ == nullptr) return;
  std::lock_guard<std::mutex> lock(broadcast_->mutex_);
  id_ = broadcast_->nextId_++;
  broadcast_->interrupts_.emplace(id_, std::move(interrupt));
}

StopBroadcast::Registration::~Registration() {
  if (broadcast_ == nullptr) return;
  std::lock_guard<std::mutex> lock(broadcast_->mutex_);
  broadcast_->interrupts_.erase(id_);
}

void StopBroadcast::StopAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The lock is held during the calls, so an interrupt must not create or destroy a registration
  // of this broadcast.
  for (auto& entry : interrupts_) entry.second();
}

}  // namespace uartburn::cli
