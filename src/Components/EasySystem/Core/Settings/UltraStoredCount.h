#pragma once

// A list's count read from a file is a hint, never a loop bound. The entries worth reading
// are the indexes 0 to StoredListCount - 1: the stored count, held to 0 .. Cap and to
// Present, the keys or sections the file has for the list (each entry needs one), so a
// count with nothing behind it costs nothing and a list never grows past Cap.

#include <QtGlobal>
#include <algorithm>

inline constexpr qint32 kMostStoredListItems = 10000;

inline qint32 StoredListCount(qint64 Stored, qint64 Present, qint32 Cap = kMostStoredListItems) {
  return qint32(std::clamp<qint64>(std::min(Stored, Present), 0, Cap));
}
