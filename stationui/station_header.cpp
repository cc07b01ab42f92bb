#include "stationui/station_header.h"

#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "station/station_summary.h"
#include "stationui/tile_look.h"

namespace uartburn::stationui {

StationHeader::StationHeader(QWidget* parent) : QWidget(parent) {
  image_ = new QLabel(this);
  log_ = new QLabel(this);
  totalsLabel_ = new QLabel(this);
  rate_ = new QLabel(this);
  production_ = new QLabel(this);
  count_ = new QLabel(this);
  note_ = new QLabel(this);
  note_->setStyleSheet("color: #c62828; font-weight: bold");
  note_->setWordWrap(true);
  note_->hide();
  QFont big = totalsLabel_->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  big.setBold(true);
  totalsLabel_->setFont(big);
  rate_->setFont(big);
  count_->setFont(big);
  start_ = new QPushButton(this);
  stop_ = new QPushButton(this);
  setup_ = new QPushButton(this);
  for (QPushButton* b : {start_, stop_, setup_}) b->setFocusPolicy(Qt::NoFocus);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 6, 8, 6);
  grid->addWidget(image_, 0, 0);
  grid->addWidget(log_, 1, 0);
  grid->addWidget(totalsLabel_, 0, 1);
  grid->addWidget(rate_, 1, 1);
  grid->addWidget(production_, 2, 0);
  grid->addWidget(count_, 2, 1);
  grid->addWidget(note_, 3, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(start_);
  buttons->addWidget(stop_);
  buttons->addWidget(setup_);
  grid->addLayout(buttons, 0, 2, 2, 1);
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 3);
  connect(start_, &QPushButton::clicked, this, &StationHeader::startRequested);
  connect(stop_, &QPushButton::clicked, this, &StationHeader::stopRequested);
  connect(setup_, &QPushButton::clicked, this, &StationHeader::setupRequested);
  SetRunning(false);
  Retranslate();
}

void StationHeader::SetFacts(const StationFacts& facts) {
  facts_ = facts;
  Retranslate();
}

void StationHeader::SetTotals(const station::SlotCounts& totals, double seconds) {
  totals_ = totals;
  seconds_ = seconds;
  Retranslate();
}

void StationHeader::SetRunning(bool running) {
  running_ = running;
  start_->setEnabled(!running);
  stop_->setEnabled(running);
  setup_->setVisible(!locked_);
  setup_->setEnabled(!running);
}

void StationHeader::SetLocked(bool locked) {
  locked_ = locked;
  SetRunning(running_);
}

void StationHeader::SetNote(const QString& note) {
  note_->setText(note);
  note_->setVisible(!note.isEmpty());
}

QString StationHeader::ImageText() const {
  return image_->text();
}
QString StationHeader::TotalsText() const {
  return totalsLabel_->text();
}
QString StationHeader::RateText() const {
  return rate_->text();
}
QString StationHeader::NoteText() const {
  return note_->text();
}
QString StationHeader::ProductionText() const {
  return production_->text();
}
QString StationHeader::CountText() const {
  return count_->text();
}

void StationHeader::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QWidget::changeEvent(event);
}

void StationHeader::Retranslate() {
  const QString name = QFileInfo(QString::fromStdString(facts_.imagePath)).fileName();
  image_->setText(tr("Image %1: %2 bytes, SHA-256 %3…, %4 blocks to write")
                      .arg(name)
                      .arg(facts_.imageSize)
                      .arg(QString::fromStdString(facts_.imageSha256.substr(0, 12)))
                      .arg(facts_.blocksToWrite));
  const QString log =
      facts_.logPath.empty() ? tr("no log") : QString::fromStdString(facts_.logPath);
  log_->setText(tr("Log: %1    Station: %2").arg(log, QString::fromStdString(facts_.stationId)));
  totalsLabel_->setText(tr("Passed first time %1 · after retry %2 · rejected %3 · stopped %4")
                            .arg(totals_.passedFirst)
                            .arg(totals_.passedRetry)
                            .arg(totals_.rejected)
                            .arg(totals_.stopped));
  rate_->setText(tr("%1 boards per hour · elapsed %2")
                     .arg(station::BoardsPerHour(totals_.Passed(), seconds_), 0, 'f', 0)
                     .arg(FormatDuration(seconds_)));
  const auto known = [](const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QStringLiteral("—");
  };
  const station::ProductionInfo& p = facts_.production;
  production_->setVisible(p.operatorName || p.lot || p.workOrder);
  production_->setText(tr("Operator: %1    Lot: %2    Work order: %3")
                           .arg(known(p.operatorName), known(p.lot), known(p.workOrder)));
  count_->setVisible(facts_.count > 0);
  count_->setText(facts_.count > 0 ? tr("%1 of %2 done").arg(totals_.Passed()).arg(facts_.count)
                                   : QString());
  start_->setText(tr("Start"));
  stop_->setText(tr("Stop"));
  setup_->setText(tr("Set-up"));
}

}  // namespace uartburn::stationui
