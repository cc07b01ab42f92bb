#include "database/pool_store.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "common/native_text.h"
#include "database/pool_setup.h"
#include "station/host_files.h"
#include "station/serial_log_scan.h"

namespace uartburn::database {

namespace {

constexpr const char* JournalHeader = "uartburn-lease 1";

constexpr std::streamsize MaxJournalBytes = 1024 * 1024;

const char* UseName(ValueUse use) {
  return use == ValueUse::Passed ? "passed" : use == ValueUse::Rejected ? "rejected" : "unused";
}

std::optional<long long> OptionalNumber(const PgRows& rows, int row, int column) {
  if (rows.IsNull(row, column)) return std::nullopt;
  return std::stoll(rows.Text(row, column));
}

}  // namespace

template <typename Work>
auto PoolStore::Ask(Work&& work) -> decltype(work(std::declval<PgConnection&>())) {
  // Kept on the way out, whether the work was done or failed.
  struct Keep {
    PoolStore& store;
    ~Keep() { store.KeepLinkState(); }
  } keep{*this};
  return link_.With(std::forward<Work>(work));
}

void PoolStore::KeepLinkState() {
  std::string away = link_.AwayText();
  std::string cause = link_.Cause();
  std::lock_guard<std::mutex> lock(linkStateMutex_);
  awayText_ = std::move(away);
  linkCause_ = std::move(cause);
  awaySince_ = link_.AwaySince();
}

PoolStore::PoolStore(PoolStoreSettings settings)
    : settings_(std::move(settings)), link_(settings_.link) {
  if (settings_.lease > 0 && settings_.journalPath.empty()) {
    throw station::SerialError(
        "--serial-lease needs a place for its journal (a --log)",
        {station::RunProblem::Kind::SettingNeeds, {"--serial-lease", "--log"}});
  }
  const Journal journal = ReadJournal();
  const std::vector<PooledValue>& leftOver = journal.leased;
  std::lock_guard<std::mutex> db(linkMutex_);
  Ask([&](PgConnection& c) {
    const PgRows pool =
        c.Exec("SELECT format FROM uartburn.pools WHERE name = $1", {settings_.pool});
    if (pool.Count() == 0) {
      throw DatabaseError(
          FaultKind::Data,
          "there is no serial pool named '" + settings_.pool + "' in the database (" + c.Shown() +
              "): create it with uartburn-cli --database CONNINFO --db-setup "
              "--pool " +
              settings_.pool + " --serial-format ...",
          {station::RunProblem::Kind::SerialPoolMissing, {settings_.pool, c.Shown()}});
    }
    formatText_ = pool.Text(0, 0);
    if (settings_.format && FormatText(*settings_.format) != formatText_) {
      throw station::SerialError("the serial format " + FormatText(*settings_.format) +
                                     " given is not the format of " + "pool '" + settings_.pool +
                                     "' (" + formatText_ + "): give " + formatText_ +
                                     " or leave the format out to take the pool's",
                                 {station::RunProblem::Kind::SerialPoolFormat,
                                  {FormatText(*settings_.format), settings_.pool, formatText_}});
    }
    format_ = station::ParseSerialFormat(formatText_);
    // Refused before anything of the pool is given back or claimed.
    if (settings_.checkFormat) settings_.checkFormat(format_);
    // A crashed run's lease was never given to a board: back to the pool.
    if (!leftOver.empty()) GiveBackUnused(c, leftOver);
    // Which boards got its leased values, where the database had not heard of it yet: the
    // values' rows name their boards whatever became of them.
    for (const GivenValue& g : journal.given) {
      c.Exec("SELECT uartburn.assign_value($1, $2, $3, $4, $5, $6)",
             {g.value.pool, std::to_string(g.value.position), settings_.identity.station,
              g.value.run, std::to_string(g.slot), std::to_string(g.board)});
    }
    // Its boards' ends that the database had not heard of yet: their records are in the log.
    for (const auto& [v, use] : journal.settled) {
      c.Exec("SELECT uartburn.settle_value($1, $2, $3, $4, $5)",
             {v.pool, std::to_string(v.position), settings_.identity.station, v.run, use});
    }
    // A crash after a board's record and before its value's end was journalled: the record
    // says how it ended.
    SettleFromRecords(c);
    const PgRows unknown = c.Exec(
        "SELECT pool, value_text, run, slot, board, "
        "to_char(taken_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') "
        "FROM uartburn.claim_unknown($1, $2) ORDER BY taken_at",
        {settings_.identity.station, settings_.identity.run});
    for (int i = 0; i < unknown.Count(); ++i) {
      const std::optional<long long> slot = OptionalNumber(unknown, i, 3);
      UnknownValue value{unknown.Text(i, 0),
                         unknown.Text(i, 1),
                         unknown.Text(i, 2),
                         slot ? std::optional<int>(static_cast<int>(*slot)) : std::nullopt,
                         OptionalNumber(unknown, i, 4),
                         unknown.Text(i, 5)};
      // A crash before the database heard which board got a leased value: the journal knows.
      for (const GivenValue& g : journal.given) {
        if (!value.slot && g.value.pool == value.pool && g.value.text == value.text &&
            g.value.run == value.run) {
          value.slot = g.slot;
          value.board = g.board;
        }
      }
      unknownAtStart_.push_back(std::move(value));
    }
  });
  {
    std::lock_guard<std::mutex> lock(mutex_);
    WriteJournal();
  }
  try {
    Ask([&](PgConnection& c) { TopUp(c); });
  } catch (const DatabaseError&) {
    // Taking ahead is tried again by Maintain().
  }
}

PoolStore::~PoolStore() {
  StopMaintaining();
}

void PoolStore::StartMaintaining(std::chrono::milliseconds every) {
  maintainer_ = std::thread([this, every] {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      workWaits_ = false;
      lock.unlock();
      Maintain();
      lock.lock();
      if (stopping_) break;
      // A take or settle while Maintain() ran is not missed: its mark is still set.
      wake_.wait_for(lock, every, [this] { return stopping_ || workWaits_; });
    }
  });
}

