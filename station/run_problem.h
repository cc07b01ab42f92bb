#pragma once

#include <string>
#include <vector>

namespace uartburn::station {

// What is wrong with a plan, as data beside its English message, so that a front end in another
// language can word it. `args` are the values the message names, in the order given per kind.
struct RunProblem {
  enum class Kind {
    Other,            // worded only in English (the image, the serial settings)
    NoPorts,          // no port given
    NoImage,          // no image given
    NoAdapter,        // {USB serial}: no connected adapter has it
    SameDevice,       // {port, port, device}: two ports open one device
    LogPath,          // {path}: the log's path cannot be a log (a directory, the image)
    LogOpen,          // {path}: the log cannot be opened for appending
    BadSeconds,       // {setting, most}: needs a positive number of seconds up to `most`
    BadCount,         // {setting, least, most}: needs a count in that range
    BadText,          // {setting, most}: 1 to `most` characters without control characters
    BadCommand,       // {setting, command}: the hook's command cannot be split into words
    HookNeeded,       // {timeout setting, required setting, hook setting}
    ImageUnreadable,  // {path, system code or "0"}: not there or cannot be read
    ImageNotAFile,    // {path}: a directory, a device, a /proc-like file
    ImageTooLarge,    // {path, size in bytes}
    ImageText,        // {path}: Intel HEX or S-record, not a raw image
    ImageEmpty,       // {path}: nothing to write
  };
  static constexpr Kind LastKind = Kind::ImageEmpty;  // for a front end's test of every kind
  Kind kind = Kind::Other;
  std::vector<std::string> args;
};

}  // namespace uartburn::station
