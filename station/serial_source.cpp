#include "station/serial_source.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "common/native_text.h"
#include "common/text.h"
#include "station/file_lock.h"
#include "station/host_files.h"
#include "station/json_line.h"
#include "station/serial_log_scan.h"

namespace uartburn::station {
namespace {

// The whole of a file of at most `max` bytes; nothing when it does not exist.
// `which`: "list" or "state", as a front end tells the two files apart.
std::optional<std::string> ReadBounded(const std::string& path, std::uintmax_t max,
                                       const std::string& what, const char* which) {
  const PathKind kind = KindOfPath(path);
  if (kind == PathKind::Missing) return std::nullopt;
  if (kind != PathKind::RegularFile) {
    throw SerialError(what + " " + path + " is not a regular file; give the path of a file",
                      {RunProblem::Kind::SerialFileNotAFile, {path, which}});
  }
  std::ifstream in(NativePath(path), std::ios::binary);
  if (!in) {
    throw SerialError("cannot read " + what + " " + path + "; check its permissions",
                      {RunProblem::Kind::SerialFileUnreadable, {path, which}});
  }
  std::string text;
  text.resize(static_cast<std::size_t>(max) + 1);
  in.read(&text[0], static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > max) {
    throw SerialError(what + " " + path + " is larger than " + std::to_string(max) +
                          " bytes; is it the right file?",
                      {RunProblem::Kind::SerialFileTooLarge, {path, which, std::to_string(max)}});
  }
  return text;
}

// A --serial-state that is a link: the file it points to, so that the lock, the temporary file
// and the rename are where every station on the real path has them.
std::string FollowedOnce(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(NativePath(path), error)) return path;
  const std::filesystem::path real = std::filesystem::canonical(NativePath(path), error);
  if (error) {
    throw SerialError(
        "--serial-state " + path + " is a symbolic link to nothing; give the state file itself",
        {RunProblem::Kind::SerialStateLink, {path}});
  }
  return real.u8string();
}

// The highest version of the state any station has written, kept in the lock file, which
// housekeeping leaves alone and which is written only under its lock: a state moved away and
// back while stations took values is older than this, even for a station that saw none of
// those takes. One line of fixed width, overwritten in place (the lock file is never replaced:
// its lock would not hold).
constexpr const char* MarkHeader = "uartburn serial mark ";

struct Mark {
  std::string stateId;
  std::uint64_t generation = 0;
};

std::optional<Mark> ReadMark(const std::string& lockPath) {
  std::ifstream in(NativePath(lockPath), std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line) || line.rfind(MarkHeader, 0) != 0) return std::nullopt;
  const std::string rest = line.substr(std::string(MarkHeader).size());
  const std::size_t space = rest.find(' ');
  if (space == std::string::npos) return std::nullopt;
  Mark mark;
  mark.stateId = rest.substr(0, space);
  mark.generation = std::strtoull(rest.c_str() + space + 1, nullptr, 10);
  return mark;
}

void WriteMark(const std::string& lockPath, const std::string& stateId, std::uint64_t generation) {
  char generationText[24];
  std::snprintf(generationText, sizeof generationText, "%020llu",
                static_cast<unsigned long long>(generation));
  std::string id = stateId;
  id.resize(16, '-');
  const std::string line = std::string(MarkHeader) + id + " " + generationText + "\n";
  std::fstream out(NativePath(lockPath), std::ios::in | std::ios::out | std::ios::binary);
  if (!out) return;  // the mark only sharpens the check; the state stays the authority
  out.seekp(0);
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

}  // namespace

template <typename Work>
auto SerialSource::Locked(Work work) {
  try {
    const FileLock lock(lockPath_);
    return work();
  } catch (const SerialError&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw SerialError(e.what(), {RunProblem::Kind::SerialLockFailed, {lockPath_}});
  }
}

