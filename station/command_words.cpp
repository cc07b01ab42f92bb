/*
 * Splits a command into words much as a shell does, with quotes and backslashes but without
 * expanding variables or wildcards. Quoted and plain pieces that touch join into one word: a"b c"d
 * gives ab cd.
 */
#include "station/command_words.h"

#include <stdexcept>

namespace uartburn::station {

std::vector<std::string> SplitCommandWords(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    // Set before the quotes are read, so that '' counts as an empty word instead of vanishing.
    inWord = true;
    if (c == '\'') {
      const std::size_t end = command.find('\'', i + 1);
      if (end == std::string::npos) throw std::invalid_argument("a ' is not closed");
      word += command.substr(i + 1, end - i - 1);
      // Everything between single quotes is literal; the loop's own step then moves past the
      // closing one.
      i = end;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i >= command.size()) throw std::invalid_argument("a \" is not closed");
        if (command[i] == '"') break;
        // Inside double quotes a backslash escapes only a quote or another backslash; before any
        // other character it is kept.
        if (command[i] == '\\' && i + 1 < command.size() &&
            (command[i + 1] == '"' || command[i + 1] == '\\')) {
          ++i;
        }
        word += command[i];
      }
    } else if (c == '\\') {
      if (++i >= command.size()) throw std::invalid_argument("it ends in a backslash");
      word += command[i];
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(word);
  if (words.empty()) throw std::invalid_argument("it has no command");
  return words;
}

}  // namespace uartburn::station
