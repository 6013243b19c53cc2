/*
 * Owns the library's groups. Each group is made on its first Get through Group and owned by
 * groups_, while a typed field points at it for direct access. The first manager built registers
 * itself as the global one. Only that same manager's destructor clears the registration, after
 * freeing its groups. New directory and artist items are made by their group and given an
 * identifier. Reference items are tied to this manager. Album cover file names are built under
 * UserDataPath.
 */
#include "library/VynMediaManager.h"

#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "library/VynGenres.h"
#include "library/VynMediaGroups.h"
#include "library/VynMyHabits.h"
#include "library/VynPlaylists.h"
#include "library/VynRefItems.h"

namespace {
TVynMediaManager *GlobalManager = nullptr;
}

TVynMediaManager::TVynMediaManager() {
  // Only the first manager registers. A second one made while the first lives does not replace it.
  if (GlobalManager == nullptr)
    GlobalManager = this;
}

TVynMediaManager::~TVynMediaManager() {
  ClearGroups();
  // Items outside the manager's groups fall back to the global manager: it must not
  // outlive this object.
  if (GlobalManager == this)
    GlobalManager = nullptr;
}

TVynMediaManager *TVynMediaManager::Global() {
  return GlobalManager;
}

// On the first call the group is made, pointed back at this manager, and moved into groups_, which
// owns it. The field keeps a raw pointer, so later calls return the same group.
template <class TGroup> TGroup *TVynMediaManager::Group(TGroup *&field) {
  if (field == nullptr) {
    auto group = std::make_unique<TGroup>();
    group->MediaManager = this;
    field = group.get();
    groups_.push_back(std::move(group));
  }
  return field;
}

TVynAllFileLinks *TVynMediaManager::GetFiles() {
  return Group(files_);
}

TVynAllDirectoryLinks *TVynMediaManager::GetDirectories() {
  return Group(directories_);
}

TVynAllSongLinks *TVynMediaManager::GetSongs() {
  return Group(songs_);
}

TVynAllAlbumLinks *TVynMediaManager::GetAlbums() {
  return Group(albums_);
}

TVynAllArtistLinks *TVynMediaManager::GetArtists() {
  return Group(artists_);
}

TVynAllMyHabitsLinks *TVynMediaManager::GetMyHabits() {
  return Group(myHabits_);
}

TVynAllPlaylistsLinks *TVynMediaManager::GetPlaylists() {
  return Group(playlists_);
}

TVynAllGenresLinks *TVynMediaManager::GetGenres() {
  return Group(genres_);
}

TVynAllCombineAlbumLinks *TVynMediaManager::GetCombineAlbums() {
  return Group(combineAlbums_);
}

void TVynMediaManager::ClearGroups() {
  // Forget the fields first, so nothing reaches a group while the groups go.
  std::vector<std::unique_ptr<TVynMediaGroupObject>> groups = std::move(groups_);
  groups_.clear();
  files_ = nullptr;
  directories_ = nullptr;
  songs_ = nullptr;
  albums_ = nullptr;
  artists_ = nullptr;
  myHabits_ = nullptr;
  playlists_ = nullptr;
  genres_ = nullptr;
  combineAlbums_ = nullptr;
  // The groups are destroyed one at a time, from the last made back to the first.
  while (!groups.empty())
    groups.pop_back();
}

std::unique_ptr<TVynDirectoryItem> TVynMediaManager::NewDirectoryItem() {
  std::unique_ptr<TVynDirectoryItem> directory = GetDirectories()->NewDirectoryItem();
  directory->DirId = NewDirectoryId();
  return directory;
}

std::unique_ptr<TVynArtistItem> TVynMediaManager::NewArtistItem(qint32 artistId) {
  std::unique_ptr<TVynArtistItem> artist = GetArtists()->NewArtistItem();
  // An artistId above 0 is kept as given; 0 or below takes NewArtistId.
  artist->ArtistId = artistId > 0 ? artistId : NewArtistId();
  return artist;
}

std::unique_ptr<TVynRefFileItem> TVynMediaManager::NewRefFileItem(TUltraLinkObject *owner) {
  auto ref = std::make_unique<TVynRefFileItem>(owner);
  ref->MediaManager = this;
  return ref;
}

std::unique_ptr<TVynRefSongItem> TVynMediaManager::NewRefSongItem(TUltraLinkObject *owner) {
  auto ref = std::make_unique<TVynRefSongItem>(owner);
  ref->MediaManager = this;
  return ref;
}

std::unique_ptr<TVynRefAlbumItem> TVynMediaManager::NewRefAlbumItem(TUltraLinkObject *owner,
                                                                    qint32 albumId) {
  auto ref = std::make_unique<TVynRefAlbumItem>(owner);
  ref->MediaManager = this;
  // Only an albumId above 0 is set; otherwise the reference keeps its default.
  if (albumId > 0)
    ref->SetAlbumId(albumId);
  return ref;
}

QString TVynMediaManager::AlbumCoversPath() {
  return UserDataPath + QStringLiteral("AlbumCovers/");
}

QString TVynMediaManager::GetAlbumCoverFileName(qint32 albumId) {
  // Gives "AlbumCovers/AlbumCover" + ZeroPad(albumId) + ".bmp" under UserDataPath.
  return AlbumCoversPath() + QStringLiteral("AlbumCover") + TUltraSysUtils::ZeroPad(albumId) +
         QStringLiteral(".bmp");
}
