// The local manager's library entry operations over real media files: files and folders,
// songs with their genres and extra media groups, the removals with their events, and
// emptying the whole library.

#include "LocalLibraryTest.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynGenres.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaStandardItem.h"
#include "library/model/VynRefItems.h"
#include "library/VynSongGetter.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace ZydTest {
namespace {

// An empty fixture, so these tests run with LocalLibraryTest's setup: a media tree under TreeRoot,
// the Local() manager and the Library() it fills.
class LocalEntriesTest : public LocalLibraryTest {};

// Adding a path that is already in the library must hand back the existing entry instead of making
// a second file or a second reference in its folder.
TEST_F(LocalEntriesTest, SamePathTwiceGivesOneFileAndOneReference) {
  ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(), {{.Path = "Jazz/song.mp3"}}));
  TVynFileItem *file = Local().AddFile(Tree("Jazz/song.mp3"));
  ASSERT_NE(file, nullptr);
  // Pointer equality shows that the second call finds the first item rather than building an equal
  // copy.
  EXPECT_EQ(Local().AddFile(Tree("Jazz/song.mp3")), file);

  EXPECT_EQ(Library().GetFiles()->GetFileCount(), 1);
  ASSERT_EQ(Library().GetDirectories()->GetDirectoryCount(), 1);
  TVynDirectoryItem *folder = Library().GetDirectories()->GetDirectoryItem(0);
  // The folder entry keeps its path with a final "/", and its title is the last folder name alone.
  EXPECT_EQ(folder->Directory(), Tree("Jazz/"));
  EXPECT_EQ(folder->DirTitle(), "Jazz");
  EXPECT_EQ(folder->GetFileCount(), 1);
  EXPECT_EQ(file->DirId, folder->DirId);
  EXPECT_EQ(file->FileName(), Tree("Jazz/song.mp3"));
  // The recorded size is compared with the size on disk, so the entry reflects the real file.
  EXPECT_EQ(file->FileSize, QFileInfo(Tree("Jazz/song.mp3")).size());
  EXPECT_EQ(file->FileType, mafMP3);
}

// A missing path and the formats the manager does not take (flac, m4a, no extension, a picture)
// all give null. Nor do they leave a folder entry behind, so a folder is only made for a file that
// is kept.
TEST_F(LocalEntriesTest, MissingFilesAndUnknownFormatsStayOut) {
  ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(), {{.Path = "song.flac", .Kind = MediaKind::Flac},
                                              {.Path = "song.m4a", .Kind = MediaKind::M4a},
                                              {.Path = "noextension"},
                                              MediaTreeEntry::PictureFile("cover.jpg")}));
  for (const char *name : {"missing.mp3", "song.flac", "song.m4a", "noextension", "cover.jpg"})
    EXPECT_EQ(Local().AddFile(Tree(name)), nullptr) << name;
  EXPECT_EQ(Library().GetFiles()->GetFileCount(), 0);
  EXPECT_EQ(Library().GetDirectories()->GetDirectoryCount(), 0);
}

// Cue sheets and m3u playlists are accepted as files, and each gets the file type of its own
// format rather than an audio type.
TEST_F(LocalEntriesTest, SheetsAndPlaylistsAreFilesOfTheirFormat) {
  ASSERT_TRUE(MakeMediaTree(
      TreeRoot.Path(),
      {MediaTreeEntry::TextFile("disc.cue", "FILE \"disc.wav\" WAVE\n  TRACK 01 AUDIO\n"),
       MediaTreeEntry::TextFile("list.m3u", "song.mp3\n")}));
  // Each case pairs a file name from the tree with the type AddFile must give it.
  const struct {
    const char *Name;
    TVynSongType Type;
  } cases[] = {{"disc.cue", mafCUE}, {"list.m3u", mafM3U}};
  for (const auto &c : cases) {
    TVynFileItem *file = Local().AddFile(Tree(c.Name));
    ASSERT_NE(file, nullptr) << c.Name;
    EXPECT_EQ(file->FileType, c.Type) << c.Name;
  }
}

// Names that differ only in case are separate files: the lookup is case-sensitive, and both
// entries land in the one folder.
TEST_F(LocalEntriesTest, NamesDifferingInCaseAreTwoFiles) {
  ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(), {{.Path = "Song.mp3"}, {.Path = "song.mp3"}}));
  TVynFileItem *upper = Local().AddFile(Tree("Song.mp3"));
  TVynFileItem *lower = Local().AddFile(Tree("song.mp3"));
  ASSERT_NE(upper, nullptr);
  ASSERT_NE(lower, nullptr);
  EXPECT_NE(upper, lower);
  EXPECT_EQ(lower->FileName(), Tree("song.mp3"));
  // There is only one folder here, so index 0 is it, and its count of 2 shows that both files were
  // added to it.
  EXPECT_EQ(Library().GetDirectories()->GetDirectoryItem(0)->GetFileCount(), 2);
}

