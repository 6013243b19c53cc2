/*
 * Albums and artists as catalogue rows. Each setter keeps the row's Title in step with its name.
 * An album looks up its artist by id when asked. Compare orders rows by the owner's sort mode,
 * either by id or by name with case folded.
 */
#include "library/VynAlbumItems.h"

#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "library/VynMediaGroups.h"
#include "library/VynMediaManager.h"
#include "library/VynRefItems.h"

// ---- TVynAlbumItem ----

TVynAlbumItem::TVynAlbumItem(TUltraLinkObject *owner) : TVynMediaCatalogObject(owner) {
  InitSortedByName();
}

TVynAlbumItem::~TVynAlbumItem() {
  // Tidies the album references that resolved to this album before the album is freed.
  backRefs_.Release();
}

void TVynAlbumItem::SetAlbumName(const QString &name) {
  albumName_ = name;
  SetTitle(name);
}

TVynArtistItem *TVynAlbumItem::GetArtistItem() {
  // An ArtistId of 0 or less means no artist. Any other id is looked up in the manager's Artists
  // group, with artist_ as the cache.
  return ArtistId > 0 ? FindCached(artist_, ArtistId, &TVynMediaManager::GetArtists) : nullptr;
}

QString TVynAlbumItem::NameKey() const {
  // Appending the padded artist id lets albums with the same name still differ and sort by their
  // artist.
  return albumName_ + TUltraSysUtils::ZeroPad(ArtistId);
}

qint32 TVynAlbumItem::Compare(const TUltraLinkObject *other) const {
  auto *album = dynamic_cast<const TVynAlbumItem *>(other);
  // For an object that is not an album, MinInt is returned, which never counts as equal.
  if (album == nullptr)
    return MinInt;
  return CompareInSortMode(AlbumId, album->AlbumId, [&] {
    return ArtistId > 0 ? UltraCompareTextNoCase(NameKey(), album->NameKey())
                        : UltraCompareTextNoCase(albumName_, album->albumName_);
  });
}

// ---- TVynArtistItem ----

TVynArtistItem::TVynArtistItem(TUltraLinkObject *owner) : TVynMediaCatalogObject(owner) {
  InitSortedByName();
}

void TVynArtistItem::SetArtistName(const QString &name) {
  if (name == artistName_)
    return;
  artistName_ = name;
  SetTitle(name);
}

qint32 TVynArtistItem::Compare(const TUltraLinkObject *other) const {
  auto *artist = dynamic_cast<const TVynArtistItem *>(other);
  if (artist == nullptr)
    return MinInt;
  // In modes 0 to 2 the type difference is checked first, so artists of different types never
  // compare by id or name.
  const qint32 types = qint32(ArtistType) - qint32(artist->ArtistType);
  switch (SortMode()) {
  case 0:
    return types != 0 ? types : VynCompareIds(ArtistId, artist->ArtistId);
  case 1:
    return types != 0 ? types : UltraCompareTextNoCase(artistName_, artist->artistName_);
  case 2:
    if (ArtistId == artist->ArtistId)
      return 0;
    return types != 0 ? types : VynCompareIds(ArtistId, artist->ArtistId);
  case 3:
    if (const int names = UltraCompareTextNoCase(artistName_, artist->artistName_); names != 0)
      return names;
    // In mode 3 the type difference breaks a tie only when this artist's type is not aitNone;
    // otherwise equal names compare equal.
    return ArtistType != aitNone ? types : 0;
  default:
    return MinInt;
  }
}
