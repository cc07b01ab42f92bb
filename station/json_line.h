#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace uartburn::station {

// One JSON object on one line, its fields in the order added; strings escaped so that any
// port name or reason stays one valid line.
class JsonLine {
 public:
  JsonLine& Add(const std::string& key, const std::string& value);
  JsonLine& Add(const std::string& key, const char* value) { return Add(key, std::string(value)); }
  JsonLine& Add(const std::string& key, long long value);
  JsonLine& Add(const std::string& key, int value) {
    return Add(key, static_cast<long long>(value));
  }
  JsonLine& Add(const std::string& key, double value, int decimals);
  JsonLine& Add(const std::string& key, bool value);
  JsonLine& AddNull(const std::string& key);
  JsonLine& AddRaw(const std::string& key, const std::string& json);  // an object or array
  template <typename T>
  JsonLine& AddOptional(const std::string& key, const std::optional<T>& value) {
    return value ? Add(key, *value) : AddNull(key);
  }
  std::string Text() const { return "{" + body_ + "}"; }

 private:
  void Key(const std::string& key);
  std::string body_;
};

std::string JsonString(const std::string& text);

// ISO 8601 UTC with milliseconds: "2026-12-22T04:13:38.123Z".
std::string UtcText(std::chrono::system_clock::time_point when);
std::string UtcNow();

}  // namespace uartburn::station
