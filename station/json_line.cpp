/*
 * Builds JSON text field by field and formats UTC times. The Add calls go through Key, which puts
 * the separator and the escaped name into body_, and then append the value; Text() adds the
 * braces. A name added twice appears twice, as nothing looks for duplicates.
 */
#include "station/json_line.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "common/text.h"
#include "common/utc_time.h"

namespace uartburn::station {
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      // A file or port name need not be UTF-8; the line must be. What is not becomes U+FFFD.
      const Utf8Point point = DecodeUtf8At(text, at);
      // Length 0 marks a bad byte: it alone is replaced, and decoding starts afresh at the next
      // one.
      const std::size_t length = point.valid ? point.length : 0;
      if (length == 0) {
        out += "\xEF\xBF\xBD";
      } else {
        out.append(text, at, length);
        // The loop's own ++at takes the last step: a 3-byte character moves on by 2 here and 1
        // there.
        at += length - 1;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

void JsonLine::Key(const std::string& key) {
  if (!body_.empty()) body_ += ", ";
  body_ += JsonString(key) + ": ";
}

JsonLine& JsonLine::Add(const std::string& key, const std::string& value) {
  Key(key);
  body_ += JsonString(value);
  return *this;
}

JsonLine& JsonLine::Add(const std::string& key, long long value) {
  Key(key);
  body_ += std::to_string(value);
  return *this;
}

JsonLine& JsonLine::Add(const std::string& key, double value, int decimals) {
  // JSON has no way to write NaN or infinity, so such a value becomes null.
  if (!std::isfinite(value)) return AddNull(key);
  Key(key);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  body_ += text;
  return *this;
}

JsonLine& JsonLine::Add(const std::string& key, bool value) {
  Key(key);
  body_ += value ? "true" : "false";
  return *this;
}

JsonLine& JsonLine::AddNull(const std::string& key) {
  Key(key);
  body_ += "null";
  return *this;
}

// The text goes in unescaped: the caller must pass valid JSON without a newline, or the line
// breaks.
JsonLine& JsonLine::AddRaw(const std::string& key, const std::string& json) {
  Key(key);
  body_ += json;
  return *this;
}

std::string UtcText(std::chrono::system_clock::time_point when) {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
  // The remainder is brought into 0..999 for times before 1970 too. At -1 ms it is -1, then 999,
  // which leaves -1 whole seconds: 23:59:59.999 on 31 December 1969.
  const auto ms = (since % 1000 + std::chrono::milliseconds(1000)) % 1000;
  const std::time_t seconds = static_cast<std::time_t>((since - ms).count() / 1000);
  const std::tm utc = UtcCalendar(seconds);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms.count()));
  return text;
}

std::string UtcNow() {
  return UtcText(std::chrono::system_clock::now());
}

}  // namespace uartburn::station
