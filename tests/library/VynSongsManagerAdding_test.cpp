// The songs manager's adding of songs over real media trees: found files with their tags,
// album art met before and after the songs of its folder, CUE sheets, playlist files,
// imports on the worker, online songs bound to files, the total size, the pending pictures'
// file, and a whole scan of a mixed tree.

#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "SongsManagerTest.h"
#include "SyntheticLibrary.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynFileItems.h"
#include "library/scan/VynFoundFileQueue.h"
#include "library/model/VynGenres.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynSongItem.h"
#include "library/model/VynSongRecords.h"
#include "support/EventLoop.h"
#include "support/FixedClock.h"
#include "support/Watchdog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <cstdlib>
#include <future>

using namespace std::chrono_literals;

namespace ZydTest {
namespace {

class SongsAddingTest : public SongsManagerTest {
protected:
  void SetUp() override {
    SongsManagerTest::SetUp();
    Songs->LoadLibrary();
  }

  // Every song as "title|artist|album|file", with "|cue start-end length" for a CUE track;
  // file paths from Root.
  QStringList SongRows(const QString &root) {
    QStringList rows;
    TVynAllSongLinks &songs = *Library().GetSongs();
    for (int i = 0; i < songs.GetSongCount(); ++i) {
      TVynSongItem *song = songs.GetSongItem(i);
      TVynArtistItem *artist = song->GetArtistItem();
      TVynFileItem *file = song->GetFileItem();
      QString row =
          QStringList{song->Title, artist ? artist->ArtistName() : "?", song->GetAlbumName(),
                      file ? file->FileName().mid(root.size()) : "?"}
              .join('|');
      if (song->CueTrack)
        row += QString("|cue %1-%2 %3").arg(song->CueStart).arg(song->CueEnd).arg(song->SongLength);
      rows << row;
    }
    rows.sort();
    return rows;
  }
  QStringList SongRows() { return SongRows(TreeRoot.Path() + "/"); }
  QStringList FileNames(const QString &root) {
    QStringList names;
    TVynAllFileLinks &files = *Library().GetFiles();
    for (int i = 0; i < files.GetFileCount(); ++i)
      names << files.GetFileItem(i)->FileName().mid(root.size());
    names.sort();
    return names;
  }
  QString CoverOf(const QString &albumName) {
    TVynAllAlbumLinks &albums = *Library().GetAlbums();
    const int index = albums.IndexOfAlbum(0, albumName);
    return index < 0 ? "no album" : albums.GetAlbumItem(index)->CoverFileName();
  }
  // The playlists as "title: song, song".
  QStringList PlaylistRows() {
    QStringList rows;
    TVynAllPlaylistsLinks &playlists = *Library().GetPlaylists();
    for (int i = 0; i < playlists.PlaylistsCount(); ++i) {
      TVynPlaylistItems *playlist = playlists.GetPlaylist(i);
      QStringList titles;
      for (int e = 0; e < playlist->GetEntryCount(); ++e) {
        TVynSongItem *song = playlist->GetEntry(e)->GetSong();
        titles << (song ? song->Title : "?");
      }
      rows << playlist->Title() + ": " + titles.join(", ");
    }
    return rows;
  }
  // Count tagged files "<folder>/1.mp3" ... titled "1" ...; their paths in Files.
  void MakeNumberedFiles(const QString &folder, int count, QStringList &files) {
    QList<MediaTreeEntry> entries;
    for (int i = 1; i <= count; ++i) {
      entries << MediaTreeEntry{.Path = QString("%1/%2.mp3").arg(folder).arg(i),
                                .Title = QString::number(i)};
      files << Tree(entries.last().Path);
    }
    ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(), entries));
  }
  // Runs an import and waits for its OnScanDone; the number of OnScanDone events.
  int Import(const QStringList &files) {
    int done = 0;
    Local().OnScanDone = [&](TVynLocalManager *) {
      EXPECT_FALSE(Songs->AllThreadPaused());
      ++done;
    };
    Songs->ImportFiles(files);
    EXPECT_TRUE(SpinUntil([&] { return done > 0; }, 20000));
    Songs->StopImport();
    return done;
  }
};

TEST_F(SongsAddingTest, PicturesBecomeTheCoverOfTheFirstAlbumWithoutOne) {
  struct Case {
    const char *Name;
    QStringList Order; // the found files in order
    QString Cover;     // of album "Alpha"
    QStringList Pending;
  } cases[] = {
      {"a picture before the songs waits for the first new song",
       {"A/cover.jpg", "A/one.mp3", "A/two.mp3"},
       "A/cover.jpg",
       {}},
      {"a picture of a folder whose album has a cover sets nothing and is not kept",
       {"B/one.mp3", "B/front.png", "B/back.jpg"},
       "B/front.png",
       {}},
      {"a picture waiting alone in its folder stays",
       {"C/one.mp3", "D/lonely.jpg"},
       "",
       {"D/lonely.jpg"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    Library().ClearAll();
    QList<MediaTreeEntry> entries;
    for (const QString &path : c.Order)
      entries << (path.endsWith(".mp3") ? MediaTreeEntry{.Path = path,
                                                         .Title = QFileInfo(path).baseName(),
                                                         .Artist = "Ann",
                                                         .Album = "Alpha"}
                                        : MediaTreeEntry::PictureFile(path));
    ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(), entries));
    for (const QString &path : c.Order)
      EXPECT_EQ(Songs->HandleFoundFile(Tree(path)), path.endsWith(".mp3")) << path.toStdString();
    EXPECT_EQ(CoverOf("Alpha"), c.Cover.isEmpty() ? "" : Tree(c.Cover));
    QStringList pending;
    for (const QString &path : c.Pending)
      pending << Tree(path);
    EXPECT_EQ(Songs->PendingPictures(), pending);
  }
}

