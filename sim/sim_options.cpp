/*
 * Translates the simulator's command-line arguments into a SimOptions value, or throws UsageError
 * with a message fit for the user. ParseSimOptions walks the arguments once from left to right and
 * hands their values to small parsers that check syntax and range before anything is stored. The
 * parsers build on each other: hex strings, keys, offsets and fault descriptions all end in
 * Number. Rules that span several options are checked after the walk, so the order of options is
 * free. Files are only named here; opening them is left to the caller.
 */
#include "sim/sim_options.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "download/download_keys.h"

namespace uartburn::sim {

// Printed unchanged by --help, so the line breaks and columns here are what the user sees. The
// limits and defaults it states are held separately in the parser and the configuration structs,
// and have to be changed together with them.
const char* const SimUsage = R"(usage: uartburn-sim [OPTIONS]

A simulated device loader behind a pseudo-terminal. Prints the path of the end the tool opens
(for example /dev/pts/7) as its first line, then serves downloads until SIGINT/SIGTERM.

  --once                 end after one download has ended with the end command
  --link PATH            also make a symbolic link PATH to the device path (removed on exit)
  --flash-in FILE        preload the 131072-byte flash (default: all 0xFF)
  --flash-out FILE       write the flash to FILE on exit
  --sync-after N         answer the N-th "+" (default 1)
  --start-key HEX4       key expected behind the start opcode (default: the tool's build setting)
  --finish-key HEX4      key expected behind the finish opcode (default: the tool's build setting)
  --baud B               pace the line as real 8N1 at B baud (default 0: as fast as possible)
  --turnaround MS        device processing time per reply (default 0)
  --boards N             play a production fixture of N boards, one after another: a board's
                         loader answers until it is flashed, then the board runs its
                         application and talks ("app running" lines) while it stays in place,
                         then it is taken away (silence), then the next board is placed;
                         the simulator ends once the last board has gone
  --talk-for MS          how long a flashed board stays and talks (default 2000)
  --away MS              how long the fixture is then empty (default 3000)
  --give-up MS           a board not flashed after MS in place is taken away (default: never)
  --board-faults SEED    every board draws its own fault from SEED: none, one of the reply
                         faults below, line bit flips or byte drops, a hang-up mid-download
                         or during synchronisation (the port goes away with the board and
                         comes back for the next one), a start rejected with E2, a silent
                         board that answers "+" again after its flash, a board pulled out
                         mid-download
  --board-report FILE    write, on exit, one JSON line per board placed: board (from 1),
                         fault, start_replied (a valid reply to a start command went out in
                         time), finishes (finish commands answered ok in time), ends,
                         flash_equals_image (blocks 12..125; null without
                         --expect-image), hung_up, placed_ms and left_ms (when it was placed
                         and taken away, ms since 1970 UTC; left_ms null while in place)
  --expect-image FILE    the image the boards' flashes are compared with for --board-report
  --report-bytes OFFSET:COUNT
                         each --board-report line also shows these bytes of the board's flash
                         as flash_bytes (lower-case hex): the serial value a station wrote
                         into it; OFFSET decimal or 0x hex (0x1F000:6), as uartburn-cli takes
                         its offset; COUNT 1 to 64
  --adapter-latency MS   play a USB adapter's latency timer towards the tool: its bytes arrive
                         when 62 wait or MS after the first of them (FTDI-like; 0 = off)

Opcodes: 02 start, 05 second start, 03 block select, 06 chunk write, 04 block check,
07 finish, 08 end.

Faults (OPC is an opcode in hex, e.g. 06; OCC counts that opcode's frames from 1, 0 = every one;
with --boards, every board has them, and its own counts):
  --silent               never answer "+"
  --status OPC:OCC:SS    answer with status SS (hex) instead of carrying the command out
  --corrupt-crc OPC:OCC  flip the reply's last CRC byte
  --swap-check OCC       block check reply with its two check bytes swapped
  --delay OPC:OCC:MS     send the reply MS later
  --drop OPC:OCC         send no reply
  --prefix OPC:OCC:HEX   send bytes HEX before the reply (e.g. 00 for a lone zero)
  --suffix OPC:OCC:HEX   send bytes HEX after the reply
  --hang-up-after N      close the line once N frames came in (no reply to the N-th); with
                         --boards, each board's: its port goes away with it, and comes back
                         (a new device path, printed as a line of its own; --link follows
                         it) once the next board is placed
  --hang-up-after-sync N close the line once N "+" came in, never announcing (with --boards,
                         each board's, as above)
  --flip-rate R          flip one bit of a byte with probability R, both directions
  --drop-rate R          lose a byte with probability R, both directions
  --seed S               seed for --flip-rate and --drop-rate (default 1)

Status bytes: 00 ok, E1 bad CRC, E2 bad key, E3 bad block number, E4 out of sequence,
E5 unknown opcode, E6 bad length.
  --precise              watch the line awake for a moment around every reply, so that no
                         wake-up latency of the simulator shows in timings (costs CPU)
  --timings FILE         write, on exit, per frame: opcode (hex), when its first byte came in
                         and when its reply's last byte went out (ns, steady clock); 0 = none
  --version, -V          print the version and exit
  --help                 this text
)";

namespace {

// Keeps empty parts, so the result has one part more than there are separators: "06:2:E3" gives
// three, and "06:" gives "06" and an empty one. Callers rely on this to count fields.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = text.find(separator, begin);
    // Without a further separator, end is npos and the length comes out larger than the rest of
    // the text; substr cuts it to what is left.
    parts.push_back(text.substr(begin, end - begin));
    if (end == std::string::npos) return parts;
    // May land exactly at the end of the text, where substr still is valid and yields the empty
    // last part.
    begin = end + 1;
  }
}

// Accepts the text only if all of it is a number from min to max, both included. The word in what
// goes into the message, so it should name the value as the user knows it.
long Number(const std::string& text, int base, long min, long max, const std::string& what) {
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an older error would
  // otherwise reject a good number.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, base);
  // Empty text needs its own test, because strtol then stops at the terminator just as it does
  // after a complete number. For "12x" it stops at the x, which the second test catches.
  if (text.empty() || *end != '\0' || errno != 0 || value < min || value > max) {
    throw UsageError("bad " + what + ": '" + text + "'");
  }
  return value;
}

// Decimal, or hex after "0x" (as the CLI's offsets are written); no octal from a leading 0.
long Offset(const std::string& text, long min, long max, const std::string& what) {
  // A bare "0x" counts as decimal and is refused at its x. "0x1F000" goes the hex way and gives
  // 126976, while "010" is ten.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (!hex) return Number(text, 10, min, max, what);
  // Digits only: strtol would take a sign, spaces or a second "0x" after the prefix.
  const std::string digits = text.substr(2);
  for (const char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      throw UsageError("bad " + what + ": '" + text + "'");
  }
  // Number sees the digits without their prefix, so its message is replaced by one quoting the
  // text as typed: 0x20000, one past the last flash offset, is reported as '0x20000' and not as
  // '20000'.
  try {
    return Number(digits, 16, min, max, what);
  } catch (const UsageError&) {
    throw UsageError("bad " + what + ": '" + text + "'");
  }
}

double Rate(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The range test is written as a negation so that it also refuses "nan", which strtod parses but
  // which fails both comparisons. Overflow needs no errno test, since the infinity it gives is
  // above 1.
  if (text.empty() || *end != '\0' || !(value >= 0.0 && value <= 1.0)) {
    throw UsageError("bad rate: '" + text + "' (0 to 1)");
  }
  return value;
}

// Two digits make one byte, in the order written: "00E2" gives 00, then E2. Empty text and an odd
// number of digits are refused, so a result holds at least one byte.
ByteString Hex(const std::string& text, const std::string& what) {
  if (text.empty() || text.size() % 2 != 0) throw UsageError("bad " + what + ": '" + text + "'");
  ByteString bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    // Each pair is parsed alone, so a wrong digit is reported with its pair: "12G4" complains
    // about 'G4'.
    bytes.push_back(static_cast<std::uint8_t>(Number(text.substr(i, 2), 16, 0, 255, what)));
  }
  return bytes;
}

// The first two digits become element 0. Hex refuses an odd digit count with its general message;
// an even but wrong length, such as six digits, gets the message here.
std::array<std::uint8_t, 2> Key(const std::string& text) {
  const ByteString bytes = Hex(text, "key");
  if (bytes.size() != 2) throw UsageError("a key is four hex digits: '" + text + "'");
  return {bytes[0], bytes[1]};
}

// OPC:OCC[:extra] with the given number of fields.
ReplyFault Fault(const std::string& text, FaultKind kind, std::size_t fields) {
  const std::vector<std::string> parts = Split(text, ':');
  // The count must match exactly, which lets callers that ask for three fields read part 2 without
  // a check of their own. That third field is left to them, as its meaning depends on the kind.
  if (parts.size() != fields) throw UsageError("bad fault argument: '" + text + "'");
  ReplyFault fault;
  fault.kind = kind;
  // Any byte value is taken, not just the opcodes listed in the help, so a fault can also be aimed
  // at a frame with an unknown opcode.
  fault.opcode = static_cast<std::uint8_t>(Number(parts[0], 16, 0, 255, "opcode"));
  fault.occurrence = static_cast<int>(Number(parts[1], 10, 0, 1000000, "occurrence"));
  return fault;
}

// A --report-bytes field: a fault names the option and the field's range, since "bad count" alone
// does not say which option it was or what it takes.
template <typename Parse>
std::size_t ReportBytesField(const std::string& range, Parse parse) {
  // The parser is passed as a callable so that it runs inside this try; an already computed
  // argument would have thrown before the handler was in place. Both ranges in use start at 0 or
  // above, so the cast keeps the value.
  try {
    return static_cast<std::size_t>(parse());
  } catch (const UsageError& e) {
    throw UsageError(std::string("--report-bytes: ") + e.what() + " (" + range + ")");
  }
}

// Creates the fixture on first use and afterwards returns the same one, so fixture options given
// before --boards keep their values.
FixtureConfig& Fixture(SimOptions& options) {
  if (!options.device.fixture) options.device.fixture = FixtureConfig{};
  return *options.device.fixture;
}

}  // namespace

