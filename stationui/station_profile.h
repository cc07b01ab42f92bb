#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "stationui/station_setup.h"

namespace uartburn::stationui {

// A profile that cannot be used; the message names the file and what to change. `kind` and
// `args` say the same as values, for a window that words it in its own language.
class ProfileError : public std::runtime_error {
 public:
  enum class Kind {
    Missing,       // args: path
    NotAFile,      // path
    TooLarge,      // path, KiB
    Unreadable,    // path
    NotIni,        // path
    NoGroup,       // path
    UnknownKey,    // path, key
    NoImage,       // path
    NoHash,        // path
    BadHash,       // path
    NoPorts,       // path
    BadFlag,       // path, key, value
    Comma,         // path, key
    BadSetting,    // path, the setting's problem (in English; `setting` as data)
    NeedsHash,     // (none)
    CannotWrite,   // path
    ImageChanged,  // image, its SHA-256, the profile's
  };
  ProfileError(Kind kind_, const std::string& english, std::vector<std::string> args_ = {})
      : std::runtime_error(english), kind(kind_), args(std::move(args_)) {}

  Kind kind;
  std::vector<std::string> args;
  station::RunProblem setting;  // BadSetting: the problem as data, where it has a kind
};

// Profiles are small; anything larger is not one.
constexpr long long MaxProfileBytes = 64 * 1024;

// Reads a profile (an INI file, group [station]; keys in the manual page): image,
// image_sha256, ports, log, settle, max_attempts, station_id, sound, locked. Unknown keys are
// refused, so that a misspelt "locked" never leaves a station open. Throws ProfileError.
StationSetup LoadStationProfile(const std::string& path);

// Writes `setup` as a profile; `setup.imageSha256` must be set. Throws ProfileError.
void SaveStationProfile(const std::string& path, const StationSetup& setup);

// Throws ProfileError naming both hashes when the image is not the one the profile was made
// with.
void CheckProfileImage(const StationSetup& setup, const std::string& actualSha256);

}  // namespace uartburn::stationui
