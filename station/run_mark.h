#pragma once

#include <string>

namespace uartburn::station {

// Beside a station's log, LOG.run says that the last run on it ended cleanly ("ended RUN"): it
// says "started RUN" from a run's start and is replaced once the run has ended with every record
// saved. A crash, a power cut or records still unsaved at the end leave "started", and a log an
// older version kept leaves none: then the last run is not known to have ended cleanly.
std::string RunMarkPath(const std::string& logPath);
bool LastRunEndedCleanly(const std::string& logPath);
// The mark says a run started and did not end cleanly (a crash, a power cut, records unsaved):
// a board may have passed on any of its ports after that port's last record, also on a port
// the log has no record of yet. False without a mark (a new log, or an older version's).
bool LastRunLeftUnended(const std::string& logPath);
// Replaced durably by "started RUN"; where it cannot be written (a full disk), removed durably.
// The error in words, empty once the mark no longer says "ended".
std::string MarkRunStarted(const std::string& logPath, const std::string& run);
// Replaced durably; the error in words, empty on success.
std::string MarkRunEnded(const std::string& logPath, const std::string& run);

}  // namespace uartburn::station
