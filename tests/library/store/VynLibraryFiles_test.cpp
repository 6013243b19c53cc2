#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/Storage/UltraStream.h"
#include "library/LibraryTestSupport.h"
#include "library/SyntheticLibrary.h"
#include "library/VynLibrarySaver.h"
#include "library/store/VynLibrarySet.h"
#include "support/FixedClock.h"
#include "support/QtPrinters.h"
#include "support/TraceRecorder.h"

#include <QDir>
#include <QRandomGenerator>
#include <chrono>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace ZydTest;

namespace {

// The files of a library folder, without the lock file the INI engine keeps beside the
// counters file while it writes.
QStringList LibraryFolderFiles(const QString &folder) {
  QStringList files = QDir(folder).entryList(QDir::Files);
  files.removeIf([](const QString &name) { return name.endsWith(QLatin1String(".lock")); });
  return files;
}

const QStringList LibraryFiles = {"MediaLinksSetting.dat",
                                  "AllFileLinks.dat",
                                  "AllDirectoryLinks.dat",
                                  "AllSongLinks.dat",
                                  "AllAlbumLinks.dat",
                                  "AllArtistLinks.dat",
                                  "AllCombineAlbumLinks.dat",
                                  "AllGenresLinks.dat",
                                  "AllMyHabitsLinks.dat",
                                  "AllPlaylistLinks.dat",
                                  "ExtendMedia_Video.dat",
                                  "ExtendMedia_Accompaniment.dat",
                                  "ExtendMedia_MyCreatedSongs.dat"};

// Every library file's bytes in a folder (a missing file is absent from the map).
std::map<QString, QByteArray> FileBytes(const QString &folder) {
  std::map<QString, QByteArray> bytes;
  for (const QString &name : LibraryFiles)
    if (QFileInfo::exists(folder + name))
      bytes[name] = ReadAll(folder + name);
  return bytes;
}

// The entity a getter answers; nullptr also when it raises for a dangling identifier.
template <class F> auto Resolved(F get) -> decltype(get()) {
  try {
    return get();
  } catch (const EUltraException &) {
    return nullptr;
  }
}

// What each reference of the library resolves to, one line per object that names another.
void DumpReferences(TUltraLinkObject &object, const QString &path, QStringList &lines) {
  auto name = [](auto *entity, qint32 id) {
    return QStringLiteral("%1->%2").arg(id).arg(entity ? "found" : "none");
  };
  if (auto *ref = dynamic_cast<TVynRefSongItem *>(&object)) {
    lines << path + " song " + name(ref->GetSongItem(), ref->SongId());
  } else if (auto *ref = dynamic_cast<TVynRefAlbumItem *>(&object)) {
    lines << path + " album " + name(Resolved([&] { return ref->GetAlbumItem(); }), ref->AlbumId());
  } else if (auto *ref = dynamic_cast<TVynRefFileItem *>(&object)) {
    lines << path + " file " + name(Resolved([&] { return ref->GetFileItem(); }), ref->FileId());
  } else if (auto *entry = dynamic_cast<TVynSongEntryObject *>(&object)) {
    lines << path + " entry " + name(entry->GetSong(), entry->SongItem().SongId());
  } else if (auto *entry = dynamic_cast<TVynMediaStandardItem *>(&object)) {
    lines << path + " media " + name(entry->GetSongItem(), entry->RefSongItem().SongId());
  } else if (auto *song = dynamic_cast<TVynSongItem *>(&object)) {
    lines << path + " song of " + name(song->GetFileItem(), song->FileId()) + " " +
                 name(song->GetArtistItem(), song->ArtistId()) + " " +
                 name(song->GetAlbumItem(), song->AlbumId());
  }
  for (int i = 0; i < object.Count(); ++i)
    DumpReferences(*object.Items(i), path + "/" + QString::number(i), lines);
}

// A canonical dump of a library: the counters, each group's and extra media group's block,
// and what every reference resolves to.
QStringList Dump(TVynMediaManager &m) {
  QStringList lines;
  for (qint32 counter : {m.MaxFileId, m.MaxDirectoryId, m.MaxSongId, m.MaxAlbumId, m.MaxArtistId,
                         m.MaxCombineAlbumId, m.MaxGenreId})
    lines << QString::number(counter);
  std::vector<TUltraLinkObject *> groups = {m.GetFiles(),  m.GetDirectories(), m.GetSongs(),
                                            m.GetAlbums(), m.GetArtists(),     m.GetCombineAlbums(),
                                            m.GetGenres(), m.GetMyHabits(),    m.GetPlaylists()};
  for (int i = 0; i < m.GetExtendMediaGroupCount(); ++i)
    groups.push_back(m.GetExtendMediaGroup(i));
  for (size_t g = 0; g < groups.size(); ++g) {
    lines << QString::fromLatin1(SavedBytes(*groups[g]).toHex());
    DumpReferences(*groups[g], QString::number(g), lines);
  }
  return lines;
}

// The folders beside a library folder that hold a set of its files.
QStringList SetsBeside(const QString &libraryPath) {
  const QDir library(libraryPath);
  return QDir(library.absolutePath() + "/..")
      .entryList({library.dirName() + ".zyd-save-*"}, QDir::Dirs | QDir::Hidden);
}

class VynLibraryFilesTest : public LibraryTest {
protected:
  QString Folder() const { return Manager.LibraryPath(); }
};

TEST_F(VynLibraryFilesTest, NewLibraryLoadsEmptyAndSavesTheThirteenFiles) {
  const QString folder = LibraryFolder.Path() + "/deeper/Librarys/";
  TVynMediaManager m(folder);
  EXPECT_TRUE(QFileInfo(folder).isDir());

  EXPECT_EQ(m.LoadAll(), QStringList());
  EXPECT_EQ(m.GroupCount(), 9);
  EXPECT_EQ(m.GetSongs()->GetSongCount() + m.GetFiles()->GetFileCount() +
                m.GetMyHabits()->SongCount() + m.GetPlaylists()->PlaylistsCount() +
                m.GetGenres()->GetGenreCount(),
            0);
  ASSERT_EQ(m.GetExtendMediaGroupCount(), 3);
  const std::tuple<TVynExtendMediaGroupId, const char *, const char *> groups[] = {
      {emgMyVideos, "MyVideo", "My Video"},
      {emgMyAccompaniments, "MyAccompaniment", "My Accompaniment"},
      {emgMyCreatedSongs, "MyCreatedSongs", "My Created Songs"}};
  for (int i = 0; i < 3; ++i) {
    TVynMediaStandardItem *group = m.GetExtendMediaGroup(i);
    EXPECT_EQ(group->GroupId, std::get<0>(groups[i]));
    EXPECT_EQ(group->GroupName, std::get<1>(groups[i]));
    EXPECT_EQ(group->GroupTitle, std::get<2>(groups[i]));
    EXPECT_EQ(group->Count(), 0);
    EXPECT_EQ(m.FindMediaGroup(std::get<0>(groups[i])), group);
  }
  EXPECT_EQ(m.GetExtendMediaGroup(3), nullptr);

  EXPECT_TRUE(m.SaveAll().Saved);
  EXPECT_TRUE(m.SaveAll().Saved) << "a second save of the same library";

  EXPECT_EQ(SetsBeside(folder), QStringList());
  QStringList written = LibraryFolderFiles(folder);
  QStringList expected = LibraryFiles;
  written.sort();
  expected.sort();
  EXPECT_EQ(written, expected);
  EXPECT_TRUE(ReadAll(folder + "AllFileLinks.dat").startsWith(I32(2) + I64(0)));
  TUltraIniFile counters(folder + "MediaLinksSetting.dat");
  EXPECT_EQ(counters.ReadSections(), (QStringList{"MaxId", "Save"}));
  EXPECT_EQ(counters.ReadSection("MaxId"),
            (QStringList{"FileId", "DirectoryId", "SongId", "AlbumId", "ArtistId", "GenreId",
                         "CombineAlbumId"}));
  EXPECT_EQ(counters.ReadSection("Save"), QStringList{"SnapshotTime"});
}

TEST_F(VynLibraryFilesTest, FilledLibraryComesBackWholeFromItsFiles) {
  FillLibrary(Manager, 250, "A ");
  Manager.MaxGenreId = 4;
  ASSERT_TRUE(Manager.SaveAll().Saved);
  const QStringList before = Dump(Manager);

  TVynMediaManager back(Folder());
  EXPECT_EQ(back.LoadAll(), QStringList());
  EXPECT_EQ(Dump(back), before);
  EXPECT_GT(back.GetMyHabits()->SongCount(), 150);
  EXPECT_GT(back.FindMediaGroup(emgMyCreatedSongs)->Count(), 0);
  EXPECT_EQ(back.GetSongs()->NewSongItem(0)->SongId, Manager.MaxSongId + 1);
}

// A loaded song, file or reference finds its library through the lists that hold it, not
// through a pointer of its own (which every one of them would carry) nor the global manager.
TEST_F(VynLibraryFilesTest, LoadedObjectsBelongToTheLibraryThatLoadedThemAndHoldNoManager) {
  FillLibrary(Manager, 40, "A ");
  ASSERT_TRUE(Manager.SaveAll().Saved);
  TVynMediaManager back(Folder());
  ASSERT_EQ(back.LoadAll(), QStringList());
  ASSERT_EQ(TVynMediaManager::Global(), &Manager);

  int objects = 0;
  std::function<void(TUltraLinkObject &, bool)> visit = [&](TUltraLinkObject &object,
                                                             bool group) {
    if (auto *item = dynamic_cast<TVynMediaItemObject *>(&object)) {
      ++objects;
      EXPECT_EQ(item->GetMediaManager(), &back) << qPrintable(object.ClassName());
      EXPECT_EQ(item->OwnMediaManager(), group ? &back : nullptr)
          << qPrintable(object.ClassName());
    }
    for (int i = 0; i < object.Count(); ++i)
      visit(*object.Items(i), false);
  };
  for (TUltraLinkObject *group :
       std::initializer_list<TUltraLinkObject *>{back.GetSongs(), back.GetFiles(),
                                                 back.GetAlbums(), back.GetCombineAlbums(),
                                                 back.GetDirectories(), back.GetGenres()})
    visit(*group, true);
  EXPECT_GT(objects, 40 * 6);

  // An album's song reference answers the loaded library's song, not the global one's.
  TVynAlbumItem *album = back.GetAlbums()->GetAlbumItem(0);
  ASSERT_NE(album, nullptr);
  ASSERT_GT(album->Count(), 0);
  auto *ref = dynamic_cast<TVynRefSongItem *>(album->Items(0));
  ASSERT_NE(ref, nullptr);
  TVynSongItem *song = ref->GetSongItem();
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song, back.GetSongs()->FindById(ref->SongId()));
  EXPECT_NE(song, Manager.GetSongs()->FindById(ref->SongId()));
}

