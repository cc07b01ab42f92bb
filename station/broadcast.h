#pragma once

#include <functional>
#include <map>
#include <mutex>

namespace uartburn::station {

// Reaches every port's thread at once, from any thread: each registers what to do (interrupt
// its waiting transaction on Ctrl-C, wake a paused slot on a resume), and CallAll() does it.
class Broadcast {
 public:
  using Action = std::function<void()>;

  // Registers for as long as the returned object lives.
  class Registration {
   public:
    Registration(Broadcast* broadcast, Action action);
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

   private:
    Broadcast* broadcast_;
    int id_ = 0;
  };

  void CallAll();

 private:
  std::mutex mutex_;
  std::map<int, Action> actions_;
  int nextId_ = 1;
};

}  // namespace uartburn::station
