#include "stationui/tile_grid.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace uartburn::stationui {

GridShape FitGrid(int count, int width, int height) {
  GridShape best;
  if (count <= 0 || width <= 0 || height <= 0) return best;
  struct Candidate {
    GridShape shape;
    double usable;
    int empty;
  };
  std::vector<Candidate> candidates;
  double most = 0;
  for (int columns = 1; columns <= count; ++columns) {
    const int rows = (count + columns - 1) / columns;
    const double w = static_cast<double>(width) / columns;
    const double h = static_cast<double>(height) / rows;
    // The tile's usable size: a 4:3 box inside the cell.
    const double usable = std::min(w, h * 4.0 / 3.0);
    candidates.push_back({{columns, rows}, usable, columns * rows - count});
    most = std::max(most, usable);
  }
  // Of the grids whose tiles are nearly the largest, the one with the fewest empty cells (16
  // as 4 × 4, not 5 × 4 with 4 empty; 32 on a 16:9 screen as 8 × 4, not 7 × 5 with 3 empty),
  // then the larger tiles, then the wider grid: screens are wide.
  constexpr double Nearly = 0.85;
  const Candidate* chosen = nullptr;
  for (const Candidate& c : candidates) {
    if (c.usable < most * Nearly - 1e-9) continue;
    if (!chosen || c.empty < chosen->empty ||
        (c.empty == chosen->empty && c.usable >= chosen->usable - 1e-9)) {
      chosen = &c;
    }
  }
  return chosen->shape;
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
