#pragma once

#include <cstddef>
#include <string>

namespace uartburn::station {

// The log's lines that wait to go on to the line database.
struct RecordBacklog {
  std::size_t waiting = 0;
  std::string why;  // "database unreachable since 10:32"; empty while they are on their way
};

// Where a front end that sends the log on (to the line database) tells the engine how far
// behind it is: past the plan's bound no slot takes a new board, so that the backlog cannot
// grow without end; a board in place goes on. Safe from any thread; every call returns at once.
class RecordForwarding {
 public:
  virtual ~RecordForwarding() = default;
  virtual RecordBacklog Backlog() const = 0;
  // A line was saved to the log: it is to go on soon.
  virtual void LineSaved() = 0;
};

}  // namespace uartburn::station