// FolderTitle takes the last name from a path ending in "/", keeps spaces in it, and turns the
// bare root "/" into "/" rather than an empty title.
TEST_F(LocalEntriesTest, FolderTitleIsTheLastFolderName) {
  const struct {
    const char *Folder;
    const char *Title;
  } cases[] = {{"/", "/"},
               {"/music/", "music"},
               {"/home/u/My Music/", "My Music"},
               {"/media/usb/a b/c/", "c"}};
  for (const auto &c : cases)
    EXPECT_EQ(TVynLocalManager::FolderTitle(c.Folder), c.Title) << c.Folder;
}

// A song added without a genre gets the genre "None". Two songs with "Rock/Pop" share one genre
// entry.
TEST_F(LocalEntriesTest, SongsLandInTheirGenreAndTheNoneGenre) {
  ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(),
                            {{.Path = "a.mp3", .Title = "One", .Artist = "X", .Album = "Y"},
                             {.Path = "b.mp3", .Title = "Two", .Artist = "X", .Album = "Y"},
                             {.Path = "c.mp3", .Title = "Three", .Artist = "X", .Album = "Y"}}));
  TVynSongItem *none = AddSongOf("a.mp3");
  TVynSongItem *first = AddSongOf("b.mp3", "Rock/Pop");
  TVynSongItem *second = AddSongOf("c.mp3", "Rock/Pop");
  ASSERT_TRUE(none && first && second);

  TVynAllGenresLinks *genres = Library().GetGenres();
  // Two genres, "None" and "Rock/Pop", show that "Rock/Pop" is kept whole and not split into
  // "Rock" and "Pop" at the slash.
  ASSERT_EQ(genres->GetGenreCount(), 2);
  EXPECT_EQ(none->Genres, "None");
  ASSERT_NE(genres->FindByName("None"), nullptr);
  EXPECT_EQ(genres->FindByName("None")->FindSong(none->SongId), none);
  TVynGenreItems *rockPop = genres->FindByName("Rock/Pop");
  ASSERT_NE(rockPop, nullptr);
  EXPECT_EQ(rockPop->Title(), "Rock/Pop");
  EXPECT_EQ(rockPop->GetSongCount(), 2);

  // The album and the combined album of its name list all three.
  TVynAlbumItem *album = Library().GetAlbums()->FindById(none->AlbumId());
  ASSERT_NE(album, nullptr);
  EXPECT_EQ(album->GetSongCount(), 3);
  TVynAllCombineAlbumLinks *combined = Library().GetCombineAlbums();
  ASSERT_EQ(combined->GetCombineAlbumCount(), 1);
  EXPECT_EQ(combined->GetCombineAlbumItem(0)->SongCount(), 3);
}

// Songs of a type other than audio are also listed in the extra media group of that type, while an
// audio song is in none of them.
TEST_F(LocalEntriesTest, SongsThatAreNotAudioEnterTheirExtraMediaGroup) {
  ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(), {{.Path = "clip.mp3", .Title = "Clip"},
                                              {.Path = "tune.mp3", .Title = "Tune"},
                                              {.Path = "mine.mp3", .Title = "Mine"}}));
  TVynSongItem *video = AddSongOf("clip.mp3", {}, mctVideo);
  TVynSongItem *audio = AddSongOf("tune.mp3");
  TVynSongItem *created = AddSongOf("mine.mp3", {}, mctMyCreatedSongs);
  TVynMediaStandardItem *videos = Library().FindMediaGroup(emgMyVideos);
  TVynMediaStandardItem *mine = Library().FindMediaGroup(emgMyCreatedSongs);
  ASSERT_TRUE(videos && mine);
  EXPECT_GE(videos->IndexOfSong(video), 0);
  EXPECT_GE(mine->IndexOfSong(created), 0);
  // Every extra group is checked, not just the two above, so the audio song is absent from all of
  // them.
  for (int i = 0; i < Library().GetExtendMediaGroupCount(); ++i)
    EXPECT_LT(Library().GetExtendMediaGroup(i)->IndexOfSong(audio), 0);
}