// Repeating an option that takes a single value overwrites the earlier one, while fault options
// add up in the order given. The caller gets either a complete result or a UsageError.
SimOptions ParseSimOptions(const std::vector<std::string>& args) {
  SimOptions options;
  // The built-in keys are set before the walk, so that --start-key and --finish-key replace them.
  options.device.loader.startKey = StartKey;
  options.device.loader.finishKey = FinishKey;
  LoaderConfig& loader = options.device.loader;
  // Kept apart from the fixture itself, because other options create that too; its presence does
  // not show that --boards was given.
  bool boardsGiven = false;
  std::string fixtureOnly;  // an option that means nothing without --boards
  ArgumentReader reader(args);
  while (reader.Next()) {
    const std::string& arg = reader.Current();
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on after --help and --version, so a bad option behind them still ends in a
      // usage error.
      options.help = true;
    } else if (arg == "--version" || arg == "-V") {
      options.version = true;
    } else if (arg == "--once") {
      options.device.once = true;
    } else if (arg == "--link") {
      options.linkPath = reader.Value();
    } else if (arg == "--flash-in") {
      options.flashIn = reader.Value();
    } else if (arg == "--flash-out") {
      options.flashOut = reader.Value();
    } else if (arg == "--sync-after") {
      loader.syncAfter = static_cast<int>(Number(reader.Value(), 10, 1, 1000000, "count"));
    } else if (arg == "--start-key") {
      loader.startKey = Key(reader.Value());
    } else if (arg == "--finish-key") {
      loader.finishKey = Key(reader.Value());
    } else if (arg == "--baud") {
      // 0 turns pacing off. Otherwise the device counts ten bits per byte, so 115200 baud spaces
      // bytes about 87 microseconds apart.
      options.device.baud = static_cast<int>(Number(reader.Value(), 10, 0, 100000000, "baud rate"));
    } else if (arg == "--turnaround") {
      loader.turnaround = Milliseconds{Number(reader.Value(), 10, 0, 60000, "milliseconds")};
    } else if (arg == "--silent") {
      loader.silent = true;
    } else if (arg == "--status") {
      const std::string text = reader.Value();
      // For "06:2:E3", Fault takes opcode 06 and occurrence 2 and makes sure of three fields; the
      // next line then reads E3 as the status.
      ReplyFault f = Fault(text, FaultKind::Status, 3);
      f.status = static_cast<std::uint8_t>(Number(Split(text, ':')[2], 16, 0, 255, "status"));
      loader.faults.push_back(f);
    } else if (arg == "--corrupt-crc") {
      loader.faults.push_back(Fault(reader.Value(), FaultKind::CorruptCrc, 2));
    } else if (arg == "--swap-check") {
      // This fault concerns the block check alone, so its opcode is put in front here:
      // "--swap-check 3" is parsed as "04:3", the third block check. An argument with a colon of
      // its own makes too many fields and is refused.
      loader.faults.push_back(Fault("04:" + reader.Value(), FaultKind::SwapCheck, 2));
    } else if (arg == "--delay") {
      const std::string text = reader.Value();
      ReplyFault f = Fault(text, FaultKind::Delay, 3);
      f.delay = Milliseconds{Number(Split(text, ':')[2], 10, 0, 600000, "milliseconds")};
      loader.faults.push_back(f);
    } else if (arg == "--drop") {
      loader.faults.push_back(Fault(reader.Value(), FaultKind::Drop, 2));
    } else if (arg == "--prefix" || arg == "--suffix") {
      const std::string text = reader.Value();
      // Both options share one layout and differ only in the kind, which decides the side of the
      // reply the bytes go on.
      ReplyFault f = Fault(text, arg == "--prefix" ? FaultKind::Prefix : FaultKind::Suffix, 3);
      f.bytes = Hex(Split(text, ':')[2], "bytes");
      loader.faults.push_back(f);
    } else if (arg == "--hang-up-after") {
      // Unlike the sync count below, 0 is allowed: without a fixture the limit is then met at once
      // and the line closes before any frame is read. The default of -1 means no hang-up.
      options.device.hangUpAfterFrames =
          static_cast<int>(Number(reader.Value(), 10, 0, 1000000, "count"));
    } else if (arg == "--hang-up-after-sync") {
      options.device.hangUpAfterSync =
          static_cast<int>(Number(reader.Value(), 10, 1, 1000000, "count"));
      // The line goes away before the loader announces itself.
      options.device.loader.silent = true;
    } else if (arg == "--boards") {
      Fixture(options).boards = static_cast<int>(Number(reader.Value(), 10, 1, 1000000, "count"));
      boardsGiven = true;
    } else if (arg == "--talk-for" || arg == "--away") {
      // Parsed before the target is chosen, so both durations share one range and one message.
      const Milliseconds ms{Number(reader.Value(), 10, 0, 3600000, "milliseconds")};
      (arg == "--talk-for" ? Fixture(options).talkFor : Fixture(options).away) = ms;
    } else if (arg == "--give-up") {
      Fixture(options).giveUp =
          Milliseconds{Number(reader.Value(), 10, 1, 3600000, "milliseconds")};
      fixtureOnly = arg;
    } else if (arg == "--board-faults") {
      // The upper limit is that of the long that Number returns, not of the wider unsigned field.
      Fixture(options).faultSeed =
          static_cast<std::uint64_t>(Number(reader.Value(), 10, 0, LONG_MAX, "seed"));
      fixtureOnly = arg;
    } else if (arg == "--board-report") {
      options.boardReportOut = reader.Value();
      fixtureOnly = arg;
    } else if (arg == "--expect-image") {
      options.expectImage = reader.Value();
      fixtureOnly = arg;
    } else if (arg == "--report-bytes") {
      // OFFSET:COUNT, the offset decimal or 0x hex as the CLI's --serial-at takes it: each
      // board's report shows these bytes of its flash.
      const std::string value = reader.Value();
      // Splits at the first colon only. In "0x1F000:6:2" the count is then "6:2", which Number
      // refuses.
      const std::size_t colon = value.find(':');
      if (colon == std::string::npos) {
        throw UsageError("--report-bytes needs OFFSET:COUNT, got '" + value + "'");
      }
      // "0x1F000:6" gives offset 126976 and count 6. The limit 131071 is the last byte of the
      // 131072-byte flash, the same value as the 0x1FFFF in the message.
      Fixture(options).reportBytesAt = ReportBytesField(
          "0 to 0x1FFFF", [&] { return Offset(value.substr(0, colon), 0, 131071, "offset"); });
      Fixture(options).reportBytesCount = ReportBytesField(
          "1 to 64", [&] { return Number(value.substr(colon + 1), 10, 1, 64, "count"); });
      fixtureOnly = arg;
    } else if (arg == "--adapter-latency") {
      options.device.adapterLatency =
          Milliseconds{Number(reader.Value(), 10, 0, 255, "milliseconds")};
    } else if (arg == "--flip-rate") {
      options.device.flipRate = Rate(reader.Value());
    } else if (arg == "--drop-rate") {
      options.device.dropRate = Rate(reader.Value());
    } else if (arg == "--precise") {
      options.device.precise = true;
    } else if (arg == "--timings") {
      // The file name is also the switch: main records timings only when it is not empty.
      options.timingsOut = reader.Value();
    } else if (arg == "--seed") {
      options.device.seed =
          static_cast<std::uint64_t>(Number(reader.Value(), 10, 0, LONG_MAX, "seed"));
    } else {
      throw UsageError("unknown option '" + arg + "'");
    }
  }
  // Checked after the walk so that --boards may come last. If several such options were given, the
  // message names the last of them.
  if (!fixtureOnly.empty() && !boardsGiven) throw UsageError(fixtureOnly + " needs --boards N");
  return options;
}

}  // namespace uartburn::sim
