#include "database/log_forwarder.h"

#include <algorithm>
#include <cstddef>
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

}  // namespace

LogForwarder::LogForwarder(ForwarderSettings settings)
    : settings_(std::move(settings)), link_(settings_.link) {
  if (settings_.positionPath.empty()) settings_.positionPath = settings_.logPath + ".db-position";
  if (settings_.longestLine == 0 || settings_.readBytes == 0 || settings_.batchLines == 0) {
    throw std::invalid_argument(
        "the log forwarder's longest line, read size and batch need 1 or more");
  }
  settings_.readBytes = std::min(settings_.readBytes, settings_.longestLine);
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
  std::ifstream in;
  in.rdbuf()->pubsetbuf(nullptr, 0);  // the head alone is read, not a buffer's worth
  in.open(NativePath(path), std::ios::binary);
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
  // Unbuffered: reads go straight into the forwarder's own buffer.
  log_.rdbuf()->pubsetbuf(nullptr, 0);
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
  begin_ = end_ = 0;
  readTo_ = countedTo_ = position_;
  std::lock_guard<std::mutex> lock(mutex_);
  status_.waiting = 0;
  return true;
}

void LogForwarder::Count(const char* bytes, std::uint64_t at, std::size_t size) {
  if (at + size <= countedTo_) return;
  const auto counted = static_cast<std::size_t>(countedTo_ > at ? countedTo_ - at : 0);
  const auto lines = static_cast<std::size_t>(std::count(bytes + counted, bytes + size, '\n'));
  countedTo_ = at + size;
  std::lock_guard<std::mutex> lock(mutex_);
  status_.waiting += lines;
}

std::size_t LogForwarder::MakeRoom(bool grow) {
  if (buffer_.empty()) buffer_.resize(settings_.readBytes);
  if (begin_ == end_) begin_ = end_ = 0;
  if (end_ < buffer_.size()) return buffer_.size() - end_;
  const std::size_t held = end_ - begin_;
  if (grow && buffer_.size() < settings_.longestLine && held > buffer_.size() / 2) {
    std::vector<char> larger(std::min(settings_.longestLine, buffer_.size() * 2));
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
              buffer_.begin() + static_cast<std::ptrdiff_t>(end_), larger.begin());
    buffer_.swap(larger);
  } else if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, held);
  } else {
    return 0;  // full of bytes not yet in
  }
  begin_ = 0;
  end_ = held;
  return buffer_.size() - end_;
}

std::size_t LogForwarder::Fill(std::size_t room) {
  if (room == 0) return 0;
  log_.clear();
  log_.seekg(static_cast<std::streamoff>(readTo_));
  log_.read(buffer_.data() + end_, static_cast<std::streamsize>(room));
  const auto got = static_cast<std::size_t>(log_.gcount());
  Count(buffer_.data() + end_, readTo_, got);
  end_ += got;
  readTo_ += got;
  return got;
}

const char* LogForwarder::NewlineFrom(std::size_t index) const {
  if (index >= end_) return nullptr;
  return static_cast<const char*>(std::memchr(buffer_.data() + index, '\n', end_ - index));
}

void LogForwarder::Drop(std::size_t bytes) {
  position_ += bytes;
  begin_ += bytes;
  if (begin_ == end_) begin_ = end_ = 0;
}

void LogForwarder::CountNewLines() {
  // What the buffer has room for is read into it, to be sent from there without a second read.
  if (readTo_ == countedTo_) {
    const std::size_t room = MakeRoom(false);
    if (Fill(room) < room) return;  // read to the log's end
  }
  if (scratch_.empty()) scratch_.resize(settings_.readBytes);
  log_.clear();
  log_.seekg(static_cast<std::streamoff>(countedTo_));
  for (;;) {
    log_.read(scratch_.data(), static_cast<std::streamsize>(scratch_.size()));
    const auto got = static_cast<std::size_t>(log_.gcount());
    Count(scratch_.data(), countedTo_, got);
    if (got < scratch_.size()) return;
  }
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
  for (;;) {
    CountNewLines();
    if (skipping_) {
      // Within a line longer than anything a station writes: passed over to its end, never
      // sent in parts.
      const char* end = NewlineFrom(begin_);
      if (!end) {
        Drop(end_ - begin_);
        if (Fill(MakeRoom(false)) > 0) continue;
        break;  // its end is not written yet
      }
      Drop(static_cast<std::size_t>(end - buffer_.data()) + 1 - begin_);
      skipping_ = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        status_.waiting -= std::min<std::size_t>(status_.waiting, 1);
      }
      KeepPosition();
      continue;
    }
    // The next batch from the buffer, read on into it while lines are missing; what was read
    // stays there until the database has it, so no byte is read twice to be sent.
    std::vector<std::string> batch;
    std::size_t scan = begin_, linesConsumed = 0;
    for (;;) {
      while (batch.size() < settings_.batchLines) {
        const char* end = NewlineFrom(scan);
        if (!end) break;
        const std::size_t length = static_cast<std::size_t>(end - buffer_.data()) - scan;
        std::string line(buffer_.data() + scan, length);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) batch.push_back(LineForDatabase(line));
        scan += length + 1;
        ++linesConsumed;
      }
      if (batch.size() >= settings_.batchLines) break;
      const std::size_t scanned = scan - begin_;
      const std::size_t room = MakeRoom(true);
      scan = begin_ + scanned;
      if (Fill(room) == 0) break;
    }
    const std::size_t consumed = scan - begin_;
    if (consumed == 0 && end_ - begin_ >= settings_.longestLine) {
      // A line longer than anything a station writes: not sent, counted once as refused.
      Drop(end_ - begin_);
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
      // Blank lines alone need no database.
      const StoredLines stored =
          batch.empty() ? StoredLines{}
                        : link_.With([&](PgConnection& c) { return StoreLines(c, batch); });
      std::lock_guard<std::mutex> lock(mutex_);
      status_.refused += stored.refused.size();
      status_.sent += batch.size() - stored.refused.size();
      status_.waiting -= std::min(status_.waiting, linesConsumed);
      if (!batch.empty()) {
        status_.cause.clear();
        status_.awayText.clear();
        status_.awaySince.reset();
        status_.fault.reset();
      }
    } catch (const DatabaseError& e) {
      std::lock_guard<std::mutex> lock(mutex_);
      status_.cause = e.what();
      status_.awayText = link_.AwayText();
      status_.awaySince = link_.AwaySince();
      status_.fault = e.Kind();
      break;
    }
    if (head_.empty() && position_ == 0) {
      // The file had no whole first line when it was opened: now that it has, it is this
      // file's mark, so that gaining the line is not taken for a rotation.
      const std::size_t size = std::min(consumed, HeadBytes);
      const char* first = buffer_.data() + begin_;
      const char* newline = static_cast<const char*>(std::memchr(first, '\n', size));
      head_.assign(first, newline ? static_cast<std::size_t>(newline - first) : size);
    }
    Drop(consumed);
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
