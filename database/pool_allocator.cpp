/*
 * Lends serial numbers from a shared database pool to a station's boards and reports back what
 * became of them. The opener picks a connection string, opens the pool's store and wraps it in an
 * allocator; Take then draws a value and remembers it by position, and MarkUse or GiveBack ends
 * that loan through Settle. The mutex guards the table of open loans and the flag of the one-time
 * report on earlier runs. Failures of the store or the connection are turned into the station's
 * own error types, with the problem as data beside the message.
 */
#include "database/pool_allocator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/argument_reader.h"
#include "database/conninfo.h"
#include "database/pool_setup.h"
#include "station/serial_stamp.h"
#include "station/station_run.h"

namespace uartburn::database {

namespace {

// Upper-case hex digits after 0x, so 4096 gives "0x1000". A 64-bit offset needs at most 2 + 16
// characters and the terminator, which fits in 24.
std::string HexOffset(std::size_t offset) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%zX", offset);
  return text;
}

}  // namespace

PoolAllocator::PoolAllocator(PoolStoreSettings store, station::SerialSettings settings,
                             std::vector<std::string> labels)
    : settings_(std::move(settings)), labels_(std::move(labels)), store_(std::move(store)) {
  // Take encodes a value's bytes by settings_.format, so the format of the opened pool replaces
  // the caller's before a value can be drawn.
  settings_.format = store_.Format();
  store_.StartMaintaining(std::chrono::seconds(1));
}

PoolAllocator::~PoolAllocator() {
  try {
    store_.Stop();
  } catch (const std::exception&) {
    // The lease stays journalled and goes back at the next start; what waited was settled
    // as far as the database let it, the rest is listed as unknown then.
  }
}

std::optional<station::SerialValue> PoolAllocator::Take(const station::SerialTaker& taker) {
  const auto at = std::find(labels_.begin(), labels_.end(), taker.slot);
  // The store is given the index of the port's label, or -1 for a label not in the list: with
  // labels A and B, a taker at B is slot 1.
  const int slot = at == labels_.end() ? -1 : static_cast<int>(at - labels_.begin());
  std::optional<PooledValue> pooled;
  try {
    pooled = store_.Take(slot, taker.board);
  } catch (const PoolUnavailable& e) {
    throw station::SerialError(e.what(), OrAway(e.problem));
  }
  if (!pooled) return std::nullopt;
  station::SerialValue value;
  value.value = pooled->value;
  value.position = pooled->position;
  value.text = pooled->text;
  value.bytes = station::EncodeSerial(settings_.format, pooled->value);
  // Locked only after the store has answered, so a slow database call here does not keep another
  // thread from settling. Settle needs this entry to find the PooledValue again from a
  // SerialValue's position.
  std::lock_guard<std::mutex> lock(mutex_);
  held_[pooled->position] = *pooled;
  return value;
}

// Ends a loan at most once: look-up and erase happen under one lock, so of two calls for the same
// position the second finds nothing and returns. The store is called after the lock is released,
// with a copy, as the entry is gone by then.
void PoolAllocator::Settle(const station::SerialValue& value, ValueUse use) {
  std::optional<PooledValue> pooled;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = held_.find(value.position);
    if (it == held_.end()) return;  // settled already
    pooled = it->second;
    held_.erase(it);
  }
  store_.Settle(*pooled, use);
}

void PoolAllocator::MarkUse(const station::SerialValue& value, station::SerialUse use) {
  switch (use) {
    case station::SerialUse::Passed:
      Settle(value, ValueUse::Passed);
      break;
    case station::SerialUse::Rejected:
      Settle(value, ValueUse::Rejected);
      break;
    case station::SerialUse::Unused:
      Settle(value, ValueUse::Unused);
      break;
    case station::SerialUse::Held:
    case station::SerialUse::Unknown:
      // Not known how it ended: it stays taken, listed as unknown at the next start.
      break;
  }
}

void PoolAllocator::GiveBack(const station::SerialValue& value) {
  Settle(value, ValueUse::Unused);
}

std::uint64_t PoolAllocator::Remaining() {
  try {
    return store_.Remaining();
  } catch (const PoolUnavailable& e) {
    throw station::SerialError(e.what(), OrAway(e.problem));
  }
}

std::string PoolAllocator::UsedUpReason() const {
  return store_.UsedUpReason();
}

std::optional<std::string> PoolAllocator::Fault() const {
  return store_.Fault();
}

std::optional<std::chrono::system_clock::time_point> PoolAllocator::AwaySince() const {
  if (!store_.Fault()) return std::nullopt;
  return store_.AwaySince();
}

station::RunProblem PoolAllocator::FaultProblem() const {
  return store_.Fault() ? AwayProblem() : station::RunProblem{};
}