// Each deletion event must fire before its entry leaves the library, which the handlers test by
// looking the identifier up at the moment they run.
TEST_F(LocalEntriesTest, DeletingEventsFireWhileTheEntryIsStillThere) {
  ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(),
                            {{.Path = "d/a.mp3", .Title = "One", .Artist = "X", .Album = "Y"}}));
  TVynSongItem *song = AddSongOf("d/a.mp3");
  ASSERT_NE(song, nullptr);
  const qint32 songId = song->SongId, fileId = song->FileId(), artistId = song->ArtistId(),
               albumId = song->AlbumId();
  const qint32 dirId = Library().GetFiles()->FindById(fileId)->DirId;

  // One record per event fired: its kind, the identifier passed, and whether the lookup still
  // found the entry.
  struct Fired {
    QString Kind;
    qint32 Id;
    bool Present;
  };
  QList<Fired> fired;
  // Builds an event handler for one kind. It captures the list by reference and the lookup by
  // value, so one helper serves all five events.
  auto record = [&](const char *kind, auto lookUp) {
    return [&fired, kind, lookUp](TVynLocalManager *, qint32 id) {
      fired.append({kind, id, lookUp(id) != nullptr});
    };
  };
  TVynMediaManager &library = Library();
  Local().OnDeletingSong =
      record("song", [&](qint32 id) { return library.GetSongs()->FindById(id); });
  Local().OnDeletingAlbum =
      record("album", [&](qint32 id) { return library.GetAlbums()->FindById(id); });
  Local().OnDeletingArtist =
      record("artist", [&](qint32 id) { return library.GetArtists()->FindById(id); });
  Local().OnDeletingFile =
      record("file", [&](qint32 id) { return library.GetFiles()->FindById(id); });
  Local().OnDeletingDirectory =
      record("folder", [&](qint32 id) { return library.GetDirectories()->FindById(id); });

  // Identifiers nothing has: the song and artist events still fire.
  Local().RemoveSong(999);
  Local().RemoveArtist(998);
  Local().RemoveAlbum(997);
  Local().RemoveFile(996);
  Local().RemoveDirectory(995);
  // The songs manager's order: songs, albums, artists, then files and folders.
  Local().RemoveSong(songId);
  Local().RemoveAlbum(albumId);
  Local().RemoveArtist(artistId);
  Local().RemoveFile(fileId);
  Local().RemoveDirectory(dirId);

  // The unknown album, file and folder identifiers are absent from the list, so those removals
  // fire nothing. The five real removals follow in call order, each seeing its entry still
  // present.
  const QList<std::tuple<QString, qint32, bool>> expected = {
      {"song", 999, false},     {"artist", 998, false},     {"song", songId, true},
      {"album", albumId, true}, {"artist", artistId, true}, {"file", fileId, true},
      {"folder", dirId, true}};
  // The size is asserted first so the indexed comparisons below never read past either list.
  ASSERT_EQ(fired.size(), expected.size());
  for (int i = 0; i < fired.size(); ++i) {
    EXPECT_EQ(fired[i].Kind, std::get<0>(expected[i])) << i;
    EXPECT_EQ(fired[i].Id, std::get<1>(expected[i])) << i;
    EXPECT_EQ(fired[i].Present, std::get<2>(expected[i])) << i;
  }
  // After the five removals every group is empty.
  EXPECT_EQ(library.GetSongs()->GetSongCount(), 0);
  EXPECT_EQ(library.GetAlbums()->GetAlbumCount(), 0);
  EXPECT_EQ(library.GetArtists()->GetArtistCount(), 0);
  EXPECT_EQ(library.GetFiles()->GetFileCount(), 0);
  EXPECT_EQ(library.GetDirectories()->GetDirectoryCount(), 0);
  // The song left its genre with it; the file on disk stays.
  EXPECT_EQ(library.GetGenres()->FindByName("None")->GetSongCount(), 0);
  EXPECT_TRUE(QFile::exists(Tree("d/a.mp3")));
}

// Removing an album also deletes the cover file saved for it. The song goes first, as in the songs
// manager's order.
TEST_F(LocalEntriesTest, RemovingAnAlbumDeletesItsCover) {
  ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(),
                            {{.Path = "a.mp3", .Title = "One", .Artist = "X", .Album = "Y"}}));
  TVynSongItem *song = AddSongOf("a.mp3");
  ASSERT_NE(song, nullptr);
  TVynAlbumItem *album = song->GetAlbumItem();
  const qint32 albumId = album->AlbumId;
  // Any valid picture will do; this small filled image only gives SaveAlbumCover something to
  // write.
  QImage cover(8, 8, QImage::Format_RGB32);
  cover.fill(Qt::blue);
  ASSERT_TRUE(Library().SaveAlbumCover(album, cover));
  const QString coverFile = TVynMediaManager::GetAlbumCoverFileName(albumId);
  ASSERT_TRUE(QFile::exists(coverFile));

  Local().RemoveSong(song->SongId);
  Local().RemoveAlbum(albumId);
  EXPECT_FALSE(QFile::exists(coverFile));
  EXPECT_EQ(Library().GetAlbums()->FindById(albumId), nullptr);
  // The artist's reference went with the album.
  EXPECT_EQ(Library().GetArtists()->GetArtistItem(0)->GetAlbumCount(), 0);
}

