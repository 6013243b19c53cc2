#pragma once

// The two views that gather songs by a shared name: genres (TVynAllGenresLinks with one
// TVynGenreItems per genre name) and combined albums (TVynAllCombineAlbumLinks with one
// TVynCombineAlbumItem per album name, across all artists). Each list holds song
// references in title order (songs of one title in SongId order), so it lists each song
// once; each group holds its lists in name order (ASCII letters folded), so it holds a name
// once.
//
// Blocks:
//   TVynAllGenresLinks, TVynAllCombineAlbumLinks
//                          Integer 1, the TUltraItemObject block with the lists by class name
//   TVynGenreItems         Integer 1, the catalogue block, the TUltraItemObject block
//   TVynCombineAlbumItem   Integer 1, Integer AlbumId, String AlbumName, String
//                          CoverFileName, Date ReleaseDate, then the catalogue block and the
//                          TUltraItemObject block; after loading, Title is AlbumName
//
// A combined album's cover is that of TVynCoveredSongsCatalog (VynSongCatalogs.h) for its
// own AlbumId (a number of the combined albums' counter).

#include "library/model/VynBlockPool.h"
#include "library/model/VynSongCatalogs.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <memory>
#include <optional>

class TVynGenreItems : public TVynVersionOneBlock<TVynSongRefsCatalog> {
  ULTRA_CLASS(TVynGenreItems)
  explicit TVynGenreItems(TUltraLinkObject *owner = nullptr);

  std::unique_ptr<TVynRefSongItem> NewRefSongItem() { return NewSongRef(); }

  // This Title against the other catalogue's GetTitle, ASCII letters folded, whatever the
  // sort mode; MinInt for another class.
  qint32 Compare(const TUltraLinkObject *other) const override;
};

class TVynAllGenresLinks : public TVynVersionOneBlock<TVynMediaGroupObject> {
  ULTRA_CLASS(TVynAllGenresLinks)
  explicit TVynAllGenresLinks(TUltraLinkObject *owner = nullptr);

  int GetGenreCount() const { return Count(); }
  // The genre at Index; nullptr out of range.
  TVynGenreItems *GetGenreItem(int index) const;
  // An empty genre owned by the group, not yet added.
  std::unique_ptr<TVynGenreItems> NewGenreItem();
  // Adds the genre in name order; its index, or that of the genre of that name already held
  // (the caller then keeps Genre).
  int AddGenre(std::unique_ptr<TVynGenreItems> &genre) { return Add(genre); }
  // The genre titled Name, ASCII letters folded; nullptr.
  TVynGenreItems *FindByName(const QString &name) const;

  struct TSongPlace {
    TVynGenreItems *Genre;
    int Index;
  };
  // A genre with a reference whose song has SongId: the last such genre in group order, with
  // the first such reference in it; none when no genre holds the song.
  std::optional<TSongPlace> FindSongGenre(qint32 songId) const;
  // The same place for a song of the library, found through the song's references (see
  // VynRefItems.h) instead of every genre: what a delete of the song costs.
  std::optional<TSongPlace> FindSongGenre(TVynSongItem &song) const;
};

class TVynCombineAlbumItem : public TVynCoveredSongsCatalog,
                             public TVynPooled<TVynCombineAlbumItem> {
  ULTRA_CLASS(TVynCombineAlbumItem)
  explicit TVynCombineAlbumItem(TUltraLinkObject *owner = nullptr);

  qint32 AlbumId = 0;                    // of the combined albums' counter
  QDate ReleaseDate = QDate(1900, 1, 1); // the time of day is not kept

  int SongCount() const { return GetSongCount(); }
  std::unique_ptr<TVynRefSongItem> NewRefSongItem() { return NewSongRef(); }
  // Index of the first song of that title (ASCII letters folded) and type; -1.
  int IndexOfSong(const QString &title, TVynSongType songType) const {
    return IndexOfTitleAndType(title, songType);
  }

  const QString &AlbumName() const { return albumName_; }
  // Also sets Title, without sorting the group again (Rename does).
  void SetAlbumName(const QString &name);
  // AlbumName and Title := Name; the group sorts again when the title changed.
  void Rename(const QString &name);

  // Mode 0: AlbumId minus the other's. Mode 1: the AlbumNames, ASCII letters folded. Other
  // modes: MinInt.
  qint32 Compare(const TUltraLinkObject *other) const override;
  // The catalogue part, then AlbumId, AlbumName, CoverFileName (through their setters) and
  // ReleaseDate.
  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

protected:
  qint32 CoverAlbumId() const override { return AlbumId; }

private:
  friend class TVynAllCombineAlbumLinks;
  // Tells the holding group, which indexes its children by name.
  void NoteNameChange();
  static auto Fields();

  QString albumName_;
  // The key the holding group's name index holds it under; none while it holds it not.
  std::optional<QString> nameKey_;
};

class TVynAllCombineAlbumLinks : public TVynVersionOneBlock<TVynMediaGroupObject> {
  ULTRA_CLASS(TVynAllCombineAlbumLinks)
  explicit TVynAllCombineAlbumLinks(TUltraLinkObject *owner = nullptr);

  int GetCombineAlbumCount() const { return Count(); }
  // The combined album at Index; nullptr out of range.
  TVynCombineAlbumItem *GetCombineAlbumItem(int index) const;
  // A combined album owned by the group, not yet added, with the manager's next combined-
  // album identifier.
  std::unique_ptr<TVynCombineAlbumItem> NewCombineAlbumItem();
  // Adds in name order; its index, or that of the combined album of that name already held
  // (the caller then keeps Item).
  int AddCombineAlbum(std::unique_ptr<TVynCombineAlbumItem> &item) { return Add(item); }
  // Index of the first combined album of that AlbumName (ASCII letters folded); -1.
  int IndexOfAlbumName(const QString &name) const;
  // Index of the first combined album of that AlbumId; -1.
  int IndexOfAlbumId(qint32 albumId) const;

  void Clear() override;
  // Keeps the name index on a child's change of AlbumName (a no-op for a child the group
  // does not hold).
  void AlbumNameChanged(TVynCombineAlbumItem *item);

protected:
  void RebuildChildIndexes() override;
  bool ChildIndexesFit(qsizetype count) const override;
  void GrowChildIndexFor(qsizetype count) override;
  void DoAdded(TUltraLinkObject *item) override;
  void DoInserted(int index, TUltraLinkObject *item) override;
  void DoRemoving(TUltraLinkObject *item) override;

private:
  template <class F> int IndexWhere(F test) const;
  // Every child's nameKey_ goes: the index is about to be emptied.
  void ForgetNameKeys();
  void IndexName(TUltraLinkObject *item);
  void UnindexName(TVynCombineAlbumItem *item);

  // Every child under its AlbumName with ASCII letters folded (the key the name compare
  // sees as equal), so a scan finds an album without comparing against each one; a name
  // may be held by several children after a rename. Each child keeps the key it is held
  // under (nameKey_). The index grows in steps (TVynChildIndex::GrowOneFor).
  TVynChildIndex<QString, TVynCombineAlbumItem> byName_;
};
