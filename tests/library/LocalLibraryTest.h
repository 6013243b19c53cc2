#pragma once

// The fixture of the tests that bring media files into the library: the media-formats
// module registered and connected as the program's start does it, the library texts in
// English, a media centre (whose local manager keeps the library in the test's user
// folder) and a folder for the media trees the tests make.

#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "LibraryFakes.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "library/model/VynLibraryClasses.h"
#include "library/VynLocalManager.h"
#include "library/VynMediaCenter.h"
#include "library/model/VynMediaManager.h"
#include "library/VynSongGetter.h"
#include "library/VynSongsManager.h"
#include "support/EventLoop.h"
#include "support/FixedClock.h"
#include "support/MediaFixtures.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <map>

namespace ZydTest {

class LocalLibraryTest : public ::testing::Test {
public:
  // The paths, the library's classes and the media-formats module, as the program's start
  // makes them.
  static void StartLibraryModules() {
    InitGlobalPaths();
    RegisterLibraryClasses();
    RegisterMediaFormatsModule();
    ConnectMediaFormats();
  }

  // The three below serve other fixtures' libraries too (the P2P hand-over's).
  // The bytes of the library's group files (the counters file aside).
  static std::map<QString, QByteArray> GroupFiles(TVynMediaManager &library) {
    std::map<QString, QByteArray> files;
    for (const QString &name : TVynMediaManager::LibraryFileNames())
      if (name != "MediaLinksSetting.dat")
        files[name] = ReadAll(library.LibraryPath() + name);
    return files;
  }
  // The bytes of every group file as the library holds them in memory (a plain save's).
  static std::map<QString, QByteArray> GroupsInMemory(TVynMediaManager &library) {
    std::map<QString, QByteArray> files;
    const auto snapshot = library.TakeSaveSnapshot();
    for (const auto &file : snapshot->Files)
      files[file.FileName] = file.Bytes.Joined();
    return files;
  }
  // Moves Clock past the automatic save's interval, makes a change (none) that starts the
  // save of Songs and waits for its end; false when it did not end within TimeoutMs.
  static bool RunDueAutomaticSave(TVynSongsManager &songs, FixedClock &clock,
                                  int timeoutMs = 5000) {
    clock.Advance(TVynSongsManager::AutoSaveInterval + 1);
    songs.SetGroupsModified(0);
    return SpinUntil([&] { return !songs.AutoSaveRunning(); }, timeoutMs);
  }

protected:
  std::map<QString, QByteArray> GroupFiles() { return GroupFiles(Library()); }
  std::map<QString, QByteArray> GroupsInMemory() { return GroupsInMemory(Library()); }

  static void SetUpTestSuite() { StartLibraryModules(); }
  LocalLibraryTest() { SetVynLibraryTexts(&Texts); }
  ~LocalLibraryTest() override { SetVynLibraryTexts(nullptr); }

  void SetUp() override {
    ASSERT_TRUE(VynMediaFormats) << "the media-formats module did not connect";
    // The extra media groups come with a load; the library folder starts empty.
    Local().MediaManager()->LoadAll();
  }

  TVynLocalManager &Local() { return *Center.LocalMan(); }
  TVynMediaManager &Library() { return *Local().MediaManager(); }
  // The path of a file of the tree.
  QString Tree(const QString &relative) const { return TreeRoot.Path() + "/" + relative; }
  // Brings a file of the tree in as the songs manager does: file item, tags, defaults,
  // artist and album, song.
  TVynSongItem *AddSongOf(const QString &relative, const QString &genres = {},
                          TVynMediaClassifiedType mediaType = mctAudio) {
    TVynFileItem *file = Local().AddFile(Tree(relative));
    EXPECT_NE(file, nullptr) << relative.toStdString();
    TVynSongGetter getter;
    getter.SetMediaCenter(&Center);
    getter.SetFileName(Tree(relative));
    getter.ApplyDefaults();
    getter.Data().Genres = genres;
    getter.Data().MediaType = mediaType;
    getter.LinkArtistAlbum(-1, -1);
    return Local().AddSong(file, getter.ArtistItem, -1, getter.Data(), getter.AlbumItem);
  }

  EnglishLibraryTexts Texts;
  TVynMediaCenter Center;
  TempDir TreeRoot;
};

} // namespace ZydTest
