#pragma once

// A library song: a title with its file, artist and album by identifier. Songs live in the
// manager's Songs group; albums, playlists and habit lists hold them through song
// references, which the song tidies when it is destroyed.

#include "library/VynMediaItem.h"

class TVynAlbumItem;
class TVynArtistItem;
class TVynFileItem;
class TVynRefSongItem;

class TVynSongItem : public TVynMediaItemObject {
  ULTRA_CLASS(TVynSongItem)
  explicit TVynSongItem(TUltraLinkObject *owner = nullptr);
  // Deletes every song reference to it that is a child of a list (which frees it) and
  // makes the others forget it.
  ~TVynSongItem() override;

  qint32 SongId = 0;
  QString Title;

  qint32 FileId() const { return fileId_; }
  qint32 ArtistId() const { return artistId_; }
  qint32 AlbumId() const { return albumId_; }
  // A different identifier drops the cached entity, so the next getter looks it up.
  void SetFileId(qint32 id);
  void SetArtistId(qint32 id);
  void SetAlbumId(qint32 id);

  // The entities of the identifiers above 0, looked up and cached; nullptr otherwise.
  TVynFileItem *GetFileItem();
  TVynArtistItem *GetArtistItem();
  TVynAlbumItem *GetAlbumItem();
  // Their names and the file's path; empty without the entity.
  QString GetArtistName();
  QString GetAlbumName();
  QString GetFileName();

  // The song references that resolved to this song.
  TVynBackRefs<TVynRefSongItem> &BackRefs() { return backRefs_; }

  // Mode 0: SongId minus the other's. Mode 1: Title + ZeroPad(ArtistId) + ZeroPad(AlbumId)
  // of both when this song's ArtistId is above 0, else the bare titles, ASCII letters
  // folded. Other modes: MinInt.
  qint32 Compare(const TUltraLinkObject *other) const override;

private:
  QString NameKey() const;

  qint32 fileId_ = 0;
  qint32 artistId_ = 0;
  qint32 albumId_ = 0;
  TVynFileItem *file_ = nullptr;
  TVynArtistItem *artist_ = nullptr;
  TVynAlbumItem *album_ = nullptr;
  TVynBackRefs<TVynRefSongItem> backRefs_;
};
