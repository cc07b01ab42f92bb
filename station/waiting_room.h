#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "protocol/event_loop.h"
#include "station/line_wait.h"
#include "station/line_watch.h"

namespace uartburn::station {

// When the round after `now` falls: the next multiple of `period` on the steady clock, so that
// rounds keep their period however long each one took.
Clock::time_point NextRoundAt(Clock::time_point now, Clock::duration period);

// One thread for every slot that waits for a board: each round it sends "+" on the line of
// every slot seated here and hands back to its own thread each slot whose line spoke. A slot's
// thread sleeps meanwhile, so 32 empty fixtures cost one thread's rounds, not 32 threads'.
// Only the seats' bookkeeping is shared; nothing a slot does (records, hooks, a download) runs
// here, so no slot's rounds wait for another slot's work.
class WaitingRoom {
 public:
  // One slot's place: lives as long as the slot's thread may wait or be woken.
  class Seat {
   public:
    // How the last wait ended, once it has.
    std::optional<LineWaitEnd> End() const;

   private:
    friend class WaitingRoom;
    WaitingRoom* room_ = nullptr;
    std::condition_variable released_;
    std::intptr_t handle_ = -1;
    bool seated_ = false;
    bool woken_ = false;  // a wake that came while not seated: the next wait ends at once
    std::optional<LineWaitEnd> end_;
  };

  WaitingRoom(LineWatch& watch, Clock::duration period);
  ~WaitingRoom();  // Close()
  WaitingRoom(const WaitingRoom&) = delete;
  WaitingRoom& operator=(const WaitingRoom&) = delete;

  // Starts the one thread that runs the rounds.
  void Start();
  // Ends every wait, now and later, as Unserved, and the thread.
  void Close();

  // Seats the slot on `handle` and blocks until its line speaks, it is woken or `deadline`
  // passes. A wake that came before returns at once.
  LineWaitEnd Wait(Seat& seat, std::intptr_t handle, std::optional<Clock::time_point> deadline);
  // From any thread: ends the seat's wait, or the next one if it is not waiting now.
  void Wake(Seat& seat);

  // The pieces of Wait, for tests that run rounds by hand: Sit seats without blocking (false
  // when the wait has already ended: woken, closed), Block waits for the seat's end.
  bool Sit(Seat& seat, std::intptr_t handle);
  LineWaitEnd Block(Seat& seat, std::optional<Clock::time_point> deadline);
  // One round: every seat whose line spoke is handed back; the others are sent "+".
  void Round();
  std::size_t Seated() const;

 private:
  bool SitLocked(Seat& seat, std::intptr_t handle);
  LineWaitEnd BlockLocked(std::unique_lock<std::mutex>& lock, Seat& seat,
                          std::optional<Clock::time_point> deadline);
  void Release(Seat& seat, LineWaitEnd end);  // the lock held
  void Serve();

  LineWatch& watch_;
  const Clock::duration period_;
  mutable std::mutex mutex_;
  std::condition_variable roundsWanted_;  // a first seat taken, or closing
  std::vector<Seat*> seats_;
  std::vector<std::intptr_t> handles_;  // the round's, kept to spare allocations
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace uartburn::station
