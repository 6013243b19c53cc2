#pragma once

// The root of the local media library: it owns one group per kind of library object,
// creating each on first use, and hands out new identifiers from its counters (a new
// identifier is counter + 1, and the counter takes it; there is no reuse).
//
// The first manager created becomes the global manager that a library object without a
// manager of its own falls back to (TVynMediaItemObject::GetMediaManager). A manager that
// is freed while it is the global one clears it; the next manager created then takes the
// place. Everything here belongs to the thread that created the manager.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include <QString>
#include <memory>
#include <vector>

class IVynMediaShowResource;
class TVynAllAlbumLinks;
class TVynAllArtistLinks;
class TVynAllCombineAlbumLinks;
class TVynAllDirectoryLinks;
class TVynAllFileLinks;
class TVynAllGenresLinks;
class TVynAllMyHabitsLinks;
class TVynAllPlaylistsLinks;
class TVynAllSongLinks;
class TVynArtistItem;
class TVynDirectoryItem;
class TVynMediaGroupObject;
class TVynRefAlbumItem;
class TVynRefFileItem;
class TVynRefSongItem;

class TVynMediaManager : public TUltraComponent {
public:
  TVynMediaManager();
  ~TVynMediaManager() override;

  // The global manager; nullptr when there is none.
  static TVynMediaManager *Global();

  // The highest identifier handed out of each kind.
  qint32 MaxFileId = 0;
  qint32 MaxDirectoryId = 0;
  qint32 MaxSongId = 0;
  qint32 MaxAlbumId = 0;
  qint32 MaxArtistId = 0;
  qint32 MaxCombineAlbumId = 0;
  qint32 MaxGenreId = 0; // kept with the others; genres take no identifier
  // The media browser's drawing resources (its cover cache serves the albums); not owned.
  IVynMediaShowResource *Res = nullptr;

  qint32 NewFileId() { return ++MaxFileId; }
  qint32 NewDirectoryId() { return ++MaxDirectoryId; }
  qint32 NewSongId() { return ++MaxSongId; }
  qint32 NewAlbumId() { return ++MaxAlbumId; }
  qint32 NewArtistId() { return ++MaxArtistId; }
  qint32 NewCombineAlbumId() { return ++MaxCombineAlbumId; }

  // The groups, each created on first use and owned by the manager.
  TVynAllFileLinks *GetFiles();
  TVynAllDirectoryLinks *GetDirectories();
  TVynAllSongLinks *GetSongs();
  TVynAllAlbumLinks *GetAlbums();
  TVynAllArtistLinks *GetArtists();
  TVynAllMyHabitsLinks *GetMyHabits();
  TVynAllPlaylistsLinks *GetPlaylists();
  TVynAllGenresLinks *GetGenres();
  TVynAllCombineAlbumLinks *GetCombineAlbums();
  // The number of groups created so far.
  int GroupCount() const { return int(groups_.size()); }
  // Frees every group; the next getter creates an empty one.
  void ClearGroups();

  // New objects, owned by (not yet added to) their group or Owner.
  std::unique_ptr<TVynDirectoryItem> NewDirectoryItem(); // with the next DirId
  // An ArtistId above 0 is kept, otherwise the next one is taken.
  std::unique_ptr<TVynArtistItem> NewArtistItem(qint32 artistId);
  std::unique_ptr<TVynRefFileItem> NewRefFileItem(TUltraLinkObject *owner);
  std::unique_ptr<TVynRefSongItem> NewRefSongItem(TUltraLinkObject *owner);
  // An AlbumId above 0 is set at once, which resolves the reference (and raises when the
  // album does not exist).
  std::unique_ptr<TVynRefAlbumItem> NewRefAlbumItem(TUltraLinkObject *owner, qint32 albumId);

  // The folder of the album covers: UserDataPath + "AlbumCovers/".
  static QString AlbumCoversPath();
  // The default cover of an album: AlbumCoversPath() + "AlbumCover" + ZeroPad(AlbumId) +
  // ".bmp".
  static QString GetAlbumCoverFileName(qint32 albumId);

private:
  template <class TGroup> TGroup *Group(TGroup *&field);

  std::vector<std::unique_ptr<TVynMediaGroupObject>> groups_; // in creation order
  TVynAllFileLinks *files_ = nullptr;
  TVynAllDirectoryLinks *directories_ = nullptr;
  TVynAllSongLinks *songs_ = nullptr;
  TVynAllAlbumLinks *albums_ = nullptr;
  TVynAllArtistLinks *artists_ = nullptr;
  TVynAllMyHabitsLinks *myHabits_ = nullptr;
  TVynAllPlaylistsLinks *playlists_ = nullptr;
  TVynAllGenresLinks *genres_ = nullptr;
  TVynAllCombineAlbumLinks *combineAlbums_ = nullptr;
};
