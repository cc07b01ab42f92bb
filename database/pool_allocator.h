#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "database/pool_store.h"
#include "station/serial_allocator.h"
#include "station/station_plan.h"

namespace uartburn::database {

// The line database's pool as the stations' serial allocator: each value taken in the
// server's transaction, so that no two boards of any stations on any hosts get one value.
// A value's slot is its port's index among `labels`.
class PoolAllocator : public station::SerialAllocator {
 public:
  // `settings.format` must be the pool's (see OpenPoolAllocator). Throws DatabaseError or
  // station::SerialError with the cause.
  PoolAllocator(PoolStoreSettings store, station::SerialSettings settings,
                std::vector<std::string> labels);
  // A clean stop: what waits goes to the database and the lease goes back; a database that is
  // away keeps the lease journalled for the next start.
  ~PoolAllocator() override;

  std::optional<station::SerialValue> Take(const station::SerialTaker& taker) override;
  void MarkUse(const station::SerialValue& value, station::SerialUse use) override;
  void GiveBack(const station::SerialValue& value) override;
  std::uint64_t Remaining() override;
  std::string UsedUpReason() const override;
  std::optional<std::string> Fault() const override;
  std::optional<std::chrono::system_clock::time_point> AwaySince() const override;
  station::RunProblem FaultProblem() const override;
  void Recheck() override;
  std::vector<station::SerialTake> Unaccounted() override;
  std::vector<station::StationNote> Warnings() const override { return {}; }
  station::RunProblem UsedUpProblem() const override {
    return {station::RunProblem::Kind::SerialPoolUsedUp, {Settings().pool}};
  }
  const station::SerialSettings& Settings() const override { return settings_; }

  PoolStore& Store() { return store_; }

 private:
  void Settle(const station::SerialValue& value, ValueUse use);
  // The database away with nothing in hand, as data.
  station::RunProblem AwayProblem() const;
  // `problem`, or the database away where it says nothing more.
  station::RunProblem OrAway(const station::RunProblem& problem) const;

  station::SerialSettings settings_;
  std::vector<std::string> labels_;
  PoolStore store_;
  std::mutex mutex_;
  std::map<std::uint64_t, PooledValue> held_;  // by position: taken, not yet settled
  bool unaccountedSaid_ = false;
};

// Opens the pool for the settings' station and run (its lease journalled at LOG.lease): one
// connection, on which the pool's format is read and checked against the one given (if any)
// and where the value goes in the flash. Throws DatabaseError or station::SerialError.
std::unique_ptr<PoolAllocator> OpenPoolAllocator(const std::string& conninfo,
                                                 station::SerialSettings settings, bool formatGiven,
                                                 std::size_t lease,
                                                 std::vector<std::string> labels);

// Told the store of the pool an opener has opened, which lives as long as the run's allocator
// (the station's database shows its lease).
using PoolOpened = std::function<void(PoolStore&)>;

// The opener PrepareRun takes for a plan's serial pool: the database of `database` (--database
// or the profile's key), else of UARTBURN_DATABASE; `databaseName` names the setting in the
// message when neither is given.
station::SerialPoolOpener PoolAllocatorOpener(std::optional<std::string> database,
                                              std::string databaseName, PoolOpened opened = {});

}  // namespace uartburn::database
