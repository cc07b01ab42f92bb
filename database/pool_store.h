#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "database/database_link.h"
#include "station/serial_format.h"

namespace uartburn::database {

// Who takes values: the station's name and this start's run id.
struct StationIdentity {
  std::string station;
  std::string run;
};

// A value of the line's pool held by this station.
struct PooledValue {
  std::string pool;
  std::uint64_t position = 0;
  std::uint64_t value = 0;
  std::string text;  // as records show it
  std::string run;   // the run that took it from the pool
};

// A value an earlier run of this station took and never settled (it crashed, or the database
// was away when it ended): never given out again, listed so that its board can be checked.
struct UnknownValue {
  std::string pool;
  std::string text;
  std::string run;
  std::optional<int> slot;
  std::optional<long long> board;
  std::string takenAt;  // ISO 8601 UTC
};

enum class ValueUse { Passed, Rejected, Unused };

// No value can be had now although the pool has some: the database is away (and the lease,
// if any, is spent), or it answers too slowly. The message is the slot's cause; `problem` the
// same as data where the database answered (a refusal, a pool gone), Other while it is away.
class PoolUnavailable : public std::runtime_error {
 public:
  explicit PoolUnavailable(const std::string& message, station::RunProblem problem_ = {})
      : std::runtime_error(message), problem(std::move(problem_)) {}
  station::RunProblem problem;
};

struct PoolStoreSettings {
  LinkSettings link;
  std::string pool;
  StationIdentity identity;
  // The format given (--serial-format), which must be the pool's; none: the pool's own.
  std::optional<station::SerialFormat> format;
  // Looks at the pool's format (where its values go in the flash) before anything of the pool
  // is touched; throws to refuse it.
  std::function<void(const station::SerialFormat&)> checkFormat;
  // Values taken ahead, so that flashing goes on while the database is away; 0: none.
  std::size_t lease = 0;
  // Where the lease is journalled (needed with a lease): the values taken ahead and not yet
  // given to a board, those given whose board the database has not heard of yet, and the
  // values' ends not yet sent, replaced durably at every change.
  std::string journalPath;
  // The station's JSON Lines log: at the start, a value an earlier run left taken is settled
  // by the last line of its board (a crash between the record and the value's end); empty:
  // by the lines the database holds alone.
  std::string logPath;
};

// The line's serial pool as one station sees it. Each value is taken in a transaction of the
// server's, so no two boards of any stations get one value; a value stays with its board
// through its retries (the caller keeps it until it settles it). Safe for several threads.
class PoolStore {
 public:
  // Connects (once: the schema is checked as the link connects), reads the pool's format and
  // checks it, gives back what a crashed run had leased and never handed out (the journal says
  // so), settles what earlier runs took by their boards' records (the log's, else the
  // database's), and claims what is left open as unknown. Throws DatabaseError or
  // station::SerialError.
  explicit PoolStore(PoolStoreSettings settings);
  ~PoolStore();
  PoolStore(const PoolStore&) = delete;
  PoolStore& operator=(const PoolStore&) = delete;

  // Runs Maintain() on a thread of the store's own, every `every` and whenever a value is
  // handed out or settled, so that no slot waits for the database meanwhile.
  void StartMaintaining(std::chrono::milliseconds every);

  const std::vector<UnknownValue>& UnknownAtStart() const { return unknownAtStart_; }
  // The pool's format, as the database holds it.
  const station::SerialFormat& Format() const { return format_; }

  // A value for a board: from the lease first, else from the pool. Nothing when the pool is
  // used up. Throws PoolUnavailable with the cause.
  std::optional<PooledValue> Take(int slot, long long board);
  // The end of a value on its board. Said to the database now, or queued in order while it
  // is away.
  void Settle(const PooledValue& value, ValueUse use);
  // What waits for the database, and tops up the lease; called now and then (a thread of the
  // caller's, or after each Take). Never throws.
  void Maintain();
  // A clean stop: the queue is sent and the lease given back, in one transaction and one write
  // of the journal. Throws DatabaseError when the database is away (the lease then stays
  // journalled and goes back at the next start).
  void Stop();

