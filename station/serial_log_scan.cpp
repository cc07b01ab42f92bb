#include "station/serial_log_scan.h"

#include <cstring>
#include <fstream>

#include "station/host_files.h"
#include "station/serial_format.h"

namespace uartburn::station {
namespace {

constexpr std::size_t MaxLine = 64 * 1024;

// The string value of "name" in one JSON line; serial texts and uses hold no escapes.
bool StringField(const std::string& line, const std::string& name, std::string& value) {
  const std::string key = "\"" + name + "\":";
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return false;
  std::size_t begin = line.find_first_not_of(' ', at + key.size());
  if (begin == std::string::npos || line[begin] != '"') return false;  // null: no value
  ++begin;
  const std::size_t end = line.find('"', begin);
  if (end == std::string::npos) return false;
  value = line.substr(begin, end - begin);
  return true;
}

}  // namespace

std::map<std::string, std::string> SerialsInLog(const std::string& path) {
  std::map<std::string, std::string> uses;
  if (path.empty() || KindOfPath(path) != PathKind::RegularFile) return uses;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw SerialError("cannot read the log " + path + " to see which serial values it holds");
  std::string line;
  bool overlong = false;
  char chunk[64 * 1024];
  const auto take = [&] {
    std::string serial, use;
    if (!overlong && StringField(line, "serial", serial) && StringField(line, "serial_use", use)) {
      uses[serial] = use;
    }
    line.clear();
    overlong = false;
  };
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    const std::size_t n = static_cast<std::size_t>(in.gcount());
    for (std::size_t at = 0; at < n;) {
      const char* newline = static_cast<const char*>(std::memchr(chunk + at, '\n', n - at));
      const std::size_t end = newline ? static_cast<std::size_t>(newline - chunk) : n;
      if (!overlong) {
        if (line.size() + (end - at) > MaxLine) {
          overlong = true;
          line.clear();
        } else {
          line.append(chunk + at, end - at);
        }
      }
      if (!newline) break;
      take();
      at = end + 1;
    }
  }
  take();
  return uses;
}

}  // namespace uartburn::station
