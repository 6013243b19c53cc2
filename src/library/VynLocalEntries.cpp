// Library entry operations of the local manager.

#include "Components/EasySystem/Core/System/UltraDirectory.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "library/model/VynGenres.h"
#include "library/VynLocalManager.h"
#include "library/model/VynMediaBrowserIntf.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynMediaStandardItem.h"
#include "library/model/VynSongData.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Frees a child of a list: a sorted list finds it by its key, anything else by a walk.
// The library's next save writes the list's holder (or the list) anew.
void DeleteChild(TVynMediaManager &library, TUltraLinkObject &list, const TUltraLinkObject *child) {
  // The child is marked first, while it still exists.
  library.MarkObjectChanged(child);
  // Find goes by the list's sort key. When the index it answers does not hold this very child,
  // such as another child with an equal key, IndexOf walks the list instead.
  int index = list.Find(child);
  if (list.Items(index) != child)
    index = list.IndexOf(child);
  list.Delete(index);
}

// Adds a song reference to a list and marks it: the reference alone when the list took it,
// so a long list (a genre's) is not written whole for it.
void AddSongRef(TVynMediaManager &library, TVynSongRefsCatalog &catalog,
                std::unique_ptr<TVynRefSongItem> &ref) {
  const TVynRefSongItem *added = ref.get();
  catalog.AddSongRef(ref);
  // AddSongRef empties ref when the catalogue takes the reference. A ref that is still held means
  // it was not taken, so the catalogue itself is marked.
  library.MarkObjectChanged(ref ? static_cast<const TUltraLinkObject *>(&catalog) : added);
}

void Fire(const TVynLocalManager::TIdEvent &event, TVynLocalManager *sender, qint32 id) {
  if (event)
    event(sender, id);
}

// The link's module when it is connected, else one of our own for this call.
std::shared_ptr<IVynFormats> FormatsModule() {
  if (VynMediaFormats)
    return VynMediaFormats;
  // A module made here lives only as long as the pointer returned.
  return Platform::CreateModuleAs<IVynFormats>(VynFormatsProgId);
}

} // namespace

QString TVynLocalManager::FolderTitle(const QString &folder) {
  // One trailing slash is dropped before the last segment is taken, so "/music/rock/" gives
  // "rock". For "/" nothing is left, and "/" itself is returned.
  const QString inner = folder.endsWith(u'/') ? folder.chopped(1) : folder;
  return inner.isEmpty() ? folder : inner.mid(inner.lastIndexOf(u'/') + 1);
}

QStringList TVynLocalManager::DefaultLibraryFileNames() {
  return TVynMediaManager::LibraryFileNames() << QStringLiteral("NowPlayings.dat");
}

// ---- adding ----

TVynFileItem *TVynLocalManager::AddFile(const QString &fileName, std::optional<qint64> known) {
  // One look at the disk serves every step of the adding below.
  const qint64 diskSize = known ? *known : TUltraSysUtils::ExistingFileSize(fileName);
  // A negative size means no file on disk, whether measured or passed in, and nothing is added.
  if (diskSize < 0)
    return nullptr;
  const qsizetype slash = fileName.lastIndexOf(u'/');
  // folder keeps its trailing slash, so "/m/a.mp3" gives "/m/" and "a.mp3". With no slash, slash
  // is -1, folder is empty and name is the whole string.
  const QString folder = fileName.left(slash + 1);
  const QString name = fileName.mid(slash + 1);

  const std::shared_ptr<IVynFormats> formats = VynMediaFormats;
  // Without a connected formats module no file is added here, unlike CreateFileItem, which makes a
  // module of its own.
  if (!formats)
    return nullptr;
  {
    // The block scopes the lock to the extension check alone.
    TVynFormatsLock lock(*formats);
    const QString ext = QFileInfo(name).suffix();
    if (ext.isEmpty() || !formats->IsSupportedExt(ext))
      return nullptr;
  }

  TVynDirectoryItem *directory = FindOrAddDirectory(FolderTitle(folder), folder);
  // A file the directory already lists is answered as it is, and its size is not updated.
  const int index = directory->IndexOfFileName(name);
  if (index >= 0)
    return directory->GetFileItem(index);
  return CreateFileItem(fileName, directory, diskSize);
}