TEST_F(SongsAddingTest, CueSheetGivesAWholeFileSongAndOneSongPerTrackOnOneFile) {
  struct Case {
    const char *Name;
    QList<MediaTreeEntry> Tree;
    QByteArray Garbage; // written as the audio file when not empty
    QString Audio, Sheet;
    QStringList Rows;
  } cases[] = {
      {"a WAV file named without a folder",
       {{.Path = "CD/disc.wav", .Kind = MediaKind::Wav, .Seconds = 3},
        MediaTreeEntry::TextFile("CD/disc.cue",
                                 "PERFORMER \"Sheet Artist\"\nTITLE \"Sheet Album\"\n"
                                 "FILE \"disc.wav\" WAVE\n"
                                 "TRACK 01 AUDIO\nTITLE \"T1\"\nINDEX 01 00:00:00\n"
                                 "TRACK 02 AUDIO\nTITLE \"T2\"\nPERFORMER Guest\n"
                                 "INDEX 01 00:01:00\n"
                                 "TRACK 03 AUDIO\nTITLE \"T3\"\nINDEX 01 00:02:00\n")},
       {},
       "CD/disc.wav",
       "CD/disc.cue",
       {"T1|Sheet Artist|Sheet Album|CD/disc.wav|cue 0-1000 1000",
        "T2|Guest|Sheet Album|CD/disc.wav|cue 1000-2000 1000",
        "T3|Sheet Artist|Sheet Album|CD/disc.wav|cue 2000-3000 1000",
        "disc|Untitled Artist|Untitled Album|CD/disc.wav"}},
      {"no file named: the sheet's own name with .ape; an unreadable end becomes 0",
       {MediaTreeEntry::TextFile("Box/box.cue", "PERFORMER P\nTITLE Box\nFILE \"\" WAVE\n"
                                                "TRACK 01 AUDIO\nTITLE A\nINDEX 01 00:00:00\n"
                                                "TRACK 02 AUDIO\nTITLE B\nINDEX 01 00:01:00\n")},
       "not audio",
       "Box/box.ape",
       "Box/box.cue",
       {"A|P|Box|Box/box.ape|cue 0-1000 1000", "B|P|Box|Box/box.ape|cue 1000-0 0",
        "box|Untitled Artist|Untitled Album|Box/box.ape"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    Library().ClearAll();
    ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(), c.Tree));
    if (!c.Garbage.isEmpty())
      ASSERT_TRUE(WriteAll(Tree(c.Audio), c.Garbage));
    EXPECT_TRUE(Songs->HandleFoundFile(Tree(c.Sheet)));

    QStringList rows = SongRows();
    // The module reports the last track's end as the length it reads, to a frame.
    static const QRegularExpression lastEnd("\\|cue 2000-(\\d+) (\\d+)$");
    for (QString &row : rows)
      if (const QRegularExpressionMatch m = lastEnd.match(row);
          m.hasMatch() && std::abs(m.captured(1).toInt() - 3000) <= 30 &&
          m.captured(2).toInt() == m.captured(1).toInt() - 2000)
        row.replace(m.capturedStart(), m.capturedLength(), "|cue 2000-3000 1000");
    EXPECT_EQ(rows, c.Rows);
    ASSERT_EQ(FileNames(TreeRoot.Path() + "/"), QStringList({c.Audio}));
    // The file ends as the song of the last track.
    TVynFileItem *file = Library().GetFiles()->GetFileItem(0);
    EXPECT_EQ(file->GetSongItem()->Title, c.Rows[c.Rows.size() - 2].section('|', 0, 0));
  }
}

TEST_F(SongsAddingTest, PlaylistFileBecomesAPlaylistOfItsExistingFiles) {
  ASSERT_TRUE(MakeMediaTree(
      TreeRoot.Path(),
      {{.Path = "P/a.mp3", .Title = "Song A"},
       {.Path = "P/b.mp3", .Title = "Song B"},
       MediaTreeEntry::TextFile("P/Road Trip.m3u", Tree("P/b.mp3") + "\n" + Tree("P/missing.mp3") +
                                                       "\n" + Tree("P/a.mp3") + "\n")}));
  // One entry's file is in the library already, the other comes with the playlist.
  ASSERT_NE(Songs->AddFile(Tree("P/a.mp3"), mctAudio, false), nullptr);
  EXPECT_FALSE(Songs->HandleFoundFile(Tree("P/Road Trip.m3u")));
  EXPECT_EQ(PlaylistRows(), QStringList({"Road Trip: Song A, Song B"}));
  EXPECT_EQ(FileNames(TreeRoot.Path() + "/"), QStringList({"P/a.mp3", "P/b.mp3"}));
}

TEST_F(SongsAddingTest, ImportingTheSameFileTwiceAddsItOnceAndReusesItsSong) {
  Watchdog watchdog(60s);
  ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(), {{.Path = "I/x.mp3", .Title = "X", .Artist = "Y"}}));
  QList<TVynSongItem *> inserted;
  QObject::connect(Songs.get(), &TVynSongsManager::InsertLocalFile, [&](TVynSongItem *song) {
    EXPECT_TRUE(Songs->AllThreadPaused());
    inserted << song;
    return 0;
  });
  EXPECT_EQ(Import({Tree("I/x.mp3"), Tree("I/x.mp3")}), 1);
  EXPECT_EQ(SongRows(), QStringList({"X|Y|Untitled Album|I/x.mp3"}));
  ASSERT_EQ(inserted.size(), 2);
  EXPECT_EQ(inserted[0], inserted[1]);
}

TEST_F(SongsAddingTest, TrackOfASharedTitleKeepsItsSongAndAMovedFileFindsItsOwn) {
  // Two discs' "Intro" on one album are two tracks.
  ASSERT_TRUE(MakeMediaTree(
      TreeRoot.Path(),
      {{.Path = "D1/intro.mp3", .Title = "Intro", .Artist = "Band", .Album = "Live"},
       {.Path = "D2/intro.mp3", .Title = "Intro", .Artist = "Band", .Album = "Live"}}));
  TVynFileItem *first = Songs->AddFile(Tree("D1/intro.mp3"), mctAudio, false);
  ASSERT_NE(first, nullptr);
  TVynSongItem *song = first->GetSongItem();
  ASSERT_NE(song, nullptr);
  song->Rate = 5;
  TVynFileItem *second = Songs->AddFile(Tree("D2/intro.mp3"), mctAudio, false);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->GetSongItem(), song);
  EXPECT_EQ(song->GetFileItem(), first);
  EXPECT_EQ(SongRows(),
            QStringList({"Intro|Band|Live|D1/intro.mp3", "Intro|Band|Live|D2/intro.mp3"}));
  EXPECT_EQ(song->GetAlbumItem()->GetSongCount(), 2);

  // The same file again keeps its song; a file moved away finds its song, rate and all.
  const TVynSongItem *secondSong = second->GetSongItem();
  EXPECT_EQ(Songs->AddFile(Tree("D2/intro.mp3"), mctAudio, false)->GetSongItem(), secondSong);
  ASSERT_TRUE(QDir().mkpath(Tree("D3")));
  ASSERT_TRUE(QFile::rename(Tree("D1/intro.mp3"), Tree("D3/intro.mp3")));
  TVynFileItem *moved = Songs->AddFile(Tree("D3/intro.mp3"), mctAudio, false);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->GetSongItem(), song);
  EXPECT_EQ(song->Rate, 5);
  EXPECT_EQ(SongRows(),
            QStringList({"Intro|Band|Live|D2/intro.mp3", "Intro|Band|Live|D3/intro.mp3"}));
}

