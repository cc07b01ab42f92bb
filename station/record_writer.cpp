#include "station/record_writer.h"

namespace uartburn::station {

RecordWriter::Written RecordWriter::Write(Line line) {
  if (!log_) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  // Lines keep their order: while older ones wait, a newer one waits behind them.
  if (unsaved_.empty()) {
    try {
      log_->WriteLine(line.json);
      return {};
    } catch (const std::exception& e) {
      if (!line.record)
        return {false, false, e.what()};  // no board waits for it: said by the caller
      error_ = e.what();
    }
  }
  unsaved_.push_back(std::move(line));
  return {false, true, error_};
}

RecordWriter::Retried RecordWriter::Retry() {
  Retried retried;
  std::lock_guard<std::mutex> lock(mutex_);
  while (!unsaved_.empty() && log_) {
    try {
      log_->WriteLine(unsaved_.front().json);
    } catch (const std::exception& e) {
      if (!unsaved_.front().record) {
        // Not a board's record: said, as when it first came, and no slot waits for it.
        retried.dropped.push_back("uartburn: a line could not be saved (" + std::string(e.what()) +
                                  "): " + unsaved_.front().json);
        unsaved_.erase(unsaved_.begin());
        continue;
      }
      error_ = e.what();
      retried.done = false;
      break;
    }
    if (unsaved_.front().hook) retried.hooks.push_back(std::move(*unsaved_.front().hook));
    unsaved_.erase(unsaved_.begin());
  }
  if (unsaved_.empty()) error_.clear();
  return retried;
}

std::string RecordWriter::Failing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return unsaved_.empty() ? "" : error_;
}

std::vector<std::string> RecordWriter::Unsaved() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> records;
  for (const Line& line : unsaved_) {
    if (line.record) records.push_back(line.json);
  }
  return records;
}

}  // namespace uartburn::station
