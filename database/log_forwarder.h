#pragma once

#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "database/database_link.h"

namespace uartburn::database {

struct ForwarderSettings {
  LinkSettings link;
  std::string logPath;
  // Where the position is kept (default: the log's name with ".db-position").
  std::string positionPath;
  std::size_t batchLines = 500;
  // The longest line sent, its newline included: a longer one is passed over whole and refused
  // (no station writes one). Also the most of the log held in memory at once.
  std::size_t longestLine = 4u * 1024 * 1024;
  // The buffer's first size, and each read's while counting past it; the buffer grows, up to
  // longestLine, only when a batch or a line needs more.
  std::size_t readBytes = 64 * 1024;
};

struct ForwarderStatus {
  std::size_t waiting = 0;  // complete lines in the log the database does not have yet
  std::size_t sent = 0;     // lines sent since the start
  std::size_t refused = 0;  // lines the database cannot read (said on the terminal, skipped)
  std::string awayText;     // "database unreachable since 10:32"; empty while it answers
  std::string cause;        // the last failure, empty while it answers
  // The same as values, for a front end that words them itself.
  std::optional<std::chrono::system_clock::time_point> awaySince;
  std::optional<FaultKind> fault;  // the last failure's kind; nothing while it answers
};

// Sends the lines of a station's JSON Lines log to the database in their order and keeps how
// far it got beside the log, durably, so that a restart goes on from there. The log stays the
// journal: while the database is away the lines wait in it, and the station flashes on. A
// line sent twice (a crash between sending and keeping the position) is stored once, by its
// record_id. A log rotated away is read to its end before the new one is begun. The log is
// read forward: a byte is read once to be counted and sent, twice only when a backlog is
// counted past what the buffer holds.
class LogForwarder {
 public:
  // Reads the kept position; connects at the first ForwardOnce(). Throws std::runtime_error
  // when the position file is broken, std::invalid_argument for a size of 0.
  explicit LogForwarder(ForwarderSettings settings);
  ~LogForwarder();
  LogForwarder(const LogForwarder&) = delete;
  LogForwarder& operator=(const LogForwarder&) = delete;

  // Makes the connection now (the schema checked), before the first board: throws the
  // DatabaseError of a database that refuses (another schema version, a login it refuses); one
  // that is away is only remembered, the lines then wait.
  void Connect();
  // Sends what the log holds past the position, batch after batch, until it is all in or the
  // database fails. Returns the lines sent. Never throws.
  std::size_t ForwardOnce();
  // ForwardOnce() on a thread of its own: after every Notify() and every `every`.
  void Start(std::chrono::milliseconds every);
  // A line was appended to the log.
  void Notify();
  // Ends the thread after one last ForwardOnce().
  void Stop();

  ForwarderStatus Status() const;
  // "database unreachable since 10:32: 37 records waiting"; empty while all is in.
  std::string StatusText() const;

 private:
  bool OpenLog();
  void CountNewLines();
  void Count(const char* bytes, std::uint64_t at, std::size_t size);
  // Room at the buffer's end: the bytes in use moved to its start, or (`grow`) the buffer made
  // larger, up to the longest line, when they fill more than half of it.
  std::size_t MakeRoom(bool grow);
  // Reads on from readTo_ into `room` bytes at the buffer's end: the bytes read.
  std::size_t Fill(std::size_t room);
  const char* NewlineFrom(std::size_t index) const;
  void Drop(std::size_t bytes);
  void KeepPosition();
  std::string HeadOf(const std::string& path) const;

  ForwarderSettings settings_;
  DatabaseLink link_;
  mutable std::mutex mutex_;  // status, for readers on other threads
  std::mutex work_;           // one ForwardOnce at a time
  std::ifstream log_;
  std::string head_;             // the log's first line (its start), to know it again
  std::uint64_t position_ = 0;   // bytes of the log in the database (or passed over)
  std::uint64_t countedTo_ = 0;  // bytes whose newlines are counted into waiting
  bool skipping_ = false;        // position_ is inside an over-long line, passed over
  // The log from position_ on, read once and kept until it is in: buffer_[begin_, end_) holds
  // its bytes up to readTo_.
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  std::uint64_t readTo_ = 0;
  std::vector<char> scratch_;  // for counting past what the buffer holds
  ForwarderStatus status_;
  std::condition_variable wake_;
  bool notified_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace uartburn::database
