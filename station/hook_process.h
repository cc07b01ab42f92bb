#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "station/result_hooks.h"

namespace uartburn::station {

// Keeps this much of a hook's standard error: enough for its message, bounded whatever it writes.
constexpr std::size_t HookStderrTail = 2000;

// Runs `words` (no shell) with the record on its standard input and UARTBURN_RESULT,
// UARTBURN_SERIAL and UARTBURN_PORT added to the environment; kills it after `timeout`. Its
// standard output is read and dropped. Blocks the calling thread (a hook thread) until it ends.
// What keeps the hook's program from running, found before the first board: missing (not a
// file, not on PATH) or not executable. Empty when it can run.
std::string HookProgramProblem(const std::vector<std::string>& words);

// `cutShort`, once set (a second stop request), kills it and what it started at once, as on a
// timeout.
HookOutcome RunHookProcess(const std::vector<std::string>& words, const HookJob& job,
                           std::chrono::milliseconds timeout,
                           const std::atomic<bool>* cutShort = nullptr);

}  // namespace uartburn::station