// Adding a file, and each edit of the library, marks only what it touched for the
// automatic save; after each kind of adding and edit, the automatic save writes the bytes
// of a plain save (a child whose mark is missing keeps its old bytes, a group its old file).
TEST_F(SongsAddingTest, AutomaticSavesAfterEachKindOfEditWriteTheBytesOfAPlainSave) {
  Watchdog watchdog(120s);
  ASSERT_TRUE(MakeMediaTree(
      TreeRoot.Path(),
      {{.Path = "X/0.mp3", .Title = "Zero", .Artist = "Early", .Album = "Start", .Genre = "Pop"},
       {.Path = "X/1.mp3", .Title = "One", .Artist = "Band", .Album = "First", .Genre = "Rock"},
       {.Path = "X/2.mp3", .Title = "Two", .Artist = "Band", .Album = "Second", .Year = 2001},
       {.Path = "X/3.mp3", .Title = "Three", .Artist = "Band", .Album = "First", .Genre = "Jazz"},
       {.Path = "Y/4.mp3", .Title = "Four", .Artist = "Other", .Album = "First", .Genre = "Rock"},
       {.Path = "Y/untagged.mp3"},
       {.Path = "Z/clip.mp3", .Title = "Clip", .Artist = "Band", .Album = "First"},
       {.Path = "X/5.mp3", .Title = "Five", .Artist = "Band", .Album = "Second", .Year = 1999},
       {.Path = "W/6.mp3", .Title = "Six", .Artist = "Late", .Album = "End", .Genre = "Pop"},
       {.Path = "W/7.mp3", .Title = "Seven", .Artist = "Late", .Album = "End", .Genre = "Jazz"},
       {.Path = "W/8.mp3", .Title = "Eight", .Artist = "Last", .Album = "Final", .Genre = "Rock"},
       MediaTreeEntry::TextFile("X/held.m3u", Tree("X/2.mp3") + "\n" + Tree("X/0.mp3") + "\n"),
       MediaTreeEntry::PictureFile("X/cover.jpg")}));
  FixedClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4)), 100000);
  ASSERT_NE(Songs->AddFile(Tree("X/0.mp3"), mctAudio, true), nullptr);
  ASSERT_TRUE(SpinUntil([&] { return !Songs->AutoSaveRunning(); }));
  const auto add = [&](const char *path, TVynMediaClassifiedType kind = mctAudio) {
    return [this, path, kind] { ASSERT_NE(Songs->AddFile(Tree(path), kind, true), nullptr); };
  };
  TVynMediaManager &library = Library();
  const auto song = [&](const QString &title) {
    TVynAllSongLinks &songs = *library.GetSongs();
    for (int i = 0; i < songs.GetSongCount(); ++i)
      if (songs.GetSongItem(i)->Title == title)
        return songs.GetSongItem(i);
    ADD_FAILURE() << "no song " << title.toStdString();
    return static_cast<TVynSongItem *>(nullptr);
  };
  const auto artist = [&](const QString &name) {
    TVynAllArtistLinks &artists = *library.GetArtists();
    return artists.GetArtistItem(artists.IndexOfArtist(name, aitNone));
  };
  const auto playlist = [&](const QString &title) {
    TVynAllPlaylistsLinks &playlists = *library.GetPlaylists();
    return playlists.GetPlaylist(playlists.IndexOfTitle(title));
  };
  const struct {
    const char *Adding;
    std::function<void()> Make;
  } cases[] = {
      {"a new artist", add("X/1.mp3")},
      {"a new album of an artist held", add("X/2.mp3")},
      {"a song on an album held, of a new genre", add("X/3.mp3")},
      {"an album of a name held, by another artist", add("Y/4.mp3")},
      {"an untagged file", add("Y/untagged.mp3")},
      {"a video", add("Z/clip.mp3", mctVideo)},
      {"a new release date of an album held", add("X/5.mp3")},
      {"the same file again", add("X/2.mp3")},
      {"a picture in a folder held, the cover of its albums",
       [&] { EXPECT_FALSE(Songs->HandleFoundFile(Tree("X/cover.jpg"))); }},
      {"a file moved to a folder held, taking its song over",
       [&] {
         ASSERT_TRUE(QFile::rename(Tree("X/1.mp3"), Tree("Y/1.mp3")));
         add("Y/1.mp3")();
       }},
      {"two files between two saves",
       [&] {
         ASSERT_TRUE(QFile::copy(Tree("X/3.mp3"), Tree("Y/3.mp3")));
         add("Y/3.mp3")();
         ASSERT_TRUE(QFile::copy(Tree("X/0.mp3"), Tree("Z/0.mp3")));
         add("Z/0.mp3")();
       }},
      {"more files, for the edits", [&] {
         for (const char *path : {"W/6.mp3", "W/7.mp3", "W/8.mp3"})
           add(path)();
       }},
      {"a playlist file of files held",
       [&] { EXPECT_FALSE(Songs->HandleFoundFile(Tree("X/held.m3u"))); }},
      // The edits, each of items with others after them in every group.
      {"a song renamed", [&] { Songs->RenameSong(song("Two"), "Deux"); }},
      {"an album renamed",
       [&] {
         TVynSongItem *one = song("One");
         EXPECT_TRUE(Songs->RenameAlbum(one->GetArtistItem(), one->GetAlbumItem(), "Premier"));
       }},
      {"an artist renamed", [&] { EXPECT_TRUE(Songs->RenameArtist(artist("Early"), "Earliest")); }},
      {"an album renamed as another of its artist's (its songs move)",
       [&] {
         TVynSongItem *six = song("Six");
         TVynArtistItem *late = six->GetArtistItem();
         Songs->MoveSongToAlbum(song("Seven"), "Late", "Encore");
         TVynAlbumItem *encore = song("Seven")->GetAlbumItem();
         EXPECT_TRUE(Songs->RenameAlbum(late, encore, "End"));
       }},
      {"an artist renamed as another (its albums move)",
       [&] { EXPECT_TRUE(Songs->RenameArtist(artist("Last"), "Late")); }},
      {"songs added to a playlist, and a new one",
       [&] {
         Songs->AddSongsToPlaylist({song("Six"), song("Four")}, playlist("held"));
         EXPECT_GE(Songs->AddNewPlaylist("Evening"), 0);
       }},
      {"a rating and a play",
       [&] {
         Songs->SetSongRate(song("Five"), 4);
         ++song("Three")->PlayCount;
         Songs->RecordSongPlayed(song("Three"));
       }},
      {"a song deleted, with its file and folder entry", [&] { Songs->DeleteSong(song("Deux"), false); }},
      {"a file entry deleted", [&] { Songs->DeleteFile(song("Clip")->GetFileItem()); }},
      {"an album deleted", [&] { Songs->DeleteAlbum(song("Six")->GetAlbumItem(), false); }},
      {"an artist deleted", [&] { Songs->DeleteArtist(artist("Other")); }},
      {"a combined album deleted",
       [&] {
         TVynAllCombineAlbumLinks &combined = *library.GetCombineAlbums();
         Songs->DeleteCombineAlbum(combined.GetCombineAlbumItem(combined.IndexOfAlbumName("Start")));
       }},
      {"a folder deleted",
       [&] { Songs->DeleteDirectory(library.GetDirectories()->FindByPath(Tree("Z") + "/")); }},
      {"a file gone from the disk, removed with its song",
       [&] {
         ASSERT_TRUE(QFile::remove(Tree("X/5.mp3")));
         Songs->RemoveMissingFiles();
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Adding);
    c.Make(); // within the interval: marked, not saved
    ASSERT_TRUE(Songs->DataModified());
    ASSERT_TRUE(RunDueAutomaticSave(clock));
    EXPECT_FALSE(Songs->DataModified());
    EXPECT_TRUE(GroupFiles() == GroupsInMemory());
  }
  TVynMediaManager back(Library().LibraryPath());
  EXPECT_EQ(back.LoadAll(), QStringList());
  EXPECT_EQ(back.GetSongs()->GetSongCount(), Library().GetSongs()->GetSongCount());
}

