/*
 * Plays the window's part for a download on virtual time: calls that would change the window
 * change plain public fields, counters and lists, which the test reads afterwards. Optional
 * callbacks let a test act in the middle of a run, and pumps and sleeps go to the shared virtual
 * loop, so no real time is spent waiting.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "download/download_host.h"
#include "tests/support/virtual_event_loop.h"

namespace uartburn::testing {

// A host that keeps the state a window would show and records the messages.
class RecordingHost : public DownloadHost {
 public:
  explicit RecordingHost(VirtualEventLoop& loop) : loop_(loop) {}

  void SetDownloadEnabled(bool enabled) override { downloadEnabled = enabled; }
  void SetStopEnabled(bool enabled) override { stopEnabled = enabled; }
  void SetProgressMaximum(int maximum) override { progressMaximum = maximum; }
  void SetProgressPosition(int position) override {
    progress = position;
    if (position == 0) ++progressResets;
  }
  int ProgressPosition() const override { return progress; }
  void StepProgress(int amount) override {
    // The sum of what was asked for, while the position stops at the maximum: at 128 of 130, a
    // step of 5 leaves progress at 130 but adds 5 here.
    stepped += amount;
    progress = std::min(progress + amount, progressMaximum);
  }
  void ShowProgress() override { progressVisible = true; }
  void HideProgress() override { progressVisible = false; }
  void ShowWarning(const std::string& text) override { warnings.push_back(text); }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void PumpEvents() override {
    ++pumps;
    // Called before the loop's own pump, so an action it posts for the present moment still runs
    // in this pump.
    if (onPump) onPump();
    loop_.PumpPending();
  }
  void Sleep(Milliseconds duration) override {
    ++sleeps;
    loop_.Sleep(duration);
  }
  bool PausesAtSkippedBlocks() const override { return pausesAtSkippedBlocks; }
  bool ImageForBoard(ByteString& image) override {
    // With no callback set, the image is left as it is and the answer is true.
    return imageForBoard ? imageForBoard(image) : true;
  }
  void BlockSent(int block, int, int) override {
    blocksSent.push_back(block);
    if (onBlockSent) onBlockSent();
  }

  bool downloadEnabled = true;
  bool stopEnabled = false;
  int progressMaximum = 130;
  int progress = 0;
  int progressResets = 0;
  int stepped = 0;
  bool progressVisible = false;
  int pumps = 0;
  int sleeps = 0;
  bool pausesAtSkippedBlocks = true;  // as the window does
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
  std::vector<int> blocksSent;
  std::function<void()> onPump;
  std::function<void()> onBlockSent;
  std::function<bool(ByteString& image)> imageForBoard;

 private:
  VirtualEventLoop& loop_;
};

}  // namespace uartburn::testing