TEST_F(VynLibraryFilesTest, GenresAskedForBeforeLoadAllLoadOnlyThemselves) {
  std::unique_ptr<TVynGenreItems> genre = Manager.GetGenres()->NewGenreItem();
  genre->SetTitle("Rock");
  Manager.GetGenres()->AddGenre(genre);
  ASSERT_TRUE(Manager.SaveAll().Saved);

  TVynMediaManager back(Folder());
  ASSERT_EQ(back.GetGenres()->GetGenreCount(), 1);
  EXPECT_EQ(back.GetGenres()->GetGenreItem(0)->Title(), "Rock");
  EXPECT_EQ(back.GroupCount(), 1);
}

// Each save names in its counters file the moment it took what it wrote (UTC, to the
// millisecond), and a load knows it again: its set holds every song added before it, none
// added after. A set written before the counters file named it is known by that file's
// time (the save wrote it after the moment); none is known without a counters file, or when
// a file of the set was damaged (the library lost what it held).
TEST_F(VynLibraryFilesTest, ALoadKnowsTheMomentItsSetWasTaken) {
  const QDateTime taken(QDate(2026, 3, 1), QTime(12, 0, 1, 250));
  const QDateTime written(QDate(2026, 3, 1), QTime(12, 0, 3));
  const QString counters = Folder() + "MediaLinksSetting.dat";
  const struct {
    const char *Case;
    std::function<void()> Change;
    QDateTime Known;
  } cases[] = {
      {"named", [] {}, taken},
      {"written before it was named",
       [&] {
         const QByteArray bytes = ReadAll(counters);
         ASSERT_TRUE(WriteAll(counters, bytes.left(bytes.indexOf("[Save]"))));
         QFile file(counters);
         ASSERT_TRUE(file.open(QIODevice::ReadWrite) &&
                     file.setFileTime(written, QFileDevice::FileModificationTime));
       },
       written},
      {"no counters file", [&] { ASSERT_TRUE(QFile::remove(counters)); }, {}},
      {"a damaged songs file", [&] { ASSERT_TRUE(WriteAll(Folder() + "AllSongLinks.dat", "abc")); },
       {}},
  };
  FillLibrary(Manager, 3, "");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Case);
    {
      const FixedClock clock(taken);
      ASSERT_TRUE(Manager.SaveAll().Saved);
    }
    EXPECT_EQ(TUltraIniFile(counters).ReadString("Save", "SnapshotTime", ""),
              taken.toUTC().toString(Qt::ISODateWithMs));
    c.Change();
    TVynMediaManager back(Folder());
    back.LoadAll();
    EXPECT_EQ(back.LoadedSaveTime(), c.Known);
  }
}