// ClearLibrary empties every group and deletes the library's files. It leaves MaxSongId as it was
// and keeps files it does not list.
TEST_F(LocalEntriesTest, ClearLibraryEmptiesTheLibraryAndDeletesItsFiles) {
  ASSERT_TRUE(MakeMediaTree(
      TreeRoot.Path(), {{.Path = "a.mp3", .Title = "One"}, {.Path = "clip.mp3", .Title = "Clip"}}));
  ASSERT_NE(AddSongOf("a.mp3"), nullptr);
  ASSERT_NE(AddSongOf("clip.mp3", {}, mctVideo), nullptr);
  const qint32 maxSongId = Library().MaxSongId;
  ASSERT_TRUE(Library().SaveAll().Saved);
  const QString libraryPath = Library().LibraryPath();
  // NowPlayings.dat is in the local manager's list of files to delete, and Other.dat is in no
  // list, so the two show where the deletion stops.
  ASSERT_TRUE(WriteAll(libraryPath + "NowPlayings.dat", "queue"));
  ASSERT_TRUE(WriteAll(libraryPath + "Other.dat", "kept"));
  // SaveAll must have written every library file, so the checks after the clear prove deletion
  // rather than absence.
  for (const QString &name : TVynMediaManager::LibraryFileNames())
    ASSERT_TRUE(QFile::exists(libraryPath + name)) << name.toStdString();
  // A link inside the covers folder to a file outside it.
  TempDir outside;
  // This file lies outside the covers folder and must keep its content after the clear, even with
  // links to it and its folder inside the covers folder.
  ASSERT_TRUE(WriteAll(outside.File("precious.bmp"), "picture"));
  const QString covers = TVynMediaManager::AlbumCoversPath();
  ASSERT_TRUE(WriteAll(covers + "AlbumCover00000001.bmp", "cover"));
  ASSERT_TRUE(QFile::link(outside.File("precious.bmp"), covers + "link.bmp"));
  ASSERT_TRUE(QFile::link(outside.Path(), covers + "folderlink"));

  Local().ClearLibrary();

  EXPECT_EQ(Library().GetSongs()->GetSongCount(), 0);
  EXPECT_EQ(Library().GetFiles()->GetFileCount(), 0);
  EXPECT_EQ(Library().GetDirectories()->GetDirectoryCount(), 0);
  EXPECT_EQ(Library().GetArtists()->GetArtistCount(), 0);
  EXPECT_EQ(Library().GetAlbums()->GetAlbumCount(), 0);
  EXPECT_EQ(Library().GetGenres()->GetGenreCount(), 0);
  EXPECT_EQ(Library().GetCombineAlbums()->GetCombineAlbumCount(), 0);
  EXPECT_EQ(Library().FindMediaGroup(emgMyVideos)->Count(), 0);
  EXPECT_EQ(Library().MaxSongId, maxSongId);
  for (const QString &name : Local().LibraryFileNames)
    EXPECT_FALSE(QFile::exists(libraryPath + name)) << name.toStdString();
  EXPECT_TRUE(Local().LibraryFileNames.contains("NowPlayings.dat"));
  EXPECT_TRUE(QFile::exists(libraryPath + "Other.dat"));
  // The whole covers folder is gone, with the cover and both links in it.
  EXPECT_FALSE(QFileInfo::exists(covers));
  // The linked file still reads "picture", so removing the links did not touch what they point to.
  EXPECT_EQ(ReadAll(outside.File("precious.bmp")), "picture");
  // The clear leaves both scan flags set.
  EXPECT_TRUE(Local().MyComputerScanned);
  EXPECT_TRUE(Local().QuickSearched);
  // So no scan starts until a rescan clears them.
  std::atomic<bool> ran{false};
  // OnScanDone would set the flag if a scan ran and finished.
  Local().OnScanDone = [&](TVynLocalManager *) { ran = true; };
  Local().StartScan();
  EXPECT_FALSE(Local().Scanning());
  // An always-false condition makes SpinUntil wait the full 100 ms, giving a late OnScanDone time
  // to show before the check.
  SpinUntil([] { return false; }, 100);
  EXPECT_FALSE(ran);
}

} // namespace
} // namespace ZydTest
