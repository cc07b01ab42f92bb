/*
 * Turns the database's views into a report and words it in two ways, as text for people and as
 * JSON for programs. ReadLineReport runs the queries and fills one LineReport; ReportText and
 * ReportJson only read that, so neither touches the database. Rows stay in the order their queries
 * gave them. An absent lot means every lot along the whole path: the queries drop their filter,
 * and the text then names the lot on its failure lines.
 */
#include "database/report.h"

#include <cstdio>

#include "station/json_line.h"

namespace uartburn::database {

namespace {

// Both yield queries end in the same six columns, and only the per-station one puts the station in
// front of them. The running col lets one loop serve both: boards is column 1 without a station
// and column 2 with it. perStation must match the SELECT list given, or the fields are read one
// column off.
std::vector<YieldRow> Yields(PgConnection& c, const std::string& sql,
                             const std::optional<std::string>& lot, bool perStation) {
  // An absent lot has to reach the server as NULL, since the test $1::text IS NULL is what opens
  // the filter to every lot. With a lot given, rows whose own lot is NULL drop out, because NULL =
  // 'A' is not true in SQL.
  const PgRows rows = c.Exec(sql, {lot ? Param(*lot) : Param()});
  std::vector<YieldRow> out;
  for (int i = 0; i < rows.Count(); ++i) {
    int col = 0;
    YieldRow row;
    if (perStation) row.station = rows.Optional(i, col++);
    row.lot = rows.Optional(i, col++);
    row.boards = std::stoll(rows.Text(i, col++));
    row.passedFirst = std::stoll(rows.Text(i, col++));
    row.passedFinal = std::stoll(rows.Text(i, col++));
    row.firstPassPercent = std::stod(rows.Text(i, col++));
    row.finalPercent = std::stod(rows.Text(i, col++));
    out.push_back(row);
  }
  return out;
}

// Keeps the two decimals the views round to: 2 boards of 3 arrive as 66.67 and print as "66.67 %".
std::string Percent(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f %%", value);
  return text;
}

// With 3 boards, 2 of them passed at once and all 3 by their last attempt: "3 boards, 2 passed
// first time (66.67 %), 3 passed in the end (100.00 %)".
std::string YieldText(const YieldRow& r) {
  return std::to_string(r.boards) + (r.boards == 1 ? " board, " : " boards, ") +
         std::to_string(r.passedFirst) + " passed first time (" + Percent(r.firstPassPercent) +
         "), " + std::to_string(r.passedFinal) + " passed in the end (" + Percent(r.finalPercent) +
         ")";
}

station::JsonLine YieldJson(const YieldRow& r) {
  station::JsonLine line;
  // A row without a station gets no such key at all, so the rows under "lots" go without it.
  if (r.station) line.Add("station", *r.station);
  line.AddOptional("lot", r.lot)
      .Add("boards", r.boards)
      .Add("passed_first", r.passedFirst)
      .Add("passed_final", r.passedFinal)
      .Add("first_pass_percent", r.firstPassPercent, 2)
      .Add("final_percent", r.finalPercent, 2);
  return line;
}

// The plural is a bare s, so the word must be one that takes it: 1 gives "1 attempt", 0 gives "0
// attempts".
std::string Counted(long long n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// The transaction's result code as the kind of failure; empty without one.
std::string KindWords(const std::optional<int>& code) {
  // ReportText tests for this empty text and then leaves out the colon before the kind as well.
  if (!code) return "";
  switch (*code) {
    case 48:
      return "timeout";
    case 49:
      return "bad CRC";
    case 51:
      return "busy";
    case 256:
      return "port closed";
    case 257:
      return "the port went away";
    case 258:
      return "interrupted";
    default:
      break;
  }
  // A code not named above prints with at least two hex digits: 5 gives "device status 0x05". With
  // eight digits the text is 24 characters long, which fits the buffer together with its
  // terminator.
  char text[32];
  std::snprintf(text, sizeof text, "device status 0x%02X", static_cast<unsigned>(*code));
  return text;
}

// The callback turns one row into a JsonLine, whose text becomes one element; no rows give "[]".
template <typename Rows, typename Each>
std::string JsonArray(const Rows& rows, Each each) {
  std::string out = "[";
  for (const auto& row : rows) {
    // The opening bracket alone makes the size 1, so anything longer means an element came before
    // and a comma is due.
    if (out.size() > 1) out += ", ";
    out += each(row).Text();
  }
  return out + "]";
}

}  // namespace

// Values are picked by column number. A change to a SELECT list must be carried into the loop
// after it, and where a row is built from a braced list, the values must also keep the field order
// in report.h.
LineReport ReadLineReport(PgConnection& c, const std::optional<std::string>& lot) {
  LineReport report;
  report.lot = lot;
  report.lots = Yields(c,
                       "SELECT lot, boards, passed_first, passed_final, first_pass_percent, "
                       "final_percent FROM uartburn.yield_by_lot WHERE $1::text IS NULL OR lot = "
                       "$1 ORDER BY lot NULLS LAST",
                       lot, false);
  report.stations = Yields(c,
                           "SELECT station, lot, boards, passed_first, passed_final, "
                           "first_pass_percent, final_percent FROM uartburn.yield_by_station "
                           "WHERE $1::text IS NULL OR lot = $1 ORDER BY lot NULLS LAST, station",
                           lot, true);
  const PgRows failures = c.Exec(
      "SELECT lot, step, reason, attempts FROM uartburn.failures_by_step WHERE $1::text IS NULL "
      "OR lot = $1 ORDER BY attempts DESC, step, reason",
      {lot ? Param(*lot) : Param()});
  for (int i = 0; i < failures.Count(); ++i) {
    report.failures.push_back({failures.Optional(i, 0), failures.Optional(i, 1),
                               failures.Optional(i, 2), std::stoll(failures.Text(i, 3))});
  }
  const PgRows kinds = c.Exec(
      "SELECT lot, step, result_code::text, attempts, boards, coalesce(example_reason, '') FROM "
      "uartburn.failures_by_kind WHERE $1::text IS NULL OR lot = $1 ORDER BY attempts DESC, "
      "step, result_code",
      {lot ? Param(*lot) : Param()});
  for (int i = 0; i < kinds.Count(); ++i) {
    FailureKindRow row;
    row.lot = kinds.Optional(i, 0);
    row.step = kinds.Optional(i, 1);
    // The code is NULL for a group whose lines carried none, so it is parsed only when there is
    // text; stoi would throw on an empty one.
    if (const std::optional<std::string> code = kinds.Optional(i, 2))
      row.resultCode = std::stoi(*code);
    row.attempts = std::stoll(kinds.Text(i, 3));
    row.boards = std::stoll(kinds.Text(i, 4));
    row.exampleReason = kinds.Text(i, 5);
    report.failureKinds.push_back(row);
  }
  // Station, port and reason fall back to '' because their fields are plain strings. The lot stays
  // optional, so that the text can show "(none)" for it.
  const PgRows opens = c.Exec(
      "SELECT lot, coalesce(station, ''), coalesce(port, ''), attempts, "
      "coalesce(example_reason, '') FROM uartburn.open_failures WHERE $1::text IS NULL OR lot = "
      "$1 ORDER BY attempts DESC, station, port",
      {lot ? Param(*lot) : Param()});
  for (int i = 0; i < opens.Count(); ++i) {
    report.openFailures.push_back({opens.Optional(i, 0), opens.Text(i, 1), opens.Text(i, 2),
                                   std::stoll(opens.Text(i, 3)), opens.Text(i, 4)});
  }
  // The time is turned to UTC before to_char, which would otherwise put the session's local time
  // in front of a literal Z: 14:05 at +02:00 gives 12:05:00.000Z.
  const PgRows open = c.Exec(
      "SELECT pool, serial, state, coalesce(station, ''), coalesce(run, ''), slot::text, "
      "board::text, coalesce(to_char(taken_at AT TIME ZONE 'UTC', "
      "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), '') FROM uartburn.unaccounted_values "
      "ORDER BY taken_at");
  for (int i = 0; i < open.Count(); ++i) {
    report.unaccounted.push_back({open.Text(i, 0), open.Text(i, 1), open.Text(i, 2),
                                  open.Text(i, 3), open.Text(i, 4), open.Optional(i, 5),
                                  open.Optional(i, 6), open.Text(i, 7)});
  }
  return report;
}

std::string ReportText(const LineReport& r) {
  std::string out;
  // The boards view leaves out attempts at opening a port, so a lot whose ports never opened gets
  // this line and can still list open failures further down.
  if (r.lots.empty()) {
    out += r.lot ? "lot " + *r.lot + ": no boards recorded\n" : "no boards recorded\n";
  }
  for (const YieldRow& lot : r.lots) {
    out += "lot " + lot.lot.value_or("(none)") + ": " + YieldText(lot) + "\n";
    for (const YieldRow& s : r.stations) {
      // Two empty optionals compare equal, so stations whose boards have no lot come under "lot
      // (none)".
      if (s.lot == lot.lot)
        out += "  station " + s.station.value_or("(none)") + ": " + YieldText(s) + "\n";
    }
  }
  if (!r.failureKinds.empty()) {
    out += "failures by step and kind:\n";
    for (const FailureKindRow& f : r.failureKinds) {
      const std::string kind = KindWords(f.resultCode);
      // Reads for instance "3 attempts on 2 boards at erase: timeout (lot A), e.g. " and the
      // reason. The lot is left out when the report is for a single one, which is named at the
      // top.
      out += "  " + Counted(f.attempts, "attempt") + " on " + Counted(f.boards, "board") + " at " +
             f.step.value_or("(no step)") + (kind.empty() ? "" : ": " + kind) +
             (r.lot ? "" : " (lot " + f.lot.value_or("(none)") + ")") + ", e.g. " +
             f.exampleReason + "\n";
    }
  }
  if (!r.openFailures.empty()) {
    out += "ports that did not open (no board counted):\n";
    for (const OpenFailureRow& f : r.openFailures) {
      out += "  " + Counted(f.attempts, "attempt") + " at " + f.port + " (station " + f.station +
             (r.lot ? "" : ", lot " + f.lot.value_or("(none)")) + "), e.g. " + f.exampleReason +
             "\n";
    }
  }
  // The count is written even when it is 0, unlike the two sections above, which vanish when
  // empty.
  out += "values taken but unaccounted for: " + std::to_string(r.unaccounted.size()) + "\n";
  for (const UnaccountedRow& u : r.unaccounted) {
    out += "  " + u.serial + " (pool " + u.pool + ", " + u.state + "): station " + u.station +
           " run " + u.run + (u.slot ? " slot " + *u.slot : "") +
           (u.board ? " board " + *u.board : "") + ", taken " + u.takenAt + "\n";
  }
  return out;
}

std::string ReportJson(const LineReport& r) {
  // What JsonArray returns is JSON already and goes in by AddRaw. The failures by exact reason
  // appear only here; the text shows them by kind.
  station::JsonLine line;
  line.AddOptional("lot", r.lot)
      .AddRaw("lots", JsonArray(r.lots, YieldJson))
      .AddRaw("stations", JsonArray(r.stations, YieldJson))
      .AddRaw("failures", JsonArray(r.failures,
                                    [](const FailureRow& f) {
                                      station::JsonLine l;
                                      l.AddOptional("lot", f.lot)
                                          .AddOptional("step", f.step)
                                          .AddOptional("reason", f.reason)
                                          .Add("attempts", f.attempts);
                                      return l;
                                    }))
      .AddRaw("unaccounted", JsonArray(r.unaccounted, [](const UnaccountedRow& u) {
                station::JsonLine l;
                // slot and board are integer columns read as text, so their digits serve as JSON
                // numbers just as they come; an absent one is written as a bare null.
                l.Add("pool", u.pool)
                    .Add("serial", u.serial)
                    .Add("state", u.state)
                    .Add("station", u.station)
                    .Add("run", u.run)
                    .AddRaw("slot", u.slot.value_or("null"))
                    .AddRaw("board", u.board.value_or("null"))
                    .Add("taken_at", u.takenAt);
                return l;
              }));
  line.AddRaw("failure_kinds", JsonArray(r.failureKinds,
                                         [](const FailureKindRow& f) {
                                           station::JsonLine l;
                                           l.AddOptional("lot", f.lot).AddOptional("step", f.step);
                                           // Both branches write the key, so result_code is
                                           // present in each element, as a number or as null.
                                           if (f.resultCode)
                                             l.Add("result_code", *f.resultCode);
                                           else
                                             l.AddNull("result_code");
                                           l.Add("attempts", f.attempts)
                                               .Add("boards", f.boards)
                                               .Add("example_reason", f.exampleReason);
                                           return l;
                                         }))
      .AddRaw("open_failures", JsonArray(r.openFailures, [](const OpenFailureRow& f) {
                station::JsonLine l;
                l.AddOptional("lot", f.lot)
                    .Add("station", f.station)
                    .Add("port", f.port)
                    .Add("attempts", f.attempts)
                    .Add("example_reason", f.exampleReason);
                return l;
              }));
  return line.Text() + "\n";
}

}  // namespace uartburn::database
