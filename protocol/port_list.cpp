/*
 * Turns the extra ports variable into list entries, giving none when it is unset.
 */
#include "protocol/port_list.h"

#include <cstdlib>

namespace uartburn {

std::vector<std::string> SplitPortList(const std::string& value) {
  std::vector<std::string> entries;
  std::size_t begin = 0;
  // For "a::b" with ':' as separator, the empty middle has end equal to begin and is skipped;
  // after the last entry begin becomes size + 1, ending the loop.
  while (begin <= value.size()) {
    std::size_t end = value.find(ExtraPortsSeparator, begin);
    if (end == std::string::npos) end = value.size();
    if (end > begin) entries.push_back(value.substr(begin, end - begin));
    begin = end + 1;
  }
  return entries;
}

std::vector<PortEntry> ExtraPorts() {
  std::vector<PortEntry> ports;
  if (const char* extra = std::getenv(ExtraPortsVariable)) {
    for (const std::string& path : SplitPortList(extra)) ports.push_back({path, path});
  }
  return ports;
}

}  // namespace uartburn
