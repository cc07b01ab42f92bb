/*
 * Turns the facts, totals and database outage of a station into lines of text, and its buttons'
 * clicks into signals. SetFacts, SetTotals and SetDatabaseOutage store what they are given and
 * call Retranslate, which rebuilds those lines from the stored values, so a change of language
 * needs no new data. The note line is filled apart from them by ShowNote, from two stored sources.
 * Which buttons can be used follows the stored running and locked states, which the owner sets.
 */
#include "stationui/station_header.h"

#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStringList>
#include <algorithm>

#include "station/station_summary.h"
#include "stationui/tile_look.h"

namespace uartburn::stationui {

namespace {

// Warning colours the unwritten ranges, a missing log and the station's notes; Alarm is for
// unsaved records and the database line.
const QColor Warning{0xe6, 0x51, 0x00};
const QColor Alarm{0xc6, 0x28, 0x28};

// "10:32", local time, as the command line says it.
QString ClockText(std::chrono::system_clock::time_point when) {
  // The clock's tick differs between platforms, so the time is brought to whole seconds, the unit
  // Qt takes here; the lost fraction cannot show in hours and minutes.
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  return QDateTime::fromSecsSinceEpoch(seconds).toString("HH:mm");
}

}  // namespace

// The labels must exist before FitFigures, and the buttons too before SetRunning and Retranslate,
// since these use the pointers unchecked. Lines that start hidden take no room in the grid until
// they have something to say.
StationHeader::StationHeader(QWidget* parent) : QWidget(parent) {
  image_ = new ElidedLabel(this);
  unwritten_ = new ElidedLabel(this);
  unwritten_->SetColour(Warning);
  unwritten_->hide();
  log_ = new ElidedLabel(this);
  station_ = new ElidedLabel(this);
  totalsLabel_ = new ElidedLabel(this);
  rate_ = new ElidedLabel(this);
  production_ = new ElidedLabel(this);
  count_ = new ElidedLabel(this);
  noteLine_ = new ElidedLabel(this);
  QFont bold = noteLine_->font();
  bold.setBold(true);
  noteLine_->setFont(bold);
  noteLine_->hide();
  databaseLine_ = new ElidedLabel(this);
  databaseLine_->setFont(bold);
  databaseLine_->SetColour(Alarm);
  databaseLine_->hide();
  // Read before FitFigures enlarges this same label, or the base would already be scaled.
  // QFontInfo gives real pixels even where the font was set in points, for which
  // QFont::pixelSize() is -1.
  basePixels_ = QFontInfo(totalsLabel_->font()).pixelSize();
  FitFigures(0);
  start_ = new QPushButton(this);
  stop_ = new QPushButton(this);
  setup_ = new QPushButton(this);
  // Without focus a button cannot be pressed by a stray Space, and a click on one leaves the
  // keyboard with the widget that had it.
  for (QPushButton* b : {start_, stop_, setup_}) b->setFocusPolicy(Qt::NoFocus);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 4, 8, 4);
  grid->setVerticalSpacing(0);  // the figures' lines are tall enough to stand apart
  grid->addWidget(image_, 0, 0);
  auto* logRow = new QHBoxLayout;
  logRow->addWidget(log_, 3);
  logRow->addWidget(station_, 2);
  grid->addLayout(logRow, 1, 0);
  grid->addWidget(totalsLabel_, 0, 1);
  grid->addWidget(rate_, 1, 1);
  grid->addWidget(production_, 2, 0);
  grid->addWidget(count_, 2, 1);
  // The three lines that come and go span all columns, so a long message gets the full width.
  grid->addWidget(unwritten_, 3, 0, 1, 3);
  grid->addWidget(noteLine_, 4, 0, 1, 3);
  grid->addWidget(databaseLine_, 5, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(start_);
  buttons->addWidget(stop_);
  buttons->addWidget(setup_);
  grid->addLayout(buttons, 0, 2, 2, 1);
  // Columns 0 and 1 share spare width equally; the buttons' column has no stretch and stays near
  // its natural width.
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 3);
  connect(start_, &QPushButton::clicked, this, &StationHeader::startRequested);
  connect(stop_, &QPushButton::clicked, this, &StationHeader::stopRequested);
  connect(setup_, &QPushButton::clicked, this, &StationHeader::setupRequested);
  SetRunning(false);
  Retranslate();
}

