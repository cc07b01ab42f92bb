#pragma once

#include <QWidget>
#include <vector>

namespace uartburn::stationui {

struct GridShape {
  int columns = 1;
  int rows = 1;
};

// The columns and rows that give `count` tiles in a `width` × `height` area the largest tiles
// closest to a 4:3 shape (tiles fill the area; the last row may be short), preferring a grid
// without empty cells where its tiles are nearly as large.
GridShape FitGrid(int count, int width, int height);

// Lays its tiles out in the grid FitGrid gives, again whenever it is resized.
class TileGrid : public QWidget {
 public:
  explicit TileGrid(QWidget* parent = nullptr) : QWidget(parent) {}

  void SetTiles(std::vector<QWidget*> tiles);
  GridShape Shape() const { return shape_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Relayout();

  std::vector<QWidget*> tiles_;
  GridShape shape_;
};

}  // namespace uartburn::stationui
