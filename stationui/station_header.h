#pragma once

#include <QWidget>
#include <vector>

#include "database/database_outage.h"
#include "download/image_checks.h"
#include "station/production_info.h"
#include "station/slot_view.h"
#include "stationui/elided_label.h"

class QPushButton;

namespace uartburn::stationui {

// What the header says of the station as a whole.
struct StationFacts {
  std::string imagePath;
  std::size_t imageSize = 0;
  std::string imageSha256;
  int blocksToWrite = 0;
  std::vector<UnwrittenRange> unwritten;  // non-zero bytes of the image a download skips
  std::string logPath;                    // empty: no records
  std::string stationId;
  station::ProductionInfo production;  // who flashes, the lot, the work order
  int count = 0;                       // passed boards to make; 0: no count
};

// The station's header: the image, the log, the station id, the totals, boards per hour,
// elapsed time, and Start / Stop (and Set-up, unless the station is locked).
class StationHeader : public QWidget {
  Q_OBJECT
 public:
  explicit StationHeader(QWidget* parent = nullptr);

  void SetFacts(const StationFacts& facts);
  // The figures' size for a page `pageHeight` pixels high.
  void FitFigures(int pageHeight);
  void SetTotals(const station::SlotCounts& totals, double seconds);
  void SetRunning(bool running);
  void SetLocked(bool locked);
  // A line for the operator (a note from the station); empty: none.
  void SetNote(const QString& note);
  // Why records cannot be saved, while they cannot; empty: they can. Shown before any note.
  void SetRecordsProblem(const QString& reason);
  // What the line database's absence means for the station, on a line of its own while it
  // lasts ("database unreachable since 10:32; 3 values left in the lease; 12 records waiting").
  void SetDatabaseOutage(const database::DatabaseOutage& outage);

  QString ImageText() const;
  // Which bytes of the image are not written; empty: every non-zero byte is.
  QString UnwrittenText() const;
  QString TotalsText() const;
  QString RateText() const;
  QString NoteText() const;
  QString DatabaseText() const;
  QString LogText() const;
  QString ProductionText() const;
  // The header's lines; each cuts its text short rather than widen the window.
  std::vector<ElidedLabel*> Lines() const;
  ElidedLabel* ImageLine() const { return image_; }
  // "12 of 500 done"; empty without a count.
  QString CountText() const;
  QPushButton* StartButton() const { return start_; }
  QPushButton* StopButton() const { return stop_; }
  QPushButton* SetupButton() const { return setup_; }

 signals:
  void startRequested();
  void stopRequested();
  void setupRequested();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void Retranslate();

  StationFacts facts_;
  station::SlotCounts totals_;
  double seconds_ = 0;
  void ShowNote();
  void ShowDatabaseOutage();

  QString note_;
  QString recordsProblem_;
  database::DatabaseOutage outage_;
  ElidedLabel* image_;
  ElidedLabel* unwritten_;
  ElidedLabel* log_;
  ElidedLabel* station_;
  ElidedLabel* totalsLabel_;
  ElidedLabel* rate_;
  ElidedLabel* noteLine_;
  ElidedLabel* databaseLine_;
  ElidedLabel* production_;
  ElidedLabel* count_;
  QPushButton* start_;
  QPushButton* stop_;
  QPushButton* setup_;
  int basePixels_ = 0;
  int figurePixels_ = 0;
  bool locked_ = false;
  bool running_ = false;
};

}  // namespace uartburn::stationui
