#pragma once

#include <QString>

#include "station/run_problem.h"
#include "stationui/station_launch.h"
#include "stationui/station_profile.h"

namespace uartburn::stationui {

// What is wrong with a profile, in the window's language.
QString ProfileWords(const ProfileError& error);

// Why a set-up cannot run, in the window's language; `english`: the message, for a problem
// that has no words of its own (it is then said as it is).
QString RunProblemWords(const station::RunProblem& problem, const std::string& english);

// A start refused: the profile's error or the run's problem, in the window's language.
QString LaunchWords(const LaunchError& error);

// A command line refused, in the window's language.
QString UsageWords(const UsageError& error);

}  // namespace uartburn::stationui
