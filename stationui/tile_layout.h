#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

#include "stationui/tile_look.h"

namespace uartburn::stationui {

// Where a tile of a given size puts each part of what it shows, and at which size. What an
// operator reads from across the bench comes first: the state word, the board's value and the
// counts keep their size; the port's names, then the detail and the progress text give way.
// A part whose rectangle is empty is not shown.
struct TileLayout {
  QFont title, word, value, valueLabel, progress, detail, counts, hook;
  QRect inner;
  // The slot's number and port, left, the adapter's names after them; empty: the title has
  // given way and the slot's number and port go left of the counts.
  QRect titleRect;
  bool showSubtitle = false;
  QRect wordRect;
  QString wordText;  // the word, on two lines where that reads much larger ("NOT\nRECORDED")
  QRect valueRect;
  QString valueText;  // "S/N 0011223344", or the value alone where the label does not fit
  // Where the label does not fit beside the value: the label on a small line of its own above
  // it, so that a value is always named the same way. Empty: beside it, or not shown.
  QRect valueLabelRect;
  QRect bar, progressRect;
  QRect detailRect;
  QRect hookRect;
  // A failed hook as drawn: what it was, whole, then the last lines of its standard error
  // that fit ("…" where earlier ones do not).
  QStringList hookLines;
  QRect countsRect;
};

// Pixel sizes a tile never goes below: smaller is unreadable on any screen.
constexpr int MinTilePixels = 10;

TileLayout LayOutTile(const QSize& size, const QFont& base, const TileLook& look);

// The pixel height of the ink of `text` in `font`: what a person sees of its size.
int InkHeight(const QFont& font, const QString& text);

}  // namespace uartburn::stationui
