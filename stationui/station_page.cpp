#include "stationui/station_page.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include "stationui/status_words.h"
#include "stationui/system_error_words.h"

namespace uartburn::stationui {
namespace {

constexpr int ProgressPaintMs = 200;

}  // namespace

StationPage::StationPage(QWidget* parent) : QWidget(parent) {
  header_ = new StationHeader(this);
  grid_ = new TileGrid(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(header_);
  layout->addWidget(grid_, 1);
  progressPaint_.setSingleShot(true);
  progressPaint_.setInterval(ProgressPaintMs);
  connect(&progressPaint_, &QTimer::timeout, this, &StationPage::RepaintProgress);
}

void StationPage::resizeEvent(QResizeEvent* event) {
  header_->FitFigures(height());
  QWidget::resizeEvent(event);
}

void StationPage::RepaintProgress() {
  for (std::size_t i = 0; i < tiles_.size(); ++i) {
    if (progressDirty_[i]) tiles_[i]->update();
    progressDirty_[i] = false;
  }
}

void StationPage::SetStation(const StationFacts& facts, const std::vector<std::string>& labels) {
  header_->SetFacts(facts);
  for (SlotTile* tile : tiles_) {
    tile->hide();
    tile->deleteLater();
  }
  tiles_.clear();
  models_.clear();
  std::vector<QWidget*> widgets;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    TileModel model;
    model.slot = i;
    model.label = labels[i];
    // Not started yet (or the operator prompt was cancelled): no slot takes a board.
    model.status = {station::SlotState::Stopped};
    models_.push_back(model);
    auto* tile = new SlotTile(i, grid_);
    tile->SetModel(model);
    connect(tile, &SlotTile::clicked, this, &StationPage::resumeRequested);
    tiles_.push_back(tile);
    widgets.push_back(tile);
  }
  grid_->SetTiles(widgets);
  progressDirty_.assign(labels.size(), false);
  secondsBefore_ = 0;
  elapsed_.invalidate();
  header_->SetTotals({}, 0);
}

void StationPage::SetRunning(bool running) {
  if (running && !running_) {
    // Started again after a Stop: the run goes on, and so do its counts and its time (a new
    // station, SetStation, starts them afresh).
    for (std::size_t i = 0; i < models_.size(); ++i) {
      models_[i].status = {station::SlotState::Waiting, station::SlotCause::BoardWanted};
      models_[i].progressKnown = false;
      Refresh(i);
    }
    elapsed_.start();
    // What was noted of the last run holds no more.
    header_->SetNote({});
    hooksNoteShown_ = false;
    header_->SetRecordsProblem({});
  }
  if (!running && running_) {
    secondsBefore_ += elapsed_.isValid() ? elapsed_.elapsed() / 1000.0 : 0;
    elapsed_.invalidate();
    for (std::size_t i = 0; i < models_.size(); ++i) {
      // A slot's own last word on its end stays ("done": the count is reached).
      if (models_[i].status.state != station::SlotState::Stopped &&
          models_[i].status.state != station::SlotState::Done) {
        models_[i].status = {station::SlotState::Stopped};
      }
      Refresh(i);
    }
  }
  running_ = running;
  header_->SetRunning(running);
  Tick();
}

void StationPage::Refresh(std::size_t slot) {
  tiles_[slot]->SetModel(models_[slot]);
}

void StationPage::ShowStatus(std::size_t slot, const station::SlotStatus& status) {
  if (slot >= models_.size() || !running_) return;
  using station::SlotState;
  const SlotState before = models_[slot].status.state;
  // The engine says which value is the board's, also once the board has ended; but a port
  // that went away took its board with it: what the slot ends on after that is not that
  // board's, nor its value.
  models_[slot].status = status;
  const bool ends = status.state == SlotState::Stopped || status.state == SlotState::Done;
  if (ends && before == SlotState::PortMissing) {
    models_[slot].status.board = 0;
    models_[slot].status.serial.clear();
  }
  Refresh(slot);
  // Only a slot whose records fail, or failed until now, can change what the header says.
  if (status.state == SlotState::RecordsFailing || before == SlotState::RecordsFailing) {
    ShowRecordsProblem();
  }
  // The engine tells every failed attempt once: as a failure while the board is retried, as a
  // pause after the last one; records that cannot be saved hold the slot too.
  if (status.state == SlotState::Failed) emit failed(slot);
  const bool waitsNow =
      (status.state == SlotState::Paused && before != SlotState::Paused) ||
      (status.state == SlotState::RecordsFailing && before != SlotState::RecordsFailing);
  if (waitsNow) emit paused(slot);
}

void StationPage::ShowAttemptStarted(std::size_t slot) {
  if (slot >= models_.size() || !running_) return;
  TileModel& model = models_[slot];
  if (model.status.state != station::SlotState::Flashing) {
    // The engine's own word on the attempt, where it gave one, stays.
    station::SlotStatus flashing = model.status;
    flashing.state = station::SlotState::Flashing;
    flashing.cause = station::SlotCause::None;
    flashing.detail.clear();
    flashing.text.clear();
    flashing.reason.clear();
    model.status = flashing;
  }
  model.progressKnown = false;
  model.sent = 0;
  model.seconds = 0;
  Refresh(slot);
}

void StationPage::ShowProgress(std::size_t slot, int sent, int total, double seconds) {
  if (slot >= models_.size() || !running_) return;
  TileModel& model = models_[slot];
  model.sent = sent;
  model.total = total;
  model.seconds = seconds;
  model.progressKnown = true;
  if (model.status.state != station::SlotState::Flashing) return;
  tiles_[slot]->SetModel(model, false);
  progressDirty_[slot] = true;
  if (!progressPaint_.isActive()) progressPaint_.start();
}

void StationPage::ShowCounts(std::size_t slot, const station::SlotCounts& counts) {
  if (slot >= models_.size()) return;
  models_[slot].counts = counts;
  Refresh(slot);
  Tick();
}

void StationPage::ShowIdentity(std::size_t slot, const PortIdentity& identity) {
  if (slot >= models_.size()) return;
  models_[slot].identity = identity;
  Refresh(slot);
}

void StationPage::ShowRecordsProblem() {
  QString reason;
  for (const TileModel& model : models_) {
    if (model.status.state != station::SlotState::RecordsFailing) continue;
    // The log's own error, as the system words it (English), in English; the words of the
    // window's language otherwise.
    const station::SlotStatus& status = model.status;
    reason = Own(!status.detail.empty()   ? status.detail
                 : !status.reason.empty() ? status.reason
                                          : status.text,
                 status.systemCode != 0
                     ? PosixErrorWords(status.systemCode)
                     : QCoreApplication::translate("SlotTile", "the log cannot be written"));
    break;
  }
  header_->SetRecordsProblem(reason);
}

void StationPage::ShowLatencyNote(std::size_t slot, int timerMs, const std::string& said) {
  const QString port = slot < models_.size() ? QString::fromStdString(models_[slot].label) : "";
  ShowNote(Own(said, QCoreApplication::translate(
                         "StationHeader",
                         "%1: the adapter's latency timer is %2 ms and cannot be lowered, so a "
                         "download takes about twice as long; install the tool's udev rule "
                         "(60-uartburn.rules), which sets it to 1 ms, then plug the adapter in "
                         "again")
                         .arg(port)
                         .arg(timerMs)));
}

void StationPage::ShowNote(const QString& line) {
  // A note can carry a whole unsaved record: the header shows its first line, cut short.
  constexpr int MaxNoteChars = 300;
  QString note = line.section('\n', 0, 0);
  if (note.size() > MaxNoteChars) note = note.left(MaxNoteChars) + "…";
  header_->SetNote(note);
  hooksNoteShown_ = false;
}

void StationPage::ShowStationNote(const station::StationNote& note) {
  using Kind = station::StationNote::Kind;
  if (note.kind == Kind::HooksEnded) {
    if (hooksNoteShown_) header_->SetNote({});
    hooksNoteShown_ = false;
    return;
  }
  ShowNote(NoteWords(note));
  hooksNoteShown_ = note.kind == Kind::HooksAtStop;
}

void StationPage::ShowHook(std::size_t slot, int board, const station::HookOutcome& outcome) {
  if (slot >= models_.size() || outcome.Ok()) return;  // a hook that did its job says nothing
  models_[slot].hookFailure = TileModel::HookFailure{board, outcome};
  Refresh(slot);
  emit failed(slot);
}

void StationPage::AcknowledgeHook(std::size_t slot) {
  if (slot >= models_.size() || !models_[slot].hookFailure) return;
  models_[slot].hookFailure.reset();
  Refresh(slot);
}

void StationPage::AcknowledgeHooks() {
  for (std::size_t i = 0; i < models_.size(); ++i) AcknowledgeHook(i);
}

station::SlotCounts StationPage::Totals() const {
  std::vector<station::SlotCounts> counts;
  for (const TileModel& model : models_) counts.push_back(model.counts);
  return station::SumCounts(counts);
}

bool StationPage::AnyWaitsForOperator() const {
  for (const TileModel& model : models_) {
    if (model.status.state == station::SlotState::Paused ||
        model.status.state == station::SlotState::RecordsFailing) {
      return true;
    }
  }
  return false;
}

bool StationPage::AnyFlashing() const {
  for (const TileModel& model : models_) {
    if (model.status.state == station::SlotState::Flashing) return true;
  }
  return false;
}

void StationPage::Tick() {
  const double seconds = secondsBefore_ + (elapsed_.isValid() ? elapsed_.elapsed() / 1000.0 : 0);
  header_->SetTotals(Totals(), seconds);
}

}  // namespace uartburn::stationui
