#pragma once

#include <cstddef>
#include <string>

namespace uartburn::cli {

// Text made safe to put on a terminal line: valid UTF-8 (a byte that is not becomes U+FFFD) and
// no control characters (each becomes '?'), so a port name or a reason cannot move the cursor,
// break the line or leave a half character behind.
std::string TerminalSafe(const std::string& text);

// How many terminal columns `text` (valid UTF-8) takes: East Asian wide characters take two,
// combining marks none.
std::size_t TextColumns(const std::string& text);

// The longest start of `text` (valid UTF-8) that fits in `columns`, cut between characters.
std::string CutToColumns(const std::string& text, std::size_t columns);

// `text` cut to `columns`, then padded with spaces to exactly `columns`.
std::string FitToColumns(const std::string& text, std::size_t columns);

// The longest start of `text` that fits in `columns` and ends with a whole word, without the
// spaces and commas before the cut; cut between characters only where the first word is longer
// than that. `text` itself when it fits.
std::string CutAtWord(const std::string& text, std::size_t columns);

// `text` in lines of at most `columns` (0: as it is), broken at spaces, each after the first
// starting with `indent`; a word longer than a line stays whole on a line of its own.
std::string WrapToColumns(const std::string& text, std::size_t columns, const std::string& indent);

// `lead` as it is (a port's name and its padding), then `text` after it broken as
// WrapToColumns breaks it, the first line counting the lead's columns.
std::string WrapAfter(const std::string& lead, const std::string& text, std::size_t columns,
                      const std::string& indent);

// Each line of `text` wrapped so (a final line feed kept).
std::string WrapLinesToColumns(const std::string& text, std::size_t columns,
                               const std::string& indent);

}  // namespace uartburn::cli