TVynDirectoryItem *TVynLocalManager::FindOrAddDirectory(const QString &title, const QString &path) {
  TVynAllDirectoryLinks *directories = MediaManager()->GetDirectories();
  const int index = directories->IndexOfDirectory(title, path);
  if (index >= 0)
    return directories->GetDirectoryItem(index);
  std::unique_ptr<TVynDirectoryItem> directory = MediaManager()->NewDirectoryItem();
  VynFillUnlisted(*directory, *directories, [&](TVynDirectoryItem &item) {
    item.SetDirTitle(title);
    item.SetDirectory(path);
  });
  // AddDirectory answers an index, which is turned back into the listed directory; that directory
  // is marked for the next save.
  TVynDirectoryItem *added = directories->GetDirectoryItem(directories->AddDirectory(directory));
  MediaManager()->MarkObjectChanged(added);
  return added;
}

TVynFileItem *TVynLocalManager::CreateFileItem(const QString &fileName,
                                               TVynDirectoryItem *directory, qint64 diskSize) {
  // An empty name, no directory or a negative size makes nothing.
  if (fileName.isEmpty() || directory == nullptr || diskSize < 0)
    return nullptr;
  // mafMP3 stays the type when no module can be made or the extension is not known.
  TVynSongType fileType = mafMP3;
  if (const std::shared_ptr<IVynFormats> formats = FormatsModule()) {
    const std::shared_ptr<IVynFormatObject> format = formats->GetFormat();
    format->SetExtension(QFileInfo(fileName).suffix());
    if (format->Known())
      fileType = TVynSongType(format->FormatIndex() & 0xFF);
  }

  TVynAllFileLinks *files = MediaManager()->GetFiles();
  std::unique_ptr<TVynFileItem> file = files->NewFileItem();
  // The file names its directory by DirId, and the directory lists the file by the reference added
  // below.
  file->DirId = directory->DirId;
  file->SetFileName(fileName);
  file->FileSize = diskSize;
  file->FileType = fileType;
  // The group answers the equal file it already holds when it does not take this one.
  TVynFileItem *added = files->GetFileItem(files->AddFile(file, diskSize));

  // The directory gets a reference to whichever file the group answered, new or already held.
  std::unique_ptr<TVynRefFileItem> ref = directory->NewFileRef();
  ref->SetFileId(added->FileId);
  directory->AddFileRef(ref);
  MediaManager()->MarkObjectChanged(added);
  MediaManager()->MarkObjectChanged(directory);
  return added;
}

int TVynLocalManager::AddArtist(const TVynSongData &songData, TVynArtistItemType artistType,
                                qint32 artistId) {
  std::unique_ptr<TVynArtistItem> artist = MediaManager()->NewArtistItem(artistId);
  TVynAllArtistLinks &artists = *MediaManager()->GetArtists();
  VynFillUnlisted(*artist, artists,
                  [&](TVynArtistItem &item) { item.SetArtistName(songData.ArtistName); });
  artist->ArtistType = artistType;
  // The caller gets the artist's index in the group, not the item.
  const int index = artists.AddArtist(artist);
  MediaManager()->MarkObjectChanged(artists.GetArtistItem(index));
  return index;
}

