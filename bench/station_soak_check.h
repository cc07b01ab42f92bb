#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace uartburn::bench {

// One board as the simulator's --board-report tells it.
struct SimBoard {
  int board = 0;
  std::string fault;
  bool startReplied = false;
  int ends = 0;
  bool flashEqualsImage = false;
  bool hungUp = false;
};

// One record of the station's --log, the fields the check needs.
struct StationRecord {
  std::string port;
  std::string result;
  std::string step;
  std::optional<int> board;
  int attempt = 0;
};

// One slot: its port as given to the station, its fixture's boards, its records.
struct SlotFacts {
  std::string port;
  std::vector<SimBoard> boards;
  std::vector<StationRecord> records;
};

struct SoakFindings {
  int boards = 0;
  int boardsReplied = 0;     // their loader answered a start: the station must have seen them
  int boardsFlashed = 0;     // their flash holds the image: exactly one ok each
  int attempts = 0;          // records
  bool boardNumbers = true;  // every record had a "board" field
  std::map<std::string, int> recordOutcomes;  // "ok", "failed at start", ...
  std::map<std::string, int> boardOutcomes;   // "rejects start -> rejected", ...
  std::vector<std::string> violations;
};

// A value of a one-line JSON object, strings unescaped; none when the key is absent or null.
std::optional<std::string> JsonField(const std::string& line, const std::string& key);
std::optional<SimBoard> ParseSimBoard(const std::string& line);
std::optional<StationRecord> ParseStationRecord(const std::string& line);

// Every board against the records: exactly one ok for each board whose flash holds the image,
// none for any other, a record for each board whose loader answered a start. Records map to
// boards per port by their "board" number (the slot's count of boards that answered a start);
// without it, only counts can be compared, and the findings say so.
SoakFindings CheckStation(const std::vector<SlotFacts>& slots);

}  // namespace uartburn::bench
