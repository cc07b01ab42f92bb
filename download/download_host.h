#pragma once

#include <string>

#include "protocol/byte_string.h"
#include "protocol/event_loop.h"

namespace uartburn {

// What the download procedure needs of whoever runs it: the window or the command-line tool.
class DownloadHost {
 public:
  virtual ~DownloadHost() = default;

  virtual void SetDownloadEnabled(bool enabled) = 0;  // Button3
  virtual void SetStopEnabled(bool enabled) = 0;      // Button5
  virtual void SetProgressMaximum(int maximum) = 0;
  virtual void SetProgressPosition(int position) = 0;
  virtual int ProgressPosition() const = 0;
  // Never carries the position past the maximum.
  virtual void StepProgress(int amount) = 0;
  virtual void ShowProgress() = 0;
  virtual void HideProgress() = 0;
  // The modal warning: caption "Warning", exclamation icon, one OK button; returns when dismissed.
  virtual void ShowWarning(const std::string& text) = 0;
  // The general error box, for errors such as a port that failed under a send.
  virtual void ShowError(const std::string& text) = 0;
  virtual void PumpEvents() = 0;
  virtual void Sleep(Milliseconds duration) = 0;
  // The window pauses at every block, sent or skipped, to stay alive. A host without one need
  // not: a skipped block sends nothing, and the pauses of the empty blocks behind the last one
  // sent would come after a progress of every block sent.
  virtual bool PausesAtSkippedBlocks() const { return true; }

  // Once the loader has acknowledged the start command: a loader, not bytes that looked like
  // its announcement, is on the line.
  virtual void Started() {}
  // Then, before anything of the image is sent: the host may replace `image` with the one this
  // board gets (with a value of its own in it), taken only now that a board is known to be
  // there. False ends the download there, nothing of the image sent, as an error "no image for
  // the board" (the host knows the cause and says it).
  virtual bool ImageForBoard(ByteString& /*image*/) { return true; }
  // After each block that was sent and checked; for hosts that report progress in blocks.
  virtual void BlockSent(int /*block*/, int /*sentSoFar*/, int /*toSend*/) {}
};

}  // namespace uartburn
