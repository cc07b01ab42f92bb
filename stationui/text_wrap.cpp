#include "stationui/text_wrap.h"

#include <vector>

namespace uartburn::stationui {
namespace {

// A line may break after these: spaces, and the punctuation that closes a phrase.
bool BreaksAfter(QChar c) {
  return c.isSpace() || QStringLiteral(",.;:!?)]}—-/，。；：！？、）】」』").contains(c);
}

// A line may break before an opening bracket.
bool BreaksBefore(QChar c) {
  return QStringLiteral("([{（【「『").contains(c);
}

bool Ideograph(QChar c) {
  return c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF;
}

// The paragraph in pieces that are not broken inside when they fit.
std::vector<QString> Pieces(const QString& paragraph) {
  std::vector<QString> pieces;
  QString piece;
  for (int i = 0; i < paragraph.size(); ++i) {
    const QChar c = paragraph[i];
    if (BreaksBefore(c) && !piece.trimmed().isEmpty()) {
      pieces.push_back(piece);
      piece.clear();
    }
    piece += c;
    const bool last = i + 1 == paragraph.size();
    // Punctuation followed by more punctuation ("）：") stays with it.
    if (BreaksAfter(c) && !last && !BreaksAfter(paragraph[i + 1])) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.isEmpty()) pieces.push_back(piece);
  return pieces;
}

// How many characters of `text` fit in `width`; at least one.
int FittingPrefix(const QFontMetrics& metrics, const QString& text, int width) {
  int n = 1;
  while (n < text.size() && metrics.horizontalAdvance(text.left(n + 1)) <= width) ++n;
  return n;
}

void WrapParagraph(const QFontMetrics& metrics, const QString& paragraph, int width,
                   QStringList& lines) {
  QString line;
  const auto fits = [&](const QString& text) {
    return metrics.horizontalAdvance(text.trimmed()) <= width;
  };
  for (const QString& piece : Pieces(paragraph)) {
    if (fits(line + piece)) {
      line += piece;
      continue;
    }
    if (!line.trimmed().isEmpty()) lines << line.trimmed();
    line = piece;
    // A piece wider than a line is cut between characters, the rest going on.
    while (!fits(line)) {
      const QString text = line.trimmed();
      int n = FittingPrefix(metrics, text, width);
      // Never one character alone after the cut: it goes with one more.
      if (text.size() - n == 1 && n > 1) --n;
      lines << text.left(n);
      line = text.mid(n);
    }
  }
  if (!line.trimmed().isEmpty()) lines << line.trimmed();
  // A last line of one Chinese character takes the previous line's last character with it,
  // or its last word ("USB 线", not "线" alone).
  if (lines.size() >= 2 && lines.last().size() == 1 && Ideograph(lines.last()[0])) {
    QString& before = lines[lines.size() - 2];
    const int space = static_cast<int>(before.lastIndexOf(' '));
    QString moved, kept;
    if (before.size() > 2 && Ideograph(before.back())) {
      moved = before.right(1);
      kept = before.left(before.size() - 1);
    } else if (space > 0) {
      moved = before.mid(space + 1) + ' ';
      kept = before.left(space).trimmed();
    }
    if (!kept.isEmpty() && metrics.horizontalAdvance(moved + lines.last()) <= width) {
      lines.last().prepend(moved);
      before = kept;
    }
  }
}

}  // namespace

QStringList WrapText(const QFontMetrics& metrics, const QString& text, int width) {
  QStringList lines;
  if (text.isEmpty()) return lines;
  for (const QString& paragraph : text.split('\n')) {
    const int before = static_cast<int>(lines.size());
    WrapParagraph(metrics, paragraph, width, lines);
    if (lines.size() == before) lines << QString();  // an empty paragraph keeps its line
  }
  return lines;
}

}  // namespace uartburn::stationui
