/*
 * Builds a station's record lines for the database tests and appends them to a log. A test changes
 * only the LineFields it cares about, RecordLine makes one JSON text of them, and AppendLine adds
 * the newline that completes the line for a reader.
 */
#pragma once

#include <fstream>
#include <string>

#include "station/json_line.h"

namespace uartburn::database::testing {

// A station's record line as the log holds it, with what the database's columns read.
struct LineFields {
  std::string recordId;
  std::string result = "ok";
  long long board = 1;
  int attempt = 1;
  std::string lot = "L-1";
  std::string station = "line-1";
  std::string run = "r1";
  std::string serial;  // none when empty
  std::string serialUse = "passed";
  std::string step;  // none when empty
  std::string reason;
  std::string port = "ttyUSB0";
  int resultCode = -1;  // none when negative
};

inline std::string RecordLine(const LineFields& f) {
  station::JsonLine line;
  line.Add("time", "2026-12-25T08:00:00.000Z").Add("port", f.port).Add("result", f.result);
  // A negative code leaves the key out altogether, whereas an empty step, reason or serial is
  // written as null.
  if (f.resultCode >= 0) line.Add("result_code", f.resultCode);
  if (f.step.empty())
    line.AddNull("step");
  else
    line.Add("step", f.step);
  if (f.reason.empty())
    line.AddNull("reason");
  else
    line.Add("reason", f.reason);
  line.Add("attempt", f.attempt).Add("board", f.board).Add("station", f.station).Add("run", f.run);
  // The operator's name goes beyond ASCII, so these records also carry such text into the
  // database.
  line.Add("operator", "Zoë K").Add("lot", f.lot).AddNull("work_order");
  if (f.serial.empty())
    line.AddNull("serial").AddNull("serial_use");
  else
    line.Add("serial", f.serial).Add("serial_use", f.serialUse);
  line.Add("record_id", f.recordId);
  return line.Text();
}

inline void AppendLine(const std::string& path, const std::string& line) {
  std::ofstream(path, std::ios::binary | std::ios::app) << line << "\n";
}

}  // namespace uartburn::database::testing
