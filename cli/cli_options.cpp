/*
 * Turns the tool's command line into one CliOptions value and holds the usage text that describes
 * it. ParseCliOptions walks the arguments once with an ArgumentReader, offers each option first to
 * the StationOptionReader and then to its own branches, and collects bare words separately. After
 * the walk it checks how the options fit together, since they may come in any order, and derives
 * the serial settings and hook words from the filled options. A UsageError thrown here at any step
 * leaves the caller with no half-filled result.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace uartburn::cli {

// A raw string: line breaks, backslashes and quotes reach the reader exactly as written, and the
// first closing parenthesis directly followed by a double quote ends it, so new text must not
// contain that pair. Limits and defaults are typed in by hand and have to be kept in step with the
// code. The offsets follow from the block range at 1024 bytes a block: 12 * 1024 = 0x3000 is the
// first byte, and 126 * 1024 - 1 = 0x1F7FF is the last byte of block 125.
const char* const CliUsage = R"(usage: uartburn-cli [OPTIONS] --port PORT [--port PORT ...] IMAGE
       uartburn-cli --station [--settle SECONDS] [--max-attempts N] [--count N] [OPTIONS]
                    --port PORT ... IMAGE
       uartburn-cli --list [--json]
       uartburn-cli --doctor [--json] [--port PORT ...]
       uartburn-cli --database CONNINFO --db-setup [--pool NAME --serial-format FMT
                    (--serial-start N [--serial-end N] [--serial-past-log LOG ...]
                     | --serial-list FILE)]
       uartburn-cli --database CONNINFO --report [--lot LOT] [--json]

Burns the raw firmware image IMAGE into the device behind every PORT, all ports in parallel,
with the same procedure as the window: synchronisation with "+", the opening commands, blocks
12 to 125 (empty blocks skipped) with a CRC check each, the closing commands.

  -p, --port PORT        a listed port name (ttyUSB0, COM3) or a device path, also a stable
                         /dev/serial/by-id or by-path name; repeatable, each device once
  --sync-timeout SECONDS give up synchronisation after this long, up to a day (default: wait)
  --log FILE             append one JSON record per download attempt to FILE (written and
                         synced to disk as each attempt ends)
  --json                 JSON Lines on standard output (events and records); human text goes
                         to standard error
  --allow-empty          send an image with nothing to write in blocks 12..125 anyway (only the
                         opening and closing commands go out)
  --trace                write every frame sent and received, decoded and in hex, with the
                         milliseconds since start, to standard error
  --station              production station: every port is a slot that waits for a board,
                         flashes it, records it, waits until it is removed, and waits for the
                         next, until Ctrl-C
  --station-id ID        the station's name in every record (default: the host name)
  --operator NAME        who flashes, in every record and start event
  --lot LOT              the production lot, in every record and start event
  --work-order ID        the work order, in every record and start event (these three: any
                         text up to 200 characters, no control characters)
  --retries N            one-shot: a failed download (not a stop) starts again from
                         synchronisation, up to N more times (default 0); each attempt is
                         recorded with its number
  --count N              station: after N passed boards in all, take no new board and end
                         ("N of N done")
  --serial-at OFFSET     write a value of its own into every board at flash OFFSET (decimal
                         or 0x hex; its bytes must lie in blocks 12..125, 0x3000..0x1F7FF);
                         the block that holds it is written even where the file has none
  --serial-format FMT    u32le, u32be, u64le, ascii:N (decimal digits, zero-padded to N) or
                         hex:N (N bytes, most significant first, e.g. hex:6 for a MAC address)
  --serial-start N       the first value (decimal or 0x hex), one more for each board
  --serial-list FILE     the values, one a line (blank lines and '#' comments skipped), used
                         in order; values may be appended while a station runs
  --serial-state FILE    where the next value is kept, updated before each board is flashed
                         (default: uartburn-serial-state beside the --log); stations that
                         share it never give out one value twice. A board that is rejected
                         keeps its value (part of it may be in its flash): never given again
  --serial-pool NAME     take the values from the pool NAME in the line's database (--database
                         or UARTBURN_DATABASE) instead of a state file, each in a transaction
                         of the server's, so that no value goes into two boards of any
                         stations; with --serial-at, and --serial-format if given (it must be
                         the pool's; default the pool's). Not with --serial-start,
                         --serial-end, --serial-list or --serial-state
  --serial-lease N       with --serial-pool: keep up to N values taken ahead (journalled in
                         LOG.lease), so that flashing goes on while the database is away until
                         they are spent; given back at a clean stop
  --on-result CMD        after each record is in the log, run CMD (split into words with '...'
                         and "..." quoting; no shell, nothing expanded: write sh -c '...' for
                         one) with the record as one JSON line on its standard input and
                         UARTBURN_RESULT, UARTBURN_SERIAL, UARTBURN_PORT in its environment; its
                         exit status and time go to standard error and a "hook" line in the
                         log; it never changes a board's result. Hooks run beside the
                         downloads, one port's after another
  --on-result-timeout SECONDS
                         kill a hook, with what it started, after this long (default 10)
  --on-result-required   a failed hook (not exit 0) pauses its slot until resumed, with the
                         hook's standard error; the slot waits for its hook before the next
                         board (one-shot: the exit status is 1)
  --settle SECONDS       station: a new board is the loader announcing itself after the line
                         was silent this long (default 1); a flashed board that keeps talking
                         is never taken for a new one
  --max-attempts N       station: a failed board left in place is retried; after N failed
                         attempts on one board the slot pauses until Enter (or SIGUSR1) or
                         until its port goes away and comes back (default 3)
  --                     the end of the options: what follows is the IMAGE
  --list                 print the ports there are, with device path, USB vendor:product,
                         serial number, description and stable name, and exit
  --doctor               check the host for what gets in a download's way (the device's
                         group, ModemManager, brltty, another program holding the port, the
                         FTDI latency timer) and print each finding with its fix; reads
                         only, changes nothing; exit 1 when a problem was found; with --json,
                         one JSON object per check (check, verdict, device, text, fix)
  --database CONNINFO    the line's PostgreSQL, as libpq takes it ('service=line3',
                         'host=db.line dbname=uartburn', a postgresql:// URI); else
                         UARTBURN_DATABASE. Passwords belong in ~/.pgpass or a service file;
                         one in CONNINFO works but is shown as ***. With --log, every line of
                         the log is also stored there, sent in order beside the downloads;
                         lines wait in the log while the database is away
  --database-backlog N   station: while more than N lines of the log wait for the database
                         (default 10000), no slot takes a new board (waiting, cause
                         database_backlog); boards in the fixtures go on
  --db-setup             create the database's uartburn schema, or upgrade an older one; with
                         --pool NAME also a serial pool shared by every station of the line: a
                         range from --serial-start to --serial-end (default the format's
                         largest) or the values of --serial-list; --serial-past-log LOG
                         (repeatable) starts the range past every value those logs gave out
  --report               a lot's yield (first time and in the end), per station, failures by
                         step and reason, and values taken but unaccounted for; --lot LOT for
                         one lot, --json for one JSON object
  -V, --version          print the version and exit
  -h, --help             this text

Before any port is opened the image is checked: only a regular file of at most 16 MiB is read;
an empty image or one with no non-zero byte in blocks 12..125 is refused (see --allow-empty);
an Intel HEX or S-record file is refused with how to convert it; non-zero bytes outside the
written range are named in a warning, since they are not written.

Progress goes to standard error: a live line per port on a terminal, otherwise a line per port
at every 10%. At the end, one line per port on standard output (standard error with --json):
  PORT: ok, N blocks in T s, reply R ms
  PORT: failed: REASON
  PORT: stopped
Ctrl-C (also SIGTERM, or the terminal closing: SIGHUP) stops every download at once; a
second Ctrl-C kills the result hooks still running (their lines say so), and a third ends
the program at once. A --json reader that goes away stops the run the same way;
the records in --log are still written.

Extra ports for the list (virtual ports, the simulator): UARTBURN_PORTS, separated by ':'.

Exit status: 0 every port succeeded (station: every board's last attempt passed); 1 any port
failed or was stopped (station: a board was rejected or a download stopped mid-way, a record
could not be saved, or a slot's port never opened), or a hook failed with
--on-result-required; 2 bad usage, an image
that cannot be used, or serial settings that cannot be used.
)";

namespace {

// Converts the value of the retry option, with the option's name passed in only for the error
// text. The whole text must be one decimal number: "3" gives 3, while "3x", "", "-1" and "101" are
// all refused with a UsageError that quotes them.
int Retries(const std::string& option, const std::string& text) {
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  // strtol leaves `end` at the first character it did not use, so "3x" stops at the x and is
  // refused. Empty text needs its own test: nothing is read, `end` already points at the
  // terminator and n is 0, which would otherwise pass as a valid count. A number too large for
  // long comes back as the largest or smallest long and so falls to the range test without a look
  // at errno.
  if (text.empty() || *end != '\0' || n < 0 || n > 100) {
    throw UsageError(option + " needs a count from 0 to 100, got '" + text + "'");
  }
  // The range test above has left 0 to 100, so the narrowing from long loses nothing.
  return static_cast<int>(n);
}

}  // namespace

// Two phases: the loop accepts or refuses each argument by itself, and the checks after it judge
// the combination. A rule that involves two options belongs after the loop, because inside it the
// second one may not have been read yet.
CliOptions ParseCliOptions(const std::vector<std::string>& args) {
  CliOptions options;
  // Bare words are only gathered here, because how many are allowed depends on the mode: --doctor
  // refuses them, and a download needs exactly one.
  std::vector<std::string> positional;
  ArgumentReader reader(args);
  // Lives outside the loop because it is asked afterwards, through StationOnlyGiven, whether an
  // option meant for stations was among those it read.
  station::StationOptionReader stationOptions;
  // Records that the option was present, which its value cannot tell: "--retries 0" asks for the
  // same number as the default, yet is still refused together with --station.
  bool retriesGiven = false;
  std::vector<std::string> seenOptions;
  while (reader.Next()) {
    const std::string arg = reader.Current();
    // One rule for every option: given once, but --port, which names one port each time.
    const bool option = arg.size() > 1 && arg[0] == '-' && arg != "-";
    // Words the reader calls positional are exempt, so file names after "--" that look like
    // options are not taken for repeats.
    if (option && !reader.IsPositional() && arg != "--port" && arg != "-p") {
      // The short and long spellings count as one option: "-h --help" is refused as --help given
      // twice. An option that gains a short form needs its pair added here, or the two spellings
      // could be given together.
      const std::string name = arg == "-h" ? "--help" : arg == "-V" ? "--version" : arg;
      if (std::find(seenOptions.begin(), seenOptions.end(), name) != seenOptions.end()) {
        throw UsageError(name + " given twice; give it once");
      }
      seenOptions.push_back(name);
    }
    // Tested before any option name, so that after "--" a file called "--list" is an image and
    // does not switch the mode.
    if (reader.IsPositional()) {
      positional.push_back(arg);
    } else if (stationOptions.Read(reader, options)) {
      continue;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version" || arg == "-V") {
      options.version = true;
    } else if (arg == "--doctor") {
      options.doctor = true;
    } else if (arg == "--list") {
      options.list = true;
    } else if (arg == "--trace") {
      options.trace = true;
    } else if (arg == "--station") {
      options.station = true;
    } else if (arg == "--allow-empty") {
      options.allowEmpty = true;
    } else if (arg == "--sync-timeout") {
      // MaxSyncTimeoutSeconds is handed over as the upper limit; the usage text gives it as a day.
      options.syncTimeoutSeconds =
          station::SecondsValue(arg, reader.Value(), MaxSyncTimeoutSeconds);
    } else if (arg == "--retries") {
      retriesGiven = true;
      options.retries = Retries(arg, reader.Value());
    } else {
      throw UsageError("unknown option '" + arg +
                       "' (a file name that starts with '-' goes "
                       "after --)");
    }
  }
  // These modes need neither port nor image, so they leave before those checks. The loop has
  // already run to its end, though: an unknown or repeated option is an error even beside --help.
  if (options.help || options.version || options.list) return options;
  // Leaves before the port check because --doctor works with or without --port. An image is
  // refused instead of ignored, so nobody takes the check for a download.
  if (options.doctor) {
    if (!positional.empty()) throw UsageError("--doctor takes no IMAGE");
    return options;
  }
  if (options.ports.empty()) throw UsageError("no --port given");
  if (stationOptions.StationOnlyGiven() && !options.station) {
    throw UsageError("--settle, --max-attempts and --count apply to --station only");
  }
  if (retriesGiven && options.station) {
    throw UsageError(
        "--retries is for one-shot runs; a station retries a board left in place "
        "(see --max-attempts)");
  }
  // These three calls read the options as a whole and so must follow the loop. They run for
  // one-shot downloads as well as stations, and the last two store their results back into the
  // same options for the caller.
  station::CheckStationPlan(options, station::SettingNames::Options);
  options.serial = station::SerialSettingsOf(options, station::SettingNames::Options);
  options.onResultWords = station::HookWordsOf(options, station::SettingNames::Options);
  // Refuses none as well as several: "--port ttyUSB0 a.bin b.bin" leaves two words here. This is
  // the last check, so problems with the ports or the mode are reported ahead of a missing image.
  // imagePath is set only on this path; the early returns above leave it as constructed.
  if (positional.size() != 1) throw UsageError("exactly one IMAGE file is needed");
  options.imagePath = positional[0];
  return options;
}

}  // namespace uartburn::cli