void StationHeader::FitFigures(int pageHeight) {
  // The figures an operator reads from the bench (totals, rate, count, who and which lot): on a
  // 1080-line screen their capitals and Chinese characters are at least 16 px high; a smaller
  // screen gives them less, so that its tiles keep their room.
  constexpr int LinesPerFigurePixel = 49;
  // The larger of 7/5 of the base font and 1/49 of the page height: with a 13 px base, 0 or 720
  // lines give 18 px and 1080 lines give 22. Multiplying before dividing matters, as 7 / 5 alone
  // is 1 in integers.
  const int pixels = std::max(basePixels_ * 7 / 5, pageHeight / LinesPerFigurePixel);
  // Setting fonts triggers a new layout, so an unchanged size stops here.
  if (pixels == figurePixels_) return;
  figurePixels_ = pixels;
  QFont big = totalsLabel_->font();
  big.setPixelSize(pixels);
  big.setBold(true);
  totalsLabel_->setFont(big);
  rate_->setFont(big);
  count_->setFont(big);
  QFont who = big;
  who.setBold(false);
  production_->setFont(who);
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

// Runs SetRunning again with the stored state, because that is where the set-up button is shown or
// hidden.
void StationHeader::SetLocked(bool locked) {
  locked_ = locked;
  SetRunning(running_);
}

void StationHeader::SetNote(const QString& note) {
  note_ = note;
  ShowNote();
}

// An empty reason means the records can be saved again and uncovers the station's note, which
// SetNote keeps up to date meanwhile.
void StationHeader::SetRecordsProblem(const QString& reason) {
  if (reason == recordsProblem_) return;
  recordsProblem_ = reason;
  ShowNote();
}

void StationHeader::ShowNote() {
  // Records that cannot be saved hold up every slot: said first, in the colour of a paused
  // slot, until they are saved. A note from the station is a warning.
  if (!recordsProblem_.isEmpty()) {
    noteLine_->SetText(tr("Records cannot be saved (%1): fix the disk or folder, then press Enter")
                           .arg(recordsProblem_));
    // Both sources share one label, so each branch sets the colour as well as the text.
    noteLine_->SetColour(Alarm);
  } else {
    noteLine_->SetText(note_);
    noteLine_->SetColour(Warning);
  }
  noteLine_->setVisible(!noteLine_->Text().isEmpty());
}

void StationHeader::SetDatabaseOutage(const database::DatabaseOutage& outage) {
  if (outage == outage_) return;
  outage_ = outage;
  Retranslate();
}

QString StationHeader::DatabaseText() const {
  return databaseLine_->Text();
}

QString StationHeader::ImageText() const {
  return image_->Text();
}
QString StationHeader::UnwrittenText() const {
  return unwritten_->Text();
}
QString StationHeader::TotalsText() const {
  return totalsLabel_->Text();
}
QString StationHeader::RateText() const {
  return rate_->Text();
}
QString StationHeader::NoteText() const {
  return noteLine_->Text();
}
QString StationHeader::LogText() const {
  return log_->Text();
}
QString StationHeader::ProductionText() const {
  return production_->Text();
}
QString StationHeader::CountText() const {
  return count_->Text();
}

// Includes hidden lines. The labels are children of this widget, which deletes them; callers must
// not.
std::vector<ElidedLabel*> StationHeader::Lines() const {
  return {image_, unwritten_,  log_,   station_,  totalsLabel_,
          rate_,  production_, count_, noteLine_, databaseLine_};
}

void StationHeader::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QWidget::changeEvent(event);
}

