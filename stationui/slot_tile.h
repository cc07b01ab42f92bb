#pragma once

#include <QPixmap>
#include <QWidget>

#include "stationui/tile_layout.h"
#include "stationui/tile_look.h"

namespace uartburn::stationui {

// One slot's tile: its state as a large word on a full-tile colour, what it means below, a
// progress bar while it flashes, and its counts. A click asks for the slot to be resumed.
class SlotTile : public QWidget {
  Q_OBJECT
 public:
  SlotTile(std::size_t slot, QWidget* parent = nullptr);

  // `repaintNow` false: the tile shows it at its next repaint (progress, painted in batches).
  void SetModel(const TileModel& model, bool repaintNow = true);
  const TileModel& Model() const { return model_; }
  // What the tile shows now, in the current language.
  TileLook Look() const { return DescribeTile(model_); }
  // Where it drew its parts at its last paint, and at which sizes.
  const TileLayout& DrawnLayout() const { return layout_; }

 signals:
  void clicked(std::size_t slot);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void PaintStill(const TileLook& look);

  TileModel model_;
  QPixmap still_;      // the tile without its progress
  QString stillKey_;   // what `still_` shows
  TileLayout layout_;  // where `still_` put its parts
};

}  // namespace uartburn::stationui
