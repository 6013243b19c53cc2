#pragma once

// Albums and artists: catalogue rows of the library. An album lists its songs by song
// references (ordered by title, songs of one title by SongId, so each song once), an
// artist its albums by album references (one album per name); both live in the manager's
// Albums and Artists groups.
//
// Album record: Integer version (1)  Integer AlbumId  String AlbumName  Integer ArtistId
//   String Genres  Date ReleaseDate  Integer ResAlbumId  String AlbumIntro
//   String CoverFileName; then the catalogue block; then the TUltraItemObject block.
// Artist record: Integer version (1)  Integer ArtistId  String ArtistName
//   Integer ArtistType; then the catalogue block; then the TUltraItemObject block.
// After loading, Title is AlbumName (ArtistName).
//
// An album's cover is that of TVynCoveredSongsCatalog (VynSongCatalogs.h) for its AlbumId.

#include "library/model/VynBlockPool.h"
#include "library/model/VynMediaCenterTypes.h"
#include "library/model/VynSongCatalogs.h"

#include <QDate>
#include <memory>

class TVynArtistItem;
class TVynRefAlbumItem;

class TVynAlbumItem : public TVynCoveredSongsCatalog, public TVynPooled<TVynAlbumItem> {
  ULTRA_CLASS(TVynAlbumItem)
  explicit TVynAlbumItem(TUltraLinkObject *owner = nullptr);
  // Deletes every album reference that is a child of a list and makes the others forget
  // the album.
  ~TVynAlbumItem() override;

  qint32 AlbumId = 0;
  qint32 ArtistId = 0;
  QDate ReleaseDate = QDate(1900, 1, 1); // the time of day is not kept
  qint32 ResAlbumId = 0;                 // of an outside song database, carried as it is
  QString Genres;
  QString AlbumIntro;

  const QString &AlbumName() const { return albumName_; }
  // Also sets the catalogue Title.
  void SetAlbumName(const QString &name);

  void Rename(const QString &newName) { SetAlbumName(newName); }
  // The artist of ArtistId in the Artists group now; nullptr.
  TVynArtistItem *GetArtistItem();

  // The album references that resolved to this album.
  TVynBackRefs<TVynRefAlbumItem> &BackRefs() { return backRefs_; }

  // Mode 0: AlbumId minus the other's. Mode 1: AlbumName + ZeroPad(ArtistId) of both when
  // this album's ArtistId is above 0, else the bare names, ASCII letters folded. Other
  // modes: MinInt.
  qint32 Compare(const TUltraLinkObject *other) const override;
  // The catalogue part, then the fields (CoverFileName through its setter).
  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

protected:
  qint32 CoverAlbumId() const override { return AlbumId; }

private:
  // Fills an empty Key with this item's name key.
  void NameKey(TVynKeyText &key) const;

  QString albumName_;
  TVynBackRefs<TVynRefAlbumItem> backRefs_;
};

class TVynArtistItem : public TVynMediaCatalogObject {
  ULTRA_CLASS(TVynArtistItem)
  explicit TVynArtistItem(TUltraLinkObject *owner = nullptr);
  // Notes VynNoteEntityGone.
  ~TVynArtistItem() override;

  qint32 ArtistId = 0;
  TVynArtistItemType ArtistType = aitLocalFile;

  const QString &ArtistName() const { return artistName_; }
  // A different name also sets the catalogue Title.
  void SetArtistName(const QString &name);

  int GetAlbumCount() const { return Count(); }
  // The album of the reference at Index; nullptr out of range. Throws EUltraException for
  // a reference whose album does not exist.
  TVynAlbumItem *GetAlbumItem(int index) const;
  // The first of the artist's albums with that AlbumId; nullptr.
  TVynAlbumItem *FindAlbum(qint32 albumId) const;
  // Index of the first album whose AlbumName is Name, ASCII letters folded; -1.
  int IndexOfAlbumName(const QString &name) const;
  // A new album reference owned by the artist, not yet added.
  std::unique_ptr<TVynRefAlbumItem> NewAlbumRef();
  // Adds the reference in name order; its index, or that of the album of the same name
  // already listed (the caller then keeps Ref).
  int AddAlbumRef(std::unique_ptr<TVynRefAlbumItem> &ref);
  void Rename(const QString &newName);
  // The songs of all the artist's albums.
  int SongCount() const;

  // By the owner's sort mode, with names compared with ASCII letters folded:
  //   0  type difference, then ArtistId minus the other's
  //   1  type difference, then the names
  //   2  0 for equal identifiers, else the type difference, else ArtistId minus the other's
  //   3  the names; when equal and this type is not aitNone, the type difference
  //   other modes: MinInt
  qint32 Compare(const TUltraLinkObject *other) const override;
  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

private:
  static auto Fields();

  QString artistName_;
};