SerialSource::SerialSource(SerialSettings settings,
                           std::optional<std::map<std::string, std::string>> logged)
    : settings_(std::move(settings)), logged_(std::move(logged)) {
  if (ListMode() == settings_.start.has_value()) {
    throw SerialError("give either --serial-start or --serial-list",
                      {RunProblem::Kind::SettingsExclusive, {"--serial-start", "--serial-list"}});
  }
  if (settings_.statePath.empty()) {
    throw SerialError("no serial state file given", {RunProblem::Kind::SerialStateNeeded,
                                                     {"--serial-at", "--serial-state", "--log"}});
  }
  const std::uint64_t max = MaxSerialValue(settings_.format);
  for (const auto& [setting, value] :
       {std::pair{"--serial-start", settings_.start}, std::pair{"--serial-end", settings_.end}}) {
    if (value && *value > max) {
      throw SerialError(std::string(setting) + " " + std::to_string(*value) +
                            " does not fit the serial format (at most " + std::to_string(max) + ")",
                        {RunProblem::Kind::SerialValueTooLarge,
                         {setting, std::to_string(*value), std::to_string(max)}});
    }
  }
  if (settings_.end && settings_.start && *settings_.end < *settings_.start) {
    throw SerialError("--serial-end " + std::to_string(*settings_.end) +
                          " is below --serial-start " + std::to_string(*settings_.start),
                      {RunProblem::Kind::SerialEndBelowStart,
                       {"--serial-end", std::to_string(*settings_.end), "--serial-start",
                        std::to_string(*settings_.start)}});
  }
  if (settings_.stationId.empty()) settings_.stationId = HostName();
  settings_.statePath = FollowedOnce(settings_.statePath);
  lockPath_ = settings_.statePath + ".lock";
  if (ListMode()) LoadList();
  Locked([this] {
    std::optional<SerialState> state = Load();
    if (!state) {
      CheckLogWithoutState();
      // Made now, so that from here on a state that is not there was moved or removed, also
      // when another station's takes were all it held.
      Save(Fresh());
      return;
    }
    if (ListMode()) CheckList(*state);
    // This station's takes that its last run left open: the log tells which were recorded.
    std::vector<SerialTake> mine;
    const auto isMine = [this](const SerialTake& take) {
      return take.station == settings_.stationId;
    };
    std::copy_if(state->journal.begin(), state->journal.end(), std::back_inserter(mine), isMine);
    if (mine.empty()) return;
    const std::map<std::string, std::string>& logged = Logged();
    for (const SerialTake& take : mine) {
      const auto found = logged.find(take.text);
      const bool settled = found != logged.end() && found->second != "held";
      if (!settled) unaccounted_.push_back(take);
    }
    state->journal.erase(std::remove_if(state->journal.begin(), state->journal.end(), isMine),
                         state->journal.end());
    Save(*state);
  });
  logged_.reset();  // the log grows from here on: what it held at the start serves no more
}

const std::map<std::string, std::string>& SerialSource::Logged() {
  if (!logged_) logged_ = SerialsInLog(settings_.logPath);
  return *logged_;
}

void SerialSource::LoadList() {
  const std::optional<std::string> text =
      ReadBounded(settings_.listPath, MaxListFileSize, "the serial list", "list");
  if (!text) {
    throw SerialError("the serial list " + settings_.listPath + " does not exist",
                      {RunProblem::Kind::SerialListMissing, {settings_.listPath}});
  }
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
                            std::to_string(lineNumber) + ": " + e.what(),
                        {RunProblem::Kind::SerialListBadLine,
                         {settings_.listPath, std::to_string(lineNumber), line}});
    }
    if (const auto seen = lineOf.find(value); seen != lineOf.end()) {
      throw SerialError(
          "the serial list " + settings_.listPath + " gives one value on lines " +
              std::to_string(seen->second) + " and " + std::to_string(lineNumber) +
              "; every value goes into one board only",
          {RunProblem::Kind::SerialListRepeat,
           {settings_.listPath, std::to_string(seen->second), std::to_string(lineNumber)}});
    }
    lineOf.emplace(value, lineNumber);
    values.push_back(value);
  }
  list_ = std::move(values);
}

