#include "stationui/text_wrap.h"

#include <vector>

namespace uartburn::stationui {
namespace {

// A line may break after these, also where no space follows: the Chinese punctuation that
// closes a phrase. Latin punctuation breaks only at the space after it, so that the ':' of a
// MAC address, the '/' of a path and the '.' of a number keep their value whole.
bool ClosesPhrase(QChar c) {
  return QStringLiteral("，。；：！？、）】」』").contains(c);
}

// A line may break before an opening Chinese bracket.
bool OpensPhrase(QChar c) {
  return QStringLiteral("（【「『").contains(c);
}

bool Ideograph(QChar c) {
  return c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF;
}

// Whether a line may break between `paragraph[i]` and `paragraph[i + 1]`.
bool BreaksAfter(const QString& paragraph, int i) {
  const QChar c = paragraph[i], next = paragraph[i + 1];
  if (c == BreakMark) return true;
  if (c.isSpace()) {
    if (next.isSpace()) return false;  // at the last space of several
    // A number keeps the word after it: its unit, its measure word.
    int before = i;
    while (before > 0 && paragraph[before - 1].isSpace()) --before;
    if (before > 0 && paragraph[before - 1].isDigit()) return false;
    // A short number that ends the phrase stays with the word before it ("退出码 1").
    const QString rest = paragraph.mid(i + 1);
    return !(next.isDigit() && rest.size() <= 4 && !rest.contains(' '));
  }
  if (ClosesPhrase(c)) return !ClosesPhrase(next) && !next.isSpace();  // "）：" stays together
  return OpensPhrase(next) && !c.isSpace();
}

// The paragraph in the pieces that are not broken inside while they fit.
std::vector<QString> Pieces(const QString& paragraph) {
  std::vector<QString> pieces;
  QString piece;
  for (int i = 0; i < paragraph.size(); ++i) {
    if (paragraph[i] != BreakMark) piece += paragraph[i];
    if (i + 1 < paragraph.size() && BreaksAfter(paragraph, i) && !piece.trimmed().isEmpty()) {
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
                   QStringList& lines, bool& cut) {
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
      cut = true;
      const QString text = line.trimmed();
      int n = FittingPrefix(metrics, text, width);
      // Never one character alone after the cut: it goes with one more.
      if (text.size() - n == 1 && n > 1) --n;
      lines << text.left(n);
      line = text.mid(n);
    }
  }
  if (!line.trimmed().isEmpty()) lines << line.trimmed();
  // A last line of one Chinese character takes the previous line's last word with it
  // ("USB 线", not "线" alone), or, where that has none, its last character.
  if (lines.size() >= 2 && lines.last().size() == 1 && Ideograph(lines.last()[0])) {
    QString& before = lines[lines.size() - 2];
    const int space = static_cast<int>(before.lastIndexOf(' '));
    QString moved, kept;
    if (space > 0) {
      moved = before.mid(space + 1) + ' ';
      kept = before.left(space).trimmed();
    } else if (before.size() > 2 && Ideograph(before.back())) {
      moved = before.right(1);
      kept = before.left(before.size() - 1);
    }
    if (!kept.isEmpty() && metrics.horizontalAdvance(moved + lines.last()) <= width) {
      lines.last().prepend(moved);
      before = kept;
    }
  }
}

}  // namespace

QStringList WrapText(const QFontMetrics& metrics, const QString& text, int width, bool* cut) {
  QStringList lines;
  bool anyCut = false;
  if (!text.isEmpty()) {
    for (const QString& paragraph : text.split('\n')) {
      const int before = static_cast<int>(lines.size());
      WrapParagraph(metrics, paragraph, width, lines, anyCut);
      if (lines.size() == before) lines << QString();  // an empty paragraph keeps its line
    }
  }
  if (cut) *cut = anyCut;
  return lines;
}

QString WithoutBreakMarks(QString text) {
  return text.remove(QChar(BreakMark));
}

}  // namespace uartburn::stationui