TEST_F(VynLibraryFilesTest, LostCountersFileHandsOutNoIdentifierTwice) {
  FillLibrary(Manager, 30, "");
  ASSERT_TRUE(Manager.SaveAll().Saved);
  ASSERT_TRUE(QFile::remove(Manager.IdCountersFileName()));

  TVynMediaManager back(Folder());
  back.LoadAll();
  EXPECT_EQ(back.MaxSongId, Manager.MaxSongId);
  EXPECT_EQ(back.MaxFileId, Manager.MaxFileId);
  EXPECT_EQ(back.MaxAlbumId, Manager.MaxAlbumId);
  EXPECT_EQ(back.MaxArtistId, Manager.MaxArtistId);
  EXPECT_EQ(back.MaxDirectoryId, Manager.MaxDirectoryId);
  EXPECT_EQ(back.MaxCombineAlbumId, Manager.MaxCombineAlbumId);
}

TEST_F(VynLibraryFilesTest, FailedWriteStopsSaveAllAndLeavesTheFileWhole) {
  FillLibrary(Manager, 200, "");
  ASSERT_TRUE(Manager.SaveAll().Saved);
  const std::map<QString, QByteArray> old = FileBytes(Folder());
  AddSong(Manager, {Manager.MaxSongId + 1, "Late Song", 0});
  Manager.GetGenres()->GetGenreItem(0)->SetTitle("Renamed");

  // A limit that every file written before the songs stays under.
  const qint64 limit = SavedBytes(*Manager.GetSongs()).size() - 1;
  for (const char *earlier : {"AllDirectoryLinks.dat", "AllFileLinks.dat", "AllArtistLinks.dat",
                              "AllAlbumLinks.dat", "AllCombineAlbumLinks.dat"})
    ASSERT_LT(old.at(earlier).size(), limit) << earlier;
  TUltraStream::SetWriteLimitForTesting(limit);
  const TVynMediaManager::TSaveResult result = Manager.SaveAll();
  TUltraStream::SetWriteLimitForTesting(-1);

  EXPECT_FALSE(result.Saved);
  EXPECT_EQ(result.FailedFile, "AllSongLinks.dat");
  const std::map<QString, QByteArray> now = FileBytes(Folder());
  EXPECT_EQ(now.at("AllSongLinks.dat"), old.at("AllSongLinks.dat"));
  EXPECT_EQ(now.at("AllGenresLinks.dat"), old.at("AllGenresLinks.dat")); // not reached
  EXPECT_EQ(LibraryFolderFiles(Folder()).size(), LibraryFiles.size());

  EXPECT_TRUE(Manager.SaveAll().Saved);
  EXPECT_NE(ReadAll(Folder() + "AllSongLinks.dat"), old.at("AllSongLinks.dat"));
}

