#include "cli/database_forwarding.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>

#include "database/conninfo.h"

namespace uartburn::cli {

DatabaseForwarding::DatabaseForwarding(std::unique_ptr<database::LineDatabase> line,
                                       std::string logPath,
                                       std::function<void(const std::string&)> say)
    : line_(std::move(line)), logPath_(std::move(logPath)), say_(std::move(say)) {}

void DatabaseForwarding::Look() {
  const std::string now = line_->HeaderText();
  if (now == said_) return;
  say_(now.empty() ? "uartburn-cli: the database has every record again" : "uartburn-cli: " + now);
  said_ = now;
}

void DatabaseForwarding::Finish() {
  line_->Stop();
  if (line_->Forwarder().Status().waiting == 0) return;
  say_("uartburn-cli: " + line_->HeaderText() + ", kept in " + logPath_ +
       " and sent at the next start with --database");
}

std::unique_ptr<DatabaseForwarding> StartDatabaseForwarding(
    const CliOptions& options, const std::string& stationId,
    std::function<void(const std::string&)> say) {
  if (options.logPath.empty()) return nullptr;  // UARTBURN_DATABASE alone: nothing to send
  const std::optional<database::ChosenConninfo> chosen = database::ChooseConninfo(
      options.database, std::getenv(database::DatabaseVariable), std::nullopt);
  if (!chosen) return nullptr;
  database::LineDatabaseSettings settings;
  settings.conninfo = chosen->conninfo;
  settings.identity.station = stationId;
  settings.identity.run = std::to_string(QCoreApplication::applicationPid()) + "-" +
                          std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
  settings.logPath = options.logPath;
  auto line = std::make_unique<database::LineDatabase>(settings);
  auto forwarding =
      std::make_unique<DatabaseForwarding>(std::move(line), options.logPath, std::move(say));
  forwarding->Look();
  return forwarding;
}

}  // namespace uartburn::cli
