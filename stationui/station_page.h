#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "stationui/slot_tile.h"
#include "stationui/station_header.h"
#include "stationui/tile_grid.h"

namespace uartburn::stationui {

// The running station as the operator sees it: the header above a grid of tiles, one per
// slot. It presents what the slots report (through QueuedSlotView, on this thread) and decides
// nothing about boards.
class StationPage : public QWidget {
  Q_OBJECT
 public:
  explicit StationPage(QWidget* parent = nullptr);

  // A new station: one tile per port, all stopped until the station starts.
  void SetStation(const StationFacts& facts, const std::vector<std::string>& labels);
  void SetRunning(bool running);
  bool Running() const { return running_; }

  // What the slots report, on this thread.
  void ShowStatus(std::size_t slot, const station::SlotStatus& status);
  void ShowAttemptStarted(std::size_t slot);
  void ShowProgress(std::size_t slot, int sent, int total, double seconds);
  void ShowCounts(std::size_t slot, const station::SlotCounts& counts);
  void ShowIdentity(std::size_t slot, const PortIdentity& identity);
  void ShowNote(const QString& line);
  // A note of the station's own, worded from its fields; the end of a wait it said (the hooks
  // at a stop have ended) takes that note away.
  void ShowStationNote(const station::StationNote& note);
  // The slot's adapter keeps a slow latency timer (`timerMs`); `said`: that in English.
  void ShowLatencyNote(std::size_t slot, int timerMs, const std::string& said);
  void ShowHook(std::size_t slot, int board, const station::HookOutcome& outcome);
  // The operator has seen the slot's failed hook (every slot's: all).
  void AcknowledgeHook(std::size_t slot);
  void AcknowledgeHooks();

  std::size_t Slots() const { return tiles_.size(); }
  SlotTile* Tile(std::size_t slot) const { return tiles_.at(slot); }
  StationHeader* Header() const { return header_; }
  TileGrid* Grid() const { return grid_; }
  station::SlotCounts Totals() const;
  // True while any slot waits for the operator (paused, or its records cannot be saved).
  bool AnyWaitsForOperator() const;
  bool AnyFlashing() const;
  // Refreshes elapsed time and boards per hour.
  void Tick();

 signals:
  void resumeRequested(std::size_t slot);
  // An attempt (or a result hook) failed on the slot: a failure to sound.
  void failed(std::size_t slot);
  // The slot has begun to wait for the operator: paused, or its records cannot be saved.
  void paused(std::size_t slot);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Refresh(std::size_t slot);
  void RepaintProgress();
  // The header says why records cannot be saved while a slot waits for that.
  void ShowRecordsProblem();

  StationHeader* header_;
  TileGrid* grid_;
  std::vector<SlotTile*> tiles_;
  std::vector<TileModel> models_;
  // Progress is painted for every tile at once, five times a second: one paint and one
  // flush of the window for all the slots flashing, not one per block per slot.
  QTimer progressPaint_;
  std::vector<bool> progressDirty_;
  QElapsedTimer elapsed_;
  // How long the station ran until its last Stop: a Start goes on from it.
  double secondsBefore_ = 0;
  bool running_ = false;
  bool hooksNoteShown_ = false;  // the header says that the hooks at a stop are waited for
};

}  // namespace uartburn::stationui