TEST_F(VynLibraryFilesTest, DamagedSongsFileIsReportedAndKeptAside) {
  for (qint32 id = 1; id <= 5; ++id)
    AddSong(Manager, {id, QString("Song %1").arg(id), 0});
  ASSERT_TRUE(Manager.SaveAll().Saved);
  // The fourth song's class name becomes one that no class is registered under.
  QByteArray songs = ReadAll(Folder() + "AllSongLinks.dat");
  qsizetype at = -1;
  for (int i = 0; i < 4; ++i)
    at = songs.indexOf("TVynSongItem", at + 1);
  ASSERT_GT(at, 0);
  songs.replace(at, 12, "TVynSongItex");
  ASSERT_TRUE(WriteAll(Folder() + "AllSongLinks.dat", songs));

  TVynMediaManager back(Folder());
  EXPECT_EQ(back.LoadAll(), QStringList{"AllSongLinks.dat"});
  EXPECT_EQ(back.GetSongs()->GetSongCount(), 3);
  EXPECT_EQ(ReadAll(Folder() + "AllSongLinks.dat.damaged"), songs);
  EXPECT_FALSE(QFileInfo::exists(Folder() + "AllSongLinks.dat"));

  ASSERT_TRUE(back.SaveAll().Saved);
  EXPECT_EQ(ReadAll(Folder() + "AllSongLinks.dat.damaged"), songs);
  TVynMediaManager again(Folder());
  EXPECT_EQ(again.LoadAll(), QStringList());
  EXPECT_EQ(again.GetSongs()->GetSongCount(), 3);
}