// A problem of kind Other has only its message to go by. Take and Remaining send theirs through
// here, so that a front end still gets the pool's name and lease size; a more telling kind passes
// unchanged.
station::RunProblem PoolAllocator::OrAway(const station::RunProblem& problem) const {
  return problem.kind == station::RunProblem::Kind::Other ? AwayProblem() : problem;
}

station::RunProblem PoolAllocator::AwayProblem() const {
  return {station::RunProblem::Kind::SerialPoolAway,
          {settings_.pool, std::to_string(store_.LeaseSize())}};
}

void PoolAllocator::Recheck() {
  store_.Maintain();
}

std::vector<station::SerialTake> PoolAllocator::Unaccounted() {
  std::vector<station::SerialTake> takes;
  std::lock_guard<std::mutex> lock(mutex_);
  // The report is made once per allocator; later calls get an empty list.
  if (unaccountedSaid_) return takes;
  unaccountedSaid_ = true;
  for (const UnknownValue& v : store_.UnknownAtStart()) {
    station::SerialTake take;
    take.text = v.text;
    take.station = settings_.stationId;
    // An earlier run's slot is its port's index; this run's ports are the best name for it.
    if (v.slot && *v.slot >= 0 && static_cast<std::size_t>(*v.slot) < labels_.size()) {
      take.slot = labels_[static_cast<std::size_t>(*v.slot)];
    } else {
      // With two labels, slot 1 has become the second label above, slot 5 is shown as "slot 5",
      // and a value without a slot as "the lease".
      take.slot = v.slot ? "slot " + std::to_string(*v.slot) : "the lease";
    }
    take.board = v.board ? static_cast<int>(*v.board) : 0;
    take.time = v.takenAt;
    take.pool = v.pool;
    take.takenRun = v.run;
    takes.push_back(std::move(take));
  }
  return takes;
}

std::unique_ptr<PoolAllocator> OpenPoolAllocator(const std::string& conninfo,
                                                 station::SerialSettings settings, bool formatGiven,
                                                 std::size_t lease,
                                                 std::vector<std::string> labels) {
  PoolStoreSettings store;
  store.link.conninfo = conninfo;
  store.pool = settings.pool;
  store.identity = {settings.stationId, settings.runId};
  if (formatGiven) store.format = settings.format;
  // Copied because the check below keeps it inside the store's settings, while `settings` itself
  // is moved away at the end.
  const std::size_t offset = settings.offset;
  store.checkFormat = [offset](const station::SerialFormat& format) {
    if (const std::string problem =
            station::SerialPlacementProblem(offset, static_cast<std::size_t>(format.width));
        !problem.empty()) {
      throw station::SerialError(problem,
                                 {station::RunProblem::Kind::SerialPlacement,
                                  {HexOffset(offset), std::to_string(format.width), "12", "125"}});
    }
  };
  store.lease = lease;
  if (!settings.logPath.empty()) {
    store.journalPath = settings.logPath + ".lease";
    store.logPath = settings.logPath;
  }
  return std::make_unique<PoolAllocator>(std::move(store), std::move(settings), std::move(labels));
}

station::SerialPoolOpener PoolAllocatorOpener(std::optional<std::string> database,
                                              std::string databaseName, PoolOpened opened) {
  // The captures are copies, since the opener is called after this function has returned. The
  // environment variable is read at that call, not when the opener is made.
  return [database, databaseName, opened](
             const station::SerialSettings& settings, const station::StationPlan& plan,
             const std::vector<std::string>& labels) -> std::unique_ptr<station::SerialAllocator> {
    std::optional<ChosenConninfo> chosen;
    try {
      chosen = ChooseConninfo(database, std::getenv(DatabaseVariable), std::nullopt);
    } catch (const std::invalid_argument& e) {
      throw station::PlanError(e.what(),
                               {station::RunProblem::Kind::DatabaseEmpty,
                                {database ? std::string("--database") : DatabaseVariable}});
    }
    if (!chosen) {
      throw station::PlanError(
          "a serial pool needs " + databaseName + " CONNINFO (or " + DatabaseVariable + ")",
          {station::RunProblem::Kind::DatabaseNeeded,
           {"--serial-pool", databaseName.substr(0, databaseName.find(' ')), DatabaseVariable}});
    }
    try {
      std::unique_ptr<PoolAllocator> allocator =
          OpenPoolAllocator(chosen->conninfo, settings, !plan.serialFormat.empty(),
                            static_cast<std::size_t>(plan.serialLease), labels);
      // Runs once the pool is open but before the caller owns the allocator; if it throws, the
      // allocator is destroyed on the way out and its store stopped.
      if (opened) opened(allocator->Store());
      return allocator;
    } catch (const DatabaseError& e) {
      // As data too, for a front end in another language.
      throw station::RunError(e.what(), false, e.Problem());
    }
  };
}

}  // namespace uartburn::database
