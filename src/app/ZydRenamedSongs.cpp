/*
 * Keeps the pending renames in memory and mirrors them to file_ after each change. Load reads them
 * back at start, Renaming adds a pair and writes, and NotRenamed, Settled and ListWritten remove
 * pairs; Settled also gives the rest a list number. Write rewrites the whole list, or removes the
 * file once the list is empty. The list number is never written, so a pair read by Load keeps 0
 * until Settled sets it.
 */
#include "app/ZydRenamedSongs.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/Storage/UltraStream.h"

#include <QFile>
#include <algorithm>

void TZydRenamedSongs::Load() {
  renames_.clear();
  if (!QFile::exists(file_))
    return;
  TUltraStream stream;
  try {
    if (!stream.OpenForRead(file_))
      return;
  } catch (const EUltraException &e) {
    DebugTrace(QStringLiteral("TZydRenamedSongs: %1 not read: %2").arg(file_, e.Message()));
    return;
  }
  // The count is a hint: a pair takes at least its two 4-byte lengths.
  const qint64 count = std::min<qint64>(stream.ReadInteger(), stream.BytesLeft() / 8);
  for (qint64 i = 0; i < count && !stream.Damaged() && !stream.ReadPastEnd(); ++i) {
    TRename rename;
    rename.From = stream.ReadString();
    rename.To = stream.ReadString();
    // A pair cut short by damage or by the end, or one with an empty final name, is dropped, and
    // the loop's next check then stops reading.
    if (!stream.Damaged() && !stream.ReadPastEnd() && !rename.From.isEmpty())
      renames_.push_back(std::move(rename));
  }
}

QString TZydRenamedSongs::Renamed(const QString &file) const {
  for (const TRename &rename : renames_)
    if (rename.From == file)
      return rename.To;
  return {};
}

bool TZydRenamedSongs::Renaming(const QString &file, const QString &to, quint64 list) {
  // An earlier pair of the same final name goes first, so each final name has at most one pair and
  // Renamed finds the newest.
  NotRenamed(file);
  renames_.push_back({file, to, list});
  if (Write())
    return true;
  DebugTrace(QStringLiteral("TZydRenamedSongs: %1 not written").arg(file_));
  return false;
}

void TZydRenamedSongs::NotRenamed(const QString &file) {
  std::erase_if(renames_, [&](const TRename &rename) { return rename.From == file; });
}

void TZydRenamedSongs::Settled(const QSet<QString> &used, quint64 list) {
  std::erase_if(renames_, [&](const TRename &rename) { return !used.contains(rename.From); });
  for (TRename &rename : renames_)
    rename.List = list;
  Write();
}

void TZydRenamedSongs::ListWritten(quint64 list) {
  // Only pairs whose list number is at or below the written one go, and nothing is written when
  // none went: with pairs of lists 3 and 5, ListWritten(4) drops the first.
  if (std::erase_if(renames_, [list](const TRename &rename) { return rename.List <= list; }) > 0)
    Write();
}

bool TZydRenamedSongs::Write() const {
  if (renames_.empty())
    return !QFile::exists(file_) || QFile::remove(file_);
  TUltraStream stream;
  if (!stream.OpenForWrite(file_))
    return false;
  stream.WriteInteger(qint32(renames_.size()));
  for (const TRename &rename : renames_) {
    stream.WriteString(rename.From);
    stream.WriteString(rename.To);
  }
  return stream.Commit();
}
