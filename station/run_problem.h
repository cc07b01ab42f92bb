#pragma once

#include <string>
#include <vector>

namespace uartburn::station {

// What is wrong with a plan, as data beside its English message, so that a front end in another
// language can word it. `args` are the values the message names, in the order given per kind.
struct RunProblem {
  enum class Kind {
    Other,            // worded only in English (the image, the serial settings)
    NoPorts,          // no port given
    NoImage,          // no image given
    NoAdapter,        // {USB serial}: no connected adapter has it
    SameDevice,       // {port, port, device}: two ports open one device
    LogPath,          // {path}: the log's path cannot be a log (a directory, the image)
    LogOpen,          // {path}: the log cannot be opened for appending
    BadSeconds,       // {setting, most}: needs a positive number of seconds up to `most`
    BadCount,         // {setting, least, most}: needs a count in that range
    BadText,          // {setting, most}: 1 to `most` characters without control characters
    BadCommand,       // {setting, command}: the hook's command cannot be split into words
    HookNeeded,       // {timeout setting, required setting, hook setting}
    ImageUnreadable,  // {path, system code or "0"}: not there or cannot be read
    ImageNotAFile,    // {path}: a directory, a device, a /proc-like file
    ImageTooLarge,    // {path, size in bytes}
    ImageText,        // {path}: Intel HEX or S-record, not a raw image
    ImageEmpty,       // {path}: nothing to write
    // A command line's options.
    UnknownOption,        // {option}
    MissingValue,         // {option}: needs a value
    TakesNoValue,         // {option}: "--json=1"
    GivenTwice,           // {option}
    BadChoice,            // {option, value, choices}: "--lang" takes one of `choices`
    ProfileWithSettings,  // --profile with ports, an image or settings beside it
    NoPortGiven,          // no --port
    ImageCount,           // {count}: not exactly one IMAGE
    BadPort,              // {option, port}: empty, or a control character
    // The serial settings.
    SettingNeeds,         // {settings, needed}: `settings` (one or a list) need `needed`
    SettingNeedsOne,      // {setting, a, b}: `setting` needs either `a` or `b`
    SettingsExclusive,    // {a, b}: give one or the other
    BadOffset,            // {setting, text}: no flash offset
    SerialPlacement,      // {offset, width, first, last}: the value lies outside blocks 12..125
    SerialStateNeeded,    // {serial_at, serial_state, log}: no state file and no log
    SerialStateShared,    // {setting, path}: the state is also the log or the list
    SerialListIsLog,      // {setting, path, log}
    BadSerialFormat,      // {setting, text}
    SerialFormatWidth,    // {setting, text, most}: ascii:N / hex:N with N out of 1..most
    BadSerialValue,       // {setting or "", text}: no number
    SerialValueTooLarge,  // {setting or "", text, most}
    SerialValueBytes,     // {setting or "", text, bytes, width}: hex:N given in other bytes
    SerialEndBelowStart,  // {end setting, end, start setting, start}
    NoDatabaseClient,     // {setting}: this build cannot reach a database
    // The serial files and stores ("list" or "state" names the file where two kinds share).
    SerialFileNotAFile,    // {path, "list"|"state"}
    SerialFileUnreadable,  // {path, "list"|"state"}
    SerialFileTooLarge,    // {path, "list"|"state", most bytes}
    SerialStateLink,       // {path}: a symbolic link to nothing
    SerialListMissing,     // {path}
    SerialListBadLine,     // {path, line, text}
    SerialListRepeat,      // {path, line, line}
    SerialListChanged,     // {list, state}: the values given out are not the list's first ones
    SerialStateMissing,    // {state, log, highest}: the log holds values this run would repeat
    SerialStateUnsaved,    // {path}
    SerialStateMoved,      // {path}: moved or removed under the running station
    SerialStateReplaced,   // {path}: another state file, or a copy, in its place
    SerialStateOlder,      // {path, generation, newest}: an older copy of itself
    SerialStateEdited,     // {path}
    SerialStateDamaged,    // {path}
    SerialStateForeign,    // {path}: not a state file of this tool
    SerialStateOtherKind,  // {path}: counts a list for a range, or a range for a list
    SerialLockFailed,      // {lock path}
    SerialLogUnreadable,   // {log}: its serial values cannot be read
    SerialRangeUsedUp,     // {first, last, state}: every value of the range is given out
    SerialListUsedUp,      // {list, values}: every value of the list is given out
    SerialPoolUsedUp,      // {pool}
    SerialPoolAway,        // {pool, lease size or "0"}: the line database cannot be reached,
                           // no value is in hand (a lease, if one is kept, is spent)
    SerialPoolFormat,      // {format given, pool, the pool's format}
    SerialUnwritable,      // {value, block}: the value's block is skipped as empty
    HookProgram,           // {program}: the result hook's program is not there to run
    // The line database ({database}: its connection string as shown, any password as ***).
    DatabaseUnreachable,    // {database}: no connection can be made, or it was lost
    DatabaseLoginRefused,   // {database}: the server refuses the login (password, pg_hba.conf,
                            // no such role or database)
    DatabaseTls,            // {database}: the TLS connection sslmode asks for cannot be made
    DatabaseRights,         // {database}: the database role may not do this
    DatabaseSlow,           // {database}: a statement ran past its time
    DatabaseSchemaMissing,  // {database, version known}: no uartburn schema in it
    DatabaseSchemaOlder,    // {database, version found, version known}: to be upgraded
    DatabaseSchemaNewer,    // {database, version found, version known}: a newer uartburn's
    DatabaseSchemaBroken,   // {database}: a table or function of the schema is missing
    DatabaseNeeded,         // {pool setting, database setting, environment variable}
    DatabaseEmpty,          // {setting}: an empty connection string
    DatabasePassword,       // {setting}: a password in a connection string a profile would keep
    SerialPoolMissing,      // {pool, database}: no pool of that name
    SerialLeaseBroken,      // {path}: the lease's journal is no journal, or broken
    SerialLeaseUnsaved,     // {path}: the lease's journal cannot be written
    // A pool's set-up (uartburn-cli --db-setup --pool).
    PoolName,             // {name}: 1 to 64 letters, digits, '-', '_', '.'
    PoolExists,           // {name, "range"|"list", size, format, first or "", last or ""}
    PoolListTooLarge,     // {path, MiB}
    SerialListEmpty,      // {path}: a list without a value
    PastLogNotAFile,      // {path}
    PastLogUnreadable,    // {path}
    PastLogSerialFormat,  // {path, line, serial, format}: a serial not of the pool's format
  };
  static constexpr Kind LastKind = Kind::PastLogSerialFormat;  // for a test of every kind
  Kind kind = Kind::Other;
  std::vector<std::string> args;
};

}  // namespace uartburn::station
