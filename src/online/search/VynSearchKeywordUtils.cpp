/*
 * Turns typed text into search keywords. SplitKeywords cuts the text at its first separator on
 * each pass and sends every piece through CleanKeyword. CleanKeyword trims with TrimBlanks, drops
 * one dot at each end, then trims again, so " .abc. " becomes "abc".
 */
#include "online/search/VynSearchKeywordUtils.h"

namespace {

// Blanks and control characters off both ends.
QString TrimBlanks(const QString &text) {
  qsizetype start = 0, end = text.size();
  while (start < end && text[start].unicode() <= 0x20)
    ++start;
  while (end > start && text[end - 1].unicode() <= 0x20)
    --end;
  return text.mid(start, end - start);
}

bool IsSeparator(QChar c) {
  return c == u' ' || c == u'(' || c == u'+' || c == u'-';
}

} // namespace

QString TVynSearchKeywordUtils::CleanKeyword(const QString &Text) const {
  QString text = TrimBlanks(Text);
  if (text.isEmpty())
    return text;
  if (text.startsWith(u'.'))
    text.remove(0, 1);
  if (text.endsWith(u'.'))
    text.chop(1);
  return TrimBlanks(text);
}

void TVynSearchKeywordUtils::SplitKeywords(const QString &Text, QStringList &List) const {
  QString rest = Text;
  while (!rest.isEmpty()) {
    qsizetype at = -1;
    // The last character never splits: "word-" stays one keyword.
    for (qsizetype i = 0; i + 1 < rest.size() && at < 0; ++i)
      if (IsSeparator(rest[i]))
        at = i;
    if (at < 0) {
      List << CleanKeyword(rest);
      return;
    }
    // Empty pieces are kept. For example, "a  b" gives "a", then "" (the second blank sits at
    // index 0 of " b"), then "b".
    List << CleanKeyword(rest.left(at));
    rest.remove(0, at + 1);
  }
}
