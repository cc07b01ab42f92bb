#pragma once

#include <memory>

class QProcess;

namespace uartburn::station {

// A hook and whatever it starts (a shell's commands) are ended together on a timeout or a
// second stop, so that no part of a hung hook lingers board after board: a process group on
// POSIX, a job object on Windows.
class HookGroup {
 public:
  // Before the process starts.
  explicit HookGroup(QProcess& process);
  ~HookGroup();
  HookGroup(const HookGroup&) = delete;
  HookGroup& operator=(const HookGroup&) = delete;

  // Once it has started. On Windows it waits, suspended, until it is in its job, so that
  // nothing it starts can escape; this lets it run.
  void Started();
  // Kills the hook and everything it started.
  void Kill();

 private:
  struct System;
  QProcess& process_;
  std::unique_ptr<System> system_;
};

}  // namespace uartburn::station
