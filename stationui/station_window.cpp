#include "stationui/station_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>

#include "station/board_image.h"
#include "stationui/engine_station.h"
#include "stationui/profile_words.h"
#ifdef UARTBURN_WITH_DATABASE
#include "database/station_database.h"
#endif

namespace uartburn::stationui {
namespace {

StationFacts FactsOf(const PreparedStation& prepared) {
  StationFacts facts;
  facts.imagePath = prepared.image.path;
  facts.imageSize = prepared.image.bytes.size();
  facts.imageSha256 = prepared.image.sha256;
  // What a board's download writes: with the serial value's block too.
  facts.blocksToWrite = station::BlocksPerBoard(prepared.image, prepared.serials.get());
  facts.unwritten = prepared.image.unwritten;
  facts.logPath = prepared.setup.logPath;
  facts.stationId = prepared.stationId;
  facts.production = prepared.production;
  facts.count = prepared.setup.count;
  return facts;
}

}  // namespace

StationWindow::StationWindow(Seams seams, QWidget* parent)
    : QMainWindow(parent), seams_(std::move(seams)) {
  if (!seams_.engine) {
    seams_.engine = [this](PreparedStation& prepared, station::SlotView& view,
                           std::function<void()> finished) -> std::unique_ptr<StationControl> {
      return std::make_unique<EngineStation>(prepared, view, std::move(finished), &hooksCutShort_);
    };
  }
  if (!seams_.sound) {
    systemSound_ = SystemSound();
    seams_.sound = [this](SoundCue cue) { systemSound_->Play(cue); };
  }
  if (!seams_.confirm) {
    // No is the default: Enter is the operator's resume key, and Esc keeps running too.
    seams_.confirm = [this](const QString& question) {
      return QMessageBox::question(this, windowTitle(), question,
                                   QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::No) == QMessageBox::Yes;
    };
  }
  stack_ = new QStackedWidget(this);
  setup_ = new SetupView(stack_);
  page_ = new StationPage(stack_);
  operator_ = new OperatorView(stack_);
  stack_->addWidget(setup_);
  stack_->addWidget(page_);
  stack_->addWidget(operator_);
  setCentralWidget(stack_);
  resize(1024, 700);
  setWindowIcon(QIcon(":/uartburn-station/uartburn-station-256.png"));
  UpdateTitle();

  connect(setup_, &SetupView::startRequested, this, [this](const StationSetup& setup) {
    const QString error = Launch(setup);
    if (!error.isEmpty()) setup_->ShowError(error);
  });
  connect(setup_, &SetupView::backRequested, this, [this] {
    if (prepared_ && ShowingSetup()) stack_->setCurrentWidget(page_);
  });
  connect(page_->Header(), &StationHeader::startRequested, this, &StationWindow::Start);
  connect(page_->Header(), &StationHeader::stopRequested, this, &StationWindow::Stop);
  connect(page_->Header(), &StationHeader::setupRequested, this, [this] {
    if (!Running() && prepared_ && !prepared_->setup.locked) ShowSetup(prepared_->setup);
  });
  connect(operator_, &OperatorView::confirmed, this, [this](const station::ProductionInfo& info) {
    if (Running() || !prepared_ || !ShowingOperator()) return;
    prepared_->production = info;
    page_->Header()->SetFacts(FactsOf(*prepared_));
    stack_->setCurrentWidget(page_);
    StartEngine();
  });
  connect(operator_, &OperatorView::cancelled, this, [this] {
    if (ShowingOperator()) stack_->setCurrentWidget(page_);
  });
  connect(page_, &StationPage::resumeRequested, this, &StationWindow::OnTileClicked);
  connect(page_, &StationPage::failed, this, [this] { Sound(SoundCue::Failure); });
  connect(page_, &StationPage::paused, this, [this] { Sound(SoundCue::Pause); });
  ticker_.setInterval(1000);
  connect(&ticker_, &QTimer::timeout, this, [this] {
    page_->Tick();
    if (++ticks_ % ReminderSeconds == 0) RemindIfWaiting();
  });
  // The line database is watched while the station is set up, started or not: the log's
  // lines still go in after a stop.
  databaseTicker_.setInterval(1000);
  connect(&databaseTicker_, &QTimer::timeout, this, &StationWindow::LookAtDatabase);
}

void StationWindow::LookAtDatabase() {
#ifdef UARTBURN_WITH_DATABASE
  if (!prepared_ || !prepared_->database) return;
  prepared_->database->Look();
  page_->Header()->SetDatabaseOutage(prepared_->database->Outage());
#endif
}

StationWindow::~StationWindow() {
  // The slots end before the page they report to.
  engine_.reset();
}

void StationWindow::ShowSetup(const StationSetup& setup) {
  setup_->SetPorts(OfferedPorts());
  setup_->Fill(setup);
  // A station set up before is still there, stopped: the view can go back to its tiles.
  setup_->SetCanGoBack(prepared_ != nullptr);
  stack_->setCurrentWidget(setup_);
}

bool StationWindow::ShowingSetup() const {
  return stack_->currentWidget() == setup_;
}

bool StationWindow::ShowingOperator() const {
  return stack_->currentWidget() == operator_;
}

QString StationWindow::Launch(const StationSetup& setup) {
  std::unique_ptr<PreparedStation> prepared;
  try {
    prepared = PrepareStation(setup);
  } catch (const LaunchError& e) {
    return LaunchWords(e);
  }
  Launch(std::move(prepared));
  return {};
}

void StationWindow::Launch(std::unique_ptr<PreparedStation> prepared) {
  if (Running()) return;
  prepared_ = std::move(prepared);
  page_->SetStation(FactsOf(*prepared_), prepared_->labels);
  page_->Header()->SetLocked(prepared_->setup.locked);
  page_->Header()->SetDatabaseOutage({});
  if (prepared_->database) {
    databaseTicker_.start();
  } else {
    databaseTicker_.stop();
  }
  UpdateTitle();
  stack_->setCurrentWidget(page_);
  Start();
}

void StationWindow::Start() {
  if (Running() || !prepared_) return;
  if (prepared_->setup.askOperator) {
    // Asked at every Start: a new shift, lot or work order comes with a new start.
    stack_->setCurrentWidget(operator_);  // first: a hidden field cannot take the focus
    operator_->Ask(prepared_->production);
    return;
  }
  StartEngine();
}

void StationWindow::StartEngine() {
  hooksCutShort_ = false;
  view_ = std::make_unique<QueuedSlotView>(*page_, prepared_->labels.size());
  station::SlotView* view = view_.get();
#ifdef UARTBURN_WITH_DATABASE
  // Each slot's status also goes into its row of the line database, as with the command line.
  if (prepared_->database) view = &prepared_->database->Watching(*view_);
#endif
  engine_ = seams_.engine(*prepared_, *view, [this] {
    QMetaObject::invokeMethod(
        this, [this] { OnFinished(); }, Qt::QueuedConnection);
  });
  stopping_ = false;
  page_->SetRunning(true);
  ticks_ = 0;
  ticker_.start();
  engine_->Start();
}

void StationWindow::Stop() {
  if (!engine_ || stopping_) return;
  stopping_ = true;
  page_->Header()->StopButton()->setEnabled(false);
  engine_->Stop();
}

void StationWindow::StopAndClose() {
  closing_ = true;
  if (engine_) {
    Stop();
  } else {
    close();
  }
}

void StationWindow::ResumeAll() {
  page_->AcknowledgeHooks();
  if (engine_ && !stopping_) engine_->ResumeAll();
}

void StationWindow::OnTileClicked(std::size_t slot) {
  page_->AcknowledgeHook(slot);
  if (!engine_ || stopping_ || slot >= page_->Slots()) return;
  const station::SlotState state = page_->Tile(slot)->Model().status.state;
  if (state == station::SlotState::Paused || state == station::SlotState::RecordsFailing) {
    engine_->Resume(slot);
  }
}

void StationWindow::OnFinished() {
  if (!engine_) return;
  // The run's own verdict, the one the command line gives too.
  const station::RunVerdict verdict = engine_->Verdict();
  logFailed_ = logFailed_ || verdict.recordsUnsaved;
  hookFailed_ = hookFailed_ || verdict.hookFailed;
  // A slot whose port never opened burned nothing: no success, as with the command line.
  lastExit_ = verdict.boardsPassed && !verdict.portNeverOpened ? 0 : 1;
  engine_.reset();  // its threads have ended: this returns at once and releases the ports
  // Reports still on their way are for a run that is over.
  QCoreApplication::removePostedEvents(page_, QEvent::MetaCall);
  view_.reset();
  ticker_.stop();
  page_->SetRunning(false);
  stopping_ = false;
  emit stopped();
  if (closing_) close();
}

int StationWindow::ExitStatus() const {
  return logFailed_ || hookFailed_ ? 1 : lastExit_;
}

void StationWindow::UpdateTitle() {
  // The station's name in the title: the task bar tells stations on one desk apart.
  const QString name = tr("uartburn station");
  setWindowTitle(prepared_ ? name + " — " + QString::fromStdString(prepared_->stationId) : name);
}

bool StationWindow::SoundOn() const {
  return !quiet_ && (!prepared_ || prepared_->setup.sound);
}

void StationWindow::Sound(SoundCue cue) {
  if (SoundOn()) seams_.sound(cue);
}

void StationWindow::RemindIfWaiting() {
  if (Running() && page_->AnyWaitsForOperator()) Sound(SoundCue::Pause);
}

void StationWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (stack_->currentWidget() == page_) {
        ResumeAll();
        return;
      }
      break;
    case Qt::Key_F11:
      setWindowState(windowState() ^ Qt::WindowFullScreen);
      return;
    case Qt::Key_Escape:
      if (windowState() & Qt::WindowFullScreen) {
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        return;
      }
      break;
    default:
      break;
  }
  QMainWindow::keyPressEvent(event);
}

void StationWindow::closeEvent(QCloseEvent* event) {
  if (!engine_) {
    event->accept();
    return;
  }
  if (!closing_) {
    if (page_->AnyFlashing() &&
        !seams_.confirm(tr("Boards are being flashed. Stop every slot and close?"))) {
      event->ignore();
      return;
    }
    closing_ = true;  // asked once: the next close waits for the slots, it does not ask
  } else if (stopping_) {
    // Asked again while the slots end (hooks run on after a stop): the running hooks are
    // killed at once, their lines saying so, as a second Ctrl-C does on a terminal.
    hooksCutShort_ = true;
  }
  Stop();
  event->ignore();  // closes once every slot has ended and the ports are released
}

void StationWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) UpdateTitle();
  QMainWindow::changeEvent(event);
}

}  // namespace uartburn::stationui
