#include "station/record_writer.h"

namespace uartburn::station {

bool RecordWriter::RecordWaitsLocked() const {
  for (const Line& line : unsaved_) {
    if (line.record) return true;
  }
  return false;
}

namespace {

void RunAll(const std::vector<std::function<void()>>& saved) {
  for (const std::function<void()>& run : saved) {
    if (run) run();
  }
}

}  // namespace

RecordWriter::Written RecordWriter::Write(Line line) {
  if (!log_) {
    if (line.saved) line.saved();  // nothing to wait for
    return {};
  }
  std::vector<std::function<void()>> saved;
  const Written written = WriteLocked(std::move(line), saved);
  RunAll(saved);
  return written;
}

RecordWriter::Written RecordWriter::WriteLocked(Line line,
                                                std::vector<std::function<void()>>& saved) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Hook and serial lines that could not be saved go first once the log takes lines again;
  // while a record waits, everything waits for the operator's resume.
  if (!unsaved_.empty() && !RecordWaitsLocked()) {
    try {
      while (!unsaved_.empty()) {
        log_->WriteLine(unsaved_.front().json);
        saved.push_back(std::move(unsaved_.front().saved));
        unsaved_.erase(unsaved_.begin());
      }
    } catch (const std::exception& e) {
      Failed(e);
    }
  }
  // Lines keep their order: while older ones wait, a newer one waits behind them.
  if (unsaved_.empty()) {
    try {
      log_->WriteLine(line.json);
      saved.push_back(std::move(line.saved));
      return {};
    } catch (const std::exception& e) {
      Failed(e);  // a hook or serial line too is kept, not lost
    }
  }
  unsaved_.push_back(std::move(line));
  return {false, true, error_, errorCode_};
}

RecordWriter::Retried RecordWriter::Retry() {
  Retried retried;
  std::vector<std::function<void()>> saved;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    RetryLocked(retried, saved);
  }
  RunAll(saved);
  return retried;
}

void RecordWriter::RetryLocked(Retried& retried, std::vector<std::function<void()>>& saved) {
  while (!unsaved_.empty() && log_) {
    try {
      log_->WriteLine(unsaved_.front().json);
    } catch (const std::exception& e) {
      // Every line waits, in order, until the log takes it: a hook or serial line too.
      Failed(e);
      retried.done = !RecordWaitsLocked();
      break;
    }
    if (unsaved_.front().hook) retried.hooks.push_back(std::move(*unsaved_.front().hook));
    saved.push_back(std::move(unsaved_.front().saved));
    unsaved_.erase(unsaved_.begin());
  }
  if (unsaved_.empty()) {
    error_.clear();
    errorCode_ = 0;
  }
}

void RecordWriter::Failed(const std::exception& e) {
  error_ = e.what();
  const auto* write = dynamic_cast<const LogWriteError*>(&e);
  errorCode_ = write ? write->systemCode : 0;
}

int RecordWriter::FailingCode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return RecordWaitsLocked() ? errorCode_ : 0;
}

std::string RecordWriter::Failing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return RecordWaitsLocked() ? error_ : "";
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
