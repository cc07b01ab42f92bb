// Any bytes through the JSON string escaping: the result must be one valid JSON string whose
// text is valid UTF-8, and text that was valid UTF-8 must come back unchanged.
#include <cstdlib>
#include <optional>
#include <string>

#include "station/json_line.h"

namespace {

// Appends the code point's UTF-8 to `out`.
void Append(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// One code point of well-formed UTF-8 at `i` (no overlong forms, no surrogates, at most
// U+10FFFF); none when the bytes there are not.
std::optional<std::uint32_t> Utf8At(const std::string& s, std::size_t& i) {
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t lead = b(i);
  int extra = 0;
  std::uint32_t cp = 0, min = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (i + static_cast<std::size_t>(extra) >= s.size()) return std::nullopt;
  for (int k = 1; k <= extra; ++k) {
    if ((b(i + static_cast<std::size_t>(k)) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b(i + static_cast<std::size_t>(k)) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text of a JSON string literal (RFC 8259), checked strictly; none when it is not one.
std::optional<std::string> Decode(const std::string& json) {
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') return std::nullopt;
  std::string text;
  std::size_t i = 1;
  const std::size_t end = json.size() - 1;
  while (i < end) {
    const auto c = static_cast<std::uint8_t>(json[i]);
    if (c == '"' || c < 0x20) return std::nullopt;  // unescaped quote or control character
    if (c != '\\') {
      const std::optional<std::uint32_t> cp = Utf8At(json, i);
      if (!cp || i > end) return std::nullopt;
      Append(text, *cp);
      continue;
    }
    if (++i >= end) return std::nullopt;
    const char e = json[i++];
    switch (e) {
      case '"':
        text += '"';
        break;
      case '\\':
        text += '\\';
        break;
      case '/':
        text += '/';
        break;
      case 'b':
        text += '\b';
        break;
      case 'f':
        text += '\f';
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      case 't':
        text += '\t';
        break;
      case 'u': {
        auto unit = [&]() -> int {
          if (i + 4 > end) return -1;
          int v = 0;
          for (int k = 0; k < 4; ++k) {
            const int h = HexValue(json[i + static_cast<std::size_t>(k)]);
            if (h < 0) return -1;
            v = v * 16 + h;
          }
          i += 4;
          return v;
        };
        const int u = unit();
        if (u < 0 || (u >= 0xDC00 && u <= 0xDFFF)) return std::nullopt;
        std::uint32_t cp = static_cast<std::uint32_t>(u);
        if (u >= 0xD800 && u <= 0xDBFF) {
          if (i + 2 > end || json[i] != '\\' || json[i + 1] != 'u') return std::nullopt;
          i += 2;
          const int low = unit();
          if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
          cp = 0x10000 + ((cp - 0xD800) << 10) + static_cast<std::uint32_t>(low - 0xDC00);
        }
        Append(text, cp);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return text;
}

bool IsUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    if (!Utf8At(s, i)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> text = Decode(uartburn::station::JsonString(input));
  if (!text) std::abort();                            // not one valid JSON string of valid UTF-8
  if (IsUtf8(input) && *text != input) std::abort();  // good text must pass unchanged
  return 0;
}