  // Values left to take: the pool's and the lease's. Throws PoolUnavailable while the
  // database is away.
  std::uint64_t Remaining();
  // Why no slot may take a value now: the database is away and the lease is spent (every slot
  // pauses on it, not only the one that asked); nothing while values can be had. Answers at
  // once, also while a take waits for a slow server.
  std::optional<std::string> Fault() const;

  std::size_t LeaseLeft() const;
  // The values taken ahead when the lease is full (--serial-lease); 0: no lease is kept.
  std::size_t LeaseSize() const { return settings_.lease; }
  std::size_t Queued() const;
  // "no serial value left: the pool line3-mac is used up"
  std::string UsedUpReason() const;
  // "database unreachable since 10:32" while it is away; empty otherwise. Answers at once.
  std::string AwayText() const;
  // The same as a value: since when it has been away; nothing while it answers.
  std::optional<std::chrono::system_clock::time_point> AwaySince() const;

 private:
  struct Pending {
    PooledValue value;
    bool assign = false;  // a leased value given to slot/board; else a settle
    int slot = 0;
    long long board = 0;
    ValueUse use = ValueUse::Passed;
  };
  std::optional<PooledValue> TakeFromPool(PgConnection& connection, std::optional<int> slot,
                                          std::optional<long long> board);
  // Values earlier runs of this station left taken, settled as their boards' last lines say:
  // passed, rejected, or unused (never sent). One whose board kept it for a retry may have
  // passed after its last record, and one of no line is not known: both stay for
  // claim_unknown.
  void SettleFromRecords(PgConnection& connection);
  // Leased values back to the pool as unused, in one transaction.
  void GiveBackUnused(PgConnection& connection, const std::vector<PooledValue>& values);
  // Each says how many statements it sent (0: nothing to do).
  int SendPending(PgConnection& connection);
  int TopUp(PgConnection& connection);
  // A leased value given to a board whose assignment has not reached the database yet.
  struct GivenValue {
    PooledValue value;
    int slot = 0;
    long long board = 0;
  };
  struct Journal {
    std::vector<PooledValue> leased;
    std::vector<GivenValue> given;
    std::vector<std::pair<PooledValue, std::string>> settled;  // with "passed", "rejected", ...
  };
  void WriteJournal();
  Journal ReadJournal() const;

  std::string CauseOf(const DatabaseError& e) const;
  // The same as data: a pool gone from the database is named, a refusal kept as it is.
  station::RunProblem ProblemOf(const DatabaseError& e) const;
  // Runs `work` on the link (linkMutex_ held), and keeps what the link says of the database
  // for Fault() and AwayText(), which never wait for the link.
  template <typename Work>
  auto Ask(Work&& work) -> decltype(work(std::declval<PgConnection&>()));
  void KeepLinkState();
  void StopMaintaining();

  PoolStoreSettings settings_;
  station::SerialFormat format_;
  std::string formatText_;
  // mutex_ guards the lease and the queue and is never held while the database is asked;
  // linkMutex_ is held while it is (one connection, one user at a time).
  mutable std::mutex mutex_;
  mutable std::mutex linkMutex_;
  DatabaseLink link_;
  // What the link last said (away since, why), copied out under a lock of its own.
  mutable std::mutex linkStateMutex_;
  std::string awayText_;
  std::string linkCause_;
  std::optional<std::chrono::system_clock::time_point> awaySince_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool workWaits_ = false;  // a take or settle since the maintainer last looked
  std::thread maintainer_;
  std::deque<PooledValue> lease_;
  std::deque<Pending> pending_;
  std::vector<UnknownValue> unknownAtStart_;
  bool usedUp_ = false;
};

}  // namespace uartburn::database