TEST_F(SongsAddingTest, ImportOfNoFilesPausesNothingAndFiresNothing) {
  Watchdog watchdog(30s);
  int events = 0;
  Local().OnScanDone = [&](TVynLocalManager *) { ++events; };
  QObject::connect(Songs.get(), &TVynSongsManager::RefreshMediaBrowser, [&]() { ++events; });
  Songs->ImportFiles({});
  Songs->StopImport();
  SpinUntil([] { return false; }, 100);
  EXPECT_EQ(events, 0);
  EXPECT_FALSE(Songs->AllThreadPaused());
  EXPECT_TRUE(Songs->FilesImported.isEmpty());
}

// An imported folder is listed by the import's worker, which also reads each file's tags:
// the songs are those the manager's own reads make of the same files one by one (tagged
// and untagged files, two formats, a CUE sheet; the folder's playlist file is not imported).
TEST_F(SongsAddingTest, ImportReadsTagsOnItsWorkerIntoTheSongsOfTheManagersOwnReads) {
  Watchdog watchdog(60s);
  ASSERT_TRUE(MakeMediaTree(
      TreeRoot.Path(),
      {{.Path = "I/a.mp3",
        .Title = "Alpha",
        .Artist = "Band",
        .Album = "Live",
        .Year = 1999,
        .Seconds = 2},
       {.Path = "I/b.ogg", .Kind = MediaKind::Ogg, .Title = "Beta", .Artist = "Band"},
       {.Path = "I/untagged.mp3"},
       {.Path = "I/sub/c.mp3", .Title = "Gamma", .Album = "Solo"},
       MediaTreeEntry::TextFile("I/list.m3u", "a.mp3\n"),
       MediaTreeEntry::TextFile("I/disc.cue", "PERFORMER \"Cue Band\"\nTITLE \"Cue Album\"\n"
                                              "FILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n"
                                              "    TITLE \"One\"\n    INDEX 01 00:00:00\n")}));
  auto songs = [&] {
    QStringList rows = SongRows();
    TVynAllSongLinks &all = *Library().GetSongs();
    for (int i = 0; i < all.GetSongCount(); ++i) {
      TVynSongItem *song = all.GetSongItem(i);
      rows << QString("%1 length %2 type %3 date %4")
                  .arg(song->Title)
                  .arg(song->SongLength)
                  .arg(int(song->SongType))
                  .arg(song->GetAlbumItem() ? song->GetAlbumItem()->ReleaseDate.toString() : "");
    }
    rows.sort();
    return rows;
  };
  int done = 0;
  Local().OnScanDone = [&](TVynLocalManager *) { ++done; };
  Songs->ImportFolder(Tree("I"));
  ASSERT_TRUE(SpinUntil([&] { return done > 0; }, 20000));
  Songs->StopImport();
  const QStringList imported = songs();
  QStringList listed = Songs->FilesImported;
  listed.replaceInStrings(TreeRoot.Path() + "/", "");
  listed.sort();
  EXPECT_EQ(listed,
            (QStringList{"I/a.mp3", "I/b.ogg", "I/disc.cue", "I/sub/c.mp3", "I/untagged.mp3"}));
  ASSERT_GE(imported.size(), 8);

  Library().ClearAll();
  for (const QString &file : Songs->FilesImported) {
    try {
      Songs->AddFile(file, mctAudio, true);
    } catch (const EUltraException &) {
    }
  }
  EXPECT_EQ(songs(), imported);
  Local().OnScanDone = nullptr;
}

TEST_F(SongsAddingTest, ImportStoppedAfterItsKthFileHasAddedKFilesAndEnds) {
  Watchdog watchdog(60s);
  QStringList files;
  ASSERT_NO_FATAL_FAILURE(MakeNumberedFiles("S", 5, files));
  for (int k : {1, 3}) {
    SCOPED_TRACE(k);
    Library().ClearAll();
    int added = 0;
    QObject listener; // this case's: its connection goes with it
    QObject::connect(Songs.get(), &TVynSongsManager::InsertLocalFile, &listener,
                     [&](TVynSongItem *) {
                       if (++added == k)
                         Songs->StopImport();
                       return 0;
                     });
    EXPECT_EQ(Import(files), 1);
    EXPECT_EQ(Library().GetFiles()->GetFileCount(), k);
  }
}

// The manager goes while an import runs (the program quits): the import ends first, while
// everything its calls reach is whole, and its last OnScanDone still finds the manager's
// window and its resources in the library.
TEST_F(SongsAddingTest, ShutdownDuringAnImportEndsTheImportWhileTheManagerIsWhole) {
  Watchdog watchdog(60s);
  QStringList files;
  ASSERT_NO_FATAL_FAILURE(MakeNumberedFiles("Q", 6, files));
  TVynSongsManager *manager = Songs.get();
  // Each look at the clock takes a whole slice, so each synchronised call adds one file.
  std::atomic<qint64> tick{0};
  SetUltraTickSourceForTesting([&] { return tick += TVynSongsManager::FoundFilesSliceMs; });
  struct TRealClock {
    ~TRealClock() { ResetUltraClockForTesting(); }
  } realClock;
  int added = 0;
  bool quit = false;
  QObject::connect(Songs.get(), &TVynSongsManager::InsertLocalFile, [&](TVynSongItem *) {
    // The quit comes as the window's next event, between two files of the import.
    if (++added == 2)
      QMetaObject::invokeMethod(
          qApp,
          [&] {
            Songs.reset();
            quit = true;
          },
          Qt::QueuedConnection);
    return 0;
  });
  QStringList done;
  Local().OnScanDone = [&](TVynLocalManager *) {
    done << QString("window %1, resources %2, paused %3")
                .arg(manager->HiddenWindow() != 0)
                .arg(Library().Res == manager->Res() && manager->Res() != nullptr)
                .arg(manager->AllThreadPaused());
  };
  Songs->ImportFiles(files);
  ASSERT_TRUE(SpinUntil([&] { return quit; }, 20000));
  SpinUntil([] { return false; }, 100);
  EXPECT_EQ(done, QStringList{"window 1, resources 1, paused 0"});
  EXPECT_LT(Library().GetFiles()->GetFileCount(), 6);
  EXPECT_EQ(Library().Res, nullptr);
  Local().OnScanDone = nullptr;
}