std::uint64_t SerialSource::First() const {
  return ListMode() ? 0 : *settings_.start;
}

std::uint64_t SerialSource::Last() const {
  return settings_.end.value_or(MaxSerialValue(settings_.format));
}

SerialState SerialSource::Fresh() const {
  SerialState state;
  state.list = ListMode();
  state.next = First();
  return state;
}

std::optional<SerialState> SerialSource::Load(bool copyWillDo) {
  const std::string& path = settings_.statePath;
  const std::optional<FileIdentity> identity = IdentifyFile(path);
  const std::optional<std::string> text =
      ReadBounded(path, MaxStateFileSize, "the serial state file", "state");
  const auto fail = [&](const std::string& what, RunProblem problem) {
    fault_ = "the serial state file " + path + " " + what;
    faultProblem_ = problem;
    throw SerialError(*fault_, std::move(problem));
  };
  const auto named = [&path](RunProblem::Kind kind) { return RunProblem{kind, {path}}; };
  if (!text) {
    // Started again from --serial-start it would give the values of this run once more.
    if (seen_) {
      fail(
          "was moved or removed under the running station; put it back and resume, or stop "
          "and start again with a --serial-start past the last value given",
          named(RunProblem::Kind::SerialStateMoved));
    }
    return std::nullopt;
  }
  SerialState state = ParseSerialState(*text, ListMode(), path);
  if (const std::optional<Mark> mark = ReadMark(lockPath_)) {
    std::string id = state.stateId;
    id.resize(16, '-');
    const std::string unlock = "; put the latest state back, or, to begin with this one, remove " +
                               lockPath_ + " while no station runs";
    if (!state.stateId.empty() && id != mark->stateId) {
      fail(
          "was replaced by another state file (not the one the stations on it wrote last)" + unlock,
          named(RunProblem::Kind::SerialStateReplaced));
    }
    if (id == mark->stateId && state.generation < mark->generation) {
      fail("was replaced by an older copy of itself (generation " +
               std::to_string(state.generation) + ", the stations on it have written " +
               std::to_string(mark->generation) + ")" + unlock,
           {RunProblem::Kind::SerialStateOlder,
            {path, std::to_string(state.generation), std::to_string(mark->generation)}});
    }
  }
  if (seen_) {
    const std::string fix = "; put the station's own state back and resume";
    if (!seen_->stateId.empty() && state.stateId != seen_->stateId) {
      fail("was replaced by another state file under the running station" + fix,
           named(RunProblem::Kind::SerialStateReplaced));
    }
    if (state.generation < seen_->generation) {
      fail("was replaced by an older copy of itself under the running station (generation " +
               std::to_string(state.generation) + ", this station has seen " +
               std::to_string(seen_->generation) + ")" + fix,
           {RunProblem::Kind::SerialStateOlder,
            {path, std::to_string(state.generation), std::to_string(seen_->generation)}});
    }
    if (state.generation == seen_->generation) {
      // A version this station knows: only the very file it saw, or on a look after a resume a
      // copy of it, holds just that.
      if (*text != seen_->content) {
        fail("was edited under the running station" + fix,
             named(RunProblem::Kind::SerialStateEdited));
      }
      if (!copyWillDo && (!identity || *identity != seen_->identity)) {
        fail("was replaced under the running station (a copy in its place)" + fix,
             named(RunProblem::Kind::SerialStateReplaced));
      }
    }
  }
  seen_ = Seen{identity.value_or(FileIdentity{}), *text, state.stateId, state.generation};
  return state;
}

