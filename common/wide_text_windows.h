#pragma once

#include <string>

namespace uartburn {

// UTF-8 <-> UTF-16 for the Windows wide functions; what is not well-formed becomes U+FFFD.
std::wstring WideFromUtf8(const std::string& utf8);
std::string Utf8FromWide(const std::wstring& wide);
// Text in a Windows code page (CP_ACP, CP_OEMCP, a number) as UTF-8.
std::string Utf8FromCodePage(const std::string& bytes, unsigned codePage);

// The system's text for a Win32 error code, in the user's language, without its trailing line
// break, and the code: "Access denied. (error 5)".
std::string Win32ErrorText(unsigned long code);

}  // namespace uartburn
