/*
 * Keeps actions under rising ids and runs them on the thread that calls CallAll. The mutex is held
 * meanwhile, so a Registration's destructor waits for running actions, and an action must not
 * register, unregister or call CallAll itself.
 */
#include "station/broadcast.h"

namespace uartburn::station {

Broadcast::Registration::Registration(Broadcast* broadcast, Action action) : broadcast_(broadcast) {
  if (broadcast_ == nullptr) return;
  std::lock_guard<std::mutex> lock(broadcast_->mutex_);
  id_ = broadcast_->nextId_++;
  broadcast_->actions_.emplace(id_, std::move(action));
}

Broadcast::Registration::~Registration() {
  if (broadcast_ == nullptr) return;
  std::lock_guard<std::mutex> lock(broadcast_->mutex_);
  broadcast_->actions_.erase(id_);
}

void Broadcast::CallAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entry : actions_) entry.second();
}

}  // namespace uartburn::station