Sha256 SerialSource::UsedHash(std::uint64_t lines) const {
  Sha256 hash;
  for (std::uint64_t i = 0; i < lines; ++i) {
    hash.Add(std::to_string(list_[static_cast<std::size_t>(i)]) + "\n");
  }
  return hash;
}

std::string SerialSource::UsedDigest(std::uint64_t lines) const {
  return lines == 0 ? "" : UsedHash(lines).Hex();
}

Sha256 SerialSource::CheckList(const SerialState& state) const {
  // The values given out must still be the list's first ones: a list changed above the next
  // line, cut short, or another list would hand out values again.
  const std::string notIt = "the serial list " + settings_.listPath +
                            " is not the one the state file " + settings_.statePath + " counts: ";
  const std::string fix = "; only append to a list, or give a new list a state file of its own";
  const RunProblem changed{RunProblem::Kind::SerialListChanged,
                           {settings_.listPath, settings_.statePath}};
  if (state.next > list_.size()) {
    throw SerialError(notIt + "it holds " + std::to_string(list_.size()) + " values and " +
                          std::to_string(state.next) + " were given out" + fix,
                      changed);
  }
  Sha256 used = UsedHash(state.next);
  if (!state.usedDigest.empty()) {
    if (used.Hex() != state.usedDigest) {
      throw SerialError(notIt + "its first " + std::to_string(state.next) +
                            " values are not the ones given out" + fix,
                        changed);
    }
    return used;
  }
  // A state written before the digest was kept: the value last given out is compared.
  if (state.next > 0 && state.lastValue &&
      list_[static_cast<std::size_t>(state.next - 1)] != *state.lastValue) {
    throw SerialError(notIt + "its value number " + std::to_string(state.next) + " is not " +
                          SerialText(settings_.format, *state.lastValue) +
                          ", the last one given out" + fix,
                      changed);
  }
  return used;
}

void SerialSource::CheckLogWithoutState() {
  std::optional<std::uint64_t> highest;
  for (const auto& [text, use] : Logged()) {
    if (use == "unused") continue;  // given back: no board holds it
    std::uint64_t value = 0;
    try {
      value = ParseSerialValue(settings_.format, text);
    } catch (const SerialError&) {
      continue;  // another format's: never this run's
    }
    const bool couldRepeat = ListMode()
                                 ? std::find(list_.begin(), list_.end(), value) != list_.end()
                                 : value >= First() && value <= Last();
    if (couldRepeat && (!highest || value > *highest)) highest = value;
  }
  if (!highest) return;
  const std::string missing = "the serial state file " + settings_.statePath +
                              " is missing, but the log " + settings_.logPath +
                              " already holds serial values this run would give again (the "
                              "highest: " +
                              SerialText(settings_.format, *highest) + "); put the state file back";
  const RunProblem problem{
      RunProblem::Kind::SerialStateMissing,
      {settings_.statePath, settings_.logPath, SerialText(settings_.format, *highest)}};
  if (ListMode()) {
    throw SerialError(missing + ", or give a list without the values the log holds", problem);
  }
  if (*highest == MaxSerialValue(settings_.format)) throw SerialError(missing, problem);
  throw SerialError(
      missing + ", or start past it with --serial-start " + std::to_string(*highest + 1), problem);
}

void SerialSource::Save(SerialState state) {
  state.generation = std::max(state.generation, seen_ ? seen_->generation : 0) + 1;
  if (state.stateId.empty()) state.stateId = NewStateId();
  const std::string content = FormatSerialState(state);
  if (const std::string error = ReplaceFileDurably(settings_.statePath, content); !error.empty()) {
    throw SerialError("cannot save the serial state file " + settings_.statePath + ": " + error,
                      {RunProblem::Kind::SerialStateUnsaved, {settings_.statePath}});
  }
  seen_ = Seen{IdentifyFile(settings_.statePath).value_or(FileIdentity{}), content, state.stateId,
               state.generation};
  WriteMark(lockPath_, state.stateId, state.generation);  // after the rename: never ahead of it
}

