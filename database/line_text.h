#pragma once

#include <string>

namespace uartburn::database {

// A log line as the database can take it as text: every byte that is not part of well-formed
// UTF-8, and every NUL (a crash's zero-filled tail), becomes U+FFFD, so that a damaged line is
// kept, marked, instead of failing the statement that carries it.
std::string LineForDatabase(const std::string& raw);

// libpq's message (PQerrorMessage, PQresultErrorMessage) on one line, for a slot's cause or a
// live line where a control character shows as "?": its lines joined with "; ", an indented
// line that only goes on with the sentence before it (in lower case, after no full stop) with
// a space; the indents go, a tab inside becomes a space, and the trailing newline goes.
// "server closed the connection unexpectedly\n\tThis probably means the server terminated
// abnormally\n\tbefore or while processing the request.\n" -> "server closed the connection
// unexpectedly; This probably means the server terminated abnormally before or while
// processing the request."
std::string JoinedMessageLines(const std::string& message);

}  // namespace uartburn::database
