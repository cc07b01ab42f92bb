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
  int finishes = 0;  // finish commands answered ok: every block checked
  int ends = 0;
  bool flashEqualsImage = false;
  bool hungUp = false;
  long long placedMs = 0;           // in place from (ms since 1970, UTC)
  std::optional<long long> leftMs;  // taken away at; none while still in place
};

// One record of the station's --log, the fields the check needs.
struct StationRecord {
  std::string port;
  std::string result;
  std::string step;
  std::optional<int> board;
  int attempt = 0;
  long long endMs = 0;  // "time": when the attempt ended (ms since 1970, UTC)
  double seconds = 0;   // since the attempt's announcement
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
  int boardsSplit = 0;       // one board under several numbers
  int numbersMerged = 0;     // one number over several boards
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

// "2026-12-22T08:53:18.455Z" as ms since 1970; none when it is not that form.
std::optional<long long> UtcMilliseconds(const std::string& iso);

// Every board against the records: exactly one ok for each board whose flash holds the image,
// none for any other, a record for each board whose loader answered a start. A record belongs
// to the board that was in place when its attempt's announcement came; with "board" numbers,
// each board must have one number of its own, and each number one board.
SoakFindings CheckStation(const std::vector<SlotFacts>& slots);

}  // namespace uartburn::bench
