#pragma once

#include <optional>
#include <string>

namespace uartburn::station {

// Who flashes, for which lot and work order: settings of a run that go into every record and
// every start event. Empty fields are not known (null in records).
struct ProductionInfo {
  std::optional<std::string> operatorName;
  std::optional<std::string> lot;
  std::optional<std::string> workOrder;
};

constexpr std::size_t MaxProductionTextLength = 200;  // characters, not bytes

// What is wrong with `text` as an operator, lot or work order (a scanner's Enter or tab left in
// it, an empty field, a pasted page); empty when nothing is.
std::string ProductionTextProblem(const std::string& text);
// The same as a value, for a front end in another language.
enum class TextProblem { None, Empty, NotUtf8, ControlCharacter, TooLong };
TextProblem ProductionTextKind(const std::string& text);

}  // namespace uartburn::station
