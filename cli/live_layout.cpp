/*
 * Lays out slot lines for a terminal of a given size and keeps no state between calls.
 * LayoutLiveLines sets the row and column limits, then picks a picture by how many rows the slots
 * need: a line for each slot, a grid of cells with attention lines below it, or attention lines
 * with a count of states. Every line it returns goes through one last cut to the column limit, so
 * the choices before it decide which text survives.
 */
#include "cli/live_layout.h"

#include <algorithm>
#include <string_view>

#include "cli/terminal_text.h"

namespace uartburn::cli {
namespace {

using station::SlotState;

constexpr TerminalSize DefaultSize{80, 24};
constexpr std::size_t CellGap = 2;
// Where a slot's text is cut to keep its tail: the mark, and how much text must stay before it.
constexpr std::string_view CutMark = "...";
constexpr std::size_t MinimumCutText = 20;

// The order of the states in the line of counts.
constexpr SlotState CountedStates[] = {
    SlotState::Flashing,       SlotState::Waiting, SlotState::Passed,
    SlotState::Failed,         SlotState::Paused,  SlotState::PortMissing,
    SlotState::RecordsFailing, SlotState::Stopped, SlotState::Done};

// The state's event name, in words: "port missing".
std::string CountWord(SlotState state) {
  std::string word = station::SlotStateName(state);
  std::replace(word.begin(), word.end(), '_', ' ');
  return word;
}

// Gives, for example, "30 slots: 21 flashing, 9 failed (4 more need attention)". A state missing
// from CountedStates would show only in the total.
std::string StateCounts(const std::vector<SlotLine>& slots, std::size_t attentionLeftOut) {
  std::string text = std::to_string(slots.size()) + " slots:";
  const char* separator = " ";
  for (SlotState state : CountedStates) {
    const auto n = std::count_if(slots.begin(), slots.end(),
                                 [state](const SlotLine& s) { return s.state == state; });
    if (n == 0) continue;
    text += separator + std::to_string(n) + " " + CountWord(state);
    separator = ", ";
  }
  if (attentionLeftOut > 0)
    text += " (" + std::to_string(attentionLeftOut) + " more need attention)";
  return text;
}

// A slot's line whole, in rows of at most `width` broken at words: the later rows start below
// the text after the port's name, or a little indented where the name takes half the width.
std::vector<std::string> WholeRows(const SlotLine& slot, std::size_t width) {
  std::string text = slot.full + slot.tail;
  if (TextColumns(text) <= width) return {text};
  // While the line is broken, the spaces of `together` are a character no line holds (its
  // text was made safe, without control characters).
  constexpr char Joint = '\x1F';
  // One byte replaces one byte, so `joined` is as long as `together` and can overwrite it in
  // place. Only its first occurrence is joined.
  std::string joined = slot.together;
  std::replace(joined.begin(), joined.end(), ' ', Joint);
  if (const std::size_t at = joined.empty() ? std::string::npos : text.find(slot.together);
      at != std::string::npos) {
    text.replace(at, joined.size(), joined);
  }
  const bool led = !slot.lead.empty() && text.rfind(slot.lead, 0) == 0;
  const std::size_t lead = led ? TextColumns(slot.lead) : 0;
  // With the lead "ttyUSB0  " (9 columns) later rows are indented by 9 at width 79, but by 2 at
  // width 15, where twice the lead is more than the width.
  const std::string wrapped = led ? WrapAfter(slot.lead, text.substr(slot.lead.size()), width,
                                              std::string(lead * 2 <= width ? lead : 2, ' '))
                                  : WrapToColumns(text, width, "  ");
  std::vector<std::string> rows;
  for (std::size_t at = 0; at <= wrapped.size();) {
    const std::size_t end = std::min(wrapped.find('\n', at), wrapped.size());
    rows.push_back(wrapped.substr(at, end - at));
    std::replace(rows.back().begin(), rows.back().end(), Joint, ' ');
    at = end + 1;
  }
  return rows;
}

}  // namespace

bool NeedsAttention(SlotState state) {
  return state == SlotState::Failed || state == SlotState::Paused ||
         state == SlotState::PortMissing || state == SlotState::RecordsFailing;
}

std::size_t LiveLineColumns(TerminalSize size) {
  if (size.columns <= 0 || size.rows <= 0) size = DefaultSize;
  return static_cast<std::size_t>(std::max(1, size.columns - 1));
}

std::vector<std::string> LayoutLiveLines(const std::vector<SlotLine>& slots,
                                         const std::string& totals, TerminalSize size, bool whole) {
  const std::size_t width = LiveLineColumns(size);
  // LiveLineColumns put the default into its own copy of the size, so the row count needs it here
  // too.
  if (size.columns <= 0 || size.rows <= 0) size = DefaultSize;
  // The cursor rests on the row below the lines.
  const std::size_t rows = static_cast<std::size_t>(std::max(1, size.rows - 1));
  std::vector<std::string> lines;
  const auto add = [&](const std::string& line) { lines.push_back(CutToColumns(line, width)); };
  const auto addSlot = [&](const SlotLine& slot) {
    if (whole) {
      for (const std::string& row : WholeRows(slot, width)) add(row);
      return;
    }
    const std::size_t tail = TextColumns(slot.tail);
    const auto fits = [&](const std::string& text, const std::string& after) {
      return TextColumns(text) + TextColumns(after) <= width;
    };
    const auto withTail = [&](const std::string& form) {
      if (fits(form, slot.tail)) return add(form + slot.tail), true;
      if (!slot.shortTail.empty() && fits(form, slot.shortTail))
        return add(form + slot.shortTail), true;
      return false;
    };
    // A slot with no shorter forms skips the tries without a tail and goes on to the cut at the
    // end.
    const bool shortens = !slot.shorter.empty() || !slot.barest.empty();
    std::vector<const std::string*> forms{&slot.full};
    for (const std::string& shorter : slot.shorter) forms.push_back(&shorter);
    // At width 79, a `full` of 70 columns fits neither its tail of 25 nor a short one of 17 (95
    // and 87), so a shorter form of 50 is shown with the whole tail (75).
    for (const std::string* form : forms) {
      if (withTail(*form)) return;
    }
    // What went wrong stays before how to resume.
    for (const std::string* form : forms) {
      if (tail > 0 && shortens && fits(*form, "")) return add(*form);
    }
    for (const std::string& form : slot.barest) {
      forms.push_back(&form);
      if (withTail(form)) return;
      if (tail > 0 && fits(form, "")) return add(form);
    }
    const std::string& shortest = *forms.back();
    // At width 79 a tail of 25 leaves 51 columns of text before the mark. At width 40 it leaves
    // fewer than 20, so the joined line is simply cut at its end. The test also keeps the unsigned
    // subtraction below from wrapping round.
    if (tail == 0 || tail + MinimumCutText > width) {
      add(shortest + slot.tail);
    } else {
      add(CutToColumns(shortest, width - tail - CutMark.size()) + std::string(CutMark) + slot.tail);
    }
  };

  // Totals need a second row, so slotRows is at least 1 and `slotRows - 1` below cannot wrap
  // round.
  const bool withTotals = !totals.empty() && rows >= 2;
  const std::size_t slotRows = rows - (withTotals ? 1 : 0);
  if (slots.size() <= slotRows) {
    for (const SlotLine& slot : slots) addSlot(slot);
  } else {
    std::size_t cellWidth = 0;
    for (const SlotLine& slot : slots) cellWidth = std::max(cellWidth, TextColumns(slot.cell));
    // The last cell has no gap after it, hence the gap added to the width: at width 79, cells of
    // 16 give 81 / 18 = 4 to a line. The lower bound of 1 covers a cell wider than the line and
    // keeps the next division from zero.
    const std::size_t perLine = std::max<std::size_t>(1, (width + CellGap) / (cellWidth + CellGap));
    const std::size_t gridRows = (slots.size() + perLine - 1) / perLine;
    std::vector<const SlotLine*> attention;
    for (const SlotLine& slot : slots) {
      if (NeedsAttention(slot.state)) attention.push_back(&slot);
    }
    if (gridRows <= slotRows) {
      for (std::size_t row = 0; row < gridRows; ++row) {
        std::string line;
        for (std::size_t i = row * perLine; i < std::min(slots.size(), (row + 1) * perLine); ++i) {
          if (!line.empty()) line.append(CellGap, ' ');
          line += FitToColumns(slots[i].cell, cellWidth);
        }
        // For a line of blanks the search gives npos, and npos + 1 is 0, so the whole line is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        add(line);
      }
      for (std::size_t i = 0; i < attention.size() && lines.size() < slotRows; ++i)
        addSlot(*attention[i]);
    } else {
      // One row is kept for the counts: with 22 slot rows and 30 slots needing attention, 21 are
      // shown and 9 are reported as left out.
      const std::size_t shown = std::min(attention.size(), slotRows - 1);
      for (std::size_t i = 0; i < shown; ++i) addSlot(*attention[i]);
      add(StateCounts(slots, attention.size() - shown));
    }
  }
  if (withTotals) add(totals);
  return lines;
}

}  // namespace uartburn::cli
