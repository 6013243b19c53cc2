#pragma once

// The bases of the lists of songs and of their entries: TVynSongRefsCatalog holds its
// songs as song references ordered by the songs' titles (ASCII letters folded), songs of
// one title by SongId, so it lists each song once (albums, genres, combined albums); two
// tracks that share a title both stand in it. TVynCoveredSongsCatalog adds a
// cover picture (albums, combined albums); neither writes a block of its own.
// TVynSongEntryObject is an entry that names one song through a reference it owns as a
// field (playlist and habit entries). Its block: Integer 1, then, when the entry stores a
// song, the reference's whole block (VynRefItems.h), then the TUltraItemObject block.
//
// Covers: the cover is CoverFileName, a full path or a name inside the covers folder
// (UserDataPath + "AlbumCovers/"), or without a name the default cover file of
// CoverAlbumId() (TVynMediaManager::GetAlbumCoverFileName). The picture comes from the
// cover cache of the manager's Res; the catalogue keeps its own copy (a QImage shares the
// cache's pixels), so it stays valid when the cache, or the songs manager that owns it,
// goes first.

#include "Components/EasySystem/Core/Media/VynSongType.h"
#include "library/model/VynMediaItem.h"
#include "library/model/VynRefItems.h"

#include <QImage>
#include <memory>
#include <optional>

class TVynSongItem;

class TVynSongRefsCatalog : public TVynMediaCatalogObject {
public:
  using TVynMediaCatalogObject::TVynMediaCatalogObject;

  int GetSongCount() const { return Count(); }
  // The song of the reference at Index; nullptr out of range or when it does not resolve.
  TVynSongItem *GetSongItem(int index) const;
  // The first listed song with that SongId; nullptr.
  TVynSongItem *FindSong(qint32 songId) const;
  // Its index (references that do not resolve are passed over); -1.
  int IndexOfSongId(qint32 songId) const;
  // Index of the first song whose Title is Title, ASCII letters folded; -1.
  int IndexOfTitle(const QString &title) const;
  // The same, also of that SongType; -1.
  int IndexOfTitleAndType(const QString &title, TVynSongType songType) const;
  // A new song reference owned by the catalogue, not yet added.
  std::unique_ptr<TVynRefSongItem> NewSongRef();
  // Adds the reference in title order; its index, or that of the song of the same title
  // already listed (the caller then keeps Ref).
  int AddSongRef(std::unique_ptr<TVynRefSongItem> &ref);

private:
  // The first index whose resolved song passes Test; -1.
  template <class F> int IndexOfSong(F test) const;
};

class TVynCoveredSongsCatalog : public TVynSongRefsCatalog {
public:
  using TVynSongRefsCatalog::TVynSongRefsCatalog;

  bool CoverChecked = false; // CoverValided is up to date
  bool CoverValided = false; // a cover file exists
  QImage CoverImage;         // the picture the cover cache gave; null when none

  const QString &CoverFileName() const { return coverFileName_; }
  // A different name clears CoverChecked.
  void SetCoverFileName(const QString &name);
  bool CoverLoaded() const { return coverLoaded_; }
  // False also clears CoverChecked and forgets CoverImage, so a new cover is asked for
  // anew.
  void SetCoverLoaded(bool value);

  // Whether a cover file exists (remembered until CoverChecked is cleared).
  bool IsCoverValid();
  // The cover picture, asked of the cover cache on first use under CoverFileName as it is
  // stored; a cover the cache cannot give clears CoverFileName. nullptr when none; valid
  // while the catalogue lives and its cover is not asked for anew.
  const QImage *GetCoverImage();

protected:
  // The identifier whose default cover file stands in for an empty CoverFileName.
  virtual qint32 CoverAlbumId() const = 0;

private:
  QString coverFileName_;
  bool coverLoaded_ = false;
};

class TVynSongEntryObject : public TVynMediaItemObject {
public:
  // Sorted, as the entries of the library's lists are made.
  explicit TVynSongEntryObject(TUltraLinkObject *owner = nullptr);

  // The entry's song by SongId.
  TVynRefSongItem &SongItem() { return songItem_; }
  const TVynRefSongItem &SongItem() const { return songItem_; }
  // The song of the reference; nullptr when it does not resolve.
  TVynSongItem *GetSong() const;

  // The TUltraItemObject part, then, when the entry stores a song, the reference's song.
  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

protected:
  // Whether the block holds the reference (and Assign copies it).
  virtual bool StoresSong() const { return true; }
  // The two songs' titles, ASCII letters folded; none when either song does not resolve.
  std::optional<qint32> CompareTitles(const TVynSongEntryObject &other) const;

private:
  TVynRefSongItem songItem_;
};
