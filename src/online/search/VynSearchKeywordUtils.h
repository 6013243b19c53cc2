#pragma once

// The keyword splitter behind every keyword test of the search support and the background
// link search. No state.

#include <QString>
#include <QStringList>

class TVynSearchKeywordUtils {
public:
  // Trimmed (characters up to the blank); then one leading "." and one trailing "." go,
  // and the rest is trimmed again.
  QString CleanKeyword(const QString &Text) const;
  // Appends the words of Text to List: the text is cut at each blank, "(", "+" or "-" but
  // its last character, and each part is cleaned by CleanKeyword (empty parts too).
  void SplitKeywords(const QString &Text, QStringList &List) const;
};
