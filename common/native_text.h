#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace uartburn {

// Inside the programs every text is UTF-8: arguments, paths, names, records. These are the
// points where it meets the system, one implementation per system (on Windows the wide,
// UTF-16 functions, whatever the system's code page).

// The program's arguments after its name, as UTF-8: on Windows from the UTF-16 command line
// (the narrow argv has lost what the code page cannot hold), elsewhere argv itself.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// A UTF-8 path as the system's file functions take it.
std::filesystem::path NativePath(const std::string& utf8);
// A path in UTF-8 for messages, records and the screen, with the system's separators.
std::string DisplayPath(const std::filesystem::path& path);
std::string DisplayPathOf(const std::string& utf8);

// std::fopen for a UTF-8 path; null with errno set when it fails.
std::FILE* OpenFile(const std::string& utf8, const char* mode);

// Bytes another program wrote (a hook's output) as UTF-8: kept when they are UTF-8, else read
// in the system's OEM code page, a console program's default (Windows), or elsewhere with each
// byte that is not UTF-8 replaced.
std::string Utf8FromProgramOutput(const std::string& bytes);

// Whether `text` is well-formed UTF-8.
bool IsUtf8(const std::string& text);

}  // namespace uartburn
