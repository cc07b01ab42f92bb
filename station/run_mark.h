#pragma once

#include <string>

namespace uartburn::station {

// Beside a station's log, LOG.run says that the last run on it ended cleanly ("ended RUN"): it
// is removed as a run starts and written once the run has ended with every record saved. A
// crash, a power cut or records still unsaved at the end leave none, and so does a log an
// older version kept: then the last run is not known to have ended cleanly.
std::string RunMarkPath(const std::string& logPath);
bool LastRunEndedCleanly(const std::string& logPath);
// The error in words, empty on success (also when there was none to remove).
std::string UnmarkRun(const std::string& logPath);
// Replaced durably; the error in words, empty on success.
std::string MarkRunEnded(const std::string& logPath, const std::string& run);

}  // namespace uartburn::station