TVynAlbumItem *TVynLocalManager::AddAlbum(const TVynSongData &songData, qint32 albumId) {
  TVynArtistItem *artist = MediaManager()->GetArtists()->FindById(songData.ArtistId);
  // An album is made only when its artist is already in the Artists group.
  if (artist == nullptr)
    return nullptr;
  // The date is parsed once and used both for the album and for a new combined album.
  const QDate releaseDate = TUltraText::ParseDate(songData.ReleaseDate);
  TVynAllAlbumLinks *albums = MediaManager()->GetAlbums();
  std::unique_ptr<TVynAlbumItem> album = albums->NewAlbumItem(albumId);
  album->ArtistId = songData.ArtistId;
  VynFillUnlisted(*album, *albums,
                  [&](TVynAlbumItem &item) { item.SetAlbumName(songData.AlbumName); });
  album->Genres = songData.Genres;
  album->ReleaseDate = releaseDate;
  TVynAlbumItem *added = albums->GetAlbumItem(albums->AddAlbum(album));

  std::unique_ptr<TVynRefAlbumItem> ref = artist->NewAlbumRef();
  ref->SetAlbumId(added->AlbumId);
  // The artist lists the album through a reference that holds its AlbumId.
  artist->AddAlbumRef(ref);
  MediaManager()->MarkObjectChanged(added);
  MediaManager()->MarkObjectChanged(artist);

  TVynAllCombineAlbumLinks *combined = MediaManager()->GetCombineAlbums();
  // A combined album is made only for a name the combined list does not hold yet; here it gets
  // only the name and the date.
  if (combined->IndexOfAlbumName(songData.AlbumName) < 0) {
    std::unique_ptr<TVynCombineAlbumItem> item = combined->NewCombineAlbumItem();
    item->SetAlbumName(songData.AlbumName);
    item->ReleaseDate = releaseDate;
    const int index = combined->AddCombineAlbum(item);
    MediaManager()->MarkObjectChanged(combined->GetCombineAlbumItem(index));
  }
  return added;
}

TVynSongItem *TVynLocalManager::AddSong(TVynFileItem *fileItem, TVynArtistItem *artistItem,
                                        qint32 songId, const TVynSongData &songData,
                                        TVynAlbumItem *albumItem) {
  // Both artist and album are required. The file may be nullptr, in which case the song's FileId
  // is 0.
  if (artistItem == nullptr || albumItem == nullptr)
    return nullptr;
  TVynMediaManager &library = *MediaManager();
  // The file's length is taken from the song data only while it is still 0.
  if (fileItem && fileItem->SongLength == 0) {
    fileItem->SongLength = qint32(songData.SongLength);
    library.MarkObjectChanged(fileItem);
  }

  TVynAllSongLinks *songs = MediaManager()->GetSongs();
  // When a positive songId is already held, that song is reused and its fields are left as they
  // are, but it is still added to the lists below.
  TVynSongItem *song = songId > 0 ? songs->FindById(songId) : nullptr;
  if (song == nullptr) {
    std::unique_ptr<TVynSongItem> item = songs->NewSongItem(songId);
    item->Title = songData.SongName;
    item->SetFileId(fileItem ? fileItem->FileId : 0);
    item->SetArtistId(songData.ArtistId);
    item->SetAlbumId(songData.AlbumId);
    item->SongType = songData.SongType;
    item->SongLength = qint32(songData.SongLength);
    item->Genres = songData.Genres;
    item->MediaType = songData.MediaType;
    song = songs->GetSongItem(songs->AddSong(item));
    library.MarkObjectChanged(song);
  }

  // Each list gets its own new reference to the same SongId.
  auto listSong = [&library, song](TVynSongRefsCatalog *catalog) {
    std::unique_ptr<TVynRefSongItem> ref = catalog->NewSongRef();
    ref->SetSongId(song->SongId);
    AddSongRef(library, *catalog, ref);
  };
  listSong(albumItem);
  TVynAllAlbumLinks *albums = MediaManager()->GetAlbums();
  // The album with this artist's id and albumItem's name, when found, also gets a reference.
  const int album = albums->IndexOfAlbum(artistItem->ArtistId, albumItem->AlbumName());
  if (album >= 0)
    listSong(albums->GetAlbumItem(album));
  AddSongToGenre(songData.Genres, song);
  TVynAllCombineAlbumLinks *combined = MediaManager()->GetCombineAlbums();
  const int combinedIndex = combined->IndexOfAlbumName(albumItem->AlbumName());
  if (combinedIndex >= 0)
    listSong(combined->GetCombineAlbumItem(combinedIndex));
  // Songs that are not audio also go into a media group.
  if (song->MediaType != mctAudio)
    MediaManager()->AddToMediaGroup(song);
  return song;
}