TEST_F(SongsAddingTest, LinkLocalFileBindsOnlyAnOnlineSongNotYetDownloaded) {
  ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(),
                            {{.Path = "L/online.mp3", .Title = "Online"}, {.Path = "L/got.mp3"}}));
  struct Case {
    const char *Name;
    quint8 Kind;
    bool Downloaded;
    QString File;
    bool Bound;
  } cases[] = {
      {"an online song and an existing file", 1, false, "L/got.mp3", true},
      {"a local song", 0, false, "L/got.mp3", false},
      {"an online song already downloaded", 1, true, "L/got.mp3", false},
      {"a missing file", 1, false, "L/missing.mp3", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    Library().ClearAll();
    TVynFileItem *own = Songs->AddFile(Tree("L/online.mp3"), mctAudio, false);
    ASSERT_NE(own, nullptr);
    TVynSongItem *song = own->GetSongItem();
    song->SongKind = c.Kind;
    song->OnlineData = std::make_unique<TVynSongOnlineData>();
    song->OnlineData->Downloaded = c.Downloaded;

    Songs->LinkLocalFile(song, Tree(c.File));
    const int index = Library().GetFiles()->IndexOfFileName(Tree("L/got.mp3"));
    EXPECT_EQ(index >= 0, c.Bound);
    EXPECT_EQ(song->GetFileItem()->FileName(), Tree(c.Bound ? "L/got.mp3" : "L/online.mp3"));
    EXPECT_EQ(song->OnlineData->Downloaded, c.Bound || c.Downloaded);
    EXPECT_EQ(Library().GetSongs()->GetSongCount(), 1); // no song made for the file
  }
}

TEST_F(SongsAddingTest, UpdateMediaFilesSpaceReportsTheTotalSize) {
  Watchdog watchdog(30s);
  ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(),
                            {{.Path = "Z/a.mp3"}, {.Path = "Z/b.ogg", .Kind = MediaKind::Ogg}}));
  for (const char *name : {"Z/a.mp3", "Z/b.ogg"})
    ASSERT_NE(Songs->AddFile(Tree(name), mctAudio, false), nullptr);
  const qint64 total = QFileInfo(Tree("Z/a.mp3")).size() + QFileInfo(Tree("Z/b.ogg")).size();
  QList<qint64> reported;
  QObject::connect(Songs.get(), &TVynSongsManager::UpdateSongsSpace,
                   [&]() { reported << Songs->MediaFilesSpace(); });

  Songs->SetMediaFilesSpace(0); // counted on the worker
  Songs->UpdateMediaFilesSpace();
  ASSERT_TRUE(SpinUntil([&] { return !reported.isEmpty(); }));
  Songs->UpdateMediaFilesSpace(); // known: at once
  EXPECT_EQ(reported, QList<qint64>({total, total}));
}

// After a restart the library's total size is the one saved with it, not 0 ("0.00M").
TEST_F(SongsAddingTest, TotalSizeIsKnownAgainAfterTheLibraryIsLoaded) {
  ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(),
                            {{.Path = "Z/a.mp3"}, {.Path = "Z/b.ogg", .Kind = MediaKind::Ogg}}));
  for (const char *name : {"Z/a.mp3", "Z/b.ogg"})
    ASSERT_NE(Songs->AddFile(Tree(name), mctAudio, false), nullptr);
  const qint64 total = QFileInfo(Tree("Z/a.mp3")).size() + QFileInfo(Tree("Z/b.ogg")).size();
  ASSERT_EQ(Songs->MediaFilesSpace(), total);
  Songs->SaveOnExit();

  Songs.reset();
  Library().ClearAll();
  Songs = std::make_unique<TVynSongsManager>();
  Songs->SetMediaCenter(&Center);
  Songs->LoadLibrary();
  EXPECT_EQ(Library().GetFiles()->GetFileCount(), 2);
  EXPECT_EQ(Songs->MediaFilesSpace(), total);
}

TEST_F(SongsAddingTest, PendingPicturesAreKeptInTheirFileAcrossRuns) {
  const QString file = UserDataPath + "ScanAlbumArtPictures.dat";
  ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(), {MediaTreeEntry::PictureFile("W/cover.jpg")}));
  Songs->HandleFoundFile(Tree("W/cover.jpg"));
  Songs->SetDataModified(true);
  ASSERT_TRUE(Songs->SaveIfModified() || !Songs->DataModified());
  EXPECT_EQ(ReadAll(file), (Tree("W/cover.jpg") + "\n").toUtf8());

  Songs = std::make_unique<TVynSongsManager>();
  Songs->SetMediaCenter(&Center);
  Songs->LoadLibrary();
  EXPECT_EQ(Songs->PendingPictures(), QStringList({Tree("W/cover.jpg")}));

  // A file of another folder empties the list; the next save deletes the file.
  ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(), {{.Path = "V/v.mp3"}}));
  Songs->HandleFoundFile(Tree("V/v.mp3"));
  EXPECT_TRUE(Songs->PendingPictures().isEmpty());
  Songs->SetDataModified(true);
  Songs->SaveIfModified();
  EXPECT_FALSE(QFile::exists(file));
}

// The whole road: a scan of a mixed tree into the manager.
class SongsAddingScanTest : public SongsAddingTest {
protected:
  void SetUp() override {
    SongsAddingTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(computer_.SetUp(Tree_));
    ComputerScan::Prepare(*Local().ScanFrame());
  }
  void TearDown() override {
    SongsAddingTest::TearDown();
    computer_.TearDown();
  }

  // The whole-computer walk of the tree (every file size taken), to its OnScanDone;
  // AfterStart runs just after the scan started.
  void ScanTheComputer(const std::function<void()> &afterStart = {}) {
    Shell.Settings.LocalSet->MinFileSize = 1;
    Songs->ApplySettings();
    Local().QuickSearched = true;
    bool done = false;
    Local().OnScanDone = [&](TVynLocalManager *) { done = true; };
    Songs->StartScan();
    if (afterStart)
      afterStart();
    ASSERT_TRUE(SpinUntil([&] { return done; }, 100000));
    Local().OnScanDone = nullptr;
  }

  ScanTree Tree_;

private:
  ComputerScan computer_;
};

