#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "download/download_host.h"
#include "station/line_wait.h"

namespace uartburn::station {

// The download's host without a window: the bar becomes a progress callback, the pump also
// turns Ctrl-C and the synchronisation timeout into a stop request.
class TextHost : public DownloadHost {
 public:
  using Progress = std::function<void(int sent, int total, double secondsSinceSync)>;

  TextHost(EventLoop& events, bool& stopRequested, const std::atomic<bool>& interrupted,
           std::optional<Clock::duration> syncTimeout, Progress progress);

  void SetDownloadEnabled(bool) override {}
  void SetStopEnabled(bool) override {}
  void SetProgressMaximum(int maximum) override { maximum_ = maximum; }
  void SetProgressPosition(int position) override { position_ = position; }
  int ProgressPosition() const override { return position_; }
  void StepProgress(int amount) override;
  void ShowProgress() override;
  void HideProgress() override {}
  // The precise reason is printed from the outcome instead of the window's one message.
  void ShowWarning(const std::string&) override {}
  void ShowError(const std::string&) override {}
  void PumpEvents() override;
  // Until the loader has announced itself, a sleep may be spent waiting in `waitForLine`.
  void Sleep(Milliseconds duration) override;
  bool PausesAtSkippedBlocks() const override { return false; }
  void BlockSent(int block, int sentSoFar, int toSend) override;
  void Started() override {
    started_ = true;
    if (onStarted) onStarted();
  }

  bool ImageForBoard(ByteString& image) override {
    return imageForBoard ? imageForBoard(image) : true;
  }

  bool SyncTimedOut() const { return syncTimedOut_; }
  // The loader acknowledged the start command.
  bool WasStarted() const { return started_; }
  bool Synchronised() const { return synchronised_; }
  // When the loader announced itself; when the host was made.
  Clock::time_point SynchronisedAt() const { return synchronisedAt_; }
  Clock::time_point Began() const { return start_; }
  // Runs once the loader has acknowledged the start.
  std::function<void()> onStarted;
  // DownloadHost::ImageForBoard, just before onStarted.
  std::function<bool(ByteString& image)> imageForBoard;
  // When set, the synchronisation timeout runs from the last byte heard rather than from the
  // start: a line that answers, even with noise, still has a board behind it.
  std::function<Clock::time_point()> lastHeard;
  // When set, the synchronisation's sleeps are spent in it: another thread sends the "+" until
  // the line speaks, so an empty fixture costs this thread no rounds. After the line spoke or
  // the slot was woken, one round is slept here as before, so that what came is looked at.
  LineWait waitForLine;

 private:
  EventLoop& events_;
  bool& stop_;
  const std::atomic<bool>& interrupted_;
  std::optional<Clock::duration> syncTimeout_;
  Progress progress_;
  Clock::time_point start_;
  Clock::time_point synchronisedAt_{};
  bool synchronised_ = false;
  bool syncTimedOut_ = false;
  bool started_ = false;
  bool sleepNext_ = false;                         // the next sleep is a plain one
  std::optional<Clock::time_point> heardAtSleep_;  // the last byte heard, at the last sleep
  int maximum_ = 0;
  int position_ = 0;
};

}  // namespace uartburn::station