TVynGenreItems *TVynLocalManager::AddSongToGenre(const QString &genreName, TVynSongItem *song) {
  TVynMediaManager &library = *MediaManager();
  QString name = genreName;
  // An empty genre name becomes the localised untitled title, which is also written back into the
  // song and marked.
  if (name.isEmpty()) {
    name = VynLibraryText(QStringLiteral("UntitledGenreTitle"));
    song->Genres = name;
    library.MarkObjectChanged(song);
  }
  TVynAllGenresLinks *genres = MediaManager()->GetGenres();
  TVynGenreItems *genre = genres->FindByName(name);
  // A genre not yet listed is made with that title. It is not marked here; AddSongRef marks either
  // the new reference or the genre.
  if (genre == nullptr) {
    std::unique_ptr<TVynGenreItems> item = genres->NewGenreItem();
    item->SetTitle(name);
    genre = genres->GetGenreItem(genres->AddGenre(item));
  }
  std::unique_ptr<TVynRefSongItem> ref = genre->NewRefSongItem();
  ref->SetSongId(song->SongId);
  AddSongRef(library, *genre, ref);
  return genre;
}

// ---- lookups and renames ----

QString TVynLocalManager::GetArtistName(qint32 artistId) {
  const TVynArtistItem *artist = MediaManager()->GetArtists()->FindById(artistId);
  return artist ? artist->ArtistName() : QString();
}

qint32 TVynLocalManager::GetAlbumIdByName(qint32 artistId, const QString &albumName) {
  const TVynArtistItem *artist = MediaManager()->GetArtists()->FindById(artistId);
  const int index = artist ? artist->IndexOfAlbumName(albumName) : -1;
  // The answer is 0 when the artist or an album of that name under it is not found.
  return index >= 0 ? artist->GetAlbumItem(index)->AlbumId : 0;
}

qint32 TVynLocalManager::GetSongIdByTitle(const QString &title, qint32 artistId, qint32 albumId) {
  const TVynArtistItem *artist = MediaManager()->GetArtists()->FindById(artistId);
  const TVynAlbumItem *album = artist ? artist->FindAlbum(albumId) : nullptr;
  const int index = album ? album->IndexOfTitle(title) : -1;
  // The answer is 0 when the artist, the album under that artist or the title is not found.
  return index >= 0 ? album->GetSongItem(index)->SongId : 0;
}

void TVynLocalManager::RenameArtist(qint32 artistId, const QString &name) {
  if (TVynArtistItem *artist = MediaManager()->GetArtists()->FindById(artistId)) {
    artist->Rename(name);
    MediaManager()->MarkObjectChanged(artist);
  }
}

void TVynLocalManager::RenameAlbum(qint32 albumId, const QString &name) {
  if (TVynAlbumItem *album = MediaManager()->GetAlbums()->FindById(albumId)) {
    album->Rename(name);
    MediaManager()->MarkObjectChanged(album);
  }
}

void TVynLocalManager::RenameSong(const QString &title, qint32 songId) {
  if (TVynSongItem *song = MediaManager()->GetSongs()->FindById(songId)) {
    song->Title = title;
    MediaManager()->MarkObjectChanged(song);
  }
}

// ---- removing ----
// Each entry is looked up again after its event: a handler may have changed the library.

void TVynLocalManager::RemoveFile(qint32 fileId) {
  TVynAllFileLinks *files = MediaManager()->GetFiles();
  TVynAllDirectoryLinks *directories = MediaManager()->GetDirectories();
  auto find = [&]() -> std::pair<TVynFileItem *, TVynDirectoryItem *> {
    TVynFileItem *file = files->FindById(fileId);
    return {file, file ? directories->FindById(file->DirId) : nullptr};
  };
  // Nothing is fired for a file, or for a file whose directory, is not there.
  if (auto [file, directory] = find(); file == nullptr || directory == nullptr)
    return;
  Fire(OnDeletingFile, this, fileId);
  const auto [file, directory] = find();
  if (file == nullptr || directory == nullptr)
    return;
  // The directory's reference goes first, then the file in the Files group.
  if (TVynRefFileItem *ref = directory->FindFileRef(fileId))
    DeleteChild(*MediaManager(), *directory, ref);
  DeleteChild(*MediaManager(), *files, file);
}

