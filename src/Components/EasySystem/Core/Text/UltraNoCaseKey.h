#pragma once

// A text that hashes and compares without regard to case, as QString::compare with
// Qt::CaseInsensitive does (each character folded on its own, a surrogate pair as one), so
// a table of names or addresses finds "Song.MP3" under "song.mp3" without a folded copy.

#include <QHashFunctions>
#include <QString>

struct TUltraNoCaseKey {
  QString Text;
  bool operator==(const TUltraNoCaseKey &other) const {
    return Text.compare(other.Text, Qt::CaseInsensitive) == 0;
  }
};

inline size_t qHash(const TUltraNoCaseKey &key, size_t seed = 0) {
  quint64 h = seed;
  const QChar *at = key.Text.constData();
  const QChar *end = at + key.Text.size();
  while (at < end) {
    const char16_t u = at->unicode();
    char32_t folded;
    if (u < 0x80) { // mostly ASCII, where folding is lowering
      folded = u >= u'A' && u <= u'Z' ? u + 32 : u;
      ++at;
    } else if (at->isHighSurrogate() && at + 1 < end && at[1].isLowSurrogate()) {
      folded = QChar::toCaseFolded(QChar::surrogateToUcs4(at[0], at[1]));
      at += 2;
    } else {
      folded = QChar::toCaseFolded(char32_t(u));
      ++at;
    }
    h = h * 31 + folded;
  }
  // The table picks buckets by the low bits, which the sum alone hardly varies between
  // texts that differ in their last characters ("Key12", "Key21"): mix every bit in.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return size_t(h);
}
