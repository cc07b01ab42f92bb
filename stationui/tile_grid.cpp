#include "stationui/tile_grid.h"

#include <algorithm>
#include <cmath>

namespace uartburn::stationui {

GridShape FitGrid(int count, int width, int height) {
  GridShape best;
  if (count <= 0 || width <= 0 || height <= 0) return best;
  double bestScore = -1;
  int bestEmpty = 0;
  for (int columns = 1; columns <= count; ++columns) {
    const int rows = (count + columns - 1) / columns;
    const double w = static_cast<double>(width) / columns;
    const double h = static_cast<double>(height) / rows;
    // The tile's usable size: a 4:3 box inside the cell.
    const double usable = std::min(w, h * 4.0 / 3.0);
    const int empty = columns * rows - count;
    // On a tie, the grid with fewer empty cells (16 as 4 × 4, not 5 × 4 with 4 empty), then
    // the wider one: screens are wide.
    const bool tie = usable >= bestScore - 1e-9 && usable <= bestScore + 1e-9;
    if (usable > bestScore + 1e-9 || (tie && empty <= bestEmpty)) {
      bestScore = usable;
      bestEmpty = empty;
      best = {columns, rows};
    }
  }
  return best;
}

void TileGrid::SetTiles(std::vector<QWidget*> tiles) {
  tiles_ = std::move(tiles);
  for (QWidget* tile : tiles_) {
    tile->setParent(this);
    tile->show();
  }
  Relayout();
}

void TileGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

void TileGrid::Relayout() {
  const int count = static_cast<int>(tiles_.size());
  shape_ = FitGrid(count, width(), height());
  if (count == 0) return;
  constexpr int Gap = 4;
  const int cellW = std::max(1, (width() - Gap * (shape_.columns + 1)) / shape_.columns);
  const int cellH = std::max(1, (height() - Gap * (shape_.rows + 1)) / shape_.rows);
  for (int i = 0; i < count; ++i) {
    const int row = i / shape_.columns;
    const int column = i % shape_.columns;
    tiles_[i]->setGeometry(Gap + column * (cellW + Gap), Gap + row * (cellH + Gap), cellW, cellH);
  }
}

}  // namespace uartburn::stationui
