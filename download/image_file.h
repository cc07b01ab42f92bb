#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "protocol/byte_string.h"

namespace uartburn {

// No firmware image for a 128 KiB flash is larger; reading more would only be unsafe.
constexpr std::uintmax_t MaxImageFileSize = 16u * 1024 * 1024;

// "cannot read PATH: REASON (what it means here)": the system's reason for `error`, and for a
// refused or missing path the folder on the way that is to blame. Long paths are shortened.
std::string FileErrorText(const std::string& path, std::error_code error);

// A path as an error message shows it: whole up to a sane length, else its two ends.
std::string ShownPath(const std::string& path);

// The whole file as raw bytes: offset x of the file is image offset x. Reads at most
// MaxImageFileSize bytes. Throws std::runtime_error naming the file and the reason.
ByteString ReadImageFile(const std::string& path);

}  // namespace uartburn