// Inputs of fuzz/Library_fuzz that broke the library: the first byte picks the library file
// (LibraryFileNames) of a saved library of 30 songs that the rest replaces. A group's file
// that holds a child of another class (here a song reference among the songs) is damage:
// the file is set aside, and every child of the group is of its class.
TEST_F(VynLibraryFilesTest, FuzzInputsLoadAsDamageWithOnlyChildrenOfEachGroupsClass) {
  FillLibrary(Manager, 30, "Fuzz");
  ASSERT_TRUE(Manager.SaveAll().Saved);
  const QString inputs = QStringLiteral(ZYD_SOURCE_DIR "/tests/data/fuzz/Library/");
  for (const QString &input : QDir(inputs).entryList(QDir::Files)) {
    const QByteArray bytes = ReadAll(inputs + input);
    ASSERT_FALSE(bytes.isEmpty()) << input.toStdString();
    const QStringList names = TVynMediaManager::LibraryFileNames();
    const QString name = names.at(uchar(bytes[0]) % names.size());
    const QByteArray kept = ReadAll(Folder() + name);
    ASSERT_TRUE(WriteAll(Folder() + name, bytes.mid(1)));

    TVynMediaManager back(Folder());
    EXPECT_EQ(back.LoadAll(), QStringList{name}) << input.toStdString();
    const auto all = [](const auto &group, auto child) {
      for (int i = 0; i < group.Count(); ++i)
        if (!child(group, i))
          return false;
      return true;
    };
    EXPECT_TRUE(all(*back.GetSongs(), [](auto &g, int i) { return g.GetSongItem(i); }));
    EXPECT_TRUE(all(*back.GetFiles(), [](auto &g, int i) { return g.GetFileItem(i); }));
    EXPECT_TRUE(all(*back.GetAlbums(), [](auto &g, int i) { return g.GetAlbumItem(i); }));
    EXPECT_TRUE(all(*back.GetArtists(), [](auto &g, int i) { return g.GetArtistItem(i); }));
    EXPECT_TRUE(
        all(*back.GetDirectories(), [](auto &g, int i) { return g.GetDirectoryItem(i); }));
    QFile::remove(Folder() + name + ".damaged");
    ASSERT_TRUE(WriteAll(Folder() + name, kept));
  }
}

