#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "download/sha256.h"
#include "station/file_identity.h"
#include "station/serial_allocator.h"
#include "station/serial_state.h"

namespace uartburn::station {

// The local store of serial values: the state file (and a --serial-list), the embedded default
// for one host. The state file says a value is taken before the value is returned, so a crash
// can skip a value but never give one twice; it journals each take until the value's use is
// known. Processes sharing the state file take values under a file lock (the state file's name
// with ".lock"); the threads of one process share one source. At every take the state file is
// checked to be the one this station last saw, or a later version of it written by another
// station: a state moved, removed or replaced under a running station gives no value again.
class SerialSource : public SerialAllocator {
 public:
  // Everything is checked before anything is sent: the list (readable, every value fits, no
  // value twice, its used part unchanged), the state file (readable, of this kind), the lock,
  // and, where there is no state file yet, that the log holds no value this run could give
  // again. A --serial-state that is a symbolic link is followed once, here: the lock and the
  // state are kept at the file it points to. `logged`: the serial values the log holds (as
  // LogScan has them), where the caller has read the log already; else the log is read when
  // that is needed. Throws SerialError.
  explicit SerialSource(SerialSettings settings,
                        std::optional<std::map<std::string, std::string>> logged = std::nullopt);

  std::optional<SerialValue> Take(const SerialTaker& taker) override;
  std::optional<SerialValue> Take() { return Take(SerialTaker{}); }
  void MarkUse(const SerialValue& value, SerialUse use) override;
  void GiveBack(const SerialValue& value) override;
  std::uint64_t Remaining() override;
  std::string UsedUpReason() const override;
  std::optional<std::string> Fault() const override;
  RunProblem FaultProblem() const override;
  RunProblem UsedUpProblem() const override;
  void Recheck() override;
  std::vector<SerialTake> Unaccounted() override;
  std::vector<StationNote> Warnings() const override;
  const SerialSettings& Settings() const override { return settings_; }

  static constexpr std::uintmax_t MaxListFileSize = 16u * 1024 * 1024;
  static constexpr std::uintmax_t MaxStateFileSize = 1024 * 1024;

 private:
  // The state as the file has it now (nothing when there is none), checked against what this
  // station last saw of it. Throws SerialError and sets the fault when it moved or changed.
  // `copyWillDo`: another file with just what this station last saw is its state (the operator
  // put a copy back).
  std::optional<SerialState> Load(bool copyWillDo = false);
  // Throws SerialError when the list's used part is not what the state file counts; else that
  // part's hash, to go on from.
  Sha256 CheckList(const SerialState& state) const;
  // Throws SerialError when the state file is missing while the log holds a value this run
  // could give again.
  void CheckLogWithoutState();
  // The serial values the log holds, read once (at start only).
  const std::map<std::string, std::string>& Logged();
  void Save(SerialState state);
  void LoadList();
  Sha256 UsedHash(std::uint64_t lines) const;
  std::string UsedDigest(std::uint64_t lines) const;  // empty for none
  // The state to take from: the file's (a fresh one when there is none), with a later
  // --serial-start applied. Throws as Load.
  SerialState Current();
  // Drops this station's take of `value` from the journal; false when it holds none.
  bool ForgetTake(SerialState& state, const SerialValue& value) const;
  SerialState Fresh() const;
  std::uint64_t First() const;
  std::uint64_t Last() const;
  bool UsedUp(const SerialState& state) const;
  SerialValue ValueAt(std::uint64_t position) const;
  bool ListMode() const { return !settings_.listPath.empty(); }
  // Runs `work` under the lock, turning the lock's and the files' errors into SerialError.
  template <typename Work>
  auto Locked(Work work);

  // What this station last saw of the state file.
  struct Seen {
    FileIdentity identity;
    std::string content;
    std::string stateId;
    std::uint64_t generation = 0;
  };

  SerialSettings settings_;
  std::string lockPath_;
  std::vector<std::uint64_t> list_;
  std::optional<Seen> seen_;
  std::optional<std::map<std::string, std::string>> logged_;  // at start only
  std::optional<std::string> fault_;
  RunProblem faultProblem_;  // the fault as data
  std::vector<SerialTake> unaccounted_;
  mutable std::mutex mutex_;  // the process's threads; the file lock is for other processes
};

}  // namespace uartburn::station
