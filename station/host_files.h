#pragma once

#include <string>

namespace uartburn::station {

// What the station asks of the host's files and names, one implementation per system.

enum class PathKind { Missing, RegularFile, Directory, Other };
// What is at `path` now (symbolic links followed); Missing also when it cannot be looked at.
PathKind KindOfPath(const std::string& path);
// Whether two existing paths are one file (also through links or under two names).
bool SameFile(const std::string& a, const std::string& b);

// Appends `line` (which ends in a newline) to the file at `path`, creating it: opened for this
// one line, written with one call, synced, closed, so that a rotated log is followed at once.
// When the file's last byte is not a newline (a torn tail from a crash), the line starts on a
// new one. A line that cannot be written whole is cut back off, leaving the file as it was.
// Returns the error in words (naming nothing; the caller names the file); empty on success.
// `systemCode`, where given, gets the system's error code (errno) of a failure; 0: none.
std::string AppendLineDurably(const std::string& path, const std::string& line,
                              int* systemCode = nullptr);

// Replaces the file at `path` with `content` so that a crash at any moment leaves the old file
// or the new one, whole: written to PATH.tmp, synced, renamed over PATH, and the folder synced.
// Returns the error in words; empty on success.
std::string ReplaceFileDurably(const std::string& path, const std::string& content);

// Removes the file at `path`, if there is one, so that a crash or a power cut after the return
// cannot bring it back: on POSIX the folder is synced behind the removal. Returns the error in
// words; empty on success, also when there was nothing to remove.
std::string RemoveFileDurably(const std::string& path);

// `path` against the current folder; as given when empty or when that cannot be told. A
// system's own device name (\\.\COM3 on Windows) stays as it is.
std::string AbsolutePath(const std::string& path);

// The machine's name; "unknown" when the system does not tell.
std::string HostName();

}  // namespace uartburn::station
