#include "station/serial_source.h"
#include "common/text.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "common/native_text.h"
#include "station/file_lock.h"
#include "station/host_files.h"

namespace uartburn::station {
namespace {

constexpr const char* StateHeader = "uartburn serial state";

// The whole of a file of at most `max` bytes; nothing when it does not exist.
std::optional<std::string> ReadBounded(const std::string& path, std::uintmax_t max,
                                       const std::string& what) {
  const PathKind kind = KindOfPath(path);
  if (kind == PathKind::Missing) return std::nullopt;
  if (kind != PathKind::RegularFile) {
    throw SerialError(what + " " + path + " is not a regular file; give the path of a file");
  }
  std::ifstream in(NativePath(path), std::ios::binary);
  if (!in) throw SerialError("cannot read " + what + " " + path + "; check its permissions");
  std::string text;
  text.resize(static_cast<std::size_t>(max) + 1);
  in.read(&text[0], static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > max) {
    throw SerialError(what + " " + path + " is larger than " + std::to_string(max) +
                      " bytes; is it the right file?");
  }
  return text;
}

}  // namespace

SerialSource::SerialSource(SerialSettings settings)
    : settings_(std::move(settings)), lockPath_(settings_.statePath + ".lock") {
  if (ListMode() == settings_.start.has_value()) {
    throw SerialError("give either --serial-start or --serial-list");
  }
  if (settings_.statePath.empty()) throw SerialError("no serial state file given");
  if (settings_.start && *settings_.start > MaxSerialValue(settings_.format)) {
    throw SerialError("--serial-start " + std::to_string(*settings_.start) +
                      " does not fit the serial format (at most " +
                      std::to_string(MaxSerialValue(settings_.format)) + ")");
  }
  if (ListMode()) LoadList();
  try {
    const FileLock lock(lockPath_);
    std::optional<std::uint64_t> last;
    const std::uint64_t next = ReadNext(First(), &last);
    if (ListMode()) CheckList(next, last);
  } catch (const SerialError&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw SerialError(e.what());
  }
}

void SerialSource::LoadList() {
  const std::optional<std::string> text =
      ReadBounded(settings_.listPath, MaxListFileSize, "the serial list");
  if (!text) throw SerialError("the serial list " + settings_.listPath + " does not exist");
  std::vector<std::uint64_t> values;
  std::unordered_map<std::uint64_t, std::size_t> lineOf;
  std::size_t lineNumber = 0;
  for (std::size_t at = 0; at < text->size();) {
    const std::size_t end = std::min(text->find('\n', at), text->size());
    const std::string line = Trimmed(text->substr(at, end - at));
    at = end + 1;
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    std::uint64_t value = 0;
    try {
      value = ParseSerialValue(settings_.format, line);
    } catch (const SerialError& e) {
      throw SerialError("the serial list " + settings_.listPath + " line " +
                        std::to_string(lineNumber) + ": " + e.what());
    }
    if (const auto seen = lineOf.find(value); seen != lineOf.end()) {
      throw SerialError("the serial list " + settings_.listPath + " gives one value on lines " +
                        std::to_string(seen->second) + " and " + std::to_string(lineNumber) +
                        "; every value goes into one board only");
    }
    lineOf.emplace(value, lineNumber);
    values.push_back(value);
  }
  list_ = std::move(values);
}

std::uint64_t SerialSource::First() const {
  return ListMode() ? 0 : *settings_.start;
}

std::uint64_t SerialSource::ReadNext(std::uint64_t fallback,
                                     std::optional<std::uint64_t>* last) const {
  const std::optional<std::string> text =
      ReadBounded(settings_.statePath, MaxStateFileSize, "the serial state file");
  if (!text) return fallback;
  const std::string key = ListMode() ? "next-line " : "next-value ";
  const std::string otherKey = ListMode() ? "next-value " : "next-line ";
  const std::string fix = "; give this run a state file of its own with --serial-state";
  if (text->rfind(StateHeader, 0) != 0) {
    throw SerialError("the serial state file " + settings_.statePath + " is not one of uartburn's" +
                      fix);
  }
  const std::size_t at = text->find("\n" + key);
  if (at == std::string::npos) {
    if (text->find("\n" + otherKey) != std::string::npos) {
      throw SerialError("the serial state file " + settings_.statePath + " counts " +
                        (ListMode() ? "values of --serial-start" : "lines of a --serial-list") +
                        fix);
    }
    throw SerialError("the serial state file " + settings_.statePath + " is damaged" + fix);
  }
  const std::string number = text->substr(at + 1 + key.size());
  char* end = nullptr;
  const std::uint64_t next = std::strtoull(number.c_str(), &end, 10);
  if (end == number.c_str() || (*end != '\n' && *end != '\0')) {
    throw SerialError("the serial state file " + settings_.statePath + " is damaged" + fix);
  }
  if (!ListMode()) {
    // A later --serial-start jumps ahead; it never goes back over values given out.
    return std::max(next, fallback);
  }
  if (last) {
    const std::size_t lastAt = text->find("\nlast-value ");
    if (lastAt != std::string::npos) {
      *last = std::strtoull(text->c_str() + lastAt + 12, nullptr, 10);
    }
  }
  return next;
}

void SerialSource::CheckList(std::uint64_t next, std::optional<std::uint64_t> last) const {
  // The line before the next is the value last given out: a list changed above it, or another
  // list, would hand out values again.
  if (next == 0 || !last) return;
  if (next > list_.size() || list_[static_cast<std::size_t>(next - 1)] != *last) {
    throw SerialError("the serial list " + settings_.listPath + " is not the one the state file " +
                      settings_.statePath + " counts: its value number " + std::to_string(next) +
                      " is not " + SerialText(settings_.format, *last) +
                      ", the last one given out; only append to a list, or give a new list a " +
                      "state file of its own");
  }
}

void SerialSource::WriteNext(std::uint64_t next) {
  std::string content = std::string(StateHeader) + "\n" +
                        (ListMode() ? "next-line " : "next-value ") + std::to_string(next) + "\n";
  if (ListMode() && next > 0) {
    content += "last-value " + std::to_string(list_[static_cast<std::size_t>(next - 1)]) + "\n";
  }
  const std::string error = ReplaceFileDurably(settings_.statePath, content);
  if (!error.empty()) {
    throw SerialError("cannot save the serial state file " + settings_.statePath + ": " + error);
  }
}

SerialValue SerialSource::ValueAt(std::uint64_t position) const {
  SerialValue value;
  value.position = position;
  value.value = ListMode() ? list_[static_cast<std::size_t>(position)] : position;
  value.text = SerialText(settings_.format, value.value);
  value.bytes = EncodeSerial(settings_.format, value.value);
  return value;
}

std::optional<SerialValue> SerialSource::Take() {
  std::lock_guard<std::mutex> guard(mutex_);
  try {
    const FileLock lock(lockPath_);
    std::optional<std::uint64_t> last;
    const std::uint64_t next = ReadNext(First(), &last);
    if (ListMode() && next >= list_.size()) LoadList();  // values may have been appended
    if (ListMode()) CheckList(next, last);
    const bool usedUp = ListMode() ? next >= list_.size()
                                   : next > MaxSerialValue(settings_.format) || next < First();
    if (usedUp) return std::nullopt;
    // On disk before anyone sees the value: a crash from here on skips it, never repeats it.
    WriteNext(next + 1);
    return ValueAt(next);
  } catch (const SerialError&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw SerialError(e.what());
  }
}

void SerialSource::GiveBack(const SerialValue& value) {
  std::lock_guard<std::mutex> guard(mutex_);
  try {
    const FileLock lock(lockPath_);
    if (ReadNext(First()) == value.position + 1) WriteNext(value.position);
  } catch (const std::runtime_error&) {
    // Not given back: the value is left out, which is safe.
  }
}

std::uint64_t SerialSource::Remaining() {
  std::lock_guard<std::mutex> guard(mutex_);
  const FileLock lock(lockPath_);
  const std::uint64_t next = ReadNext(First());
  if (ListMode()) return next >= list_.size() ? 0 : list_.size() - next;
  const std::uint64_t max = MaxSerialValue(settings_.format);
  if (next > max) return 0;
  return max - next == UINT64_MAX ? UINT64_MAX : max - next + 1;
}

std::string SerialSource::UsedUpReason() const {
  if (ListMode()) {
    return "no serial value left: the list " + settings_.listPath +
           " is used up; append values to it";
  }
  return "no serial value left: the format holds values up to " +
         std::to_string(MaxSerialValue(settings_.format));
}

}  // namespace uartburn::station
