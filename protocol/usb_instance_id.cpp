/*
 * Splits a device instance ID at its backslashes and lets the first level, the bus name, decide
 * how the rest is read. A USB ID has its serial number in the third level, an FTDIBUS one inside
 * the second, beside the vendor and product. The two results are filled independently, and text
 * that does not fit leaves them unset instead of raising an error.
 */
#include "protocol/usb_instance_id.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace uartburn {
namespace {

std::string Upper(std::string text) {
  // The unsigned char parameter matters: toupper is undefined for negative values other than EOF.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Keeps empty parts, so positions hold: "a&&b" gives "a", "", "b", and empty text gives one empty
// part.
std::vector<std::string> Split(const std::string& text, const std::string& separators) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = text.find_first_of(separators, begin);
    parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (end == std::string::npos) return parts;
    begin = end + 1;
  }
}

bool IsHex4(const std::string& text) {
  return text.size() == 4 && std::all_of(text.begin(), text.end(),
                                         [](unsigned char c) { return std::isxdigit(c) != 0; });
}

}  // namespace

UsbInstanceId ParseUsbInstanceId(const std::string& instanceId) {
  UsbInstanceId id;
  const std::vector<std::string> levels = Split(instanceId, "\\");
  if (levels.size() < 2) return id;
  const std::string bus = Upper(levels[0]);
  const bool ftdiBus = bus == "FTDIBUS";
  if (bus != "USB" && !ftdiBus) return id;

  std::string vid, pid, serial;
  const std::vector<std::string> fields = Split(levels[1], ftdiBus ? "+" : "&");
  for (const std::string& field : fields) {
    const std::string upper = Upper(field);
    // A field shorter than four characters simply compares unequal; a bare "VID_" leaves vid
    // empty, which IsHex4 refuses below.
    if (upper.compare(0, 4, "VID_") == 0) {
      vid = field.substr(4);
    } else if (upper.compare(0, 4, "PID_") == 0) {
      pid = field.substr(4);
    } else if (ftdiBus && !field.empty()) {
      // The last such field wins.
      serial = field;
    }
  }
  if (IsHex4(vid) && IsHex4(pid)) id.vidPid = Lower(vid) + ":" + Lower(pid);

  if (ftdiBus) {
    // FTDI's driver adds the port's letter ('A', 'B', ...) to the adapter's serial number.
    if (serial.size() > 1 && std::isalpha(static_cast<unsigned char>(serial.back()))) {
      // "A5XK3RJTA" becomes "A5XK3RJT"; a lone letter stays.
      serial.pop_back();
    }
  } else if (levels.size() >= 3 && levels[2].find('&') == std::string::npos) {
    // An ID with '&' in it is Windows' own for a device without a serial number.
    serial = levels[2];
  }
  if (!serial.empty()) id.serial = serial;
  return id;
}

}  // namespace uartburn