TEST_F(SongsAddingScanTest, ScanOfAMixedTreeLeavesEveryMediaFileWithItsTagsAndNothingElse) {
  Watchdog watchdog(120s);
  const QString root = Tree_.Root();
  ASSERT_TRUE(MakeMediaTree(
      root,
      {{.Path = "Music/Rock/song.mp3", .Title = "Rock Song", .Artist = "Band", .Album = "Loud"},
       MediaTreeEntry::PictureFile("Music/Rock/cover.jpg"),
       {.Path = "Music/Pop/b.wma",
        .Kind = MediaKind::Wma,
        .Title = "Pop Song",
        .Artist = "Star",
        .Album = "Hits"},
       {.Path = "Music/Pop/c.ogg",
        .Kind = MediaKind::Ogg,
        .Title = "Ogg Song",
        .Artist = "Star",
        .Album = "Hits"},
       {.Path = "Music/Cd/disc.wav", .Kind = MediaKind::Wav, .Seconds = 2},
       MediaTreeEntry::TextFile("Music/Cd/disc.cue", "PERFORMER Singer\nTITLE Live\n"
                                                     "FILE \"disc.wav\" WAVE\n"
                                                     "TRACK 01 AUDIO\nTITLE Opening\n"
                                                     "INDEX 01 00:00:00\n"
                                                     "TRACK 02 AUDIO\nTITLE Closing\n"
                                                     "INDEX 01 00:01:00\n"),
       MediaTreeEntry::TextFile("Music/mix.m3u", root + "Music/Pop/b.wma\n" + root +
                                                     "Music/gone.mp3\n" + root +
                                                     "Music/Rock/song.mp3\n"),
       {.Path = "Music/lossless.flac", .Kind = MediaKind::Flac, .Title = "Flac"},
       {.Path = "Old/old.mp3", .Title = "Old Song", .Artist = "Band", .Album = "Before"}}));
  ASSERT_NE(Songs->AddFile(root + "Old/old.mp3", mctAudio, false), nullptr);

  ASSERT_NO_FATAL_FAILURE(ScanTheComputer());

  EXPECT_EQ(FileNames(root), QStringList({"Music/Cd/disc.wav", "Music/Pop/b.wma", "Music/Pop/c.ogg",
                                          "Music/Rock/song.mp3", "Old/old.mp3"}));
  QStringList rows = SongRows(root);
  static const QRegularExpression lastEnd("\\|cue 1000-(\\d+) (\\d+)$");
  for (QString &row : rows)
    if (const QRegularExpressionMatch m = lastEnd.match(row);
        m.hasMatch() && std::abs(m.captured(1).toInt() - 2000) <= 30)
      row.replace(m.capturedStart(), m.capturedLength(), "|cue 1000-end");
  EXPECT_EQ(
      rows,
      QStringList({"Closing|Singer|Live|Music/Cd/disc.wav|cue 1000-end",
                   "Ogg Song|Star|Hits|Music/Pop/c.ogg", "Old Song|Band|Before|Old/old.mp3",
                   "Opening|Singer|Live|Music/Cd/disc.wav|cue 0-1000 1000",
                   "Pop Song|Star|Hits|Music/Pop/b.wma", "Rock Song|Band|Loud|Music/Rock/song.mp3",
                   "disc|Untitled Artist|Untitled Album|Music/Cd/disc.wav"}));
  EXPECT_EQ(PlaylistRows(), QStringList({"mix: Pop Song, Rock Song"}));
  EXPECT_EQ(CoverOf("Loud"), root + "Music/Rock/cover.jpg");
  EXPECT_EQ(CoverOf("Hits"), "");
  EXPECT_TRUE(Songs->PendingPictures().isEmpty());
}

// The scan hands its files over in batches with their tags read on its thread; the library
// is the one the same files give when handed over one by one.
TEST_F(SongsAddingScanTest, ScanGivesTheLibraryOfItsFilesHandedOneByOne) {
  Watchdog watchdog(120s);
  const QString root = Tree_.Root();
  QList<MediaTreeEntry> entries{
      MediaTreeEntry::PictureFile("Music/A/cover.jpg"),
      {.Path = "Music/A/b.ogg",
       .Kind = MediaKind::Ogg,
       .Title = "Same",
       .Artist = "X",
       .Album = "Y"},
      MediaTreeEntry::TextFile("Music/A/list.m3u", root + "Music/B/d.mp3\n"),
      MediaTreeEntry::PictureFile("Music/C/front.png")};
  for (int i = 0; i < 12; ++i)
    entries << MediaTreeEntry{.Path = QString("Music/B/%1.mp3").arg(QChar('a' + i)),
                              .Title = i % 3 ? QString("Song %1").arg(i) : QString("Same"),
                              .Artist = i % 2 ? "X" : "Z",
                              .Album = "Y"};
  entries << MediaTreeEntry{.Path = "Music/C/e.mp3", .Title = "Late", .Artist = "Z"};
  ASSERT_TRUE(MakeMediaTree(root, entries));
  QStringList handed;
  Songs->SetFoundFileObserverForTesting([&](const QString &path) { handed << path; });

  ASSERT_NO_FATAL_FAILURE(ScanTheComputer());
  const QStringList files = FileNames(root), rows = SongRows(root), lists = PlaylistRows();
  const QString cover = CoverOf("Y");
  ASSERT_EQ(files.size(), 14);
  ASSERT_EQ(handed.size(), 17);

  Songs->SetFoundFileObserverForTesting(nullptr);
  Songs->ResetLibrary();
  ASSERT_EQ(FileNames(root), QStringList());
  for (const QString &path : handed)
    Songs->HandleFoundFile(path);
  EXPECT_EQ(FileNames(root), files);
  EXPECT_EQ(SongRows(root), rows);
  EXPECT_EQ(PlaylistRows(), lists);
  EXPECT_EQ(CoverOf("Y"), cover);
}

// The scan thread wakes the manager for a batch of files at a time, and the manager looks at
// the queue on its own meanwhile: a few files found while the walk goes on (fewer than a
// batch) reach the library while the walk still runs.
TEST_F(SongsAddingScanTest, FilesFoundWhileTheWalkGoesOnReachTheLibraryBeforeItEnds) {
  Watchdog watchdog(120s);
  const int early = int(TVynFoundFileQueue::WakeBatch) / 2;
  QList<MediaTreeEntry> entries;
  QStringList first;
  for (int i = 0; i < early + 2; ++i) {
    entries << MediaTreeEntry{.Path = QString("Music/%1.mp3").arg(i, 2, 10, QChar('0'))};
    if (i < early)
      first << entries.last().Path;
  }
  ASSERT_TRUE(MakeMediaTree(Tree_.Root(), entries));
  // The walk stops after its early files until this thread has seen them in the library.
  TUltraScanFrame &frame = *Local().ScanFrame();
  std::promise<void> seen;
  // A listener after the manager's.
  struct THold : IUltraScanListener {
    int Early = 0, Files = 0;
    std::shared_future<void> Release;
    void ReportFile(TUltraScanFrame &, const QString &) override {
      if (++Files == Early)
        Release.wait();
    }
  };
  auto hold = std::make_shared<THold>();
  hold->Early = early;
  hold->Release = seen.get_future().share();
  frame.AddListener(hold);
  bool shownDuringTheWalk = false;
  ASSERT_NO_FATAL_FAILURE(ScanTheComputer([&] {
    shownDuringTheWalk = SpinUntil([&] { return FileNames(Tree_.Root()) == first; }, 60000);
    seen.set_value();
  }));
  frame.RemoveListener(hold.get());
  EXPECT_TRUE(shownDuringTheWalk);
  EXPECT_EQ(FileNames(Tree_.Root()).size(), early + 2);
}

