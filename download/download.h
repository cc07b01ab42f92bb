#pragma once

#include <cstdint>

#include "download/download_host.h"
#include "download/download_outcome.h"
#include "download/image_blocks.h"
#include "protocol/byte_string.h"
#include "protocol/serial_link.h"

namespace uartburn {

constexpr int ProgressMaximum = 125;
constexpr int ProgressStep = 5;
constexpr Milliseconds StepSleep{10};

constexpr const char* DownloadFailedText = "下载失败";

// Command payloads (before framing).
ByteString StartPayload();
ByteString SecondStartPayload();
ByteString BlockSelectPayload(int block);
ByteString ChunkWritePayload(int chunk, const ByteString& block);
ByteString BlockCheckPayload();
ByteString FinishPayload();
ByteString EndPayload();

// Writes `image` into the device behind `link`: synchronisation, the opening commands, blocks
// FirstBlock..LastBlock with empty ones skipped, the closing commands. Clears StopRequested at
// the start and ends at its next stop test once it is set again. The image is taken by value:
// what the download sends cannot change under it. Every ending leaves Download enabled only
// while the port is open and Stop disabled.
DownloadOutcome RunDownload(SerialLink& link, DownloadHost& host, bool& StopRequested,
                            ByteString image);

}  // namespace uartburn
