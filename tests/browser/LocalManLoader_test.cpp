#include "ShellServiceFakes.h"
#include "browser/LocalManLoader.h"
#include "browser/LocalManager.h"
#include "browser/ScanInfo.h"
#include "browser/ScanWizard.h"
#include "browser/VynArtistsBrowser.h"
#include "browser/VynBrowserStart.h"
#include "browser/VynMediaShowPlus.h"
#include "browser/VynMediaShowResource.h"
#include "library/LibraryTestSupport.h"
#include "library/LocalLibraryTest.h"
#include "library/SongsManagerLibrary.h"
#include "library/SongsManagerTest.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynMyHabits.h"
#include "library/scan/UltraScanFrame.h"
#include "library/model/VynMediaGroups.h"
#include "library/VynSongsManager.h"
#include "shell/ShellTestSupport.h"
#include "support/EventLoop.h"
#include "support/FakeDialogService.h"
#include "support/GuiTest.h"
#include "support/RecordingDesktop.h"
#include "support/Watchdog.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace ZydTest;

namespace {

class LocalManLoaderTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { LocalLibraryTest::StartLibraryModules(); }
  LocalManLoaderTest() : installedShell_(Shell) {}
  void SetUp() override {
    QDir(UserDataPath + "Librarys").removeRecursively();
    QFile::remove(OptionsIniName);
    Shell.Settings.SetOptionsFileName(OptionsIniName);
    InstallMediaBrowser();
  }
  void TearDown() override {
    Loader.reset();
    UninstallMediaBrowser();
  }

  TestGlobalRes GlobalRes;
  RecordingLibraryShell Shell;
  ShellServiceFakes ShellServices;
  RecordingDesktop Desktop;
  std::unique_ptr<TfmLocalManLoader> Loader;

private:
  InstalledLibraryShell installedShell_;
};

} // namespace

TEST_F(LocalManLoaderTest, MakesTheMediaCentreThenTheSongsManagerThenTheWindowShowingFolders) {
  ShellServices.Recorder = true;
  Loader = std::make_unique<TfmLocalManLoader>();
  EXPECT_EQ(Loader->LocalManager()->WorkPath, UserDataPath);
  EXPECT_EQ(Loader->SongsManager()->MediaCenter(), Loader->MediaCenter());
  EXPECT_EQ(Loader->SongsManager()->LocalMan(), Loader->LocalManager());
  EXPECT_EQ(Loader->SongsManager()->WorkPath, ProgramPath);
  EXPECT_EQ(Loader->SongsManager()->ImageWorkPath(), ImagesPath);
  auto *res = dynamic_cast<TVynMediaShowResource *>(Loader->SongsManager()->Res());
  ASSERT_NE(res, nullptr);
  EXPECT_FALSE(res->Artist.SongPlayButton.Empty()) << "the pictures were loaded";
  EXPECT_FALSE(Loader->SongsManager()->SessionEnded);

  TfmLocalManager *window = Loader->Window();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->ArtistsBrowser(), nullptr);
  ASSERT_NE(window->ListShow(), nullptr);
  EXPECT_EQ(window->ArtistsBrowser()->MediaMan(), Loader->MediaManager());
  EXPECT_EQ(window->ListShow()->MediaManager(), Loader->MediaManager());
  EXPECT_EQ(window->CurrentKind(), lstFolders);
  EXPECT_EQ(Loader->SongsManager()->LocalShowType(), lstFolders);
  EXPECT_EQ(window->pmCatalogList->actions().size(), 10);
  EXPECT_EQ(ShellServices.Calls, QStringList{"RecorderExists"});
  EXPECT_TRUE(window->Action("actCreateMySong")->isVisible()) << "the recorder is present";
  // The songs manager's web search first, then the artists browser's.
  EXPECT_EQ(Shell.Calls, QStringList({"create web search", "create web search"}));
  EXPECT_EQ(window->ArtistsBrowser()->MediaFunction(), Shell.MediaFunctions[1]);

  // Each loader shows its library in a window of its own; the first keeps its own.
  TfmLocalManLoader second;
  ASSERT_NE(second.Window(), nullptr);
  EXPECT_NE(second.Window(), window);
  EXPECT_EQ(Loader->Window(), window);
}