bool SerialSource::UsedUp(const SerialState& state) const {
  if (ListMode()) return state.next >= list_.size();
  return state.pastTop || state.next > Last();
}

SerialState SerialSource::Current() {
  const std::optional<SerialState> loaded = Load();
  SerialState state = loaded ? *loaded : Fresh();
  // A later --serial-start jumps ahead; it never goes back over values given out.
  if (!ListMode() && !state.pastTop) state.next = std::max(state.next, First());
  return state;
}

bool SerialSource::ForgetTake(SerialState& state, const SerialValue& value) const {
  const auto taken =
      std::remove_if(state.journal.begin(), state.journal.end(), [&](const SerialTake& take) {
        return take.position == value.position && take.station == settings_.stationId;
      });
  if (taken == state.journal.end()) return false;
  state.journal.erase(taken, state.journal.end());
  return true;
}

SerialValue SerialSource::ValueAt(std::uint64_t position) const {
  SerialValue value;
  value.position = position;
  value.value = ListMode() ? list_[static_cast<std::size_t>(position)] : position;
  value.text = SerialText(settings_.format, value.value);
  value.bytes = EncodeSerial(settings_.format, value.value);
  return value;
}

std::optional<SerialValue> SerialSource::Take(const SerialTaker& taker) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (fault_) throw SerialError(*fault_, faultProblem_);
  try {
    return Locked([&]() -> std::optional<SerialValue> {
      SerialState state = Current();
      std::optional<Sha256> used;  // list: the given-out part's, hashed once for check and save
      if (ListMode()) {
        LoadList();  // values may have been appended, or the file changed under the station
        used = CheckList(state);
      }
      if (UsedUp(state)) return std::nullopt;
      const SerialValue value = ValueAt(state.next);
      if (!ListMode() && state.next == UINT64_MAX) {
        state.pastTop = true;
      } else {
        ++state.next;
      }
      if (used) {
        state.lastValue = value.value;
        used->Add(std::to_string(value.value) + "\n");
        state.usedDigest = used->Hex();
      }
      SerialTake take;
      take.position = value.position;
      take.text = value.text;
      take.station = settings_.stationId;
      take.slot = taker.slot;
      take.board = taker.board;
      take.time = UtcNow();
      state.journal.push_back(std::move(take));
      // On disk before anyone sees the value: a crash from here on skips it, never repeats it.
      Save(std::move(state));
      return value;
    });
  } catch (const SerialError& e) {
    fault_ = e.what();  // every slot stops taking until the operator has looked
    faultProblem_ = e.problem;
    throw;
  }
}

void SerialSource::MarkUse(const SerialValue& value, SerialUse) {
  std::lock_guard<std::mutex> guard(mutex_);
  try {
    Locked([&] {
      std::optional<SerialState> state = Load();
      if (!state || !ForgetTake(*state, value)) return;
      Save(std::move(*state));
    });
  } catch (const SerialError&) {
    // Left in the journal: the next start finds the value's record in the log.
  }
}

void SerialSource::GiveBack(const SerialValue& value) {
  std::lock_guard<std::mutex> guard(mutex_);
  try {
    Locked([&] {
      std::optional<SerialState> state = Load();
      if (!state) return;
      ForgetTake(*state, value);
      const bool lastTaken = ListMode() || !state->pastTop ? state->next == value.position + 1
                                                           : value.position == UINT64_MAX;
      if (lastTaken) {
        state->pastTop = false;
        state->next = value.position;
        if (ListMode()) {
          state->lastValue = value.position == 0
                                 ? std::nullopt
                                 : std::optional<std::uint64_t>(
                                       list_[static_cast<std::size_t>(value.position - 1)]);
          state->usedDigest = UsedDigest(value.position);
        }
      }
      Save(std::move(*state));
    });
  } catch (const SerialError&) {
    // Not given back: the value is left out, which is safe.
  }
}

