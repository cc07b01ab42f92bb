/*
 * Judges a station run by holding what the fixtures say happened to their boards against what the
 * station logged. The parsers turn single JSON lines into structs, with JsonField as their common
 * extractor, and give none for a line that lacks what the check cannot do without. CheckStation
 * then gives each record to a board by time, not by the station's own board number, so that this
 * number can be checked as well. No state is kept between calls.
 */
#include "bench/station_soak_check.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>

namespace uartburn::bench {
namespace {

std::optional<int> Integer(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(text->c_str(), &end, 10);
  if (*end != '\0') return std::nullopt;
  return static_cast<int>(value);
}

// Clocks read a little apart in two processes, and a board is placed before it can announce.
constexpr long long ToleranceMs = 50;

std::string Numbers(const std::set<int>& numbers) {
  std::string text;
  for (int n : numbers) text += (text.empty() ? "#" : ", #") + std::to_string(n);
  return text;
}

}  // namespace

std::optional<std::string> JsonField(const std::string& line, const std::string& key) {
  // The quotes and the colon keep "board" from matching a longer key such as "boards"; the first
  // match in the line counts.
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

// Only the board number is required. Other missing fields keep a default, and a missing boolean
// compares unequal to "true" and so reads as false.
std::optional<SimBoard> ParseSimBoard(const std::string& line) {
  const std::optional<int> board = Integer(JsonField(line, "board"));
  if (!board) return std::nullopt;
  SimBoard b;
  b.board = *board;
  b.fault = JsonField(line, "fault").value_or("?");
  b.startReplied = JsonField(line, "start_replied") == std::optional<std::string>("true");
  b.finishes = Integer(JsonField(line, "finishes")).value_or(0);
  b.ends = Integer(JsonField(line, "ends")).value_or(0);
  b.flashEqualsImage = JsonField(line, "flash_equals_image") == std::optional<std::string>("true");
  b.hungUp = JsonField(line, "hung_up") == std::optional<std::string>("true");
  const std::optional<std::string> placed = JsonField(line, "placed_ms");
  const std::optional<std::string> left = JsonField(line, "left_ms");
  // Milliseconds since 1970 are past the range of a 32-bit int, so they do not go through Integer.
  if (placed) b.placedMs = std::atoll(placed->c_str());
  if (left) b.leftMs = std::atoll(left->c_str());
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
  // Without a time the record could not be matched to a board, so the line is refused; an absent
  // key becomes an empty text, which does not parse.
  const std::optional<long long> end = UtcMilliseconds(JsonField(line, "time").value_or(""));
  if (!end) return std::nullopt;
  r.endMs = *end;
  r.seconds = std::atof(JsonField(line, "seconds").value_or("0").c_str());
  return r;
}

std::optional<long long> UtcMilliseconds(const std::string& iso) {
  std::tm t{};
  int ms = 0;
  char zone = 0;
  if (std::sscanf(iso.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c", &t.tm_year, &t.tm_mon, &t.tm_mday,
                  &t.tm_hour, &t.tm_min, &t.tm_sec, &ms, &zone) != 8 ||
      zone != 'Z') {
    return std::nullopt;
  }
  // tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11. timegm then reads
  // the fields as UTC, where mktime would apply the local zone.
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  return static_cast<long long>(timegm(&t)) * 1000 + ms;
}

// The first pass tallies every record, so one that fits no board still counts as an attempt. The
// second takes each slot by itself: it matches records to boards, gives each board one outcome,
// then looks for shared numbers. Two slots may therefore use the same number.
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
    // Each record to the board in place when its attempt's announcement came.
    std::vector<std::vector<const StationRecord*>> records(slot.boards.size());
    for (const StationRecord& r : slot.records) {
      // An attempt that ended at 10000 after 2.5 s was announced at 7500; the board in place then
      // owns the record, even if it had left by the end.
      const long long announced = r.endMs - static_cast<long long>(r.seconds * 1000);
      std::size_t i = slot.boards.size();
      for (std::size_t k = 0; k < slot.boards.size(); ++k) {
        const SimBoard& b = slot.boards[k];
        // A board in place from 7540 to 9000 accepts 7490 to 9050, and one that has not left has
        // no upper end. Where two widened windows overlap, the later board in the list wins, as
        // the loop does not stop at a match.
        if (b.placedMs - ToleranceMs <= announced &&
            (!b.leftMs || announced <= *b.leftMs + ToleranceMs)) {
          i = k;
        }
      }
      if (i == slot.boards.size()) {
        f.violations.push_back(slot.port + ": a record (" + r.result +
                               (r.board ? ", #" + std::to_string(*r.board) : "") +
                               ") whose announcement came while no board was in place");
        continue;
      }
      records[i].push_back(&r);
    }
    std::map<int, std::set<int>> boardsOfNumber;
    for (std::size_t k = 0; k < slot.boards.size(); ++k) {
      const SimBoard& b = slot.boards[k];
      ++f.boards;
      f.boardsReplied += b.startReplied;
      f.boardsFlashed += b.flashEqualsImage;
      int oks = 0;
      std::set<int> numbers;
      for (const StationRecord* r : records[k]) {
        oks += r->result == "ok";
        if (r->board) {
          numbers.insert(*r->board);
          boardsOfNumber[*r->board].insert(b.board);
        }
      }
      const std::string what = slot.port + " fixture board " + std::to_string(b.board) + " (" +
                               b.fault +
                               (numbers.empty() ? "" : ", recorded as " + Numbers(numbers)) + ")";
      std::string outcome;
      // The order of the cases matters. Once both mismatches between flash and records are ruled
      // out, more than one ok or exactly one implies a flash that holds the image, and the last
      // case, "rejected", means neither an ok nor the image.
      if (records[k].empty()) {
        if (b.startReplied) {
          outcome = "MISSING: no record";
          f.violations.push_back(what + ": its loader answered a start, but it has no record");
        } else {
          outcome = "no board (start unanswered)";
        }
      } else if (!b.startReplied) {
        outcome = "RECORDED, never answered a start";
        f.violations.push_back(what + ": recorded, but its loader never answered a start in time");
      } else if (b.flashEqualsImage && oks == 0) {
        outcome = "MISSING: flashed, no ok";
        f.violations.push_back(what + ": its flash holds the image, but no record says ok");
      } else if (!b.flashEqualsImage && oks > 0) {
        outcome = "FALSE SUCCESS";
        f.violations.push_back(what + ": ok recorded, but its flash does not hold the image");
      } else if (oks > 1) {
        outcome = "COUNTED TWICE";
        f.violations.push_back(what + ": " + std::to_string(oks) + " ok records for one board");
      } else if (oks == 1) {
        outcome = records[k].size() == 1 ? "ok first time" : "ok after retry";
      } else {
        outcome = "rejected";
      }
      // Kept out of the chain above because it can come on top of any recorded outcome, as in "ok
      // after retry, SPLIT".
      if (numbers.size() > 1) {
        ++f.boardsSplit;
        outcome += ", SPLIT";
        f.violations.push_back(what + ": one board counted as " + std::to_string(numbers.size()) +
                               " boards");
      }
      ++f.boardOutcomes[b.fault + " -> " + outcome];
    }
    // The sets hold fixture boards, not records, so retries of one board under #4 count once; only
    // #4 on boards 2 and 3, say, is reported.
    for (const auto& [number, boards] : boardsOfNumber) {
      if (boards.size() < 2) continue;
      ++f.numbersMerged;
      std::string list;
      for (int b : boards) list += (list.empty() ? "" : ", ") + std::to_string(b);
      f.violations.push_back(slot.port + " #" + std::to_string(number) +
                             ": one number for fixture boards " + list);
    }
  }
  return f;
}

}  // namespace uartburn::bench