// After a load, an automatic save's snapshot takes only the groups whose files do not hold
// them: one changed since, one whose file was damaged (set aside, so not on disk), or one
// that lost its references to what the damaged file held (the last song's lists, its file
// and its folder's reference to that file).
TEST_F(VynLibraryFilesTest, GroupsReadWholeFromTheirFilesAreTakenAgainOnlyOnceChanged) {
  FillLibrary(Manager, 20, "");
  ASSERT_TRUE(Manager.SaveAll().Saved);
  QByteArray songs = ReadAll(Folder() + "AllSongLinks.dat");
  songs.replace(songs.lastIndexOf("TVynSongItem"), 12, "TVynSongItex");
  ASSERT_TRUE(WriteAll(Folder() + "AllSongLinks.dat", songs));

  TVynMediaManager back(Folder());
  EXPECT_EQ(back.LoadAll(), QStringList{"AllSongLinks.dat"});
  auto taken = [&] {
    QStringList names;
    const auto snapshot = back.TakeSaveSnapshot(true);
    for (const auto &file : snapshot->Files)
      if (!file.FileName.startsWith("ExtendMedia_")) // not followed after a load
        names << file.FileName;
    names.sort();
    return names;
  };
  const QStringList songAndLists = {"AllAlbumLinks.dat",     "AllCombineAlbumLinks.dat",
                                    "AllDirectoryLinks.dat", "AllFileLinks.dat",
                                    "AllGenresLinks.dat",    "AllMyHabitsLinks.dat",
                                    "AllPlaylistLinks.dat",  "AllSongLinks.dat"};
  EXPECT_EQ(taken(), songAndLists);
  back.MarkChanged(lgArtists);
  QStringList withArtists = QStringList(songAndLists) << "AllArtistLinks.dat";
  withArtists.sort();
  EXPECT_EQ(taken(), withArtists);

  ASSERT_TRUE(back.SaveAll().Saved);
  TVynMediaManager again(Folder());
  EXPECT_EQ(again.LoadAll(), QStringList());
  EXPECT_EQ(Dump(again), Dump(back));
}

TEST_F(VynLibraryFilesTest, SaveCarriesTheFilesOfGroupsItDidNotLoad) {
  FillLibrary(Manager, 200, "");
  ASSERT_TRUE(Manager.SaveAll().Saved);
  const std::map<QString, QByteArray> old = FileBytes(Folder());

  TVynMediaManager partial(Folder());
  partial.GetGenres()->GetGenreItem(0)->SetTitle("Renamed");
  ASSERT_TRUE(partial.SaveAll().Saved);
  const std::map<QString, QByteArray> now = FileBytes(Folder());
  for (const QString &name : LibraryFiles) {
    if (name != "AllGenresLinks.dat" && name != "MediaLinksSetting.dat") {
      EXPECT_EQ(now.at(name), old.at(name)) << name.toStdString();
    }
  }
  EXPECT_NE(now.at("AllGenresLinks.dat"), old.at("AllGenresLinks.dat"));
  TVynMediaManager back(Folder());
  EXPECT_EQ(back.LoadAll(), QStringList());
  EXPECT_EQ(back.GetSongs()->GetSongCount(), 200);
}

