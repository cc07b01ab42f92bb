/*
 * Follows one download outcome on its way to a line of the log. MakeRecord joins the outcome with
 * its port, image, duration and attempt number, RecordJson turns that record into one JSON object,
 * and RecordLog puts such lines at the end of a file. JsonString is tried on its own with text
 * that is hard to quote. The expected fragments are literal JSON, so renaming or reordering fields
 * inside them fails a test.
 */
#include "station/attempt_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/version.h"
#include "protocol/loader_protocol.h"
#include "protocol/serial_link.h"
#include "station/json_line.h"
#include "tests/support/command.h"

namespace uartburn::station {
namespace {

// A block or chunk of -1 means the outcome has none, and the record must then show null rather
// than -1.
DownloadOutcome Outcome(DownloadStep step, int block, int chunk, DownloadReason reason,
                        int blocksSent) {
  DownloadOutcome o;
  o.step = step;
  o.block = block;
  o.chunk = chunk;
  o.reason = std::move(reason);
  o.blocksSent = blocksSent;
  return o;
}

// The part of the record after the image fields, which the outcome decides.
std::string Tail(const std::string& json) {
  // Without that key find gives npos and substr throws std::out_of_range, so a record lacking it
  // cannot pass as an empty tail.
  return json.substr(json.find("\"blocks\": "));
}

TEST(AttemptRecord, EachOutcomeGivesItsFields) {
  using S = DownloadStep;
  using K = ReasonKind;
  const DownloadOutcome lost =
      Outcome(S::ChunkWrite, 14, 6, {K::LineLost, ResultLineLost, "gone"}, 2);
  // The reason is handed to MakeRecord as input, not compared with words made from the outcome.
  // The tail is a fragment sought anywhere from "blocks" on, so a row may list only the fields it
  // is about.
  struct Case {
    const char* what;
    DownloadOutcome outcome;
    const char* reason;
    const char* tail;
  };
  // A device status is logged in decimal: 0xE2 gives 14 * 16 + 2 = 226. A check mismatch or a sync
  // timeout has no such code and gives null, while success gives 0. Both ways of being stopped,
  // the Stopped kind and ResultInterrupted, must give "stopped" and not "failed", still with the
  // step that was reached.
  const Case cases[] = {
      {"ok", Outcome(S::End, -1, -1, {}, 114), "",
       "\"blocks\": 114, \"blocks_total\": 114, \"seconds\": 12.300, \"result\": \"ok\", "
       "\"step\": null, \"block\": null, \"chunk\": null, \"result_code\": 0, \"reason\": null, "
       "\"attempt\": 2"},
      {"device status in a chunk", Outcome(S::ChunkWrite, 20, 3, ReasonForResult(0x01), 8),
       "block 20 chunk 3: device status 0x01",
       "\"blocks\": 8, \"blocks_total\": 114, \"seconds\": 12.300, \"result\": \"failed\", "
       "\"step\": \"chunk_write\", \"block\": 20, \"chunk\": 3, \"result_code\": 1, "
       "\"reason\": \"block 20 chunk 3: device status 0x01\", \"attempt\": 2"},
      {"check value", Outcome(S::BlockCheck, 13, -1, {K::CheckMismatch, 0, ""}, 1),
       "block 13: check value mismatch",
       "\"step\": \"check_value\", \"block\": 13, \"chunk\": null, \"result_code\": null"},
      {"stopped after a chunk", Outcome(S::ChunkWrite, 12, 4, {K::Stopped, 0, ""}, 0),
       "block 12 chunk 4: stopped",
       "\"result\": \"stopped\", \"step\": \"chunk_write\", \"block\": 12, \"chunk\": 4"},
      {"interrupted in a transaction",
       Outcome(S::BlockSelect, 30, -1, ReasonForResult(ResultInterrupted), 18),
       "block 30 select: stopped", "\"result\": \"stopped\", \"step\": \"block_select\""},
      {"the line went away", lost, "block 14 chunk 6: the port went away: gone",
       "\"result\": \"failed\", \"step\": \"chunk_write\", \"block\": 14, \"chunk\": 6, "
       "\"result_code\": 257"},
      {"no loader within the time allowed",
       Outcome(S::Synchronisation, -1, -1, {K::SyncTimeout, 0, ""}, 0), "synchronisation timed out",
       "\"result\": \"failed\", \"step\": \"synchronisation\", \"block\": null, \"chunk\": null, "
       "\"result_code\": null, \"reason\": \"synchronisation timed out\""},
      {"finish refused", Outcome(S::Finish, -1, -1, ReasonForResult(0xE2), 114),
       "finish command: device status 0xE2",
       "\"result\": \"failed\", \"step\": \"finish\", \"block\": null, \"chunk\": null, "
       "\"result_code\": 226"},
  };
  // The size in the record comes from the bytes (131072), but blocks_total comes from
  // blocksToWrite, so a failed row can read 8 of 114. The hash is copied as given, which lets "ab"
  // stand in the expected text.
  FirmwareImage image;
  image.path = "/lab/fw \"new\".bin";  // escaped in the record
  image.bytes.assign(uartburn::FlashSize, 1);
  image.sha256 = "ab";
  image.blocksToWrite = 114;
  // Only the device and USB serial are set, so the other two USB fields must come out as null.
  PortIdentity id;
  id.device = "/dev/ttyUSB0";
  id.usbSerial = "A5XK3RJT";
  for (const Case& c : cases) {
    const AttemptRecord record =
        MakeRecord("ttyUSB0", id, image, c.outcome, c.reason, 12.3, 2, std::nullopt);
    const std::string json = RecordJson(record);
    EXPECT_NE(Tail(json).find(c.tail), std::string::npos) << c.what << "\n" << json;
    // Time has to be the first field; its value is not compared.
    EXPECT_EQ(json.find("{\"time\": \""), 0u) << json;
    EXPECT_NE(
        json.find("\"port\": \"ttyUSB0\", \"device\": \"/dev/ttyUSB0\", \"usb_serial\": "
                  "\"A5XK3RJT\", \"usb_vid_pid\": null, \"usb_location\": null, \"image\": "
                  "\"/lab/fw \\\"new\\\".bin\", \"image_size\": 131072, \"image_sha256\": \"ab\""),
        std::string::npos)
        << json;
    EXPECT_NE(json.find(std::string("\"tool_version\": \"") + ToolVersion + "\""),
              std::string::npos);
    // A reader splits the log at newlines, so the record itself may hold none; the log test below
    // counts one for each Write.
    EXPECT_EQ(json.find('\n'), std::string::npos);
  }
  // Paths given relative to where the tool ran are kept absolute: records outlive that folder.
  image.path = "fw.bin";
  id.device = "pty7";
  // Board and station are filled in after MakeRecord returns. Those left unset, such as the
  // operator and the lot, must still appear as null, so the set of keys stays the same.
  AttemptRecord record = MakeRecord("pty7", id, image, cases[0].outcome, "", 1, 1, std::nullopt);
  record.board = 17;
  record.station = "line-3";
  const std::string json = RecordJson(record);
  const std::string here = std::filesystem::current_path().string();
  EXPECT_NE(json.find("\"device\": \"" + here + "/pty7\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"image\": \"" + here + "/fw.bin\""), std::string::npos) << json;
  EXPECT_NE(
      json.find("\"attempt\": 1, \"board\": 17, \"station\": \"line-3\", \"operator\": null, "
                "\"lot\": null, \"work_order\": null, \"serial\": null, \"serial_use\": null, "
                "\"sent_sha256\": \"ab\", \"tool_version\""),
      std::string::npos)
      << json;
}

TEST(JsonString, EscapesWhatWouldBreakALineAndKeepsItUtf8) {
  // U+FFFD in UTF-8. Each byte that belongs to no valid character becomes one of these: the
  // cut-short pair E7 83 gives two, the surrogate ED A0 80 three, and F4 90 80 80, which lies
  // above U+10FFFF, four.
  const std::string replacement = "\xEF\xBF\xBD";
  const struct {
    std::string text, json;
  } cases[] = {
      {"a\"b\\c\nd\te\x01", "\"a\\\"b\\\\c\\nd\\te\\u0001\""},
      {"烧入", "\"烧入\""},
      {"\xF0\x9F\x94\xA5", "\"\xF0\x9F\x94\xA5\""},                             // four bytes
      {"fw\xFF.bin", "\"fw" + replacement + ".bin\""},                          // not UTF-8 at all
      {"\xE7\x83", "\"" + replacement + replacement + "\""},                    // cut short
      {"\xC0\xAF", "\"" + replacement + replacement + "\""},                    // overlong '/'
      {"\xED\xA0\x80", "\"" + replacement + replacement + replacement + "\""},  // surrogate
      {"\xF4\x90\x80\x80", "\"" + replacement + replacement + replacement + replacement + "\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

TEST(RecordLog, AppendsOneSyncedLinePerAttempt) {
  const std::string path = testing::TempDir() + "/records.jsonl";
  // The temporary stream closes at the end of this statement, before the log opens the file. It
  // also truncates what an earlier run left, which the count of lines below relies on.
  std::ofstream(path) << "{\"earlier\": true}\n";  // kept: the log is only appended to
  {
    RecordLog log(path);
    AttemptRecord record;
    record.result = "ok";
    log.Write(record);
    // The same record again: the log drops no duplicates, so the file ends with 1 + 2 = 3 lines.
    log.Write(record);
  }
  const std::string text = testing::Slurp(path);
  EXPECT_EQ(text.find("{\"earlier\": true}\n{\"time\""), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  // A missing folder is reported by the constructor, before any Write.
  EXPECT_THROW(RecordLog("/nonexistent-dir/records.jsonl"), std::runtime_error);
}

}  // namespace
}  // namespace uartburn::station