// A slice of the manager that meets the scan thread holding the full queue of found files
// gives up without taking a file; the scan thread then posts the wake-up the slice took, so
// the scan goes on and ends with every file.
TEST_F(SongsAddingScanTest, SliceThatMeetsTheScanThreadAtTheFullQueueLeavesAWakeUp) {
  Watchdog watchdog(120s);
  const int count = 2 * int(TVynFoundFileQueue::MaxWaiting);
  QList<MediaTreeEntry> entries;
  QStringList expected;
  for (int i = 0; i < count; ++i) {
    entries << MediaTreeEntry{.Path = QString("Music/%1.mp3").arg(i, 3, 10, QChar('0'))};
    expected << entries.last().Path;
  }
  ASSERT_TRUE(MakeMediaTree(Tree_.Root(), entries));
  const Platform::TargetId window = Songs->HiddenWindow();
  const quint32 wake = Platform::RegisterWindowMessage("VynSongsManager_FoundFiles");
  std::promise<void> full;
  Songs->SetFoundFilesFullHookForTesting([&, first = true]() mutable {
    if (!std::exchange(first, false))
      return;
    full.set_value();
    // The manager's wake-ups, the one posted with the first file and this one, each run
    // while this thread holds the full queue.
    Platform::SendMessage(window, wake);
  });

  // This thread serves no message until the queue is full.
  ASSERT_NO_FATAL_FAILURE(ScanTheComputer([&] { full.get_future().wait(); }));
  Songs->SetFoundFilesFullHookForTesting(nullptr);
  EXPECT_EQ(FileNames(Tree_.Root()), expected);
}

// Songs a scan adds while an automatic save is made ahead in steps would all be left to the
// save's snapshot, taken at once on this thread: the found files wait for the snapshot, and
// the scan then ends with every one of them.
TEST_F(SongsAddingScanTest, FoundFilesWaitWhileAnAutomaticSaveIsMadeAhead) {
  Watchdog watchdog(120s);
  const int count = 2 * int(TVynFoundFileQueue::MaxWaiting);
  QList<MediaTreeEntry> entries;
  QStringList expected;
  for (int i = 0; i < count; ++i) {
    entries << MediaTreeEntry{.Path = QString("Music/%1.mp3").arg(i, 3, 10, QChar('0'))};
    expected << entries.last().Path;
  }
  ASSERT_TRUE(MakeMediaTree(Tree_.Root(), entries));
  FillLibrary(Library(), 300, "a");
  // Each look at the clock moves it on by a millisecond: the save is made in many steps.
  FixedClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4)));
  std::atomic<qint64> ticks{100000};
  SetUltraTickSourceForTesting([&] { return ++ticks; });
  ticks += TVynSongsManager::AutoSaveInterval + 1;
  Songs->SetDataModified(true);
  ASSERT_TRUE(Songs->AutoSaveRunning());
  ASSERT_FALSE(Local().SaveRunning()); // still made ahead
  int addedWhileMadeAhead = 0, added = 0;
  QObject::connect(Songs.get(), &TVynSongsManager::InsertLocalFile, [&](TVynSongItem *) {
    ++added;
    if (Songs->AutoSaveRunning() && !Local().SaveRunning())
      ++addedWhileMadeAhead;
    return 0;
  });
  std::promise<void> full;
  Songs->SetFoundFilesFullHookForTesting([&, first = true]() mutable {
    if (std::exchange(first, false))
      full.set_value();
  });

  // This thread takes no file until the queue is full; the save's steps then come with it.
  ASSERT_NO_FATAL_FAILURE(ScanTheComputer([&] { full.get_future().wait(); }));
  Songs->SetFoundFilesFullHookForTesting(nullptr);
  EXPECT_EQ(FileNames(Tree_.Root()).filter(QRegularExpression("^Music/")), expected);
  EXPECT_EQ(added, count);
  EXPECT_EQ(addedWhileMadeAhead, 0);
  EXPECT_TRUE(SpinUntil([&] { return !Songs->AutoSaveRunning(); }, 60000));
}

// The scan thread hands each file over with the size it found on disk just after its tags,
// and the manager asks the disk nothing more: a file removed before the scan thread looks at
// it is not added; one removed while it waits in the queue is added as the scan found it
// (as a file removed just after its adding), and the next look for missing files takes it
// out with its song.
TEST_F(SongsAddingScanTest, FileFactsComeFromTheScanThreadAndAFileGoneSinceIsHandled) {
  Watchdog watchdog(120s);
  const int count = 2 * int(TVynFoundFileQueue::MaxWaiting);
  QList<MediaTreeEntry> entries;
  for (int i = 0; i < count; ++i)
    entries << MediaTreeEntry{.Path = QString("Music/%1.mp3").arg(i, 3, 10, QChar('0')),
                              .Title = QString("Song %1").arg(i)};
  ASSERT_TRUE(MakeMediaTree(Tree_.Root(), entries));
  const QString queued = Tree_.Root() + "Music/010.mp3", later = Tree_.Root() + "Music/100.mp3";
  const qint64 size = QFileInfo(queued).size();
  ASSERT_GT(size, 0);
  // On the scan thread, while the first 64 files wait with their facts read.
  std::promise<void> full;
  Songs->SetFoundFilesFullHookForTesting([&, first = true]() mutable {
    if (!std::exchange(first, false))
      return;
    EXPECT_TRUE(QFile::remove(queued));
    EXPECT_TRUE(QFile::remove(later));
    full.set_value();
  });

  // This thread takes no file until the queue is full.
  ASSERT_NO_FATAL_FAILURE(ScanTheComputer([&] { full.get_future().wait(); }));
  Songs->SetFoundFilesFullHookForTesting(nullptr);
  const QStringList files = FileNames(Tree_.Root());
  EXPECT_EQ(files.size(), count - 1);
  EXPECT_FALSE(files.contains("Music/100.mp3"));
  TVynAllFileLinks &all = *Library().GetFiles();
  const int index = all.IndexOfFileName(queued);
  ASSERT_GE(index, 0);
  EXPECT_EQ(all.GetFileItem(index)->FileSize, size);
  ASSERT_NE(all.GetFileItem(index)->GetSongItem(), nullptr);
  EXPECT_EQ(all.GetFileItem(index)->GetSongItem()->Title, "Song 10");

  Songs->RemoveMissingFiles();
  EXPECT_EQ(all.IndexOfFileName(queued), -1);
  EXPECT_EQ(Library().GetSongs()->GetSongCount(), count - 2);
}

