/*
 * Builds a station's three database workers, starts them in order and turns what they report into
 * log lines, notes and header text. Each worker gets a link of its own from the same settings.
 * Construction checks the database before it starts the threads, and Stop() sends the last lines
 * before it settles the pool.
 */
#include "database/line_database.h"

#include "station/json_line.h"

namespace uartburn::database {

namespace {

// Called once per worker; the connection settings, with their timeouts, stay at their defaults.
LinkSettings Link(const LineDatabaseSettings& s) {
  LinkSettings link;
  link.conninfo = s.conninfo;
  link.retryAfter = s.retryAfter;
  link.clocks = s.clocks;
  return link;
}

}  // namespace

LineDatabase::LineDatabase(LineDatabaseSettings settings) : settings_(std::move(settings)) {
  if (settings_.pool) {
    PoolStoreSettings pool;
    pool.link = Link(settings_);
    pool.pool = *settings_.pool;
    pool.identity = settings_.identity;
    pool.format = settings_.format;
    pool.lease = settings_.lease;
    // Without a log there is nothing to journal beside: the pool's paths stay unset and the
    // forwarder is not started below.
    if (!settings_.logPath.empty()) {
      pool.journalPath = settings_.logPath + ".lease";
      pool.logPath = settings_.logPath;
    }
    pool_ = std::make_unique<PoolStore>(pool);
  }
  ForwarderSettings forward;
  forward.link = Link(settings_);
  forward.logPath = settings_.logPath;
  forwarder_ = std::make_unique<LogForwarder>(forward);
  // The schema and the login are checked before the first board, on the connection the lines
  // go by (the pool's has checked them too); a database that is away now only makes the lines
  // wait in the log.
  forwarder_->Connect();
  status_ = std::make_unique<SlotStatusWriter>(Link(settings_), settings_.identity.station);
  if (pool_) pool_->StartMaintaining(std::chrono::seconds(1));
  if (!settings_.logPath.empty()) forwarder_->Start(std::chrono::seconds(1));
  status_->Start();
}

// Does not forward once more or call the pool's Stop(), which can throw. After
// LineDatabase::Stop() the forwarder's second Stop() returns at once.
LineDatabase::~LineDatabase() {
  status_->Stop();
  forwarder_->Stop();
}

std::vector<std::string> LineDatabase::UnknownValueLines(
    const std::function<std::string(int)>& portOf) const {
  std::vector<std::string> lines;
  if (!pool_) return lines;
  for (const UnknownValue& v : pool_->UnknownAtStart()) {
    station::JsonLine line;
    line.Add("event", "serial").Add("time", station::UtcNow());
    if (v.slot)
      line.Add("port", portOf(*v.slot));
    else
      line.AddNull("port");
    line.AddOptional("board", v.board)
        .Add("serial", v.text)
        .Add("serial_use", "unknown")
        .Add("pool", v.pool)
        .Add("taken_run", v.run)
        .Add("taken_at", v.takenAt)
        .Add("station", settings_.identity.station)
        .Add("run", settings_.identity.run)
        // Claimed once: a later start never lists the value again, so the id stays unique.
        .Add("record_id", settings_.identity.station + "/" + settings_.identity.run + "/unknown/" +
                              v.pool + "/" + v.text);
    lines.push_back(line.Text());
  }
  return lines;
}

std::vector<std::string> LineDatabase::UnknownValueNotes() const {
  std::vector<std::string> notes;
  if (!pool_) return notes;
  for (const UnknownValue& v : pool_->UnknownAtStart()) {
    // Slot and board are left out when not known: "value 1025 was taken at", then the time.
    notes.push_back("value " + v.text + " was taken" +
                    (v.slot ? " for slot " + std::to_string(*v.slot) : std::string()) +
                    (v.board ? " board " + std::to_string(*v.board) : std::string()) + " at " +
                    v.takenAt + " and never recorded: check that board");
  }
  return notes;
}

std::string LineDatabase::HeaderText() const {
  const std::string records = forwarder_->StatusText();
  // The forwarder's trouble comes first; the pool's outage shows only while the forwarder reports
  // nothing.
  if (!records.empty()) return records;
  return pool_ ? pool_->AwayText() : std::string();
}

station::RecordBacklog LineDatabase::Backlog() const {
  const ForwarderStatus status = forwarder_->Status();
  return {status.waiting, status.awayText.empty() ? status.cause : status.awayText};
}

// The forwarder's thread leaves its loop without another pass, so the ForwardOnce() here sends the
// lines saved since its last one. The pool comes last because its Stop() can throw, and by then
// the rest is done.
void LineDatabase::Stop() {
  status_->Stop();
  forwarder_->Stop();
  forwarder_->ForwardOnce();
  if (pool_) pool_->Stop();
}

}  // namespace uartburn::database