void TVynLocalManager::RemoveDirectory(qint32 dirId) {
  TVynAllDirectoryLinks *directories = MediaManager()->GetDirectories();
  if (directories->FindById(dirId) == nullptr)
    return;
  Fire(OnDeletingDirectory, this, dirId);
  if (TVynDirectoryItem *directory = directories->FindById(dirId))
    DeleteChild(*MediaManager(), *directories, directory);
}

void TVynLocalManager::RemoveSong(qint32 songId) {
  // OnDeletingSong fires even for an id the library does not hold.
  Fire(OnDeletingSong, this, songId);
  TVynAllSongLinks *songs = MediaManager()->GetSongs();
  TVynSongItem *song = songs->FindById(songId);
  TVynArtistItem *artist =
      song ? MediaManager()->GetArtists()->FindById(song->ArtistId()) : nullptr;
  TVynAlbumItem *album = artist ? artist->FindAlbum(song->AlbumId()) : nullptr;
  const int index = album ? album->IndexOfSongId(songId) : -1;
  // The song is removed only when the album of its artist lists it; otherwise it stays in the
  // Songs group.
  if (index < 0)
    return;
  // The album is marked before the song's reference is deleted from it.
  MediaManager()->MarkObjectChanged(album);
  album->Delete(index);
  MediaManager()->MarkGoing(song);
  DeleteChild(*MediaManager(), *songs, song);
}

void TVynLocalManager::RemoveAlbum(qint32 albumId) {
  TVynAllAlbumLinks *albums = MediaManager()->GetAlbums();
  if (albums->FindById(albumId) == nullptr)
    return;
  Fire(OnDeletingAlbum, this, albumId);
  TVynAlbumItem *album = albums->FindById(albumId);
  TVynArtistItem *artist =
      album ? MediaManager()->GetArtists()->FindById(album->ArtistId) : nullptr;
  // The album is removed only when it is listed under its own artist.
  if (artist == nullptr || artist->FindAlbum(albumId) == nullptr)
    return;
  MediaManager()->MarkGoing(album);
  DeleteChild(*MediaManager(), *albums, album);
  // The album's cover is deleted by id after the album.
  MediaManager()->DeleteAlbumCover(albumId);
}

void TVynLocalManager::RemoveArtist(qint32 artistId) {
  // OnDeletingArtist fires before the lookup, even for an id that is not held. Only the artist row
  // is deleted here.
  Fire(OnDeletingArtist, this, artistId);
  TVynAllArtistLinks *artists = MediaManager()->GetArtists();
  if (TVynArtistItem *artist = artists->FindById(artistId))
    DeleteChild(*MediaManager(), *artists, artist);
}

void TVynLocalManager::RemoveCombineAlbum(qint32 combineAlbumId) {
  TVynAllCombineAlbumLinks *combined = MediaManager()->GetCombineAlbums();
  // Combined albums are found by id through IndexOfAlbumId, and the item is marked before it is
  // deleted.
  const int index = combined->IndexOfAlbumId(combineAlbumId);
  if (index >= 0) {
    MediaManager()->MarkObjectChanged(combined->Items(index));
    combined->Delete(index);
  }
}

void TVynLocalManager::ClearLibrary() {
  WaitForSave(); // a save still running would put the old files back
  TVynMediaManager *manager = MediaManager();
  manager->ClearAll();
  // The extra media groups list songs too; left full they would keep entries of songs
  // that are gone and write them back at the next save.
  for (int i = 0; i < manager->GetExtendMediaGroupCount(); ++i)
    manager->GetExtendMediaGroup(i)->Clear();
  // Each library file is removed from disk, so nothing of the old library remains there.
  for (const QString &name : std::as_const(LibraryFileNames))
    QFile::remove(manager->LibraryPath() + name);
  manager->MarkChanged(lgAllGroups); // no group is on disk now
  // The whole album covers folder is deleted.
  TUltraDirectory::DeleteTree(TVynMediaManager::AlbumCoversPath());
  MyComputerScanned = true;
  QuickSearched = true;
}
