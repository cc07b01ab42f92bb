#include "bench/station_soak_check.h"

#include <cstdlib>

namespace uartburn::bench {
namespace {

std::optional<int> Integer(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(text->c_str(), &end, 10);
  if (*end != '\0') return std::nullopt;
  return static_cast<int>(value);
}

std::string Where(const SlotFacts& slot, int board) {
  return slot.port + " board " + std::to_string(board);
}

}  // namespace

std::optional<std::string> JsonField(const std::string& line, const std::string& key) {
  const std::string pattern = "\"" + key + "\":";
  const std::size_t at = line.find(pattern);
  if (at == std::string::npos) return std::nullopt;
  std::size_t i = at + pattern.size();
  while (i < line.size() && line[i] == ' ') ++i;
  if (i >= line.size()) return std::nullopt;
  if (line[i] != '"') {
    std::size_t end = i;
    while (end < line.size() && line[end] != ',' && line[end] != '}') ++end;
    std::string raw = line.substr(i, end - i);
    while (!raw.empty() && raw.back() == ' ') raw.pop_back();
    if (raw == "null") return std::nullopt;
    return raw;
  }
  std::string value;
  for (++i; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) ++i;  // \" and \\ are all a check meets
    value += line[i];
  }
  return value;
}

std::optional<SimBoard> ParseSimBoard(const std::string& line) {
  const std::optional<int> board = Integer(JsonField(line, "board"));
  if (!board) return std::nullopt;
  SimBoard b;
  b.board = *board;
  b.fault = JsonField(line, "fault").value_or("?");
  b.startReplied = JsonField(line, "start_replied") == std::optional<std::string>("true");
  b.ends = Integer(JsonField(line, "ends")).value_or(0);
  b.flashEqualsImage = JsonField(line, "flash_equals_image") == std::optional<std::string>("true");
  b.hungUp = JsonField(line, "hung_up") == std::optional<std::string>("true");
  return b;
}

std::optional<StationRecord> ParseStationRecord(const std::string& line) {
  const std::optional<std::string> port = JsonField(line, "port");
  const std::optional<std::string> result = JsonField(line, "result");
  if (!port || !result) return std::nullopt;
  StationRecord r;
  r.port = *port;
  r.result = *result;
  r.step = JsonField(line, "step").value_or("");
  r.board = Integer(JsonField(line, "board"));
  r.attempt = Integer(JsonField(line, "attempt")).value_or(0);
  return r;
}

SoakFindings CheckStation(const std::vector<SlotFacts>& slots) {
  SoakFindings f;
  for (const SlotFacts& slot : slots) {
    for (const StationRecord& r : slot.records) {
      ++f.attempts;
      ++f.recordOutcomes[r.result + (r.step.empty() ? "" : " at " + r.step)];
      if (!r.board) f.boardNumbers = false;
    }
  }
  for (const SlotFacts& slot : slots) {
    // The station numbers the boards whose loader answered a start, 1, 2, ... on each slot.
    std::map<int, const SimBoard*> byNumber;
    int flashed = 0;
    for (const SimBoard& b : slot.boards) {
      ++f.boards;
      if (b.startReplied) {
        ++f.boardsReplied;
        byNumber[static_cast<int>(byNumber.size()) + 1] = &b;
      }
      if (b.flashEqualsImage) {
        ++f.boardsFlashed;
        ++flashed;
      }
    }
    if (!f.boardNumbers) {
      int oks = 0;
      for (const StationRecord& r : slot.records) oks += r.result == "ok";
      for (const SimBoard& b : slot.boards) {
        ++f.boardOutcomes[b.fault + (b.flashEqualsImage ? " -> flashed" : " -> not flashed")];
      }
      if (oks != flashed) {
        f.violations.push_back(slot.port + ": " + std::to_string(oks) + " ok record(s) for " +
                               std::to_string(flashed) + " flashed board(s)");
      }
      // Every board seen needs a record of its own: fewer records than boards leaves some out.
      if (slot.records.size() < byNumber.size()) {
        f.violations.push_back(slot.port + ": " + std::to_string(byNumber.size()) +
                               " board(s) answered a start, but there are only " +
                               std::to_string(slot.records.size()) + " record(s)");
      }
      continue;
    }
    std::map<int, std::vector<const StationRecord*>> records;
    for (const StationRecord& r : slot.records) records[*r.board].push_back(&r);
    for (const auto& [number, list] : records) {
      if (byNumber.count(number) == 0) {
        f.violations.push_back(Where(slot, number) + ": " + std::to_string(list.size()) +
                               " record(s) for a board the fixture never had (" +
                               std::to_string(byNumber.size()) + " answered a start)");
      }
    }
    for (const auto& [number, board] : byNumber) {
      const std::vector<const StationRecord*>& list = records[number];
      int oks = 0;
      for (const StationRecord* r : list) oks += r->result == "ok";
      const std::string what = Where(slot, number) + " (" + board->fault + ", fixture board " +
                               std::to_string(board->board) + ")";
      std::string outcome;
      if (list.empty()) {
        outcome = "MISSING: no record";
        f.violations.push_back(what + ": its loader answered a start, but it has no record");
      } else if (board->flashEqualsImage && oks == 0) {
        outcome = "MISSING: flashed, no ok";
        f.violations.push_back(what + ": its flash holds the image, but no record says ok");
      } else if (!board->flashEqualsImage && oks > 0) {
        outcome = "FALSE SUCCESS";
        f.violations.push_back(what + ": ok recorded, but its flash does not hold the image");
      } else if (oks > 1) {
        outcome = "COUNTED TWICE";
        f.violations.push_back(what + ": " + std::to_string(oks) + " ok records for one board");
      } else if (oks == 1) {
        outcome = list.size() == 1 ? "ok first time" : "ok after retry";
      } else {
        outcome = "rejected";
      }
      ++f.boardOutcomes[board->fault + " -> " + outcome];
    }
    for (const SimBoard& b : slot.boards) {
      if (!b.startReplied) ++f.boardOutcomes[b.fault + " -> no board (start unanswered)"];
    }
  }
  return f;
}

}  // namespace uartburn::bench