// The tags and audio facts of a file of each format the library reads, as ffmpeg writes them
// (a WAV file's in its RIFF INFO chunk), reach the song, whether the scan read them on its
// thread or a file added on its own is read here.
TEST_F(SongsAddingScanTest, TagsOfEachFormatReachTheSong) {
  Watchdog watchdog(120s);
  ASSERT_TRUE(FfmpegAvailable());
  struct Case {
    QString File;
    QStringList Encoding; // ffmpeg's output arguments
    int Channels, SampleRate;
    QString YearKey = "date"; // ffmpeg's ASF muxer writes "date" as it stands
  };
  const QList<Case> cases = {
      {"a.mp3", {"-c:a", "libmp3lame", "-f", "mp3"}, 2, 8000},
      {"b.mp2", {"-c:a", "mp2", "-f", "mp2"}, 1, 16000},
      {"c.wma", {"-c:a", "wmav2", "-f", "asf"}, 1, 8000, "WM/Year"},
      {"d.ogg", {"-c:a", "libvorbis", "-f", "ogg"}, 1, 8000},
      {"e.ogg", {"-c:a", "libopus", "-f", "ogg"}, 2, 48000},
      {"f.wav", {"-c:a", "pcm_u8", "-f", "wav"}, 1, 8000},
      {"g.aiff", {"-c:a", "pcm_s16be", "-write_id3v2", "1", "-f", "aiff"}, 1, 8000},
  };
  const auto made = [&](const Case &c) { return Tree_.Path("Tags/" + c.File); };
  for (int i = 0; i < cases.size(); ++i) {
    const Case &c = cases[i];
    QStringList args{"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                     "-i", "sine=frequency=440:duration=1", "-ac", QString::number(c.Channels),
                     "-ar", QString::number(c.SampleRate)};
    const QStringList tags{"title=Song " + c.File, "artist=Artist " + c.File,
                           "album=Album " + c.File, "genre=Genre " + c.File,
                           QString("%1=%2").arg(c.YearKey).arg(1980 + i),
                           QString("track=%1").arg(3 + i)};
    for (const QString &tag : tags)
      args << "-metadata" << tag;
    ASSERT_TRUE(RunFfmpeg(args + c.Encoding, made(c))) << c.File.toStdString();
  }
  // ffmpeg writes no tag into an MPEG layer II stream: the ID3v2 tag it writes in front of
  // an MP3 stream goes in front of it.
  const QString mp2 = made(cases[1]);
  QStringList args{"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                   "-i", "anullsrc=r=8000:cl=mono", "-t", "0.1"};
  for (const char *tag : {"title=Song b.mp2", "artist=Artist b.mp2", "album=Album b.mp2",
                          "genre=Genre b.mp2", "date=1981", "track=4"})
    args << "-metadata" << tag;
  ASSERT_TRUE(RunFfmpeg(args + QStringList{"-c:a", "libmp3lame", "-f", "mp3"}, mp2 + ".mp3"));
  const QByteArray tagged = ReadAll(mp2 + ".mp3");
  ASSERT_TRUE(tagged.startsWith("ID3"));
  const qsizetype tagSize = 10 + ((tagged[6] & 0x7f) << 21 | (tagged[7] & 0x7f) << 14 |
                                  (tagged[8] & 0x7f) << 7 | (tagged[9] & 0x7f));
  ASSERT_TRUE(WriteAll(mp2, tagged.left(tagSize) + ReadAll(mp2)));
  ASSERT_TRUE(QFile::remove(mp2 + ".mp3"));

  // The track number goes no further than the record a song is made from.
  QMap<QString, int> tracks;
  const QMetaObject::Connection tracking =
      QObject::connect(Songs.get(), &TVynSongsManager::InsertLocalFile, [&](TVynSongItem *song) {
        tracks[song->Title] = Songs->SongGetter()->Data().TrackIndex;
        return 0;
      });
  for (const char *road : {"scanned", "added"}) {
    SCOPED_TRACE(road);
    tracks.clear();
    if (road == std::string("scanned")) {
      ASSERT_NO_FATAL_FAILURE(ScanTheComputer());
    } else {
      Songs->ResetLibrary();
      for (const Case &c : cases)
        ASSERT_NE(Songs->AddFile(made(c), mctAudio, true), nullptr) << c.File.toStdString();
    }
    for (int i = 0; i < cases.size(); ++i) {
      const Case &c = cases[i];
      SCOPED_TRACE(c.File.toStdString());
      TVynAllFileLinks &files = *Library().GetFiles();
      const int index = files.IndexOfFileName(made(c));
      ASSERT_GE(index, 0);
      TVynSongItem *song = files.GetFileItem(index)->GetSongItem();
      ASSERT_NE(song, nullptr);
      EXPECT_EQ(song->Title, "Song " + c.File);
      EXPECT_EQ(song->GetArtistName(), "Artist " + c.File);
      EXPECT_EQ(song->GetAlbumName(), "Album " + c.File);
      EXPECT_EQ(song->Genres, "Genre " + c.File);
      const auto genre = Library().GetGenres()->FindSongGenre(*song);
      EXPECT_TRUE(genre && genre->Genre->Title() == "Genre " + c.File);
      ASSERT_NE(song->GetAlbumItem(), nullptr);
      EXPECT_EQ(song->GetAlbumItem()->ReleaseDate.year(), 1980 + i);
      EXPECT_EQ(tracks.value(song->Title), 3 + i);
      EXPECT_EQ(song->FrameData.Flag, c.Channels > 1);
      EXPECT_EQ(song->FrameData.SampleRate, c.SampleRate);
      EXPECT_LT(std::abs(song->SongLength - 1000), 250) << song->SongLength;
    }
  }
  QObject::disconnect(tracking);
}

// A file reached through a link whose target the scan reaches is added once; a link to a
// file outside every scanned place is one entry of its own.
TEST_F(SongsAddingScanTest, FileReachedThroughALinkIsAddedOnce) {
  Watchdog watchdog(120s);
  const QString root = Tree_.Root();
  TempDir outside;
  ASSERT_TRUE(MakeMediaTree(root, {{.Path = "Music/a.mp3", .Title = "A", .Artist = "Band"}}));
  ASSERT_TRUE(
      MakeMediaTree(outside.Path(), {{.Path = "far.mp3", .Title = "Far", .Artist = "Band"}}));
  ASSERT_TRUE(QDir().mkpath(root + "Links"));
  ASSERT_TRUE(QFile::link(root + "Music/a.mp3", root + "Links/a.mp3"));
  ASSERT_TRUE(QFile::link(root + "Music/a.mp3", root + "Links/b.mp3"));
  ASSERT_TRUE(QFile::link(outside.Path() + "/far.mp3", root + "Links/far.mp3"));

  ASSERT_NO_FATAL_FAILURE(ScanTheComputer());
  EXPECT_EQ(FileNames(root), QStringList({"Links/far.mp3", "Music/a.mp3"}));
  EXPECT_EQ(SongRows(root), QStringList({"A|Band|Untitled Album|Music/a.mp3",
                                         "Far|Band|Untitled Album|Links/far.mp3"}));
}

} // namespace
} // namespace ZydTest
