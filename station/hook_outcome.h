#pragma once

#include <optional>
#include <string>

namespace uartburn::station {

// How one run of --on-result ended.
struct HookOutcome {
  std::optional<int> exitCode;  // none: it did not start, was killed or crashed
  bool timedOut = false;
  std::string error;  // why it did not start or end normally; empty when it exited
  // The same as data, for a front end in another language.
  enum class Fault { None, CannotStart, Killed, Signal };
  Fault fault = Fault::None;
  std::string program;  // CannotStart: the program that did not start
  double seconds = 0;
  std::string stderrTail;  // the last of what it wrote to standard error
  bool Ok() const { return exitCode && *exitCode == 0; }
};

}  // namespace uartburn::station
