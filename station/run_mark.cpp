#include "station/run_mark.h"

#include <filesystem>
#include <fstream>

#include "common/native_text.h"
#include "station/host_files.h"

namespace uartburn::station {
namespace {

constexpr char Ended[] = "ended ";

}  // namespace

std::string RunMarkPath(const std::string& logPath) {
  return logPath + ".run";
}

bool LastRunEndedCleanly(const std::string& logPath) {
  const std::string path = RunMarkPath(logPath);
  if (KindOfPath(path) != PathKind::RegularFile) return false;
  std::ifstream in(NativePath(path), std::ios::binary);
  std::string head(sizeof Ended - 1, '\0');
  in.read(&head[0], static_cast<std::streamsize>(head.size()));
  return in.gcount() == static_cast<std::streamsize>(head.size()) && head == Ended;
}

std::string UnmarkRun(const std::string& logPath) {
  std::error_code error;
  std::filesystem::remove(NativePath(RunMarkPath(logPath)), error);  // also on a full disk
  return error ? error.message() : "";
}

std::string MarkRunEnded(const std::string& logPath, const std::string& run) {
  return ReplaceFileDurably(RunMarkPath(logPath), Ended + run + "\n");
}

}  // namespace uartburn::station