TEST_F(VynLibraryFilesTest, WithoutAFolderSwapTheFilesAreReplacedOneByOne) {
  FillLibrary(Manager, 50, "");
  ASSERT_TRUE(Manager.SaveAll().Saved);
  AddSong(Manager, {Manager.NewSongId(), "Late Song", 0});
  TVynLibrarySetSave::SetExchangeUnsupportedForTesting(true);
  TraceRecorder trace;
  const bool saved = Manager.SaveAll().Saved;
  TVynLibrarySetSave::SetExchangeUnsupportedForTesting(false);
  EXPECT_TRUE(saved);
  EXPECT_TRUE(trace.Saw("cannot swap folders"));
  EXPECT_EQ(SetsBeside(Folder()), QStringList());
  TVynMediaManager back(Folder());
  EXPECT_EQ(back.LoadAll(), QStringList());
  EXPECT_EQ(Dump(back), Dump(Manager));
}

// Names the local time zone for its life. While TZ is unset, glibc reads /etc/localtime
// again on every local-time conversion, and the three date-times of each song make that the
// larger part of a save.
class LocalTimeZoneNamed {
public:
  LocalTimeZoneNamed() : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
    qputenv("TZ", ":/etc/localtime");
    tzset();
  }
  ~LocalTimeZoneNamed() {
    if (had_)
      qputenv("TZ", old_);
    else
      qunsetenv("TZ");
    tzset();
  }
  LocalTimeZoneNamed(const LocalTimeZoneNamed &) = delete;
  LocalTimeZoneNamed &operator=(const LocalTimeZoneNamed &) = delete;

private:
  bool had_;
  QByteArray old_;
};

// Two libraries (10,000 and 10,007 songs) that a child process saves over each other
// without pause until it is killed at a random moment during a save.
class VynLibraryKillTest : public VynLibraryFilesTest {
protected:
  static constexpr int Songs = 10000;

  void SetUp() override {
    FillLibrary(Manager, Songs, "");
    FillLibrary(other_, Songs + 7, "B ");
    // Each library's own bytes, and the time one save takes.
    for (int v = 0; v < 2; ++v) {
      const auto started = std::chrono::steady_clock::now();
      ASSERT_TRUE(libraries_[v]->SaveAll().Saved);
      saveMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - started)
                    .count();
      Versions[v] = FileBytes(Folder());
    }
    for (const QString &name : LibraryFiles)
      ASSERT_NE(Versions[0].at(name), Versions[1].at(name)) << name.toStdString();
  }

  // Starts the saving child and kills it within one save's time. Save writes one library;
  // SaveAll by default.
  void KillOneSaveRun(const std::function<void(TVynMediaManager &)> &save = {}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int round = 0; round < 1000; ++round) {
        if (save)
          save(*libraries_[round % 2]);
        else
          (void)libraries_[round % 2]->SaveAll();
      }
      _exit(0);
    }
    std::this_thread::sleep_for(
        std::chrono::microseconds(random_.bounded(qint64(saveMs_ * 1000 + 1))));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
  }

  std::map<QString, QByteArray> Versions[2];

private:
  const LocalTimeZoneNamed zone_;
  // Every save names the same moment in its counters file: a library's saves are the same
  // bytes.
  const FixedClock clock_{QDateTime(QDate(2026, 3, 1), QTime(12, 0))};
  TVynMediaManager other_{Folder()};
  TVynMediaManager *libraries_[2] = {&Manager, &other_};
  qint64 saveMs_ = 0;
  QRandomGenerator random_{20240506};
};