std::uint64_t SerialSource::Remaining() {
  std::lock_guard<std::mutex> guard(mutex_);
  return Locked([this]() -> std::uint64_t {
    const SerialState state = Current();
    if (UsedUp(state)) return 0;
    if (ListMode()) return list_.size() - state.next;
    const std::uint64_t left = Last() - state.next;
    return left == UINT64_MAX ? UINT64_MAX : left + 1;
  });
}

std::string SerialSource::UsedUpReason() const {
  if (ListMode()) {
    return "no serial value left: the list " + settings_.listPath +
           " is used up; append values to it";
  }
  const std::string range = "no serial value left: the range " +
                            SerialText(settings_.format, First()) + " to " +
                            SerialText(settings_.format, Last()) + " is used up";
  if (settings_.end) return range + "; give the next range with --serial-start and --serial-end";
  return range + " (the format holds values up to " +
         std::to_string(MaxSerialValue(settings_.format)) + ")";
}

std::optional<std::string> SerialSource::Fault() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return fault_;
}

RunProblem SerialSource::FaultProblem() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return faultProblem_;
}

RunProblem SerialSource::UsedUpProblem() const {
  if (ListMode()) {
    return {RunProblem::Kind::SerialListUsedUp, {settings_.listPath, std::to_string(list_.size())}};
  }
  return {RunProblem::Kind::SerialRangeUsedUp,
          {SerialText(settings_.format, First()), SerialText(settings_.format, Last()),
           settings_.statePath}};
}

void SerialSource::Recheck() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!fault_) return;
  try {
    Locked([this] {
      const std::optional<SerialState> state = Load(true);
      if (ListMode()) {
        LoadList();
        if (state) CheckList(*state);
      }
    });
    fault_.reset();
  } catch (const SerialError& e) {
    fault_ = e.what();
    faultProblem_ = e.problem;
  }
}

std::vector<SerialTake> SerialSource::Unaccounted() {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<SerialTake> taken;
  taken.swap(unaccounted_);  // each is reported once
  return taken;
}

std::vector<StationNote> SerialSource::Warnings() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return BlankLookingNotes(settings_, list_);
}

std::vector<std::string> BlankLookingValues(const SerialSettings& settings,
                                            const std::vector<std::uint64_t>& list) {
  std::vector<std::string> words;
  for (const StationNote& note : BlankLookingNotes(settings, list)) words.push_back(note.said);
  return words;
}

std::vector<StationNote> BlankLookingNotes(const SerialSettings& settings,
                                           const std::vector<std::uint64_t>& list) {
  std::vector<StationNote> warnings;
  const SerialFormat& format = settings.format;
  if (format.kind == SerialFormat::Kind::Ascii) return warnings;  // digits are never 00 or FF
  const std::uint64_t max = MaxSerialValue(format);
  for (const std::uint64_t value : {std::uint64_t{0}, max}) {
    // Only a value the user wrote: the start, a typed end or a list's line, which the user can
    // change. A range counts up from its start, so 0 can only be its start and the format's
    // largest value only its end; the default end was never typed, and a warning of it
    // (FF:FF:FF:FF:FF:FF for hex:6) would stand for the whole run with nothing to do about it.
    const bool given = settings.listPath.empty()
                           ? settings.start == value || settings.end == value
                           : std::find(list.begin(), list.end(), value) != list.end();
    if (!given) continue;
    const std::string bytes = value == 0 ? "00" : "FF";
    warnings.push_back({StationNote::Kind::BlankSerial,
                        {SerialText(format, value), bytes},
                        0,
                        "serial " + SerialText(format, value) + " is all " + bytes +
                            " bytes, which reads like " + (value == 0 ? "blank" : "erased") +
                            " flash; leave it out of the range or list"});
  }
  return warnings;
}

}  // namespace uartburn::station
