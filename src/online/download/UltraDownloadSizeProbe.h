#pragma once

// The download job's size probe: which mirrors are asked for the file's size. A batch asks
// up to five mirrors not asked before, one per host (scheme, name and port); a mirror
// skipped for its host comes in a later batch, so the job fails for want of a size only
// once every mirror was asked. A mirror of a source known bad (one that refused for good,
// say) is not asked again.

#include <QList>
#include <QSet>

class TUltraDownloadSources;
class TUltraMultiDownloadUrlItem;

class TUltraDownloadSizeProbe {
public:
  static constexpr int MaxBatch = 5;

  // Forgets which mirrors were asked (a new requiring phase).
  void Reset() { asked_.clear(); }
  // The next batch among the mirrors of Mirrors (their connections take their URLs) whose
  // URL Sources does not hold bad; they count as asked from now on. Empty when nobody is
  // left to ask.
  const QList<int> &NextBatch(const TUltraMultiDownloadUrlItem &Mirrors,
                              const TUltraDownloadSources &Sources);
  // Another mirror of the running batch than Mirror may still answer (it has retries left
  // below MaxRetry and is busy, waiting for its retry or for its close).
  bool Pending(const TUltraMultiDownloadUrlItem &Mirrors, const TUltraMultiDownloadUrlItem *Mirror,
               int MaxRetry) const;

private:
  QSet<int> asked_;   // mirrors asked for the size since the requiring began
  QList<int> batch_;  // the mirrors of the running batch
};
