#pragma once

#include <QColor>
#include <QString>
#include <cstddef>
#include <optional>
#include <string>

#include "protocol/port_identity.h"
#include "station/slot_view.h"

namespace uartburn::stationui {

// What the station has told the window of one slot.
struct TileModel {
  std::size_t slot = 0;  // from 0; shown from 1
  std::string label;     // the port as given
  PortIdentity identity;
  station::SlotStatus status;
  int sent = 0;
  int total = 0;
  double seconds = 0;  // since the board's synchronisation
  bool progressKnown = false;
  station::SlotCounts counts;
  // The slot's last failed result hook, kept in sight until the operator has seen it (a click
  // on the tile, or Enter); a hook that succeeds shows nothing.
  struct HookFailure {
    int board = 0;
    station::HookOutcome outcome;
  };
  std::optional<HookFailure> hookFailure;
};

// How a tile shows its slot: a large word on a full-tile colour, readable across a bench.
struct TileLook {
  QColor background;
  QColor foreground;
  QString word;    // "PASSED"
  QString detail;  // "#3 — remove the board"; may hold several lines
  bool showProgress = false;
  int percent = 0;
  QString progress;        // "35%  0:07 left"
  QString progressWidest;  // the widest text `progress` takes, that the layout makes room for
  QString title;           // "3  ttyUSB2"
  QString subtitle;        // the stable name and the adapter's serial number
  QString counts;          // "passed 12 · rejected 1"
  QString value;           // the value written into the board in place: "S/N 00:11:22:33:44:55"
  QString serial;          // the value alone: "00:11:22:33:44:55"
  QString valueLabel;      // what names it: "S/N"
  QString hook;            // a failed result hook: what it was, then the end of its standard error
};

// The tile colours, one per state.
namespace tile_colour {
inline const QColor Waiting{0x75, 0x75, 0x75};
inline const QColor Flashing{0x15, 0x65, 0xc0};
inline const QColor Passed{0x2e, 0x7d, 0x32};
inline const QColor Failed{0xef, 0x6c, 0x00};
inline const QColor Paused{0xc6, 0x28, 0x28};
inline const QColor PortMissing{0x37, 0x37, 0x37};
inline const QColor Stopped{0x54, 0x54, 0x54};
}  // namespace tile_colour

// In the current language (the "SlotTile" context of the translations).
TileLook DescribeTile(const TileModel& model);

// "0:07", "12:30", "1:02:03"
QString FormatDuration(double seconds);

// The stable name a person reads on the bench: the last part of /dev/serial/by-id/..., else
// the first stable name, else empty.
std::string ShortStableName(const PortIdentity& identity);

}  // namespace uartburn::stationui
