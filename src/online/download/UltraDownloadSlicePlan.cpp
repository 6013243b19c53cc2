/*
 * Plain arithmetic over byte ranges and the job's slice list. Split makes the first plan; Missing,
 * Done, Full and Contiguous read progress; Fit checks slices read back against a size; and
 * FirstFree picks a missing range that no busy mirror touches.
 */
#include "online/download/UltraDownloadSlicePlan.h"

#include "online/download/UltraMultiDownloadParts.h"

namespace UltraSlicePlan {

QList<TUltraByteRange> Split(qint64 fileSize, int count, qint64 playPartSize) {
  QList<TUltraByteRange> parts;
  if (count < 1)
    return parts;
  // For 10 bytes over 3 mirrors this gives part 3 and rest 1, so (0,3), (3,3), (6,4). With
  // PlayPartSize 2, 2*3 <= 10 holds, giving (0,2), (2,2), (4,6).
  qint64 part = fileSize / count;
  qint64 rest = fileSize % count;
  if (playPartSize > 0 && count > 2 && playPartSize * count <= fileSize) {
    part = playPartSize;
    rest = fileSize - part * count;
  }
  qint64 offset = 0;
  for (int i = 0; i < count; ++i) {
    const qint64 length = i == count - 1 ? part + rest : part;
    parts.append({offset, length});
    offset += length;
  }
  return parts;
}

QList<TUltraByteRange> Missing(const TUltraDownSliceItem &slices) {
  QList<TUltraByteRange> missing;
  for (int i = 0; i < slices.Count(); ++i) {
    const TUltraDownSliceItem *s = slices.GetItem(i);
    if (s->Downloaded < s->Size)
      missing.append({s->Start + s->Downloaded, s->Size - s->Downloaded});
  }
  return missing;
}

qint64 Done(const TUltraDownSliceItem &slices) {
  qint64 sum = 0;
  for (int i = 0; i < slices.Count(); ++i)
    sum += slices.GetItem(i)->Downloaded;
  return sum;
}

bool Full(const TUltraDownSliceItem &slices) {
  for (int i = 0; i < slices.Count(); ++i)
    if (slices.GetItem(i)->Downloaded < slices.GetItem(i)->Size)
      return false;
  return true;
}

qint64 Contiguous(const TUltraDownSliceItem &slices) {
  if (slices.Count() == 0)
    return 0;
  // Counting starts at the first slice's Start, not 0. It stops after the first slice whose done
  // bytes end short of the next Start, so (0,10 done 10), (10,10 done 4), (20,10 done 10) gives
  // 14.
  qint64 size = slices.GetItem(0)->Start;
  for (int i = 0; i < slices.Count(); ++i) {
    const TUltraDownSliceItem *s = slices.GetItem(i);
    size += s->Downloaded;
    const TUltraDownSliceItem *next = slices.GetItem(i + 1);
    if (next && s->Start + s->Downloaded < next->Start)
      break;
  }
  return size;
}

bool Fit(const TUltraDownSliceItem &slices, qint64 size) {
  qint64 end = 0;
  for (int i = 0; i < slices.Count(); ++i) {
    const TUltraDownSliceItem *s = slices.GetItem(i);
    // The equal-start test rejects a slice that shares its start with an empty slice before it,
    // which the overlap test lets through. The last test keeps each end within size.
    if (s->Size < 0 || s->Downloaded < 0 || s->Downloaded > s->Size || s->Start < end ||
        (i > 0 && s->Start == slices.GetItem(i - 1)->Start) || s->Start > size - s->Size)
      return false;
    end = s->Start + s->Size;
  }
  return true;
}

int FirstFree(const QList<TUltraByteRange> &missing, const QList<TUltraByteRange> &busy) {
  for (int u = 0; u < missing.size(); ++u) {
    const TUltraByteRange &m = missing[u];
    bool covered = false;
    for (const TUltraByteRange &b : busy)
      covered |= !(b.End() < m.Start || m.End() < b.Start);
    if (!covered)
      return u;
  }
  return -1;
}

} // namespace UltraSlicePlan
