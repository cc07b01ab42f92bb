#pragma once

#include <optional>
#include <string>

namespace uartburn::database {

// The environment variable a station reads its connection string from when --database is not
// given.
inline constexpr const char* DatabaseVariable = "UARTBURN_DATABASE";

// Where the connection string came from, for messages.
enum class ConninfoSource { Option, Environment, Profile };

struct ChosenConninfo {
  std::string conninfo;
  ConninfoSource source = ConninfoSource::Option;
};

// The first given of --database, UARTBURN_DATABASE and the profile's `database` key; nothing
// when none is given (the station then keeps its local files only). An empty value given is
// refused (std::invalid_argument) rather than taken for libpq's defaults.
std::optional<ChosenConninfo> ChooseConninfo(const std::optional<std::string>& option,
                                             const char* environment,
                                             const std::optional<std::string>& profile);

// "--database", "UARTBURN_DATABASE", "the profile's database key".
std::string SourceName(ConninfoSource source);

// The connection string with every password shown as "***": the `password` keyword of the
// keyword/value form, the password of a URI's user info, and a URI's `password` parameter.
// A string that does not parse is still cut at every "password" it holds, so that nothing a
// user typed after it is shown.
std::string RedactConninfo(const std::string& conninfo);

// `edited`, a connection string changed from the "***" form of `given`, with each password still
// shown as "***" put back as `given` wrote it, so that a user who changes the host beside a
// hidden password keeps the password rather than sending "***". Forms that differ (a URI made
// of a keyword string) are taken as typed.
std::string RestoreHiddenPassword(const std::string& edited, const std::string& given);

// `text` (a message from libpq or the server) with every password that `conninfo` holds
// replaced by "***", so that an error that echoes part of the string gives nothing away.
std::string RedactSecrets(const std::string& text, const std::string& conninfo);

}  // namespace uartburn::database
