#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace uartburn::stationui {

// Where a translation allows a line to break inside a run of Chinese characters, which is
// otherwise kept whole (a zero-width space, not shown).
inline constexpr char16_t BreakMark = u'\u200B';

// `text` in lines of at most `width` pixels, each paragraph ('\n') on lines of its own. Lines
// break at a space (not after a number: "10.0 秒", "4 个" stay together), after Chinese
// punctuation, before an opening bracket and at a BreakMark; so a Chinese word (电路板) and a
// value (a MAC address, a path, a number with its unit) are never cut while they fit. A piece
// too wide for a line is cut between characters, never leaving one character alone on the
// last line; `cut`, where given, says whether one was.
QStringList WrapText(const QFontMetrics& metrics, const QString& text, int width,
                     bool* cut = nullptr);

// `text` as a person reads it: without its BreakMarks.
QString WithoutBreakMarks(QString text);

}  // namespace uartburn::stationui