void PoolStore::StopMaintaining() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (maintainer_.joinable()) maintainer_.join();
}

std::optional<PooledValue> PoolStore::Take(int slot, long long board) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!lease_.empty()) {
      const PooledValue value = lease_.front();
      lease_.pop_front();
      pending_.push_back({value, true, slot, board, ValueUse::Passed});
      try {
        // Out of the lease and journalled with its board before it goes into the board: a
        // crash now leaves it taken and unsettled, so the next start lists it as unknown (with
        // its slot and board) instead of giving it back.
        WriteJournal();
      } catch (const std::exception& e) {
        pending_.pop_back();
        lease_.push_front(value);
        throw PoolUnavailable(e.what());
      }
      workWaits_ = true;
      wake_.notify_all();
      return value;
    }
  }
  std::lock_guard<std::mutex> db(linkMutex_);
  try {
    return Ask([&](PgConnection& c) {
      SendPending(c);
      std::optional<PooledValue> value = TakeFromPool(c, slot, board);
      std::lock_guard<std::mutex> lock(mutex_);
      usedUp_ = !value;
      return value;
    });
  } catch (const DatabaseError& e) {
    throw PoolUnavailable(CauseOf(e), ProblemOf(e));
  }
}

void PoolStore::Settle(const PooledValue& value, ValueUse use) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back({value, false, 0, 0, use});
  try {
    // Journalled until the database has it: a crash before then settles it at the next start,
    // instead of listing a value its record accounts for as unknown.
    WriteJournal();
  } catch (const std::exception&) {
    // Only a crash before it is sent would lose it: then it is listed as unknown, as before.
  }
  workWaits_ = true;
  wake_.notify_all();
}

void PoolStore::Maintain() {
  std::lock_guard<std::mutex> db(linkMutex_);
  try {
    Ask([&](PgConnection& c) {
      const int sent = SendPending(c);  // first: what became of the values given out
      const bool idle = sent + TopUp(c) == 0;
      // With nothing to send or take, the server is still asked, so an outage is seen (and
      // said with the lease left) while a station is idle, not only at its next take.
      if (idle) c.Exec("SELECT 1");
    });
  } catch (const std::exception&) {
    // Said by AwayText() and by the next Take; tried again at the next call.
  }
}

