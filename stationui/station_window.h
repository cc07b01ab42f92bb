#pragma once

#include <QMainWindow>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

#include "stationui/operator_view.h"
#include "stationui/queued_slot_view.h"
#include "stationui/setup_view.h"
#include "stationui/station_control.h"
#include "stationui/station_launch.h"
#include "stationui/station_page.h"
#include "stationui/station_sound.h"

class QStackedWidget;

namespace uartburn::stationui {

// The operator's window: the set-up view, or the running station's header and tiles. Enter
// resumes every paused slot, a click on a paused tile resumes that slot, F11 toggles full
// screen and Esc leaves it. Closing while a board flashes asks once, then stops every slot
// and closes when they have ended.
class StationWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Makes the station that runs `prepared`, telling `view`; `finished` may run on any thread.
  using EngineFactory = std::function<std::unique_ptr<StationControl>(
      PreparedStation& prepared, station::SlotView& view, std::function<void()> finished)>;
  struct Seams {
    EngineFactory engine;                         // empty: the real station engine
    std::function<void(SoundCue)> sound;          // empty: the system's audio
    std::function<bool(const QString&)> confirm;  // empty: a question box
  };

  explicit StationWindow(Seams seams = {}, QWidget* parent = nullptr);
  ~StationWindow() override;

  // No sound at all (--quiet), whatever the setup says.
  void SetQuiet(bool quiet) { quiet_ = quiet; }
  // The set-up view, filled from `setup`.
  void ShowSetup(const StationSetup& setup);
  // Prepares and starts a station; on failure the reason is returned (and shown in the set-up
  // view when it is open) and nothing starts.
  QString Launch(const StationSetup& setup);
  // Starts a station already prepared.
  void Launch(std::unique_ptr<PreparedStation> prepared);

  // Starts the station; with ask_operator the operator view asks first, and the station starts
  // once it is confirmed.
  void Start();
  void Stop();
  // Stops every slot without asking, and closes once they have ended (a stop signal).
  void StopAndClose();
  void ResumeAll();
  bool Running() const { return engine_ != nullptr; }
  // Set by a second request to close (also a second stop signal): the real engine's running
  // hooks are then killed.
  std::atomic<bool>* HooksCutShortFlag() { return &hooksCutShort_; }
  // 0 when every board's last attempt passed, every record was saved and no required hook
  // failed; 1 otherwise.
  int ExitStatus() const;

  StationPage* Page() const { return page_; }
  SetupView* Setup() const { return setup_; }
  OperatorView* Operator() const { return operator_; }
  bool ShowingSetup() const;
  bool ShowingOperator() const;
  // Sounds again for slots that wait for the operator; the window's timer calls it every few
  // seconds.
  void RemindIfWaiting();

 signals:
  // Every slot has ended after a Stop (or a close).
  void stopped();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void StartEngine();
  void OnFinished();
  void OnTileClicked(std::size_t slot);
  void Sound(SoundCue cue);
  bool SoundOn() const;
  void UpdateTitle();
  // Says in the header what the line database's absence means for the station, if anything.
  void LookAtDatabase();

  Seams seams_;
  std::unique_ptr<SoundOutput> systemSound_;
  QStackedWidget* stack_;
  SetupView* setup_;
  StationPage* page_;
  OperatorView* operator_;
  QTimer ticker_;
  QTimer databaseTicker_;
  int ticks_ = 0;
  std::unique_ptr<PreparedStation> prepared_;
  std::unique_ptr<QueuedSlotView> view_;
  std::unique_ptr<StationControl> engine_;
  bool stopping_ = false;
  bool closing_ = false;  // the window closes once the slots have ended
  std::atomic<bool> hooksCutShort_{false};
  bool quiet_ = false;
  bool logFailed_ = false;
  bool hookFailed_ = false;
  int lastExit_ = 0;
};

// Seconds between reminders while a slot waits for the operator.
constexpr int ReminderSeconds = 3;

}  // namespace uartburn::stationui
