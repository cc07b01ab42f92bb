#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "database/pg_connection.h"

namespace uartburn::database {

// The clocks a database client waits and reports by; tests set their own.
struct LinkClocks {
  std::function<std::chrono::steady_clock::time_point()> steady = [] {
    return std::chrono::steady_clock::now();
  };
  std::function<std::chrono::system_clock::time_point()> wall = [] {
    return std::chrono::system_clock::now();
  };
};

struct LinkSettings {
  std::string conninfo;
  ConnectionSettings connection;
  // After a failed attempt, the next one waits this long, so that a dead server costs a
  // connect timeout at most this often.
  std::chrono::milliseconds retryAfter{2000};
  LinkClocks clocks;
};

// One connection that comes back by itself: made at first use, checked for this program's
// schema each time it is made, dropped when lost and made again at the next use once the
// retry time has passed. Remembers since when the database has been away and why, for the
// slots' and the header's causes. Not for several threads at once.
class DatabaseLink {
 public:
  explicit DatabaseLink(LinkSettings settings);

  // Runs `work` on the connection. Throws DatabaseError: the work's own, or Unreachable
  // while the database is away (without trying again before the retry time).
  template <typename Work>
  auto With(Work&& work) -> decltype(work(std::declval<PgConnection&>())) {
    PgConnection& connection = Connection();
    try {
      auto done = [&] { return work(connection); };
      if constexpr (std::is_void_v<decltype(work(connection))>) {
        done();
        Succeeded();
      } else {
        auto result = done();
        Succeeded();
        return result;
      }
    } catch (const DatabaseError& e) {
      Failed(e);
      throw;
    }
  }

  // Since when the database has been away (a connection failed or was lost and none was
  // made since); nothing while it answers.
  std::optional<std::chrono::system_clock::time_point> AwaySince() const { return awaySince_; }
  // The last failure's message.
  const std::string& Cause() const { return cause_; }
  // "database unreachable since 10:32" (local time); empty while it answers.
  std::string AwayText() const;
  const std::string& Shown() const { return shown_; }
  // Drops the connection (a test's way to make the next use connect again).
  void Drop() { connection_.reset(); }
  // The next use connects at once, without waiting for the retry time.
  void RetryNow() { retryAt_.reset(); }

 private:
  PgConnection& Connection();
  void Succeeded();
  void Failed(const DatabaseError& e);

  LinkSettings settings_;
  std::string shown_;
  std::unique_ptr<PgConnection> connection_;
  std::optional<std::chrono::system_clock::time_point> awaySince_;
  std::optional<std::chrono::steady_clock::time_point> retryAt_;
  std::string cause_;
  std::optional<DatabaseError> lastError_;
};

// "10:32", local time.
std::string ClockText(std::chrono::system_clock::time_point when);

}  // namespace uartburn::database
