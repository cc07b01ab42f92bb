/*
 * Makes damaged log bytes and libpq's many-line messages fit to store or show, each function
 * building a new string in one pass and keeping no state.
 */
#include "database/line_text.h"

#include "common/text.h"

namespace uartburn::database {

std::string LineForDatabase(const std::string& raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t at = 0; at < raw.size();) {
    const Utf8Point point = DecodeUtf8At(raw, at);
    if (!point.valid || point.point == 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(raw, at, point.length);
    }
    // DecodeUtf8At must give a length of 1 or more for a bad byte too, or this loop would not end.
    at += point.length;
  }
  return out;
}

std::string JoinedMessageLines(const std::string& message) {
  std::string out;
  std::size_t from = 0;
  // The end itself counts as a last, empty line; empty lines, such as the one inside "\r\n", add
  // nothing.
  while (from <= message.size()) {
    std::size_t end = message.find_first_of("\r\n", from);
    if (end == std::string::npos) end = message.size();
    const bool indented = from < end && (message[from] == '\t' || message[from] == ' ');
    // The line without its indent and trailing blanks; a tab inside becomes a space.
    std::string line;
    for (std::size_t i = from; i < end; ++i) {
      const char c = message[i] == '\t' ? ' ' : message[i];
      if (c == ' ' && line.empty()) continue;
      line += c;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) {
      if (!out.empty()) {
        const char last = out.back();
        // After "failed:" an indented "is it running" is joined with "; ", because the colon
        // closes the line before.
        const bool goesOn = indented && line[0] >= 'a' && line[0] <= 'z' && last != '.' &&
                            last != ':' && last != '?' && last != '!' && last != ';';
        out += goesOn ? " " : "; ";
      }
      out += line;
    }
    from = end + 1;
  }
  return out;
}

}  // namespace uartburn::database
