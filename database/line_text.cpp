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
    at += point.length;
  }
  return out;
}

}  // namespace uartburn::database
