/*
 * Reads a log in chunks, puts lines together across chunk borders and hands them to a callback
 * with their numbers. LogStringField then picks one string out of such a line by searching the
 * text, without parsing the JSON.
 */
#include "station/log_lines.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "common/native_text.h"
#include "station/host_files.h"

namespace uartburn::station {
namespace {

// The longest line handed on, in bytes without its newline: 65536 pass, 65537 do not.
constexpr std::size_t MaxLine = 64 * 1024;

}  // namespace

void ForEachLogLine(const std::string& path, const std::function<void(const std::string&)>& line) {
  ForEachNumberedLogLine(path, [&line](const std::string& text, long) { line(text); });
}

void ForEachNumberedLogLine(const std::string& path,
                            const std::function<void(const std::string& line, long number)>& line) {
  if (path.empty() || KindOfPath(path) != PathKind::RegularFile) return;
  std::ifstream in(NativePath(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the log " + path + "; check its permissions");
  std::string current;
  bool overlong = false;
  long number = 0;
  // Empty and overlong lines are counted but not handed on, so the numbers match the file's own
  // lines.
  const auto end = [&] {
    ++number;
    if (!overlong && !current.empty()) line(current, number);
    current.clear();
    overlong = false;
  };
  // One buffer per thread, still in use while the callback runs: the callback must not read
  // another log through these functions.
  static thread_local char chunk[64 * 1024];
  // The last read usually comes up short and fails, yet gcount() still tells of bytes to handle.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    const std::size_t n = static_cast<std::size_t>(in.gcount());
    for (std::size_t at = 0; at < n;) {
      const char* newline = static_cast<const char*>(std::memchr(chunk + at, '\n', n - at));
      const std::size_t stop = newline ? static_cast<std::size_t>(newline - chunk) : n;
      // Once a line is too long its text is dropped and the rest skipped up to the newline, so
      // memory stays bounded.
      if (!overlong && current.size() + (stop - at) > MaxLine) {
        overlong = true;
        current.clear();
      } else if (!overlong) {
        current.append(chunk + at, stop - at);
      }
      if (!newline) break;
      end();
      at = stop + 1;
    }
  }
  // Hands on a last line that has no newline; after a final newline there is nothing left to hand
  // on.
  end();
}

bool LogStringField(const std::string& line, const std::string& name, std::string& value) {
  const std::string key = "\"" + name + "\":";
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return false;
  std::size_t i = line.find_first_not_of(' ', at + key.size());
  if (i == std::string::npos || line[i] != '"') return false;  // null: no value
  std::string text;
  for (++i; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      // The value is set only here, so the caller's string stays untouched when the answer is
      // false.
      value = std::move(text);
      return true;
    }
    // The writer escapes a quote and a backslash (a Windows port "\\.\COM12", an id with a
    // quote); other escapes stand for control characters, which no port or id holds.
    if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) ++i;
    text += line[i];
  }
  return false;  // torn: no closing quote
}

}  // namespace uartburn::station
