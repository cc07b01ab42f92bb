#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace uartburn::stationui {

// `text` in lines of at most `width` pixels, each paragraph ('\n') on lines of its own. Lines
// break after a space or a punctuation mark (Chinese as well as Latin), so that a Chinese word
// such as 电路板 is not cut; a run too wide for a line is cut between characters, never
// leaving one character alone on the last line.
QStringList WrapText(const QFontMetrics& metrics, const QString& text, int width);

}  // namespace uartburn::stationui
