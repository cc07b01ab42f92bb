#pragma once

#include <string>
#include <vector>

#include "station/slot_view.h"

namespace uartburn::cli {

// A terminal's size in character cells; zero when unknown.
struct TerminalSize {
  int columns = 0;
  int rows = 0;
  bool operator==(const TerminalSize& other) const {
    return columns == other.columns && rows == other.rows;
  }
  bool operator!=(const TerminalSize& other) const { return !(*this == other); }
};

// One slot as the live lines can show it: its whole line, and a short cell for a compact grid.
struct SlotLine {
  std::string full;       // "ttyUSB0  [#####---------------]  25% ..."
  std::string lead;       // the start of `full` that names the port, "ttyUSB0  "; may be empty
  std::string tail;       // after `full`, kept when the line is cut: " -- press Enter to resume"
  std::string shortTail;  // the tail in fewer words: " -- Enter resumes"; empty: none
  // Shorter ways to say `full`, from the longest: where `full` does not fit with its tail, the
  // first that does with the tail or the short tail is shown (the cause and the action kept),
  // else the first that fits alone (what went wrong kept before how to resume), else the first
  // of `barest` with a tail or alone, else the shortest cut before the tail.
  std::vector<std::string> shorter;
  std::vector<std::string> barest;  // shorter still, saying what to do and not why
  // Words the final drawing never breaks across rows: the serial value with its name
  // ("serial 00:1B:C5:0C:30:05"); empty: none.
  std::string together;
  std::string cell;  // "ttyUSB0 25%"
  station::SlotState state = station::SlotState::Waiting;
};

// Whether the operator has to look at the slot (it stopped on its own or cannot go on).
bool NeedsAttention(station::SlotState state);

// How many columns a live line may take on a terminal of `size` (80x24 when unknown): one less
// than its width, so that no terminal wraps it.
std::size_t LiveLineColumns(TerminalSize size);

// The live lines for a terminal of `size` (80x24 when unknown): every line is cut to one column
// less than the width, so no terminal wraps it (a slot's tail stays, its text is cut before), and
// there are fewer lines than rows, so nothing scrolls out of reach of the redraw. One line per slot
// while they fit, then the totals. With more slots than that: a grid of cells, with whole lines
// below it for the slots that need attention as far as rows remain; with more still: the slots that
// need attention and a line of how many slots are in each state.
// `whole`: the final drawing, which nothing redraws, so it may take more rows: each slot's line
// whole (`full` and its tail), broken at words where it is too long, its later rows starting
// below the text after the `lead`.
std::vector<std::string> LayoutLiveLines(const std::vector<SlotLine>& slots,
                                         const std::string& totals, TerminalSize size,
                                         bool whole = false);

// The columns of a cell's state ("flashing", " 45%", "ok #1234"), the same for every state so
// that the grid keeps its shape as states change.
constexpr std::size_t CellStateColumns = 8;

}  // namespace uartburn::cli
