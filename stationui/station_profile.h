#pragma once

#include <stdexcept>
#include <string>

#include "stationui/station_setup.h"

namespace uartburn::stationui {

// A profile that cannot be used; the message names the file and what to change.
class ProfileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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
