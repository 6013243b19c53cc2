#pragma once

// The download job's rules about its sources (URLs): an answer for a file of another size,
// or a refusal that asking again does not change (RefusedForGood), makes its URL bad (never
// used again, nor followed by another mirror, nor asked for the size again); a source that
// answers a range with the whole file ignores ranges; when every source that is not bad
// ignores ranges, the job fetches the file over one connection from byte 0 (SingleSource).

#include <QSet>
#include <QString>

class TUltraMultiDownloadUrlItem;
class TUltraDownloadFileItem;

class TUltraDownloadSources {
public:
  bool SingleSource = false; // one connection from byte 0 (no source serves ranges)

  // A new start: every source is good again.
  void Reset();
  // Takes what a failed connection's answer told of its URL.
  void Judge(const QString &Url, const TUltraDownloadFileItem &Failed);
  bool Bad(const QString &Url) const { return bad_.contains(Url); }
  // Every source of Mirrors ignores ranges or is bad, and one at least is not bad.
  bool EveryOneIgnoresRanges(const TUltraMultiDownloadUrlItem &Mirrors) const;
  // The URL of the first of the first Count mirrors whose URL is not bad; empty when none.
  QString FirstGood(const TUltraMultiDownloadUrlItem &Mirrors, int Count) const;

private:
  QSet<QString> bad_;     // URLs that answered for another file, or refused for good
  QSet<QString> noRange_; // URLs that answered a range with the whole file
};
