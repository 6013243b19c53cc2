#include "library/model/VynMediaGroups.h"

#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "library/model/VynMediaManager.h"

// ---- TVynAllFileLinks ----

int TVynAllFileLinks::IndexOfFileName(const QString &fileName) const {
  TVynFileItem *file = FindByExactPath(fileName);
  if (file == nullptr)
    return -1;
  // The list is sorted by name key, so the file is usually where a search puts it; a
  // list left unsorted by a change in place is walked instead.
  const int found = FindSorted(file);
  return found >= 0 && Items(found) == file ? found : IndexOf(file);
}

int TVynAllFileLinks::AddFile(std::unique_ptr<TVynFileItem> &file) {
  if (!file)
    return -1;
  const QString fileName = file->FileName();
  const int index = Add(file);
  // An equal file already held (File stays with the caller) is counted already.
  if (!file)
    CountAddedFile(TUltraSysUtils::ExistingFileSize(fileName));
  return index;
}

int TVynAllFileLinks::AddFile(std::unique_ptr<TVynFileItem> &file, qint64 diskSize) {
  if (!file)
    return -1;
  const int index = Add(file);
  if (!file)
    CountAddedFile(diskSize);
  return index;
}

void TVynAllFileLinks::CountAddedFile(qint64 diskSize) {
  if (diskSize < 0)
    return;
  if (TotalSize > 0) {
    SetTotalSize(TotalSize + diskSize);
  } else {
    CountTotalSize();
    if (TotalSize > 0 && OnTotalSizeChanged)
      OnTotalSizeChanged(this);
  }
}

void TVynAllFileLinks::CountTotalSize() {
  qint64 sum = 0;
  for (int i = 0; i < Count(); ++i) {
    TVynFileItem *file = GetFileItem(i);
    const qint64 size = file ? TUltraSysUtils::ExistingFileSize(file->FileName()) : -1;
    if (size > 0)
      sum += size;
  }
  if (sum > 0)
    TotalSize = sum;
}

qint64 TVynAllFileLinks::GetTotalSize() {
  if (TotalSize <= 0)
    CountTotalSize();
  return TotalSize;
}

void TVynAllFileLinks::SetTotalSize(qint64 size) {
  if (size == TotalSize)
    return;
  TotalSize = size;
  if (OnTotalSizeChanged)
    OnTotalSizeChanged(this);
}

void TVynAllFileLinks::DoDeleting(int index) {
  TVynIdentifiedGroup::DoDeleting(index);
  TVynFileItem *file = GetFileItem(index);
  if (const qint64 size = file ? TUltraSysUtils::ExistingFileSize(file->FileName()) : -1; size >= 0)
    SetTotalSize(GetTotalSize() - size);
}

void TVynAllFileLinks::LoadGroupBlock(TUltraStream &stream) {
  if (stream.ReadInteger() == 2)
    TotalSize = stream.ReadInt64();
}

void TVynAllFileLinks::SaveGroupBlock(TUltraStream &stream) {
  stream.WriteInteger(2);
  stream.WriteInt64(TotalSize);
}

// ---- TVynAllDirectoryLinks ----

int TVynAllDirectoryLinks::IndexOfDirectory(const QString &dirTitle,
                                            const QString &directory) const {
  auto &group = *const_cast<TVynAllDirectoryLinks *>(this);
  TVynDirectoryItem probe(&group);
  VynFillUnlisted(probe, group, [&](TVynDirectoryItem &item) {
    item.SetDirTitle(dirTitle);
    item.SetDirectory(directory);
  });
  const int found = Find(&probe);
  return found >= 0 ? found : -1;
}

// ---- TVynAllAlbumLinks ----

int TVynAllAlbumLinks::IndexOfAlbum(qint32 artistId, const QString &albumName) const {
  auto &group = *const_cast<TVynAllAlbumLinks *>(this);
  TVynAlbumItem probe(&group);
  VynFillUnlisted(probe, group, [&](TVynAlbumItem &item) {
    item.ArtistId = artistId;
    item.SetAlbumName(albumName);
  });
  const int found = Find(&probe);
  return found >= 0 ? found : -1;
}

// ---- TVynAllArtistLinks ----

int TVynAllArtistLinks::IndexOfArtist(const QString &artistName, TVynArtistItemType artistType) {
  // The artist that the name-first comparison (sort mode 3) calls equal: the one of that
  // name and type, or for aitNone of that name and any type. The group is kept in type-
  // then-name order (mode 1), so a search in mode 3 could pass it by; a search in the
  // group's own order per type finds it.
  TVynArtistItem probe(this);
  VynFillUnlisted(probe, *this, [&](TVynArtistItem &item) { item.SetArtistName(artistName); });
  int best = -1;
  for (TVynArtistItemType type : {aitNone, aitInternet, aitLocalFile}) {
    if (artistType != aitNone && type != artistType)
      continue;
    probe.ArtistType = type;
    const int found = FindSorted(&probe);
    if (found >= 0 && (best < 0 || found < best))
      best = found;
  }
  return best;
}

int TVynAllArtistLinks::AddArtist(std::unique_ptr<TVynArtistItem> &artist) {
  SetTag(1);
  return Add(artist);
}