void StationHeader::Retranslate() {
  const QString name = QFileInfo(QString::fromStdString(facts_.imagePath)).fileName();
  // The Chinese puts the blocks to write first: on a narrow screen the line's end gives way.
  image_->SetText(tr("Image %1: %2 bytes, SHA-256 %3…, %4 blocks to write")
                      .arg(name)
                      .arg(facts_.imageSize)
                      .arg(QString::fromStdString(facts_.imageSha256.substr(0, 12)))
                      .arg(facts_.blocksToWrite));
  QStringList unwritten;
  const auto hex = [](std::size_t offset) {
    // Only the digits are upper-cased, so the prefix stays "0x": 44031 becomes 0xABFF.
    return "0x" + QString::number(static_cast<qulonglong>(offset), 16).toUpper();
  };
  for (const UnwrittenRange& r : facts_.unwritten) {
    const QString where = r.where == UnwrittenRange::Where::BelowBlock12 ? tr("below block 12")
                          : r.where == UnwrittenRange::Where::Blocks126To127
                              ? tr("in blocks 126 and 127")
                              : tr("past the 128 KiB flash");
    unwritten << tr("non-zero bytes at %1..%2 (%3) are not written")
                     .arg(hex(r.first), hex(r.last), where);
  }
  unwritten_->SetText(unwritten.isEmpty()
                          ? QString()
                          : tr("Warning: %1; a download writes blocks 12 to 125 only")
                                .arg(unwritten.join(tr("; "))));
  unwritten_->setVisible(!unwritten.isEmpty());
  // A station without a log keeps no trace of its boards: a warning, not a detail.
  if (facts_.logPath.empty()) {
    log_->SetText(tr("no log: boards are not recorded"));
    log_->SetColour(Warning);
  } else {
    log_->SetText(tr("Log: %1").arg(QString::fromStdString(facts_.logPath)));
    // The label is reused, so the colour left by earlier facts without a log has to be replaced.
    log_->SetColour(QColor());
  }
  station_->SetText(tr("Station: %1").arg(QString::fromStdString(facts_.stationId)));
  totalsLabel_->SetText(tr("Passed first time %1 · after retry %2 · rejected %3 · stopped %4")
                            .arg(totals_.passedFirst)
                            .arg(totals_.passedRetry)
                            .arg(totals_.rejected)
                            .arg(totals_.stopped));
  // Empty when there is no rate to give, shown as a dash; otherwise rounded to whole boards, so
  // 59.6 reads 60.
  const std::optional<double> perHour = station::LiveBoardsPerHour(totals_.Passed(), seconds_);
  rate_->SetText(tr("%1 boards per hour · elapsed %2")
                     .arg(perHour ? QString::number(*perHour, 'f', 0) : QStringLiteral("—"))
                     .arg(FormatDuration(seconds_)));
  const auto known = [](const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QStringLiteral("—");
  };
  const station::ProductionInfo& p = facts_.production;
  // One known value is enough to show the line, with dashes for the others. With only lot L7 it
  // reads "Operator: —    Lot: L7    Work order: —".
  production_->setVisible(p.operatorName || p.lot || p.workOrder);
  // All three go into one arg() call, so a lot that itself contains "%3" is not taken for a
  // placeholder.
  production_->SetText(tr("Operator: %1    Lot: %2    Work order: %3")
                           .arg(known(p.operatorName), known(p.lot), known(p.workOrder)));
  // A count of 0 means no target and hides the line. With 12 passed and a count of 50 it reads "12
  // of 50 done".
  count_->setVisible(facts_.count > 0);
  count_->SetText(facts_.count > 0 ? tr("%1 of %2 done").arg(totals_.Passed()).arg(facts_.count)
                                   : QString());
  start_->setText(tr("Start"));
  stop_->setText(tr("Stop"));
  setup_->setText(tr("Set-up"));
  ShowDatabaseOutage();
}

// Being unreachable takes precedence over a refusal, and with neither the line is hidden. Away
// since 10:32 with 3 lease values left and 2 records waiting gives "database unreachable since
// 10:32; 3 values left in the lease; 2 records waiting to be sent".
void StationHeader::ShowDatabaseOutage() {
  QStringList parts;
  const database::DatabaseOutage& o = outage_;
  if (o.awaySince) {
    parts << tr("database unreachable since %1").arg(ClockText(*o.awaySince));
    // Flashing goes on from the lease while it lasts; then the slots pause.
    if (o.leaseLeft) {
      // Zero differs from unset: a lease exists but is used up. One and many have separate
      // strings, so that each can be translated whole.
      parts << (*o.leaseLeft == 0   ? tr("no serial value left in the lease")
                : *o.leaseLeft == 1 ? tr("1 value left in the lease")
                                    : tr("%1 values left in the lease").arg(*o.leaseLeft));
    } else if (o.pool) {
      // Without a lease no value was taken ahead: none until the database answers.
      parts << tr("no serial value can be taken until it is back");
    }
  } else if (o.refused) {
    switch (*o.refused) {
      case database::FaultKind::Rights:
        parts << tr("the database refuses the records: this login may not store them");
        break;
      case database::FaultKind::Schema:
        parts << tr("the database's schema is not this program's version");
        break;
      case database::FaultKind::Slow:
        parts << tr("the database answers too slowly");
        break;
      // Other kinds of fault still get a general message, so a refusal never leaves the line
      // empty.
      default:
        parts << tr("the database refuses the records");
        break;
    }
  }
  // Waiting records are mentioned only next to an outage or refusal; a backlog alone does not
  // bring up the line.
  if (!parts.isEmpty() && o.recordsWaiting > 0) {
    parts << (o.recordsWaiting == 1 ? tr("1 record waiting to be sent")
                                    : tr("%1 records waiting to be sent").arg(o.recordsWaiting));
  }
  databaseLine_->SetText(parts.join(tr("; ")));
  databaseLine_->setVisible(!parts.isEmpty());
}

}  // namespace uartburn::stationui