TEST_F(LocalManLoaderTest, LoadingNamesTheDamagedLibraryFilesInOneWarning) {
  // A library whose songs file names a class that is not registered.
  const QString folder = UserDataPath + "Librarys/";
  ASSERT_TRUE(QDir().mkpath(folder));
  {
    TVynMediaManager saved(folder);
    AddSong(saved, {1, "Song"});
    ASSERT_TRUE(saved.SaveAll().Saved);
  }
  QByteArray songs = ReadAll(folder + "AllSongLinks.dat");
  ASSERT_GT(songs.indexOf("TVynSongItem"), 0);
  songs.replace(songs.indexOf("TVynSongItem"), 12, "TVynSongItex");
  ASSERT_TRUE(WriteAll(folder + "AllSongLinks.dat", songs));
  Loader = std::make_unique<TfmLocalManLoader>();
  FakeDialogService dialogs;
  dialogs.AnswerMessage(mrOk);
  // The load starts with the page handler set and no active control.
  QStringList atLoad;
  Loader->SongsManager()->ActiveControl = Loader.get();
  TVynSongsManager *manager = Loader->SongsManager();
  QObject::connect(manager, &TVynSongsManager::Loading, [&](const QString &) {
    atLoad << (manager->MediaFuncEx()->OnOpenUrl ? "pages handled" : "pages not handled")
           << (manager->ActiveControl ? "an active control" : "no active control");
  });
  Loader->LoadLibrary();
  EXPECT_EQ(atLoad, QStringList({"pages handled", "no active control"}));
  ASSERT_EQ(dialogs.Transcript().size(), 1);
  const FakeDialogService::Question &warning = dialogs.Transcript()[0];
  EXPECT_EQ(warning.Detail, "mtWarning");
  EXPECT_EQ(warning.Buttons, "OK");
  EXPECT_TRUE(warning.Text.startsWith("These library files were damaged"))
      << warning.Text.toStdString();
  EXPECT_TRUE(warning.Text.contains("AllSongLinks.dat")) << warning.Text.toStdString();
  EXPECT_TRUE(QFile::exists(UserDataPath + "Librarys/AllSongLinks.dat.damaged"));
}

TEST_F(LocalManLoaderTest, LyricAndSearchPagesOfTheLibraryOpenInTheBuiltInBrowser) {
  Loader = std::make_unique<TfmLocalManLoader>();
  Loader->LoadLibrary();
  auto *songsSearch =
      static_cast<RecordingMediaFunctionEx *>(Loader->SongsManager()->MediaFuncEx());
  songsSearch->Title = "Song";
  songsSearch->Artist = "Singer";
  songsSearch->SearchLyric();
  Loader->Window()->ArtistsBrowser()->MediaFunction()->SearchKeywordWeb("keyword");
  EXPECT_EQ(ShellServices.CallsOf("VisitNewPage"),
            QStringList({"https://search.test/lyric?q=Song / Singer lyric",
                         "https://search.test/keyword?q=keyword web"}));
  EXPECT_TRUE(Desktop.recorder->Requests.isEmpty());
}

TEST_F(LocalManLoaderTest, ClosingClosesTheStripBeforeTheLibraryIsSaved) {
  Loader = std::make_unique<TfmLocalManLoader>();
  Loader->LoadLibrary();
  TfmLocalManager *window = Loader->Window();
  TfmScanInfo &strip = window->OpenScanInfo();
  // The library's files at the moment the strip closes.
  const QString counters = Loader->MediaManager()->IdCountersFileName();
  QFile::remove(counters);
  QStringList order;
  struct CloseWatch : QObject {
    std::function<void()> OnClose;
    bool eventFilter(QObject *, QEvent *event) override {
      if (event->type() == QEvent::Close)
        OnClose();
      return false;
    }
  } watch;
  watch.OnClose = [&] {
    order << (QFile::exists(counters) ? "closed after the save" : "closed before the save");
  };
  strip.installEventFilter(&watch);
  Loader->SongsManager()->SetDataModified(true);
  Loader->CloseLibrary();
  EXPECT_EQ(order, QStringList{"closed before the save"});
  EXPECT_TRUE(QFile::exists(counters)) << "the library was saved";
  EXPECT_FALSE(Loader->Window()->tmScanInfoAutoHide->isActive());
}