void PoolStore::Stop() {
  StopMaintaining();
  std::lock_guard<std::mutex> db(linkMutex_);
  const auto giveBack = [&](PgConnection& c) {
    SendPending(c);
    std::vector<PooledValue> leased;
    {
      // Out of the lease before they go back, so that no take hands one out meanwhile; the
      // journal still holds them until the database has them.
      std::lock_guard<std::mutex> lock(mutex_);
      leased.assign(lease_.begin(), lease_.end());
      lease_.clear();
    }
    try {
      if (!leased.empty()) GiveBackUnused(c, leased);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      lease_.insert(lease_.begin(), leased.begin(), leased.end());
      throw;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Also without a lease: the ends sent are out of it. A crash before this write gives the
    // lease back again at the next start, which finds it given back already: nothing changes.
    WriteJournal();
  };
  try {
    Ask(giveBack);
  } catch (const DatabaseError& e) {
    if (e.Kind() != FaultKind::Unreachable) throw;
    // A connection lost since its last use (killed, a server restarted meanwhile) is made again
    // at once: otherwise the lease stays taken until this station's next start.
    link_.RetryNow();
    Ask(giveBack);
  }
}

std::uint64_t PoolStore::Remaining() {
  std::lock_guard<std::mutex> db(linkMutex_);
  std::uint64_t inPool = 0;
  try {
    inPool = Ask([&](PgConnection& c) {
      return std::stoull(
          c.Exec("SELECT coalesce(uartburn.pool_remaining($1), 0)::text", {settings_.pool})
              .Text(0, 0));
    });
  } catch (const DatabaseError& e) {
    throw PoolUnavailable(CauseOf(e), ProblemOf(e));
  }
  return inPool + LeaseLeft();
}

std::optional<std::string> PoolStore::Fault() const {
  // Never linkMutex_: a take may hold it while a slow server keeps it waiting.
  std::string away, cause;
  {
    std::lock_guard<std::mutex> lock(linkStateMutex_);
    away = awayText_;
    cause = linkCause_;
  }
  if (away.empty() || LeaseLeft() > 0) return std::nullopt;
  return away + (settings_.lease > 0 ? "; no serial value left in the lease" : ": " + cause);
}

std::size_t PoolStore::LeaseLeft() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lease_.size();
}

std::size_t PoolStore::Queued() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}

std::string PoolStore::UsedUpReason() const {
  return "no serial value left: the pool " + settings_.pool + " is used up";
}

std::string PoolStore::AwayText() const {
  std::lock_guard<std::mutex> lock(linkStateMutex_);
  return awayText_;
}

std::optional<std::chrono::system_clock::time_point> PoolStore::AwaySince() const {
  std::lock_guard<std::mutex> lock(linkStateMutex_);
  return awaySince_;
}

std::string PoolStore::CauseOf(const DatabaseError& e) const {
  if (e.Kind() != FaultKind::Unreachable) return e.what();
  if (settings_.lease > 0) return link_.AwayText() + "; no serial value left in the lease";
  return link_.AwayText() + ": " + e.what();
}

station::RunProblem PoolStore::ProblemOf(const DatabaseError& e) const {
  // The server's own refusal of a take (take_value): no pool of that name.
  if (e.SqlState() == "P0002") {
    return {station::RunProblem::Kind::SerialPoolMissing, {settings_.pool, link_.Shown()}};
  }
  return e.Kind() == FaultKind::Unreachable ? station::RunProblem{} : e.Problem();
}

