#pragma once

// Albums and artists: catalogue rows of the library. An album lists its songs by song
// references, an artist its albums by album references; both live in the manager's
// Albums and Artists groups.

#include "library/VynMediaCenterTypes.h"
#include "library/VynMediaItem.h"

class TVynArtistItem;
class TVynRefAlbumItem;

class TVynAlbumItem : public TVynMediaCatalogObject {
  ULTRA_CLASS(TVynAlbumItem)
  explicit TVynAlbumItem(TUltraLinkObject *owner = nullptr);
  // Deletes every album reference that is a child of a list and makes the others forget
  // the album.
  ~TVynAlbumItem() override;

  qint32 AlbumId = 0;
  qint32 ArtistId = 0;

  const QString &AlbumName() const { return albumName_; }
  // Also sets the catalogue Title.
  void SetAlbumName(const QString &name);

  // The artist of ArtistId, looked up and cached; nullptr.
  TVynArtistItem *GetArtistItem();

  // The album references that resolved to this album.
  TVynBackRefs<TVynRefAlbumItem> &BackRefs() { return backRefs_; }

  // Mode 0: AlbumId minus the other's. Mode 1: AlbumName + ZeroPad(ArtistId) of both when
  // this album's ArtistId is above 0, else the bare names, ASCII letters folded. Other
  // modes: MinInt.
  qint32 Compare(const TUltraLinkObject *other) const override;

private:
  QString NameKey() const;

  QString albumName_;
  TVynArtistItem *artist_ = nullptr;
  TVynBackRefs<TVynRefAlbumItem> backRefs_;
};

class TVynArtistItem : public TVynMediaCatalogObject {
  ULTRA_CLASS(TVynArtistItem)
  explicit TVynArtistItem(TUltraLinkObject *owner = nullptr);

  qint32 ArtistId = 0;
  TVynArtistItemType ArtistType = aitLocalFile;

  const QString &ArtistName() const { return artistName_; }
  // A different name also sets the catalogue Title.
  void SetArtistName(const QString &name);

  // By the owner's sort mode, with names compared with ASCII letters folded:
  //   0  type difference, then ArtistId minus the other's
  //   1  type difference, then the names
  //   2  0 for equal identifiers, else the type difference, else ArtistId minus the other's
  //   3  the names; when equal and this type is not aitNone, the type difference
  //   other modes: MinInt
  qint32 Compare(const TUltraLinkObject *other) const override;

private:
  QString artistName_;
};
