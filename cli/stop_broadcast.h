#pragma once

#include <functional>
#include <map>
#include <mutex>

namespace uartburn::cli {

// Lets Ctrl-C reach every port's thread at once: each running download registers how to
// interrupt its waiting transaction, and StopAll() calls them all, from any thread.
class StopBroadcast {
 public:
  using Interrupt = std::function<void()>;

  // Registers for as long as the returned object lives.
  class Registration {
   public:
    Registration(StopBroadcast* broadcast, Interrupt interrupt);
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

   private:
    StopBroadcast* broadcast_;
    int id_ = 0;
  };

  void StopAll();

 private:
  std::mutex mutex_;
  std::map<int, Interrupt> interrupts_;
  int nextId_ = 1;
};

}  // namespace uartburn::cli
