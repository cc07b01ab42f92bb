#include "station/run_mark.h"

#include <fstream>

#include "common/native_text.h"
#include "station/host_files.h"

namespace uartburn::station {
namespace {

constexpr char Ended[] = "ended ";
constexpr char Started[] = "started ";

// Whether the mark begins with `word`; false without a mark.
bool MarkSays(const std::string& logPath, const std::string& word) {
  const std::string path = RunMarkPath(logPath);
  if (KindOfPath(path) != PathKind::RegularFile) return false;
  std::ifstream in(NativePath(path), std::ios::binary);
  std::string head(word.size(), '\0');
  in.read(&head[0], static_cast<std::streamsize>(head.size()));
  return in.gcount() == static_cast<std::streamsize>(head.size()) && head == word;
}

}  // namespace

std::string RunMarkPath(const std::string& logPath) {
  return logPath + ".run";
}

bool LastRunEndedCleanly(const std::string& logPath) {
  return MarkSays(logPath, Ended);
}

bool LastRunLeftUnended(const std::string& logPath) {
  return MarkSays(logPath, Started);
}

std::string MarkRunStarted(const std::string& logPath, const std::string& run) {
  // Written rather than removed: a removal lasts only once its folder is on the disk, and an
  // "ended" that a power cut brings back would let the next start skip the look for boards left
  // in place. A removal, synced, where nothing can be written.
  const std::string path = RunMarkPath(logPath);
  const std::string notWritten = ReplaceFileDurably(path, Started + run + "\n");
  if (notWritten.empty()) return "";
  const std::string notRemoved = RemoveFileDurably(path);
  return notRemoved.empty() ? "" : notWritten + "; " + notRemoved;
}

std::string MarkRunEnded(const std::string& logPath, const std::string& run) {
  return ReplaceFileDurably(RunMarkPath(logPath), Ended + run + "\n");
}

}  // namespace uartburn::station
