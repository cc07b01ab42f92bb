#pragma once

#include <QString>

#include "stationui/station_profile.h"

namespace uartburn::stationui {

// What is wrong with a profile, in the window's language.
QString ProfileWords(const ProfileError& error);

}  // namespace uartburn::stationui
