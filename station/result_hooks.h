#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "station/hook_outcome.h"

namespace uartburn::station {

// One run of --on-result for one record.
struct HookJob {
  std::size_t slot = 0;
  std::string port;        // as given
  std::string recordJson;  // the record as the log holds it: the hook's standard input
  std::string result;      // "ok", "failed", "stopped"
  std::string serial;      // empty: none
  int board = 1;
  int attempt = 1;
  std::string recordId;  // the record's record_id: what a replay of a hook not run looks up
};

using HookRunner = std::function<HookOutcome(const HookJob&)>;

// "exit 0 in 0.12 s" / "exit 3 in 0.10 s" / "killed after 10.0 s (timeout)".
std::string DescribeHook(const HookOutcome& outcome);

// Runs the hooks of every slot, one slot's after another in their order, each slot on a thread
// of its own: a slow hook never holds up a download, nor another slot's hooks. A slot whose
// hook failed keeps the failure until it is cleared (--on-result-required pauses on it).
class ResultHooks {
 public:
  // `ended` runs on the slot's hook thread after each hook.
  ResultHooks(std::size_t slots, HookRunner run,
              std::function<void(const HookJob&, const HookOutcome&)> ended);
  // Runs the hooks still queued, then ends the threads.
  ~ResultHooks();
  ResultHooks(const ResultHooks&) = delete;
  ResultHooks& operator=(const ResultHooks&) = delete;

  void Submit(HookJob job);
  // A hook of the slot is queued or running.
  bool Pending(std::size_t slot) const;
  // What the slot's last failed hook said, until cleared.
  std::optional<std::string> Failure(std::size_t slot) const;
  void ClearFailure(std::size_t slot);
  // Blocks until no hook is queued or running and every onSettled call has returned.
  void WaitIdle();
  // As WaitIdle(), but only until `deadline`; whether the hooks are idle.
  bool WaitIdleUntil(std::chrono::steady_clock::time_point deadline);
  // Blocks until fewer than `running` hooks run, or none is queued or running; the hooks
  // running then.
  int WaitFewerRunning(int running);
  // The station was stopped: hooks still queued are not run; each ends at once with `why` as
  // its error (its line says so, for a replay from the log). Hooks running go on.
  void SkipQueued(const std::string& why);
  // Hooks running now, in all slots.
  int Running() const;
  // Hooks that failed so far, in all slots.
  int Failures() const;
  // Runs on the hook thread once a slot's hook has ended and Pending()/Failure() say so; set
  // before the first Submit().
  std::function<void(std::size_t slot)> onSettled;

 private:
  struct Slot;
  void Serve(Slot& slot);

  HookRunner run_;
  std::function<void(const HookJob&, const HookOutcome&)> ended_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool closing_ = false;
  int failures_ = 0;
  int settling_ = 0;  // onSettled calls under way: what they reach must outlive them
  bool IdleLocked() const;
  int RunningLocked() const;
  std::vector<std::unique_ptr<Slot>> slots_;
};

}  // namespace uartburn::station
