#include "database/database_link.h"

#include <ctime>

#include "database/conninfo.h"
#include "database/schema.h"

namespace uartburn::database {

DatabaseLink::DatabaseLink(LinkSettings settings)
    : settings_(std::move(settings)), shown_(RedactConninfo(settings_.conninfo)) {}

PgConnection& DatabaseLink::Connection() {
  if (connection_ && connection_->Usable()) return *connection_;
  connection_.reset();
  if (retryAt_ && settings_.clocks.steady() < *retryAt_ && lastError_) throw *lastError_;
  try {
    auto made = std::make_unique<PgConnection>(settings_.conninfo, settings_.connection);
    CheckSchema(*made);
    connection_ = std::move(made);
  } catch (const DatabaseError& e) {
    Failed(e);
    throw;
  }
  return *connection_;
}

void DatabaseLink::Succeeded() {
  awaySince_.reset();
  retryAt_.reset();
  lastError_.reset();
  cause_.clear();
}

void DatabaseLink::Failed(const DatabaseError& e) {
  cause_ = e.what();
  lastError_ = e;
  // A slow answer or a refused statement leaves the connection as good as it was; anything
  // else may have left it half-way, so the next use starts afresh.
  if (e.Kind() == FaultKind::Unreachable || (connection_ && !connection_->Usable())) {
    connection_.reset();
  }
  if (e.Kind() == FaultKind::Unreachable) {
    if (!awaySince_) awaySince_ = settings_.clocks.wall();
    retryAt_ = settings_.clocks.steady() + settings_.retryAfter;
  } else {
    retryAt_.reset();
  }
}

std::string DatabaseLink::AwayText() const {
  if (!awaySince_) return {};
  return "database unreachable since " + ClockText(*awaySince_);
}

std::string ClockText(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  char text[8];
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

}  // namespace uartburn::database
