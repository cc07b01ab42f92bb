#include "database/log_forwarder.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "common/native_text.h"
#include "database/line_text.h"
#include "database/record_store.h"
#include "station/host_files.h"

namespace uartburn::database {

namespace {

constexpr const char* PositionHeader = "uartburn-log-position 1";
constexpr std::size_t HeadBytes = 200;
constexpr std::size_t ReadBytes = 4u * 1024 * 1024;  // also the longest line taken

}  // namespace

LogForwarder::LogForwarder(ForwarderSettings settings)
    : settings_(std::move(settings)), link_(settings_.link) {
  if (settings_.positionPath.empty()) settings_.positionPath = settings_.logPath + ".db-position";
  std::ifstream in(NativePath(settings_.positionPath), std::ios::binary);
  if (!in) return;  // nothing sent yet
  std::string text(4097, '\0');
  in.read(text.data(), 4097);
  text.resize(static_cast<std::size_t>(in.gcount()));
  std::istringstream lines(text);
  std::string header, offset, head;
  const auto broken = [&] {
    return std::runtime_error("the database position " + settings_.positionPath +
                              " is broken: remove it, and every line of the log is sent again "
                              "(the database keeps each once)");
  };
  if (text.size() > 4096 || !std::getline(lines, header) || header != PositionHeader ||
      !std::getline(lines, offset) || !std::getline(lines, head)) {
    throw broken();
  }
  try {
    position_ = std::stoull(offset);
  } catch (const std::exception&) {
    throw broken();
  }
  head_ = head;
}

LogForwarder::~LogForwarder() {
  Stop();
}

std::string LogForwarder::HeadOf(const std::string& path) const {
  std::ifstream in(NativePath(path), std::ios::binary);
  std::string text(HeadBytes, '\0');
  in.read(text.data(), HeadBytes);
  text.resize(static_cast<std::size_t>(in.gcount()));
  const std::size_t newline = text.find('\n');
  if (newline != std::string::npos) return text.substr(0, newline);
  // No whole first line yet unless it is longer than what is compared.
  return text.size() == HeadBytes ? text : std::string();
}

bool LogForwarder::OpenLog() {
  if (log_.is_open()) return true;
  log_.open(NativePath(settings_.logPath), std::ios::binary);
  if (!log_) {
    log_.close();
    return false;
  }
  const std::string head = HeadOf(settings_.logPath);
  log_.seekg(0, std::ios::end);
  const auto size = static_cast<std::uint64_t>(log_.tellg());
  // Another file than the one the kept position counts in (rotated, replaced, cut): from its
  // start; what is sent twice is stored once.
  if ((!head_.empty() && !head.empty() && head != head_) || size < position_) {
    position_ = 0;
    skipping_ = false;
  }
  if (!head.empty()) head_ = head;
  std::lock_guard<std::mutex> lock(mutex_);
  scannedTo_ = position_;
  status_.waiting = 0;
  return true;
}

void LogForwarder::CountNewLines() {
  std::vector<char> buffer(64 * 1024);
  log_.clear();
  log_.seekg(static_cast<std::streamoff>(scannedTo_));
  std::uint64_t at = scannedTo_, lastEnd = scannedTo_;
  std::size_t lines = 0;
  while (log_.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) ||
         log_.gcount() > 0) {
    const auto got = static_cast<std::size_t>(log_.gcount());
    for (std::size_t i = 0; i < got; ++i) {
      if (buffer[i] == '\n') {
        ++lines;
        lastEnd = at + i + 1;
      }
    }
    at += got;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  scannedTo_ = lastEnd;
  status_.waiting += lines;
}

void LogForwarder::KeepPosition() {
  const std::string text =
      std::string(PositionHeader) + "\n" + std::to_string(position_) + "\n" + head_ + "\n";
  if (const std::string problem = station::ReplaceFileDurably(settings_.positionPath, text);
      !problem.empty()) {
    // Not fatal: a restart then sends again from an older position, and nothing is stored twice.
    std::lock_guard<std::mutex> lock(mutex_);
    status_.cause =
        "the database position " + settings_.positionPath + " cannot be kept: " + problem;
  }
}

void LogForwarder::Connect() {
  std::lock_guard<std::mutex> working(work_);
  try {
    link_.With([](PgConnection&) {});
  } catch (const DatabaseError& e) {
    if (e.Kind() != FaultKind::Unreachable) throw;
    std::lock_guard<std::mutex> lock(mutex_);
    status_.cause = e.what();
    status_.awayText = link_.AwayText();
  }
}

std::size_t LogForwarder::ForwardOnce() {
  std::lock_guard<std::mutex> working(work_);
  if (!OpenLog()) return 0;
  std::size_t total = 0;
  bool switched = false;
  std::vector<char> buffer;
  for (;;) {
    CountNewLines();
    buffer.resize(ReadBytes);
    log_.clear();
    log_.seekg(static_cast<std::streamoff>(position_));
    log_.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(log_.gcount());
    if (skipping_) {
      // Within a line longer than anything a station writes: passed over to its end, never
      // sent in parts.
      const auto* end = static_cast<const char*>(std::memchr(buffer.data(), '\n', got));
      if (!end) {
        position_ += got;
        if (got == ReadBytes) continue;
        break;  // its end is not written yet
      }
      position_ += static_cast<std::size_t>(end - buffer.data()) + 1;
      skipping_ = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        status_.waiting -= std::min<std::size_t>(status_.waiting, 1);
      }
      KeepPosition();
      continue;
    }
    std::vector<std::string> batch;
    std::size_t consumed = 0, linesConsumed = 0;
    for (std::size_t start = 0; start < got && batch.size() < settings_.batchLines;) {
      const auto* end =
          static_cast<const char*>(std::memchr(buffer.data() + start, '\n', got - start));
      if (!end) break;
      const std::size_t length = static_cast<std::size_t>(end - buffer.data()) - start;
      std::string line(buffer.data() + start, length);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) batch.push_back(LineForDatabase(line));
      start += length + 1;
      consumed = start;
      ++linesConsumed;
    }
    if (consumed == 0 && got == ReadBytes) {
      // A line longer than anything a station writes: not sent, counted once as refused.
      position_ += got;
      skipping_ = true;
      std::lock_guard<std::mutex> lock(mutex_);
      ++status_.refused;
      continue;
    }
    if (consumed == 0) {
      // All of this file is in. Has the log been rotated or replaced meanwhile?
      const std::string head = HeadOf(settings_.logPath);
      if (switched || head.empty() || head == head_) break;
      log_.close();
      head_.clear();
      position_ = 0;
      skipping_ = false;
      switched = true;
      if (!OpenLog()) break;
      KeepPosition();
      continue;
    }
    try {
      const StoredLines stored = link_.With([&](PgConnection& c) { return StoreLines(c, batch); });
      std::lock_guard<std::mutex> lock(mutex_);
      status_.refused += stored.refused.size();
      status_.sent += batch.size() - stored.refused.size();
      status_.waiting -= std::min(status_.waiting, linesConsumed);
      status_.cause.clear();
      status_.awayText.clear();
      status_.awaySince.reset();
      status_.fault.reset();
    } catch (const DatabaseError& e) {
      std::lock_guard<std::mutex> lock(mutex_);
      status_.cause = e.what();
      status_.awayText = link_.AwayText();
      status_.awaySince = link_.AwaySince();
      status_.fault = e.Kind();
      break;
    }
    position_ += consumed;
    total += batch.size();
    KeepPosition();
  }
  return total;
}

void LogForwarder::Start(std::chrono::milliseconds every) {
  thread_ = std::thread([this, every] {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      notified_ = false;
      lock.unlock();
      ForwardOnce();  // at once at the start: what waited since the last run goes first
      lock.lock();
      wake_.wait_for(lock, every, [this] { return notified_ || stopping_; });
    }
  });
}

void LogForwarder::Notify() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    notified_ = true;
  }
  wake_.notify_all();
}

void LogForwarder::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

ForwarderStatus LogForwarder::Status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

std::string LogForwarder::StatusText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (status_.cause.empty()) return {};
  const std::string waiting = std::to_string(status_.waiting) +
                              (status_.waiting == 1 ? " record waiting" : " records waiting");
  if (!status_.awayText.empty()) return status_.awayText + ": " + waiting;
  return "the database does not take the records (" + status_.cause + "): " + waiting;
}

}  // namespace uartburn::database
