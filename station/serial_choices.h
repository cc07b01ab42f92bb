#pragma once

#include <functional>
#include <optional>
#include <string>

#include "station/serial_source.h"

namespace uartburn::station {

// What the user chose for the serial values, as given: no value means not given.
struct SerialChoices {
  std::optional<std::string> at;
  std::optional<std::string> format;
  std::optional<std::string> start;
  std::optional<std::string> list;
  std::optional<std::string> state;
  std::string logPath;  // the records' log, beside which the state is kept by default
  std::optional<std::string> end;
};

// The file beside the log that keeps the serial state when none is named.
constexpr const char* DefaultSerialStateName = "uartburn-serial-state";

// How the front end names a setting in its messages: "--serial-at" for the key "serial_at" on
// the command line, "serial_at" in a profile.
using SettingNamer = std::function<std::string(const char* key)>;

// The serial settings, checked against each other and the flash before anything is sent; none
// without `at`. Throws UsageError naming the setting and what it needs.
std::optional<SerialSettings> CheckSerialChoices(const SerialChoices& chosen,
                                                 const SettingNamer& name);

}  // namespace uartburn::station
