/*
 * Converts the serial state between its text form and SerialState. The text is a header line, then
 * one "name value" line per field, with the journal as tab-separated "taken" lines. The parser
 * takes the fields in any order and throws SerialError on the first problem, so a caller gets no
 * half-read state. Nothing here touches the file itself or advances the generation; both are left
 * to the caller.
 */
#include "station/serial_state.h"

#include <cerrno>
#include <cstdlib>
#include <random>

namespace uartburn::station {
namespace {

constexpr const char* Header = "uartburn serial state";
// 2^64: the next value once the last one a 64-bit format holds is given out.
constexpr const char* PastTopText = "18446744073709551616";

bool ParseNumber(const std::string& text, std::uint64_t& value) {
  // strtoull alone would accept leading blanks and a sign, and turn "-1" into 2^64-1, so only
  // plain digits get through.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
  // reject a good number.
  errno = 0;
  value = std::strtoull(text.c_str(), nullptr, 10);
  return errno != ERANGE;
}

// A journal field holds no tab or line break of its own.
std::string Field(const std::string& text) {
  std::string field = text;
  for (char& c : field) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return field;
}

// Empty fields are kept: "7\t\tA" gives "7", "" and "A". A take with an empty slot therefore still
// has its six parts.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', at);
    parts.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) return parts;
    at = tab + 1;
  }
}

}  // namespace

SerialState ParseSerialState(const std::string& text, bool list, const std::string& path) {
  const std::string fix = "; give this run a state file of its own with --serial-state";
  const auto damaged = [&](const std::string& what) {
    return SerialError("the serial state file " + path + " is damaged (" + what + ")" + fix,
                       {RunProblem::Kind::SerialStateDamaged, {path}});
  };
  if (text.rfind(std::string(Header) + "\n", 0) != 0) {
    throw SerialError("the serial state file " + path + " is not one of uartburn's" + fix,
                      {RunProblem::Kind::SerialStateForeign, {path}});
  }
  SerialState state;
  state.list = list;
  bool haveNext = false;
  const std::string key = list ? "next-line" : "next-value";
  const std::string otherKey = list ? "next-value" : "next-line";
  std::size_t at = std::string(Header).size() + 1;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    // Every line must end in a line break, so a number cut short, such as "next-value 12" from
    // 1234, is refused and not read as 12.
    if (end == std::string::npos) throw damaged("its last line is cut off");
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    // Only the first blank or tab splits the line; later ones stay in the value, where "taken"
    // needs its tabs.
    const std::size_t space = line.find_first_of(" \t");
    const std::string name = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    std::uint64_t number = 0;
    if (name == key) {
      // 2^64 does not fit in 64 bits and ParseNumber would refuse it, so it is matched as text;
      // next then stays 0 and pastTop carries the meaning.
      if (!list && value == PastTopText) {
        state.pastTop = true;
      } else if (!ParseNumber(value, state.next)) {
        throw damaged(name + " '" + value + "'");
      }
      haveNext = true;
    } else if (name == otherKey) {
      throw SerialError("the serial state file " + path + " counts " +
                            (list ? "values of --serial-start" : "lines of a --serial-list") + fix,
                        {RunProblem::Kind::SerialStateOtherKind, {path}});
    } else if (name == "last-value") {
      if (!ParseNumber(value, number)) throw damaged("last-value '" + value + "'");
      state.lastValue = number;
    } else if (name == "used-digest") {
      state.usedDigest = value;
    } else if (name == "state-id") {
      state.stateId = value;
    } else if (name == "generation") {
      if (!ParseNumber(value, state.generation)) throw damaged("generation '" + value + "'");
    } else if (name == "taken") {
      const std::vector<std::string> parts = SplitTabs(value);
      SerialTake take;
      std::uint64_t board = 0;
      if (parts.size() != 6 || !ParseNumber(parts[0], take.position) ||
          !ParseNumber(parts[4], board)) {
        throw damaged("a taken line");
      }
      take.text = parts[1];
      take.station = parts[2];
      take.slot = parts[3];
      take.board = static_cast<int>(board);
      take.time = parts[5];
      state.journal.push_back(take);
    }
    // Other lines are a later version's: kept out of the way, not refused.
  }
  // The position is the one field that must be there; a missing generation reads as 0 and a
  // missing state id as empty.
  if (!haveNext) throw damaged("no " + key + " line");
  return state;
}

std::string FormatSerialState(const SerialState& state) {
  std::string text = std::string(Header) + "\n";
  text += state.list ? "next-line " : "next-value ";
  text += state.pastTop ? std::string(PastTopText) : std::to_string(state.next);
  text += "\n";
  if (state.lastValue) text += "last-value " + std::to_string(*state.lastValue) + "\n";
  if (!state.usedDigest.empty()) text += "used-digest " + state.usedDigest + "\n";
  text += "state-id " + state.stateId + "\n";
  text += "generation " + std::to_string(state.generation) + "\n";
  for (const SerialTake& take : state.journal) {
    // The order and number of these fields must match what ParseSerialState reads by index.
    text += "taken " + std::to_string(take.position) + "\t" + Field(take.text) + "\t" +
            Field(take.station) + "\t" + Field(take.slot) + "\t" + std::to_string(take.board) +
            "\t" + Field(take.time) + "\n";
  }
  return text;
}

std::string NewStateId() {
  std::random_device random;
  static const char* const Digits = "0123456789abcdef";
  std::string id;
  // Sixteen digits of four bits each make a 64-bit id.
  for (int i = 0; i < 16; ++i) id += Digits[random() % 16];
  return id;
}

}  // namespace uartburn::station