TEST_F(LocalManLoaderTest, SongsAScanFindsAfterLoadingReachTheLibraryAndTheFoldersView) {
  using namespace std::chrono_literals;
  Watchdog watchdog(60s);
  ScanTree tree;
  // Made before the temporary folder moves beside the tree: the media files' templates are
  // made there once, for the whole program.
  ASSERT_TRUE(
      MakeMediaTree(tree.Root(), {{.Path = "Jazz/one.mp3", .Title = "One", .Artist = "Ann"},
                                  {.Path = "Jazz/two.ogg", .Kind = MediaKind::Ogg, .Title = "Two"},
                                  {.Path = "Rock/three.mp3", .Title = "Three"}}));
  ComputerScan computer;
  ASSERT_NO_FATAL_FAILURE(computer.SetUp(tree));
  Shell.Settings.LocalSet->MinFileSize = 1;
  Loader = std::make_unique<TfmLocalManLoader>();
  Loader->LoadLibrary();
  TfmLocalManager *window = Loader->Window();
  ComputerScan::Prepare(*Loader->LocalManager()->ScanFrame());
  Loader->LocalManager()->QuickSearched = true;
  const int refreshes = window->BrowserRefreshCount();
  Loader->SongsManager()->StartScan();
  ASSERT_TRUE(SpinUntil([&] { return !ShellServices.CallsOf("ShowTrayNotice").isEmpty(); }, 30000));
  EXPECT_EQ(Loader->MediaManager()->GetSongs()->GetSongCount(), 3);
  EXPECT_EQ(window->lbSongCount->text(), "3");
  // The refresh of the scan's end, held back by the interval when it came too soon.
  ASSERT_TRUE(SpinUntil([&] { return window->BrowserRefreshCount() > refreshes; }, 5000));
  EXPECT_EQ(window->CurrentKind(), lstFolders);
  EXPECT_EQ(window->GetCatalogTitle(lstFolders, 1), "2");
  QStringList lit;
  for (QToolButton *button : window->QuickSeekButtons)
    if (button->isEnabled())
      lit << button->text();
  EXPECT_EQ(lit, QStringList({"J", "R"}));
  Loader->CloseLibrary();
  computer.TearDown();
}

// Rescan Computer (the library window's action, answered with Continue in the scan wizard) over a
// library whose songs are all still there: the space shown is the listed songs' files, as
// before the rescan, and so at the next start.
TEST_F(LocalManLoaderTest, ARescanKeepsTheSpaceOfTheListedSongsAlsoAtTheNextStart) {
  using namespace std::chrono_literals;
  Watchdog watchdog(120s);
  ScanTree tree;
  ASSERT_TRUE(MakeMediaTree(tree.Root(), {{.Path = "Jazz/one.mp3", .Title = "One"},
                                          {.Path = "Rock/two.mp3", .Title = "Two"}}));
  ComputerScan computer;
  ASSERT_NO_FATAL_FAILURE(computer.SetUp(tree));
  Shell.Settings.LocalSet->MinFileSize = 1;
  const qint64 space =
      QFileInfo(tree.Path("Jazz/one.mp3")).size() + QFileInfo(tree.Path("Rock/two.mp3")).size();
  const auto scanEnds = [this](qsizetype scans) {
    return SpinUntil([&] { return ShellServices.CallsOf("ShowTrayNotice").size() >= scans; },
                     30000);
  };
  Loader = std::make_unique<TfmLocalManLoader>();
  Loader->LoadLibrary();
  ComputerScan::Prepare(*Loader->LocalManager()->ScanFrame());
  Loader->LocalManager()->QuickSearched = true;
  Loader->SongsManager()->StartScan();
  ASSERT_TRUE(scanEnds(1));
  ASSERT_EQ(Loader->MediaManager()->GetSongs()->GetSongCount(), 2);
  ASSERT_EQ(Loader->SongsManager()->MediaFilesSpace(), space);

  // The wizard, once it shows modally, is answered as the user does.
  QTimer answer;
  answer.setInterval(5);
  QObject::connect(&answer, &QTimer::timeout, [&answer] {
    auto *wizard = dynamic_cast<TfmScanWizard *>(QApplication::activeModalWidget());
    if (!wizard || !wizard->isVisible())
      return;
    answer.stop();
    // The small dialog, the whole computer chosen.
    QTest::mouseClick(wizard->btnContinue, Qt::LeftButton);
  });
  answer.start();
  Loader->Window()->Action("actRescanMyComputer")->trigger();
  EXPECT_FALSE(answer.isActive()) << "the wizard was answered";
  // While the rescan runs, and after it, the space is the listed songs'.
  EXPECT_EQ(Loader->SongsManager()->MediaFilesSpace(), space);
  ASSERT_TRUE(scanEnds(2));
  EXPECT_EQ(Loader->MediaManager()->GetSongs()->GetSongCount(), 2);
  EXPECT_TRUE(SpinUntil([&] { return Loader->SongsManager()->MediaFilesSpace() == space; }, 10000))
      << Loader->SongsManager()->MediaFilesSpace();

  // A library saved by a run that had not counted its files (as a rescan once left it)
  // shows their space at the next start.
  Loader->SongsManager()->SetMediaFilesSpace(0);
  Loader->MediaManager()->MarkChanged(lgFiles);
  Loader->CloseLibrary();
  Loader = std::make_unique<TfmLocalManLoader>();
  Loader->LoadLibrary();
  EXPECT_EQ(Loader->MediaManager()->GetSongs()->GetSongCount(), 2);
  EXPECT_EQ(Loader->SongsManager()->MediaFilesSpace(), space);
  Loader->CloseLibrary();
  computer.TearDown();
}

