#pragma once

// The download job's slice plan: which byte ranges of the target file each mirror fetches.
// It knows ranges and the mirrors' progress only (no connection, file or server), so its
// rules are tested as tables. The job keeps the plan in a TUltraDownSliceItem list
// (UltraMultiDownloadParts.h): each slice is (Start, Size) with Downloaded bytes done from
// Start.

#include <QList>
#include <QtGlobal>

class TUltraDownSliceItem;

// A byte range: Length bytes from Start.
struct TUltraByteRange {
  qint64 Start = 0;
  qint64 Length = 0;
  qint64 End() const { return Start + Length; }
  bool operator==(const TUltraByteRange &) const = default;
};

namespace UltraSlicePlan {

// The first plan of a file of FileSize bytes over Count mirrors: equal parts, the last one
// taking the rest. PlayPartSize above 0 (playing while it downloads): with more than two
// mirrors and room for it, each mirror's part is PlayPartSize and the last one takes the
// rest, so the start of the file comes first. Empty for Count below 1.
QList<TUltraByteRange> Split(qint64 FileSize, int Count, qint64 PlayPartSize);

// The ranges of the slices not done yet, in order.
QList<TUltraByteRange> Missing(const TUltraDownSliceItem &Slices);

// The bytes done over every slice.
qint64 Done(const TUltraDownSliceItem &Slices);

// Every slice is done.
bool Full(const TUltraDownSliceItem &Slices);

// The bytes done from the first slice's start up to the first gap.
qint64 Contiguous(const TUltraDownSliceItem &Slices);

// Slices that can describe a file of Size bytes (none for an unknown size, below 0): each
// inside 0..Size and done no further than its own size, in ascending order without
// overlapping (so that no sum over them passes Size).
bool Fit(const TUltraDownSliceItem &Slices, qint64 Size);

// The index of the first of Missing that touches none of Busy (the ranges of mirrors still
// fetching or waiting to); ranges that only meet at an end count as touching. -1 when each
// one does.
int FirstFree(const QList<TUltraByteRange> &Missing, const QList<TUltraByteRange> &Busy);

} // namespace UltraSlicePlan