std::optional<PooledValue> PoolStore::TakeFromPool(PgConnection& c, std::optional<int> slot,
                                                   std::optional<long long> board) {
  const std::vector<Param> params = {settings_.pool, settings_.identity.station,
                                     settings_.identity.run,
                                     slot ? Param(std::to_string(*slot)) : Param(),
                                     board ? Param(std::to_string(*board)) : Param()};
  const auto take = [&] {
    return c.Exec(
        "SELECT taken_position, taken_value, taken_text FROM uartburn.take_value($1, $2, $3, $4, "
        "$5)",
        params);
  };
  // The server may end one of two takes that wait on each other (a deadlock, a serialisation
  // failure); nothing was taken then, and the take is simply made again.
  std::optional<PgRows> rows;
  for (int attempt = 1; !rows; ++attempt) {
    try {
      rows.emplace(take());
    } catch (const DatabaseError& e) {
      if (attempt == 3 || (e.SqlState() != "40P01" && e.SqlState() != "40001")) throw;
    }
  }
  const PgRows& taken = *rows;
  if (taken.Count() == 0) return std::nullopt;
  return PooledValue{settings_.pool, std::stoull(taken.Text(0, 0)), std::stoull(taken.Text(0, 1)),
                     taken.Text(0, 2), settings_.identity.run};
}

void PoolStore::SettleFromRecords(PgConnection& c) {
  const PgRows open = c.Exec(
      "SELECT pool, value_position::text, value_text, run, recorded_use "
      "FROM uartburn.open_values($1, $2)",
      {settings_.identity.station, settings_.identity.run});
  if (open.Count() == 0) return;
  std::set<station::RunSerial> wanted;
  for (int i = 0; i < open.Count(); ++i) wanted.insert({open.Text(i, 3), open.Text(i, 2)});
  std::map<station::RunSerial, std::string> logged;
  if (!settings_.logPath.empty()) {
    try {
      logged = station::RecordedUses(settings_.logPath, settings_.identity.station, wanted);
    } catch (const std::runtime_error&) {
      // The database's lines alone; what they do not tell is listed as unknown.
    }
  }
  for (int i = 0; i < open.Count(); ++i) {
    // The log's word is the newest: the database has its lines only once they were sent.
    const auto found = logged.find({open.Text(i, 3), open.Text(i, 2)});
    const std::string use = found != logged.end() ? found->second : open.Text(i, 4);
    if (use != "passed" && use != "rejected" && use != "unused") continue;
    c.Exec("SELECT uartburn.settle_value($1, $2, $3, $4, $5)",
           {open.Text(i, 0), open.Text(i, 1), settings_.identity.station, open.Text(i, 3), use});
  }
}

void PoolStore::GiveBackUnused(PgConnection& c, const std::vector<PooledValue>& values) {
  // One statement for each pool and run that took them (a stop has this run's only), the
  // positions as an array of numbers.
  std::map<std::pair<std::string, std::string>, std::string> positions;
  for (const PooledValue& v : values) {
    std::string& list = positions[{v.pool, v.run}];
    list += (list.empty() ? "{" : ",") + std::to_string(v.position);
  }
  PgTransaction transaction(c);
  for (const auto& [by, list] : positions) {
    c.Exec(
        "SELECT count(*) FROM unnest($4::numeric[]) AS p "
        "WHERE uartburn.settle_value($1, p, $2, $3, 'unused')",
        {by.first, settings_.identity.station, by.second, list + "}"});
  }
  transaction.Commit();
}

int PoolStore::SendPending(PgConnection& c) {
  for (int sent = 0;; ++sent) {
    Pending next;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (pending_.empty()) return sent;
      next = pending_.front();
    }
    const std::string position = std::to_string(next.value.position);
    if (next.assign) {
      c.Exec("SELECT uartburn.assign_value($1, $2, $3, $4, $5, $6)",
             {next.value.pool, position, settings_.identity.station, next.value.run,
              std::to_string(next.slot), std::to_string(next.board)});
    } else {
      c.Exec("SELECT uartburn.settle_value($1, $2, $3, $4, $5)",
             {next.value.pool, position, settings_.identity.station, next.value.run,
              std::string(UseName(next.use))});
    }
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.pop_front();
  }
}