namespace {

// How a library file is damaged: cut short at half its length, or its middle bytes overwritten.
enum class Damage { CutShort, GarbageInTheMiddle };

struct DamagedFile {
  const char *FileName;
  Damage How;
};

void PrintTo(const DamagedFile &file, std::ostream *out) {
  *out << file.FileName << (file.How == Damage::CutShort ? " cut short" : " with garbage");
}

// A library the program saved (six songs in three folders, a favourite, a played song), one of
// its files then damaged, loaded by the library window's loader.
class DamagedLibraryLoadTest : public SongsManagerLibraryTest,
                               public ::testing::WithParamInterface<DamagedFile> {
protected:
  static void SetUpTestSuite() { StartLibraryModules(); }
  void SetUp() override {
    QFile::remove(OptionsIniName);
    Shell.Settings.SetOptionsFileName(OptionsIniName);
    InstallMediaBrowser();
    SongsManagerLibraryTest::SetUp();
  }
  void TearDown() override {
    Loader.reset();
    SongsManagerLibraryTest::TearDown();
    UninstallMediaBrowser();
  }

  // The titles the first view shows, catalogue by catalogue.
  static QStringList ShownTitles(TfmLocalManager &window) {
    QStringList titles;
    TVynMediaShowPlusObject *view = window.ListShow()->CurrentPresenter();
    for (int i = 0; i < view->GetItemCount(0, -1, -1); ++i)
      for (int s = 0; s < view->GetSongCount(0, -1, i); ++s)
        if (TVynSongItem *song = view->GetChildSong(0, -1, i, s))
          titles << song->Title;
    titles.sort();
    return titles;
  }

  TestGlobalRes GlobalRes;
  ShellServiceFakes ShellServices;
  std::unique_ptr<TfmLocalManLoader> Loader;
};

TEST_P(DamagedLibraryLoadTest, TheWindowShowsTheSongsThatSurvivedAndNamesTheFile) {
  ASSERT_NO_FATAL_FAILURE(BuildLibrary());
  {
    auto favourite = Library().GetMyHabits()->MyFavoriteSongs()->NewEntry();
    favourite->SongItem().SetSongId(Song("Two")->SongId);
    Library().GetMyHabits()->MyFavoriteSongs()->AddFavorite(favourite);
    auto played = Library().NewRecentlyPlayedSongItem();
    played->SongItem().SetSongId(Song("Six")->SongId);
    Library().GetMyHabits()->RecentlyPlayedSongs()->AddPlayed(played);
  }
  ASSERT_TRUE(Library().SaveAll().Saved);
  ASSERT_EQ(Library().LibraryPath(), UserDataPath + "Librarys/") << "the loader's library";
  const QString fileName = Library().LibraryPath() + GetParam().FileName;
  QByteArray bytes = ReadAll(fileName);
  ASSERT_GT(bytes.size(), 16) << "the saved library holds the file";
  if (GetParam().How == Damage::CutShort)
    bytes.truncate(bytes.size() / 2);
  else
    bytes.replace(bytes.size() / 2 - 4, 8, QByteArray(8, '\xA5'));
  ASSERT_TRUE(WriteAll(fileName, bytes));

  FakeDialogService dialogs;
  dialogs.AnswerMessage(mrOk);
  // As the program's start does: the library is loaded, then its window shown.
  Loader = std::make_unique<TfmLocalManLoader>();
  ASSERT_NO_THROW(Loader->LoadLibrary());
  Loader->Window()->resize(800, 600);
  Loader->Window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Loader->Window()));
  EXPECT_NO_THROW(Loader->Window()->repaint());

  // The songs still whole in what was loaded, each with its file in a folder, are shown.
  TVynMediaManager &loaded = *Loader->MediaManager();
  QStringList whole;
  for (int i = 0; i < loaded.GetSongs()->GetSongCount(); ++i) {
    TVynSongItem *song = loaded.GetSongs()->GetSongItem(i);
    TVynFileItem *file = song->GetFileItem();
    TVynDirectoryItem *folder = file ? file->GetDirectoryItem() : nullptr;
    if (folder && folder->FindFileRef(file->FileId))
      whole << song->Title;
  }
  whole.sort();
  EXPECT_EQ(ShownTitles(*Loader->Window()), whole);
  const QStringList all = {"Five", "Four", "One", "Six", "Three", "Two"};
  const QString name = GetParam().FileName;
  if (name == "AllFileLinks.dat" || name == "AllSongLinks.dat" || name == "AllDirectoryLinks.dat")
    EXPECT_LT(whole.size(), all.size()) << "the damage took songs away";
  else
    EXPECT_EQ(whole, all) << "the songs' own files are whole";
  ASSERT_EQ(dialogs.Transcript().size(), 1);
  EXPECT_TRUE(dialogs.Transcript()[0].Text.contains(name)) << dialogs.Transcript()[0].Text.toStdString();
  EXPECT_TRUE(QFile::exists(fileName + ".damaged"));
  // The count and the space describe the songs the library holds: each with its file, and
  // no file without its song.
  qint64 space = 0;
  for (int i = 0; i < loaded.GetSongs()->GetSongCount(); ++i)
    if (TVynFileItem *file = loaded.GetSongs()->GetSongItem(i)->GetFileItem())
      space += QFileInfo(file->FileName()).size();
  EXPECT_EQ(loaded.GetFiles()->GetFileCount(), loaded.GetSongs()->GetSongCount());
  EXPECT_EQ(Loader->SongsManager()->MediaFilesSpace(), space);

  // The automatic save writes what the load dropped: the next start reads a whole library
  // and shows the same songs, with no word.
  ASSERT_TRUE(TVynMediaManager::WriteSaveSnapshot(*loaded.TakeSaveSnapshot(true)).Saved);
  Loader.reset();
  Loader = std::make_unique<TfmLocalManLoader>();
  ASSERT_NO_THROW(Loader->LoadLibrary());
  Loader->Window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Loader->Window()));
  EXPECT_EQ(ShownTitles(*Loader->Window()), whole);
  EXPECT_EQ(dialogs.Transcript().size(), 1);
}

std::vector<DamagedFile> EachLibraryFileDamaged() {
  std::vector<DamagedFile> files;
  for (const char *name : {"AllFileLinks.dat", "AllDirectoryLinks.dat", "AllSongLinks.dat",
                           "AllAlbumLinks.dat", "AllArtistLinks.dat", "AllCombineAlbumLinks.dat",
                           "AllGenresLinks.dat", "AllMyHabitsLinks.dat", "AllPlaylistLinks.dat"})
    for (Damage how : {Damage::CutShort, Damage::GarbageInTheMiddle})
      files.push_back({name, how});
  return files;
}

INSTANTIATE_TEST_SUITE_P(EachFile, DamagedLibraryLoadTest,
                         ::testing::ValuesIn(EachLibraryFileDamaged()));

} // namespace