// Every library file is then one of the two, whole.
TEST_F(VynLibraryKillTest, SaveKilledAtRandomMomentsLeavesEveryFileWhole) {
  for (int trial = 0; trial < 100; ++trial) {
    ASSERT_NO_FATAL_FAILURE(KillOneSaveRun());
    const std::map<QString, QByteArray> now = FileBytes(Folder());
    for (const QString &name : LibraryFiles) {
      ASSERT_TRUE(now.count(name)) << name.toStdString() << " is gone after trial " << trial;
      EXPECT_TRUE(now.at(name) == Versions[0].at(name) || now.at(name) == Versions[1].at(name))
          << name.toStdString() << " is neither library after trial " << trial;
    }
  }
  TVynMediaManager back(Folder());
  EXPECT_EQ(back.LoadAll(), QStringList());
  EXPECT_GE(back.GetSongs()->GetSongCount(), Songs);
}

// The library folder then holds one save's whole set, never the songs of one save beside
// the files, albums and artists of the other; the load removes what the killed save left
// beside it and finds nothing damaged.
TEST_F(VynLibraryKillTest, SaveKilledAtRandomMomentsNeverLeavesAMixedLibrary) {
  int mixed = 0;
  for (int trial = 0; trial < 50; ++trial) {
    ASSERT_NO_FATAL_FAILURE(KillOneSaveRun());
    const std::map<QString, QByteArray> now = FileBytes(Folder());
    if (now != Versions[0] && now != Versions[1]) {
      ++mixed;
      for (const QString &name : LibraryFiles)
        ADD_FAILURE() << "trial " << trial << ": " << name.toStdString() << " from save "
                      << (now.count(name) == 0              ? "none"
                          : now.at(name) == Versions[0].at(name) ? "0"
                          : now.at(name) == Versions[1].at(name) ? "1"
                                                                 : "neither");
    }
    TVynMediaManager probe(Folder());
    probe.LoadWhenUsed = true; // the set and what lies beside it are what this looks at
    EXPECT_EQ(probe.LoadAll(), QStringList()) << "trial " << trial;
    EXPECT_EQ(SetsBeside(Folder()), QStringList()) << "trial " << trial;
  }
  EXPECT_EQ(mixed, 0);
  TVynMediaManager back(Folder());
  EXPECT_EQ(back.LoadAll(), QStringList());
  const int songs = back.GetSongs()->GetSongCount();
  EXPECT_TRUE(songs == Songs || songs == Songs + 7) << songs;
  for (int i = 0; i < songs; ++i)
    ASSERT_NE(back.GetSongs()->GetSongItem(i)->GetFileItem(), nullptr) << "song " << i;
}

// An automatic save takes its snapshot on the library's thread and writes it on a worker;
// killed at random moments there, it leaves the library folder holding one whole save,
// which loads without damage.
TEST_F(VynLibraryKillTest, AutomaticSaveKilledWhileItsWorkerWritesLoadsOneWholeSave) {
  auto automaticSave = [](TVynMediaManager &library) {
    TVynLibrarySaveJob job;
    job.Library = library.TakeSaveSnapshot();
    std::thread([&job] { (void)job.Write(); }).join();
  };
  for (int trial = 0; trial < 30; ++trial) {
    ASSERT_NO_FATAL_FAILURE(KillOneSaveRun(automaticSave));
    const std::map<QString, QByteArray> now = FileBytes(Folder());
    EXPECT_TRUE(now == Versions[0] || now == Versions[1]) << "trial " << trial;
    TVynMediaManager probe(Folder());
    probe.LoadWhenUsed = true; // the set and what lies beside it are what this looks at
    EXPECT_EQ(probe.LoadAll(), QStringList()) << "trial " << trial;
    EXPECT_EQ(SetsBeside(Folder()), QStringList()) << "trial " << trial;
  }
  TVynMediaManager back(Folder());
  EXPECT_EQ(back.LoadAll(), QStringList());
  const int songs = back.GetSongs()->GetSongCount();
  EXPECT_TRUE(songs == Songs || songs == Songs + 7) << songs;
}

} // namespace
