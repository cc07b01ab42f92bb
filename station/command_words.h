#pragma once

#include <string>
#include <vector>

namespace uartburn::station {

// A command line split into its words as a user means them, without a shell: blanks separate
// words; '...' keeps everything literally; "..." keeps everything but \" and \\; a backslash
// outside quotes keeps the next character. Nothing is expanded ($HOME, *, ~ stay as written):
// a shell is used only when the user writes one (sh -c '...'). Throws std::invalid_argument
// for an open quote, a trailing backslash or no word at all.
std::vector<std::string> SplitCommandWords(const std::string& command);

}  // namespace uartburn::station
