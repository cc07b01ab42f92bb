#pragma once

#include <string>

namespace uartburn::database {

// A log line as the database can take it as text: every byte that is not part of well-formed
// UTF-8, and every NUL (a crash's zero-filled tail), becomes U+FFFD, so that a damaged line is
// kept, marked, instead of failing the statement that carries it.
std::string LineForDatabase(const std::string& raw);

}  // namespace uartburn::database
