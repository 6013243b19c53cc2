/*
 * Keeps a song's file, artist and album as identifiers with lazily resolved pointers: each setter
 * drops its cached pointer, and the getters resolve it again through the media manager's groups.
 */
#include "library/VynSongItem.h"

#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "library/VynMediaGroups.h"
#include "library/VynMediaManager.h"
#include "library/VynRefItems.h"

TVynSongItem::TVynSongItem(TUltraLinkObject *owner) : TVynMediaItemObject(owner) {
  SetSorted(true);
}

TVynSongItem::~TVynSongItem() {
  backRefs_.Release();
}

void TVynSongItem::SetFileId(qint32 id) {
  // Setting the same identifier keeps the cached entity; any change drops it.
  if (id == fileId_)
    return;
  fileId_ = id;
  file_ = nullptr;
}

void TVynSongItem::SetArtistId(qint32 id) {
  if (id == artistId_)
    return;
  artistId_ = id;
  artist_ = nullptr;
}

void TVynSongItem::SetAlbumId(qint32 id) {
  if (id == albumId_)
    return;
  albumId_ = id;
  album_ = nullptr;
}

TVynFileItem *TVynSongItem::GetFileItem() {
  // An identifier of 0 or below skips the lookup and gives nullptr.
  return fileId_ > 0 ? FindCached(file_, fileId_, &TVynMediaManager::GetFiles) : nullptr;
}

TVynArtistItem *TVynSongItem::GetArtistItem() {
  return artistId_ > 0 ? FindCached(artist_, artistId_, &TVynMediaManager::GetArtists) : nullptr;
}

TVynAlbumItem *TVynSongItem::GetAlbumItem() {
  return albumId_ > 0 ? FindCached(album_, albumId_, &TVynMediaManager::GetAlbums) : nullptr;
}

QString TVynSongItem::GetArtistName() {
  TVynArtistItem *artist = GetArtistItem();
  return artist ? artist->ArtistName() : QString();
}

QString TVynSongItem::GetAlbumName() {
  TVynAlbumItem *album = GetAlbumItem();
  return album ? album->AlbumName() : QString();
}

QString TVynSongItem::GetFileName() {
  TVynFileItem *file = GetFileItem();
  return file ? file->FileName() : QString();
}

QString TVynSongItem::NameKey() const {
  // For title "Song", ArtistId 3 and AlbumId 12 the key is "Song" followed by ZeroPad(3) and
  // ZeroPad(12).
  return Title + TUltraSysUtils::ZeroPad(artistId_) + TUltraSysUtils::ZeroPad(albumId_);
}

qint32 TVynSongItem::Compare(const TUltraLinkObject *other) const {
  auto *song = dynamic_cast<const TVynSongItem *>(other);
  // A non-song compares as MinInt.
  if (song == nullptr)
    return MinInt;
  return CompareInSortMode(SongId, song->SongId, [&] {
    // Only this song's ArtistId picks the key form; the other song's key is built the same way
    // whatever its own ArtistId.
    return artistId_ > 0 ? UltraCompareTextNoCase(NameKey(), song->NameKey())
                         : UltraCompareTextNoCase(Title, song->Title);
  });
}