int PoolStore::TopUp(PgConnection& c) {
  for (int asked = 0;; ++asked) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (lease_.size() >= settings_.lease || stopping_) return asked;
    }
    const std::optional<PooledValue> value = TakeFromPool(c, std::nullopt, std::nullopt);
    if (!value) return asked + 1;
    std::lock_guard<std::mutex> lock(mutex_);
    lease_.push_back(*value);
    try {
      WriteJournal();
    } catch (const std::exception&) {
      // Not journalled, so not to be kept: back to the pool, and no more taken ahead now.
      lease_.pop_back();
      c.Exec(
          "SELECT uartburn.settle_value($1, $2, $3, $4, 'unused')",
          {value->pool, std::to_string(value->position), settings_.identity.station, value->run});
      return asked + 1;
    }
  }
}

void PoolStore::WriteJournal() {
  if (settings_.journalPath.empty()) return;
  std::string text = std::string(JournalHeader) + "\n";
  const auto line = [](const PooledValue& v) {
    return v.pool + "\t" + std::to_string(v.position) + "\t" + std::to_string(v.value) + "\t" +
           v.text + "\t" + v.run;
  };
  for (const PooledValue& v : lease_) text += line(v) + "\n";
  for (const Pending& p : pending_) {
    if (p.assign) {
      text += line(p.value) + "\tgiven\t" + std::to_string(p.slot) + "\t" +
              std::to_string(p.board) + "\n";
    } else {
      text += line(p.value) + "\tsettled\t" + UseName(p.use) + "\n";
    }
  }
  if (const std::string problem = station::ReplaceFileDurably(settings_.journalPath, text);
      !problem.empty()) {
    throw station::SerialError(
        "the serial lease " + settings_.journalPath + " cannot be written: " + problem,
        {station::RunProblem::Kind::SerialLeaseUnsaved, {settings_.journalPath}});
  }
}

PoolStore::Journal PoolStore::ReadJournal() const {
  Journal journal;
  if (settings_.journalPath.empty()) return journal;
  std::ifstream in(NativePath(settings_.journalPath), std::ios::binary);
  if (!in) return journal;  // none yet
  std::string text(static_cast<std::size_t>(MaxJournalBytes) + 1, '\0');
  in.read(text.data(), MaxJournalBytes + 1);
  text.resize(static_cast<std::size_t>(in.gcount()));
  const auto broken = [&](const std::string& why) {
    return station::SerialError(
        "the serial lease " + settings_.journalPath + " " + why +
            ": move it away only after checking that no board holds its "
            "values",
        {station::RunProblem::Kind::SerialLeaseBroken, {settings_.journalPath}});
  };
  if (text.size() > static_cast<std::size_t>(MaxJournalBytes)) throw broken("is too large");
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != JournalHeader) throw broken("is no lease journal");
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    PooledValue v;
    std::string position, value, mark, slot, board;
    if (!std::getline(fields, v.pool, '\t') || !std::getline(fields, position, '\t') ||
        !std::getline(fields, value, '\t') || !std::getline(fields, v.text, '\t') ||
        !std::getline(fields, v.run, '\t')) {
      throw broken("has a broken line");
    }
    std::getline(fields, mark, '\t');
    const bool given =
        mark == "given" && std::getline(fields, slot, '\t') && std::getline(fields, board);
    std::string use;
    const bool settled = mark == "settled" && std::getline(fields, use) &&
                         (use == "passed" || use == "rejected" || use == "unused");
    if (!mark.empty() && !given && !settled) throw broken("has a broken line");
    GivenValue g;
    try {
      v.position = std::stoull(position);
      v.value = std::stoull(value);
      if (given) {
        g.slot = std::stoi(slot);
        g.board = std::stoll(board);
      }
    } catch (const std::exception&) {
      throw broken("has a broken line");
    }
    if (v.pool != settings_.pool) continue;
    if (settled) {
      journal.settled.push_back({v, use});
    } else if (given) {
      g.value = v;
      journal.given.push_back(std::move(g));
    } else {
      journal.leased.push_back(v);
    }
  }
  return journal;
}

}  // namespace uartburn::database
