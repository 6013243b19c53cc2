#include "shell/DownloadCenterTestSupport.h"

#include "app/ZydQueue.h"
#include "app/ZydSearch.h"
#include "playback/PlaybackClasses.h"
#include "shell/downloads/DownloadLists.h"
#include "shell/nowplaying/PlayCenter.h"
#include "support/FakeDialogService.h"
#include "support/FakePlayKernel.h"
#include "support/MediaFixtures.h"
#include "support/FileSizeLimit.h"
#include "support/FixedClock.h"
#include "support/Watchdog.h"

#include "app/ZydFailedJobs.h"

#include "Components/EasySystem/Controls/GlyphButtons.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"

#include <QContextMenuEvent>
#include <QMap>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QToolTip>

#include <QDir>
#include <QProcess>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace ZydTest;

namespace {

// Answers every message box after running a step (while the question is "open").
class WaitingDialogService : public TDialogService {
public:
  WaitingDialogService() { previous_ = SetInstance(this); }
  ~WaitingDialogService() override { SetInstance(previous_); }
  std::function<void()> WhileOpen;
  QStringList Questions;
  int MessageDlg(const QString &text, TMsgDlgType, TMsgDlgButtons) override {
    Questions << text;
    if (WhileOpen)
      WhileOpen();
    return mrYes;
  }

private:
  TDialogService *previous_ = nullptr;
};

// A source's retry comes after 50 ms instead of seconds, while it lives.
struct TQuickRetries {
  TQuickRetries() { TUltraMultiDownloadUrlItem::SetRetryDelayForTesting(50); }
  ~TQuickRetries() { TUltraMultiDownloadUrlItem::SetRetryDelayForTesting(0); }
};

class DownloadListsTest : public ServedSongTest {
protected:
  QWidget &ShowPage() {
    QWidget *page = centre->Page();
    page->resize(900, 500);
    EXPECT_TRUE(ShowAndWait(*page));
    return *page;
  }
  // A finished entry at the top for a new file Folder/Artist/<Title>.mp3 holding Bytes; the
  // file's path.
  QString FinishedSong(const QString &title, const QByteArray &bytes, const QString &keyword = {}) {
    const QString file = Folder + "/Artist/" + title + ".mp3";
    EXPECT_TRUE(WriteAll(file, bytes));
    AddEntry(file, title, keyword);
    return file;
  }
  QStringList Titles(TUltraVirtualTree *tree) {
    QStringList titles;
    for (int row = 0; row < tree->RootNodeCount(); ++row)
      titles << tree->GetText(tree->GetNode(0, row), 0);
    return titles;
  }
  // Rows jobs of the server's song, "<Prefix> <nn>", listed and saved with their records;
  // the records' names.
  QStringList SavedJobs(int rows, const QString &prefix) {
    MakeCentre();
    for (int i = 0; i < rows; ++i)
      AddJob(server->Url("/song.mp3"), QString("%1 %2").arg(prefix).arg(i, 2, 10, QChar('0')));
    Downloads().SaveAll();
    QStringList records;
    const TUltraMultiDownloadItem *jobs = Downloads().DownloadMan()->ItemList();
    for (int i = 0; i < jobs->Count(); ++i)
      records << jobs->GetItem(i)->ResumeFileName();
    return records;
  }
  // The program's next start over the lists saved, its engine admitting no job (nothing is
  // fetched), the download page shown with every job's row.
  void StartAgain() {
    MakeCentre();
    Downloads().StartUp();
    Downloads().DownloadMan()->SetMaxDownloadJobCount(0);
    ShowPage();
    centre->RefreshJobs();
  }
  // Ctrl+A in the downloading list.
  void ChooseEveryRow() {
    centre->treeDownloading->setFocus();
    QTest::keyClick(centre->treeDownloading, Qt::Key_A, Qt::ControlModifier);
  }
  // Ctrl+A, then Start Download above the list.
  void StartEveryRow() {
    ChooseEveryRow();
    for (QToolButton *b : centre->Page()->findChildren<QToolButton *>())
      if (b->defaultAction() == centre->actResumeDownloadingSong)
        b->click();
  }
  // The finished entries' files and the play queue's, in order.
  QStringList Catalogued() {
    QStringList files;
    const TVynLocalDownItemObject *done = Downloads().DownloadCatalog()->CompleteNode;
    for (int i = 0; i < done->Count(); ++i)
      files << done->GetItem(i)->DownloadItem()->GetFinalFileName();
    return files;
  }
  QStringList Queued() {
    QStringList files;
    const TVynSimplePlaylistItem *entries = services->Queue().Items();
    for (int i = 0; i < entries->Count(); ++i)
      files << entries->GetItem(i)->FileName;
    return files;
  }
  // While it lives the program's home, which holds the play queue's file, is Folder; the
  // window and the services made meanwhile go before it ends.
  class QueueHome {
  public:
    QueueHome(DownloadListsTest &test, const QString &folder)
        : test_(test), home_(std::exchange(UserDataPath, folder + "/")) {}
    ~QueueHome() {
      test_.centre.reset();
      test_.services.reset();
      UserDataPath = home_;
    }

  private:
    DownloadListsTest &test_;
    const QString home_;
  };
  // A child side's folders from its parent: the lists of <Prefix>_DATA (answered; empty for
  // a run that is no child), the trash below <Prefix>_TRASH_HOME, the download folder
  // <Prefix>_FOLDER.
  QString ChildFolders(const QString &prefix) {
    const QString data = qEnvironmentVariable(qPrintable(prefix + "_DATA"));
    if (data.isEmpty())
      return data;
    qputenv("XDG_DATA_HOME", qgetenv(qPrintable(prefix + "_TRASH_HOME")));
    Folder = qEnvironmentVariable(qPrintable(prefix + "_FOLDER"));
    Settings().DownloadSet->DownloadTargetFolder = Folder + "/";
    return data;
  }
};

} // namespace

TEST_F(DownloadListsTest, DeletingThreeJobsAsksOnceAndDeletesFromTheLast) {
  MakeCentre();
  for (const char *title : {"One", "Two", "Three"})
    AddJob(server->Url("/song.mp3"), title);
  ShowPage();
  EXPECT_EQ(Titles(centre->treeDownloading), (QStringList{"Artist - One", "Artist - Two",
                                                          "Artist - Three"}));
  QList<int> deleted;
  Downloads().DownloadMan()->ItemList()->SetOnDeleting(
      [&](TUltraLinkObject *, int index) { deleted << index; });
  centre->treeDownloading->selectAll();
  FakeDialogService dialogs;
  dialogs.AnswerMessage(mrYes);
  centre->actDeleteDownloadingSongExecute();
  ASSERT_EQ(dialogs.Transcript().size(), 1);
  EXPECT_EQ(dialogs.Transcript()[0].Text,
            "Are you sure delete directly downloading songs selected to system recycle bin?");
  EXPECT_EQ(deleted, (QList<int>{2, 1, 0}));
  EXPECT_EQ(centre->treeDownloading->RootNodeCount(), 0);
}

// A double click on a paused job asks to delete it; on a failed one it starts it again.
TEST_F(DownloadListsTest, DoubleClicksDeleteAPausedJobAndStartAFailedOne) {
  MakeCentre();
  const quint64 paused = AddJob(server->Url("/song.mp3"), "Paused");
  const quint64 failed = AddJob(server->Url("/song.mp3"), "Failed");
  Downloads().JobOf(paused)->DownloadState = mldsDownloadPause;
  Downloads().JobOf(failed)->DownloadState = mldsDownloadFailed;
  ShowPage();
  TUltraVirtualTree *tree = centre->treeDownloading;
  const auto cell = [tree](int row) {
    return tree->visualRect(tree->IndexOf(tree->GetNode(0, row), dcTitle)).center();
  };
  {
    FakeDialogService dialogs;
    dialogs.AnswerMessage(mrNo);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, cell(0));
    ASSERT_EQ(dialogs.Transcript().size(), 1);
    EXPECT_EQ(dialogs.Transcript()[0].Text,
              "Are you sure delete directly downloading song: \"Artist - Paused\"?");
  }
  EXPECT_NE(Downloads().JobOf(paused), nullptr) << "answered No";
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, cell(1));
  EXPECT_NE(Downloads().JobOf(failed)->DownloadState, mldsDownloadFailed);
  Downloads().StopAll();
}

// Two jobs chosen (a click, then a Ctrl+click on the other); the focused one finishes, and
// the row left highlighted is the one the buttons and Del act on: Start starts it, Pause
// pauses it, Del asks about it and deletes it.
TEST_F(DownloadListsTest, CommandsActOnTheRowLeftChosenWhenTheFocusedJobFinished) {
  Watchdog watchdog(120s);
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  HttpTestServer slow(HttpTestServer::Options{.Root = served.Path(), .RateLimit = 10000});
  MakeCentre();
  const quint64 waiting = AddJob(slow.Url("/song.mp3"), "Waiting");
  const quint64 running = AddJob(server->Url("/song.mp3"), "Running");
  QWidget &page = ShowPage();
  TUltraVirtualTree *tree = centre->treeDownloading;
  const auto cell = [tree](int row) {
    return tree->visualRect(tree->IndexOf(tree->GetNode(0, row), dcTitle)).center();
  };
  const auto button = [&page](QAction *action) {
    for (QToolButton *b : page.findChildren<QToolButton *>())
      if (b->defaultAction() == action)
        return b;
    return static_cast<QToolButton *>(nullptr);
  };
  const auto status = [tree] { return tree->GetText(tree->GetNode(0, 0), dcStatus); };
  tree->setFocus();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, cell(0));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier, cell(1));
  ASSERT_EQ(tree->SelectedCount(), 2);
  ASSERT_EQ(tree->GetText(tree->FocusedNode(), dcTitle), "Artist - Running");

  Downloads().StartJob(running);
  ASSERT_TRUE(SpinUntil([&] { return tree->RootNodeCount() == 1; }, 30000));
  ASSERT_EQ(tree->GetText(tree->GetNode(0, 0), dcTitle), "Artist - Waiting");
  ASSERT_EQ(tree->GetSelectedNodes(), QList<TUltraNodeId>{tree->GetNode(0, 0)})
      << "the row left shown as chosen";
  ASSERT_EQ(status(), "Ready");

  ASSERT_NE(button(centre->actResumeDownloadingSong), nullptr);
  button(centre->actResumeDownloadingSong)->click();
  EXPECT_TRUE(SpinUntil([&] { return status() == "Downloading"; }, 30000)) << status().toStdString();
  button(centre->actPauseDownloadingSong)->click();
  EXPECT_TRUE(SpinUntil([&] { return status() != "Downloading"; }, 30000));
  EXPECT_FALSE(Downloads().JobOf(waiting)->IsActive());

  FakeDialogService dialogs;
  dialogs.AnswerMessage(mrYes);
  QTest::keyClick(tree, Qt::Key_Delete);
  ASSERT_EQ(dialogs.Transcript().size(), 1);
  EXPECT_EQ(dialogs.Transcript()[0].Text,
            "Are you sure delete directly downloading song: \"Artist - Waiting\"?");
  EXPECT_EQ(Downloads().JobOf(waiting), nullptr);
  EXPECT_EQ(tree->RootNodeCount(), 0);
}

// A job that finishes while the delete question is open is skipped; the others go.
TEST_F(DownloadListsTest, AJobFinishedDuringTheQuestionIsSkipped) {
  Watchdog watchdog(60s);
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  MakeCentre();
  const quint64 running = AddJob(server->Url("/song.mp3"), "Running");
  AddJob(server->Url("/song.mp3"), "Other");
  AddJob(server->Url("/song.mp3"), "Third");
  ShowPage();
  centre->treeDownloading->selectAll();
  WaitingDialogService dialogs;
  dialogs.WhileOpen = [&] {
    Downloads().StartJob(running);
    ASSERT_TRUE(SpinUntil([&] { return Downloads().JobOf(running) == nullptr; }, 30000));
  };
  centre->actDeleteDownloadingSongExecute();
  EXPECT_EQ(dialogs.Questions.size(), 1);
  EXPECT_EQ(Downloads().DownloadMan()->ItemList()->Count(), 0);
  EXPECT_EQ(Downloads().DownloadCatalog()->CompleteNode->Count(), 1);
  EXPECT_EQ(ReadAll(Folder + "/Artist/Running.mp3"), ReadAll(served.File("song.mp3")));
}

// Del in either list runs that list's delete: one question, then the row goes.
TEST_F(DownloadListsTest, DelDeletesTheRowsOfEitherList) {
  MakeCentre();
  AddJob(server->Url("/song.mp3"), "Running");
  const QString finished = FinishedSong("Done", "done", "done key");
  ShowPage();
  centre->ShowNode();
  // The artist folder goes with the last download in it.
  const struct {
    TUltraVirtualTree *tree;
    QString question;
    bool artistFolderStays;
  } lists[] = {{centre->treeDownloading,
                "Are you sure delete directly downloading song: \"Artist - Running\"?", true},
               {centre->treeDownloaded,
                "Are you sure delete directly downloaded songs to System Trash?", false}};
  for (const auto &list : lists) {
    SCOPED_TRACE(list.tree->objectName().toStdString());
    ASSERT_EQ(list.tree->RootNodeCount(), 1);
    list.tree->setFocus();
    list.tree->SetFocusedNode(list.tree->GetNode(0, 0));
    list.tree->SetSelected(list.tree->GetNode(0, 0), true);
    FakeDialogService dialogs;
    dialogs.AnswerMessage(mrYes);
    QTest::keyClick(list.tree, Qt::Key_Delete);
    ASSERT_EQ(dialogs.Transcript().size(), 1);
    EXPECT_EQ(dialogs.Transcript()[0].Text, list.question);
    EXPECT_EQ(list.tree->RootNodeCount(), 0);
    EXPECT_EQ(QFileInfo::exists(Folder + "/Artist"), list.artistFolderStays);
  }
  EXPECT_FALSE(QFileInfo::exists(finished));
}

// A finished entry's delete moves its file into the trash. Re-search with no search window
// following the services' search leaves the file, the queue and the entry alone (the main
// window's test covers the search).
TEST_F(DownloadListsTest, FinishedEntriesGoToTheTrashAndReSearchWithoutASearchKeepsTheFile) {
  MakeCentre();
  const QString trashed = FinishedSong("Trashed", "trash me", "trashed key");
  const QString searched = FinishedSong("Searched", "search me", "searched key");
  ShowPage();
  centre->ShowNode(); // the finished list has no rows until the first refresh
  TUltraVirtualTree *tree = centre->treeDownloaded;
  EXPECT_EQ(Titles(tree), (QStringList{"Searched", "Trashed"}));
  EXPECT_EQ(centre->lbDownloadedCount->text(), "2");

  tree->SetFocusedNode(tree->GetNode(0, 1));
  tree->SetSelected(tree->GetNode(0, 1), true);
  {
    FakeDialogService dialogs;
    dialogs.AnswerMessage(mrYes);
    centre->actDeleteDownloadedItemExecute();
    EXPECT_EQ(dialogs.Transcript().size(), 1);
  }
  EXPECT_FALSE(QFileInfo::exists(trashed));
  EXPECT_EQ(ReadAll(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/Trashed.mp3"),
            "trash me");
  EXPECT_EQ(Titles(tree), QStringList{"Searched"});

  tree->SetFocusedNode(tree->GetNode(0, 0));
  int queueEdits = 0;
  QObject::connect(&services->QueueCommands(), &TZydQueue::Edited, [&] { ++queueEdits; });
  centre->actReSearchDownloadedItem->trigger();
  EXPECT_EQ(queueEdits, 0);
  EXPECT_EQ(ReadAll(searched), "search me");
  EXPECT_EQ(tree->RootNodeCount(), 1);
}

// Many finished rows chosen with Select All and deleted with Del: the first slice runs in
// the command, the list shrinks slice by slice as the event loop turns, and at the end every
// file is in the trash, the catalog on disk lists none of them and no list of deletes is
// left. The clock moves 1 ms at each read, so a slice takes a few rows.
TEST_F(DownloadListsTest, ADeleteOfManyRowsShrinksTheListInSlicesAndSavesTheCatalogAtTheEnd) {
  MakeCentre();
  QStringList files;
  for (int i = 0; i < 60; ++i)
    files << FinishedSong(QString("Sliced %1").arg(i, 2, 10, QChar('0')), QByteArray::number(i));
  ShowPage();
  centre->ShowNode();
  TUltraVirtualTree *tree = centre->treeDownloaded;
  ASSERT_EQ(tree->RootNodeCount(), 60);
  qint64 ticks = 0;
  SetUltraTickSourceForTesting([&ticks] { return ++ticks; });
  const auto realClock = qScopeGuard([] { ResetUltraClockForTesting(); });
  QList<int> shown; // the rows the list showed after each slice
  QObject::connect(&Downloads(), &TZydDownloads::CatalogChanged, centre.get(),
                   [&] { shown << tree->RootNodeCount(); });

  tree->setFocus();
  centre->actSelectAllDownloaded->trigger();
  ASSERT_EQ(tree->SelectedCount(), 60);
  FakeDialogService dialogs;
  dialogs.AnswerMessage(mrYes);
  QTest::keyClick(tree, Qt::Key_Delete);
  ASSERT_EQ(shown.size(), 1) << "the first slice runs in the command";
  EXPECT_GT(shown[0], 0);
  EXPECT_LT(shown[0], 60);
  ASSERT_TRUE(SpinUntil([&] { return !Downloads().DeletingFinished(); }, 60000));
  EXPECT_GT(shown.size(), 2);
  EXPECT_TRUE(std::is_sorted(shown.crbegin(), shown.crend())) << "the list only shrinks";
  EXPECT_EQ(shown.last(), 0);
  EXPECT_EQ(centre->lbDownloadedCount->text(), "0");
  const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/";
  for (int i = 0; i < files.size(); ++i) {
    EXPECT_FALSE(QFileInfo::exists(files[i]));
    EXPECT_EQ(ReadAll(trash + QFileInfo(files[i]).fileName()), QByteArray::number(i));
  }
  EXPECT_FALSE(QFileInfo::exists(Data.File("LocalDownDeletes.dat")));
  MakeCentre(); // the catalog read again
  EXPECT_EQ(Downloads().DownloadCatalog()->CompleteNode->Count(), 0);
}

// The library the deleted songs left saves itself on its own time: until its changes are on
// disk the list of the delete's files stays (a start then, as after a kill, takes the songs
// out of the library again), and once they are the list goes.
TEST_F(DownloadListsTest, ADeleteKeepsItsListUntilTheLibrarysChangesAreOnDisk) {
  Watchdog watchdog(120s);
  TempDir home;
  const QueueHome queueHome(*this, home.Path());
  MakeCentre();
  QStringList files;
  for (const QString title : {"One", "Two", "Three"})
    files << FinishedSong(title, title.toUtf8());
  ShowPage();
  centre->ShowNode();
  Host.Saved = false;
  centre->treeDownloaded->setFocus();
  centre->actSelectAllDownloaded->trigger();
  {
    FakeDialogService dialogs;
    dialogs.AnswerMessage(mrYes);
    QTest::keyClick(centre->treeDownloaded, Qt::Key_Delete);
  }
  ASSERT_TRUE(SpinUntil([&] { return centre->treeDownloaded->RootNodeCount() == 0; }, 30000));
  ASSERT_TRUE(Downloads().FinishCatalogSave());
  const QString list = Data.File("LocalDownDeletes.dat");
  EXPECT_TRUE(Downloads().DeletingFinished());
  EXPECT_TRUE(QFileInfo::exists(list));

  Host.Calls.clear();
  MakeCentre();
  Downloads().StartUp();
  ASSERT_EQ(services->LoadQueue().Name, "");
  for (const QString &file : files)
    EXPECT_TRUE(Host.Calls.contains("DropLibrarySongs " + file + "|0"))
        << file.toStdString() << " of " << Host.Calls.join('\n').toStdString() << "\nlist "
        << ReadAll(list).toStdString();
  EXPECT_TRUE(QFileInfo::exists(list));
  Host.Saved = true;
  EXPECT_TRUE(SpinUntil([&] { return !QFileInfo::exists(list); }, 30000));
  EXPECT_FALSE(Downloads().DeletingFinished());
}

// Start on many chosen rows runs in slices: the first in the command, the others as the
// loop turns, each row showing its job waiting as it starts (the engine admits none).
// Pause on the rows while Start is under way stops the started ones and keeps the others
// from starting; Start again starts every one, and pressed twice starts none twice.
TEST_F(DownloadListsTest, StartOnManyChosenRowsStartsThemInSlicesAndPauseKeepsTheRestFromStarting) {
  Watchdog watchdog(120s);
  MakeCentre();
  Downloads().DownloadMan()->SetMaxDownloadJobCount(0);
  constexpr int kRows = 60;
  for (int i = 0; i < kRows; ++i)
    AddJob(server->Url("/song.mp3"), QString("Sliced %1").arg(i, 2, 10, QChar('0')));
  Downloads().SaveAll();
  ShowPage();
  TUltraVirtualTree *tree = centre->treeDownloading;
  centre->RefreshJobs();
  ASSERT_EQ(tree->RootNodeCount(), kRows);
  qint64 ticks = 0;
  SetUltraTickSourceForTesting([&ticks] { return ++ticks; });
  const auto realClock = qScopeGuard([] { ResetUltraClockForTesting(); });
  const auto waiting = [&] {
    int count = 0;
    const TUltraMultiDownloadItem *jobs = Downloads().DownloadMan()->ItemList();
    for (int i = 0; i < jobs->Count(); ++i)
      count += jobs->GetItem(i)->DownloadState == mldsWaiting;
    return count;
  };
  const QString waits = tree->GetText(tree->GetNode(0, 0), dcStatus);
  centre->actSelectAllDownloading->trigger();
  ASSERT_EQ(tree->SelectedCount(), kRows);

  centre->actResumeDownloadingSong->trigger();
  const int first = waiting();
  EXPECT_GT(first, 0) << "the first slice runs in the command";
  EXPECT_LT(first, kRows);
  EXPECT_TRUE(centre->Starting());
  EXPECT_NE(tree->GetText(tree->GetNode(0, 0), dcStatus), waits) << "a started row says so";
  centre->actPauseDownloadingSong->trigger();
  EXPECT_FALSE(centre->Starting());
  QCoreApplication::processEvents();
  EXPECT_EQ(waiting(), 0);

  centre->actResumeDownloadingSong->trigger();
  centre->actResumeDownloadingSong->trigger();
  QList<int> seen{waiting()};
  ASSERT_TRUE(SpinUntil([&] {
    if (seen.last() != waiting())
      seen << waiting();
    return !centre->Starting();
  }, 60000));
  EXPECT_EQ(waiting(), kRows);
  EXPECT_GT(seen.size(), 1) << "the rows start over several turns of the loop";
  EXPECT_TRUE(std::is_sorted(seen.cbegin(), seen.cend()));
}

namespace {

constexpr char kKilledDeleteChild[] = "DownloadListsTest.KilledDeleteChildSide";
constexpr int kKilledDeleteRows = 40;

QString KilledDeleteTitle(int i) {
  return QString("Killed %1").arg(i, 2, 10, QChar('0'));
}

} // namespace

// The child side of AKillInTheMiddleOfADeleteLeavesEveryRowWholeEitherWay: over the catalog
// of ZYD_KILLED_DELETE_DATA, every row chosen with Select All and deleted with Del, the
// clock moving 1 ms at each read; at the point ZYD_KILLED_DELETE_AT names ("moved N": right
// after the Nth file went to the trash, "slice N": after the Nth slice, "last slice": after
// the slice that emptied the list, its catalog save asked and not yet made) it prints
// "stopped" and waits for its kill.
TEST_F(DownloadListsTest, KilledDeleteChildSide) {
  const QString data = ChildFolders("ZYD_KILLED_DELETE");
  if (data.isEmpty())
    GTEST_SKIP() << "the child of AKillInTheMiddleOfADeleteLeavesEveryRowWholeEitherWay";
  const QString at = qEnvironmentVariable("ZYD_KILLED_DELETE_AT");
  const int stopAt = at.section(' ', 1).toInt();
  const auto stop = [] {
    std::printf("stopped\n");
    std::fflush(stdout);
    for (int i = 0; i < 120; ++i)
      ::sleep(1);
    std::_Exit(1);
  };
  MakeCentre(data);
  int moved = 0, slices = 0;
  if (at.startsWith("moved"))
    Host.OnDrop = [&](const QString &) {
      if (++moved == stopAt)
        stop();
    };
  else if (at == "last slice")
    QObject::connect(&Downloads(), &TZydDownloads::CatalogChanged, [&] {
      if (Downloads().DownloadCatalog()->CompleteNode->Count() == 0)
        stop();
    });
  else
    QObject::connect(&Downloads(), &TZydDownloads::CatalogChanged, [&] {
      if (++slices == stopAt)
        stop();
    });
  qint64 ticks = 0;
  SetUltraTickSourceForTesting([&ticks] { return ++ticks; });
  ShowPage();
  centre->ShowNode();
  centre->treeDownloaded->setFocus();
  centre->actSelectAllDownloaded->trigger();
  FakeDialogService dialogs;
  dialogs.AnswerMessage(mrYes);
  QTest::keyClick(centre->treeDownloaded, Qt::Key_Delete);
  SpinUntil([] { return false; }, 120000);
}

// A kill -9 in the middle of a delete of many rows: right after a file went to the trash
// (the first, one in the middle), between two slices, and after the last slice while the
// catalog's save waits. After the restart every row is either gone with its file in the
// trash or still listed with its file in place; in the middle some are each, so the kill
// fell inside the delete, and after the last slice all are gone.
TEST_F(DownloadListsTest, AKillInTheMiddleOfADeleteLeavesEveryRowWholeEitherWay) {
  struct Moment {
    const char *at;
    bool allGone;
  };
  for (const Moment &moment :
       {Moment{"moved 1", false}, Moment{"moved 21", false}, Moment{"slice 2", false},
        Moment{"last slice", true}}) {
    const char *at = moment.at;
    SCOPED_TRACE(at);
    TempDir data, downloads, trashHome, temp;
    Folder = downloads.Path();
    Settings().DownloadSet->DownloadTargetFolder = Folder + "/";
    MakeCentre(data.Path());
    QStringList files;
    for (int i = 0; i < kKilledDeleteRows; ++i)
      files << FinishedSong(KilledDeleteTitle(i), QByteArray::number(i));
    ASSERT_TRUE(Downloads().SaveCatalog());
    centre.reset();
    services.reset();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZYD_KILLED_DELETE_DATA", data.Path());
    env.insert("ZYD_KILLED_DELETE_FOLDER", downloads.Path());
    env.insert("ZYD_KILLED_DELETE_TRASH_HOME", trashHome.Path());
    env.insert("ZYD_KILLED_DELETE_AT", at);
    env.insert("TMPDIR", temp.Path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + kKilledDeleteChild});
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(KillWhenItSays(child, "stopped\n", 60000));

    // The program's start: the catalog, the job list, the play queue.
    MakeCentre(data.Path());
    Downloads().StartUp();
    services->LoadQueue();
    ShowPage();
    centre->ShowNode();
    const QStringList rows = Titles(centre->treeDownloaded);
    int gone = 0;
    for (int i = 0; i < kKilledDeleteRows; ++i) {
      SCOPED_TRACE(KilledDeleteTitle(i).toStdString());
      const QString trashed = trashHome.Path() + "/Trash/files/" + QFileInfo(files[i]).fileName();
      if (rows.contains(KilledDeleteTitle(i))) {
        EXPECT_EQ(ReadAll(files[i]), QByteArray::number(i));
        EXPECT_FALSE(QFileInfo::exists(trashed));
      } else {
        ++gone;
        EXPECT_FALSE(QFileInfo::exists(files[i]));
        EXPECT_EQ(ReadAll(trashed), QByteArray::number(i));
      }
    }
    EXPECT_GT(gone, 0);
    if (moment.allGone)
      EXPECT_EQ(gone, kKilledDeleteRows);
    else
      EXPECT_LT(gone, kKilledDeleteRows);
    EXPECT_FALSE(QFileInfo::exists(data.File("LocalDownDeletes.dat"))) << "the start finished it";
    centre.reset();
    services.reset();
  }
}

// A renewal of the finished list (an entry added at the top, as a finished download adds
// it) keeps what the user chose by identity: the clicked row, and every row Select All
// chose, painted or not; a chosen entry that went leaves nothing chosen, and a search again
// then searches nothing.
TEST_F(DownloadListsTest, ARenewedFinishedListKeepsTheChosenEntriesByIdentity) {
  MakeCentre();
  for (int i = 40; i >= 1; --i)
    FinishedSong(QString("Song %1").arg(i, 2, 10, QChar('0')), "bytes",
                 QString("key %1").arg(i));
  ShowPage();
  centre->ShowNode();
  TUltraVirtualTree *tree = centre->treeDownloaded;
  ASSERT_LT(tree->viewport()->height(), 40 * tree->DefaultNodeHeight()) << "rows off the view";
  QStringList asked;
  QObject::connect(&services->Search(), &TZydSearch::SearchAsked, [&](const QString &keyword) {
    asked << keyword;
    services->Search().SearchBegun();
  });
  Settings().DownloadSet->DeleteSongWhenReDownload = false;
  const auto focusedTitle = [tree] {
    const TUltraNodeId node = tree->FocusedNode();
    return node ? tree->GetText(node, fcTitle) : QString();
  };
  const auto selectedTitles = [tree] {
    QStringList titles;
    for (TUltraNodeId node : tree->GetSelectedNodes())
      titles << tree->GetText(node, fcTitle);
    return titles;
  };

  // A click on the third row, then a new entry on top.
  tree->setFocus();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    tree->visualRect(tree->IndexOf(tree->GetNode(0, 2), fcTitle)).center());
  ASSERT_EQ(focusedTitle(), "Song 03");
  FinishedSong("New", "new", "new key");
  centre->ShowNode();
  EXPECT_EQ(tree->GetText(tree->GetNode(0, 0), fcTitle), "New");
  EXPECT_EQ(focusedTitle(), "Song 03");
  EXPECT_EQ(selectedTitles(), QStringList{"Song 03"});
  centre->actReSearchDownloadedItem->trigger();
  EXPECT_EQ(asked, QStringList{"key 3"});

  // Select All (Ctrl+A) chooses rows never painted; another entry comes on top.
  QTest::keyClick(tree, Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(tree->SelectedCount(), 41);
  FinishedSong("Newer", "newer", "newer key");
  centre->ShowNode();
  ASSERT_EQ(tree->RootNodeCount(), 42);
  EXPECT_EQ(tree->SelectedCount(), 41);
  EXPECT_FALSE(selectedTitles().contains("Newer"));
  EXPECT_EQ(selectedTitles().last(), "Song 40");

  // The chosen entry goes: nothing is chosen, and nothing is searched.
  tree->clearSelection();
  tree->SetFocusedNode(tree->GetNode(0, 1));
  ASSERT_EQ(focusedTitle(), "New");
  TVynLocalDownloadManager *catalog = Downloads().DownloadCatalog();
  catalog->RemoveDownloadItem(catalog->CompleteNode->GetItem(1)->DownloadItem());
  centre->ShowNode();
  EXPECT_EQ(tree->FocusedNode(), 0u);
  EXPECT_EQ(tree->SelectedCount(), 0);
  asked.clear();
  centre->actReSearchDownloadedItem->trigger();
  EXPECT_EQ(asked, QStringList());
}

// Every row of both lists chosen by Select All (the key in the downloading list, the menu's
// item in the finished list), then jobs finish one after another from the middle, the top
// and the end of the list: each leaves its row, its song comes to the top of the finished
// list unchosen, and the rows left chosen are exactly the chosen rows that remain; a job
// added then takes a row of its own, unchosen.
TEST_F(DownloadListsTest, RowsChosenBySelectAllStayExactlyChosenAsJobsFinish) {
  Watchdog watchdog(120s);
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  MakeCentre();
  for (const char *title : {"Old One", "Old Two"})
    FinishedSong(title, "old");
  QMap<QString, quint64> jobs;
  for (const char *title : {"A", "B", "C", "D", "E", "F"})
    jobs[title] = AddJob(server->Url("/song.mp3"), title);
  ShowPage();
  centre->ShowNode();
  TUltraVirtualTree *downloading = centre->treeDownloading, *finished = centre->treeDownloaded;
  const auto chosen = [](TUltraVirtualTree *tree) {
    QStringList titles;
    for (TUltraNodeId node : tree->GetSelectedNodes())
      titles << tree->GetText(node, 0);
    return titles;
  };
  downloading->setFocus();
  QTest::keyClick(downloading, Qt::Key_A, Qt::ControlModifier);
  centre->actSelectAllDownloaded->trigger();
  ASSERT_EQ(downloading->SelectedCount(), 6);
  ASSERT_EQ(finished->SelectedCount(), 2);

  QStringList left = {"Artist - A", "Artist - B", "Artist - C", "Artist - D", "Artist - E",
                      "Artist - F"};
  QStringList done = {"Old Two", "Old One"};
  for (const char *title : {"C", "A", "F"}) {
    Downloads().StartJob(jobs[title]);
    ASSERT_TRUE(SpinUntil([&] { return !Downloads().JobOf(jobs[title]); }, 30000)) << title;
    left.removeOne(QString("Artist - ") + title);
    done.prepend(QString("Artist - ") + title);
    EXPECT_EQ(Titles(downloading), left) << title;
    EXPECT_EQ(chosen(downloading), left) << title;
    EXPECT_EQ(Titles(finished), done) << title;
    EXPECT_EQ(chosen(finished), (QStringList{"Old Two", "Old One"})) << title;
  }
  EXPECT_EQ(downloading->selectionModel()->selection().size(), 1) << "B, D and E as one range";

  AddJob(server->Url("/song.mp3"), "New");
  EXPECT_EQ(Titles(downloading), (QStringList{"Artist - B", "Artist - D", "Artist - E", "Artist - New"}));
  EXPECT_EQ(chosen(downloading), (QStringList{"Artist - B", "Artist - D", "Artist - E"}));
  EXPECT_EQ(Downloads().DownloadCatalog()->CompleteNode->Count(), 5);
}

// A list of waiting jobs loaded at the start, every row chosen (Ctrl+A) and Start Download
// pressed, until every song finished while the finished jobs wait for the catalog's save
// (the program's clock stands still, so no save comes after one made at the start).
class HeldFinishesTest : public DownloadListsTest {
protected:
  const QStringList titles = {"A", "B", "C", "D", "E", "F"};

  void FinishEveryJob() {
    RegisterPlaybackClasses(); // the queue's file is read back
    kernel_ = RegisterFakePlayKernel();
    Settings().DownloadSet->PlayWhenDownloadComplete = true;
    MakeCentre();
    for (const QString &title : titles)
      AddJob(server->Url("/song.mp3"), title);
    Downloads().SaveAll();
    clock_.emplace(QDateTime::currentDateTime());
    MakeCentre();
    Downloads().StartUp();
    ShowPage();
    centre->RefreshJobs(); // as the program's start does
    Downloads().SaveCatalogInBackground();
    ASSERT_TRUE(Downloads().FinishCatalogSave());
    StartEveryRow();
    ASSERT_TRUE(SpinUntil([&] {
      const TUltraMultiDownloadItem *jobs = Downloads().DownloadMan()->ItemList();
      for (int i = 0; i < jobs->Count(); ++i)
        if (jobs->GetItem(i)->DownloadState != mldsDownloadDone)
          return false;
      return Downloads().DownloadCatalog()->CompleteNode->Count() == titles.size();
    }, 60000));
    ASSERT_EQ(Downloads().DownloadMan()->ItemList()->Count(), titles.size())
        << "finished jobs wait";
  }

  qsizetype Gets() const {
    const QList<HttpLogEntry> log = server->Log();
    return std::count_if(log.begin(), log.end(),
                         [](const HttpLogEntry &e) { return e.Method == "GET"; });
  }

  // The program's close; then each song lies once in the download folder, is in the finished
  // list once and in the play queue once, in the program and in the files on disk.
  void CloseAndExpectEachSongOnce() {
    Downloads().SaveAll();
    services->SaveQueue();
    EXPECT_EQ(Downloads().DownloadMan()->ItemList()->Count(), 0);
    QStringList songs;
    QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
      songs << it.next();
    songs.sort();
    QStringList expected;
    for (const QString &title : titles)
      expected << Folder + "/Artist/" + title + ".mp3";
    EXPECT_EQ(songs, expected);
    for (const bool reloaded : {false, true}) {
      SCOPED_TRACE(reloaded ? "the files on disk" : "the program's lists");
      if (reloaded) {
        MakeCentre();
        ASSERT_EQ(services->LoadQueue().Name, "");
      }
      std::map<QString, int> catalogued, queued;
      const TVynLocalDownItemObject *done = Downloads().DownloadCatalog()->CompleteNode;
      for (int i = 0; i < done->Count(); ++i)
        ++catalogued[done->GetItem(i)->DownloadItem()->GetFinalFileName()];
      const TVynSimplePlaylistItem *entries = services->Queue().Items();
      for (int i = 0; i < entries->Count(); ++i)
        ++queued[entries->GetItem(i)->FileName];
      EXPECT_EQ(int(catalogued.size()), titles.size());
      EXPECT_EQ(int(queued.size()), titles.size());
      for (const QString &song : expected) {
        EXPECT_EQ(catalogued[song], 1) << song.toStdString();
        EXPECT_EQ(queued[song], 1) << song.toStdString();
      }
    }
  }

private:
  std::shared_ptr<FakePlayKernel> kernel_;
  std::optional<FixedClock> clock_;
};

// Ctrl+A and Start Download pressed twice more on the finished jobs: nothing is fetched
// again, and nothing doubles.
TEST_F(HeldFinishesTest, StartPressedAgainOnFinishedSongsDoublesNothing) {
  Watchdog watchdog(120s);
  FinishEveryJob();
  const qsizetype fetched = Gets();
  for (int press = 0; press < 2; ++press) {
    StartEveryRow();
    // The finish a Start would begin is posted: the turns of the event loop after it.
    for (int turn = 0; turn < 5; ++turn)
      QCoreApplication::processEvents();
  }
  EXPECT_EQ(Gets(), fetched);
  CloseAndExpectEachSongOnce();
}

// Ctrl+A and Del (Yes) on the finished jobs: their songs are downloaded and in the finished
// list already, and stay there with their files.
TEST_F(HeldFinishesTest, DeleteOnFinishedSongsKeepsTheirFilesAndEntries) {
  Watchdog watchdog(120s);
  FinishEveryJob();
  ChooseEveryRow();
  FakeDialogService dialogs;
  dialogs.AnswerMessage(mrYes);
  QTest::keyClick(centre->treeDownloading, Qt::Key_Delete);
  for (int turn = 0; turn < 5; ++turn)
    QCoreApplication::processEvents();
  CloseAndExpectEachSongOnce();
}

// Play Song after the finished list was renewed (a new entry on top) plays the row clicked
// before, and only it: the files are real songs, so none is passed over as unplayable.
TEST_F(DownloadListsTest, PlaySongAfterARenewalPlaysTheClickedRow) {
  const std::shared_ptr<FakePlayKernel> kernel = RegisterFakePlayKernel();
  const QString artist = Folder + "/Artist";
  ASSERT_TRUE(MakeMediaTree(artist, {{.Path = "One.mp3", .Title = "One", .Seconds = 2},
                                     {.Path = "Two.mp3", .Title = "Two", .Seconds = 3},
                                     {.Path = "Three.mp3", .Title = "Three", .Seconds = 4},
                                     {.Path = "New.mp3", .Title = "New", .Seconds = 5}}));
  MakeCentre();
  for (const QString title : {"Three", "Two", "One"})
    AddEntry(artist + "/" + title + ".mp3", title, "key " + title);
  QWidget &page = ShowPage();
  centre->ShowNode();
  TUltraVirtualTree *tree = centre->treeDownloaded;
  ASSERT_EQ(Titles(tree), (QStringList{"One", "Two", "Three"}));
  tree->setFocus();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    tree->visualRect(tree->IndexOf(tree->GetNode(0, 1), fcTitle)).center());
  AddEntry(artist + "/New.mp3", "New", "key New");
  centre->ShowNode();
  ASSERT_EQ(Titles(tree), (QStringList{"New", "One", "Two", "Three"}));
  QToolButton *play = nullptr;
  for (QToolButton *button : page.findChildren<QToolButton *>())
    if (button->defaultAction() == centre->actPlayDownloadSongs)
      play = button;
  ASSERT_NE(play, nullptr);
  play->click();
  EXPECT_EQ(kernel->Calls.filter("SetFileName"), QStringList{"SetFileName " + artist + "/Two.mp3"});
  EXPECT_EQ(kernel->FileName, artist + "/Two.mp3");
}

namespace {

// A file's identity on disk: an atomic save gives the file at a name a new inode.
ino_t InodeOf(const QString &path) {
  struct stat info = {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Named pipes standing at the names of files the download saver is to write: its worker
// reads a file before it writes it (bytes on disk are not written again), and a pipe holds
// that read until the test opens the pipe (a writer that never blocks), so the test knows
// how far the worker got. Every pipe is opened when the gates go.
class PipeGates {
public:
  explicit PipeGates(const QStringList &paths) : paths_(paths), fds_(paths.size(), -1) {
    for (const QString &path : paths_)
      made_ &= ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
  }
  ~PipeGates() {
    OpenAll();
    for (const int fd : fds_)
      if (fd >= 0)
        ::close(fd);
  }
  bool Made() const { return made_; }
  void Open(qsizetype i) {
    if (fds_[i] < 0)
      fds_[i] = ::open(QFile::encodeName(paths_[i]).constData(), O_RDWR | O_NONBLOCK);
  }
  void OpenAll() {
    for (qsizetype i = 0; i < paths_.size(); ++i)
      Open(i);
  }

private:
  QStringList paths_;
  std::vector<int> fds_;
  bool made_ = true;
};

} // namespace

// After a restart, every row started with Ctrl+A and Start Download while a save of the list
// waits for its moment (songs finishing keep one waiting; here the program's clock stands
// still), then the program's close: the jobs, which never ran, read their records, and
// every record stands as it was on disk: none is written again with nothing new.
TEST_F(DownloadListsTest, StartOnEveryRowWhileASaveWaitsWritesNoRecordAgain) {
  Watchdog watchdog(120s);
  constexpr int kRows = 30;
  std::map<QString, std::pair<ino_t, QByteArray>> records;
  for (const QString &record : SavedJobs(kRows, "Kept")) {
    records[record] = {InodeOf(record), ReadAll(record)};
    ASSERT_TRUE(records[record].second.contains("/song.mp3")) << record.toStdString();
  }
  ASSERT_EQ(int(records.size()), kRows);

  // The next run of the program, a minute later.
  FixedClock clock(QDateTime::currentDateTime().addSecs(60));
  StartAgain();
  ASSERT_TRUE(Downloads().SaveJobList());
  ASSERT_TRUE(Downloads().SaveJobList()); // waits for its moment, which never comes
  StartEveryRow();
  ASSERT_TRUE(SpinUntil([&] { return !centre->Starting(); }, 60000));
  const TUltraMultiDownloadItem *jobs = Downloads().DownloadMan()->ItemList();
  ASSERT_EQ(jobs->Count(), kRows);
  for (int i = 0; i < jobs->Count(); ++i)
    ASSERT_EQ(jobs->GetItem(i)->DownloadState, mldsWaiting) << i;

  Downloads().SaveAll(); // the program's close
  for (const auto &[record, before] : records) {
    SCOPED_TRACE(record.toStdString());
    EXPECT_EQ(InodeOf(record), before.first) << "written again";
    EXPECT_EQ(ReadAll(record), before.second);
  }
}

// After a restart whose jobs' records are gone (a kill came between the list and the
// records), every row started: each job takes its links from its search record, and the
// next save of the list has all their records to write. A song added then, as the search
// window adds it, is in a list on disk before that backlog is written (the saver's worker is
// held at each record by a pipe at its name, and only the first is let through), also while
// the saves wait for their moment (the clock stands still); the backlog follows.
TEST_F(DownloadListsTest, ASongAddedIsListedOnDiskBeforeTheRecordsQueuedBeforeIt) {
  Watchdog watchdog(120s);
  const QStringList records = SavedJobs(20, "Backlog");
  for (const QString &record : records)
    ASSERT_TRUE(QFile::remove(record));

  FixedClock clock(QDateTime::currentDateTime());
  StartAgain();
  StartEveryRow();
  ASSERT_TRUE(SpinUntil([&] { return !centre->Starting(); }, 60000));

  PipeGates gates(records);
  ASSERT_TRUE(gates.Made());
  ASSERT_TRUE(Downloads().SaveJobList()); // as a finished song's leave asks for one
  const quint64 added = AddJob(server->Url("/song.mp3"), "Added");
  Downloads().SaveDownloadingItems();
  Downloads().StartJob(added);
  gates.Open(0);
  const QString list = Downloads().JobListFile();
  ASSERT_TRUE(SpinUntil([&] { return ReadAll(list).contains("/Artist/Added.mp3"); }, 30000))
      << "no list on disk names the song added";
  for (qsizetype i = 1; i < records.size(); ++i)
    EXPECT_FALSE(QFileInfo(records[i]).isFile()) << "written before the list: " << i;
  ASSERT_TRUE(SpinUntil(
      [&] { return !Downloads().DownloadMan()->Unlisted(Downloads().JobOf(added)); }, 30000));
  EXPECT_EQ(Downloads().JobOf(added)->DownloadState, mldsWaiting) << "started";

  gates.OpenAll();
  ASSERT_TRUE(Downloads().WaitForSaves());
  for (const QString &record : records) {
    SCOPED_TRACE(record.toStdString());
    ASSERT_TRUE(QFileInfo(record).isFile());
    EXPECT_TRUE(ReadAll(record).contains("/song.mp3"));
  }
}

// After the finished list is sorted by title, the saved catalog holds that order.
TEST_F(DownloadListsTest, SortingTheFinishedListOrdersTheSavedCatalog) {
  MakeCentre();
  for (const char *title : {"Beta", "Alpha", "Gamma"})
    AddEntry(Folder + "/" + title + ".mp3", title, title);
  ShowPage();
  centre->ShowNode();
  TUltraVirtualTree *tree = centre->treeDownloaded;
  EXPECT_EQ(Titles(tree), (QStringList{"Gamma", "Alpha", "Beta"}));
  // The first click sorts descending, the second ascending.
  const QPoint header(tree->header()->sectionViewportPosition(fcTitle) + 20,
                      tree->header()->height() / 2);
  QTest::mouseClick(tree->header()->viewport(), Qt::LeftButton, {}, header);
  QTest::mouseClick(tree->header()->viewport(), Qt::LeftButton, {}, header);
  EXPECT_EQ(Titles(tree), (QStringList{"Alpha", "Beta", "Gamma"}));
  ASSERT_TRUE(Downloads().SaveCatalog());
  centre.reset();
  MakeCentre();
  const TVynLocalDownItemObject *done = Downloads().DownloadCatalog()->CompleteNode;
  QStringList stored;
  for (int i = 0; i < done->Count(); ++i)
    stored << done->GetItem(i)->DownloadItem()->Title;
  EXPECT_EQ(stored, (QStringList{"Alpha", "Beta", "Gamma"}));
}

// After a start with saved jobs the downloading list shows no rows until its row count is
// renewed; then every job, the loaded ones included, has a row.
TEST_F(DownloadListsTest, JobsLoadedAtStartGetTheirRowsAtTheNextRenewal) {
  MakeCentre();
  for (const char *title : {"Saved One", "Saved Two"})
    AddJob(server->Url("/song.mp3"), title);
  ASSERT_TRUE(Downloads().SaveJobList());
  MakeCentre();
  ShowPage();
  Downloads().StartUp();
  ASSERT_EQ(Downloads().DownloadMan()->ItemList()->Count(), 2);
  EXPECT_EQ(centre->treeDownloading->RootNodeCount(), 0);
  AddJob(server->Url("/song.mp3"), "New");
  EXPECT_EQ(Titles(centre->treeDownloading),
            (QStringList{"Artist - Saved One", "Artist - Saved Two", "Artist - New"}));
}

// A job added at the end gets its row at the end; the row the user clicked stays focused and
// chosen.
TEST_F(DownloadListsTest, AnAddedJobTakesTheLastRowAndTheClickedRowStaysChosen) {
  MakeCentre();
  for (const char *title : {"One", "Two", "Three"})
    AddJob(server->Url("/song.mp3"), title);
  ShowPage();
  TUltraVirtualTree *tree = centre->treeDownloading;
  ASSERT_EQ(tree->RootNodeCount(), 3);
  tree->setFocus();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    tree->visualRect(tree->IndexOf(tree->GetNode(0, 1), 0)).center());
  AddJob(server->Url("/song.mp3"), "Four");
  EXPECT_EQ(Titles(tree), (QStringList{"Artist - One", "Artist - Two", "Artist - Three",
                                       "Artist - Four"}));
  ASSERT_NE(tree->FocusedNode(), 0u);
  EXPECT_EQ(tree->GetText(tree->FocusedNode(), 0), "Artist - Two");
  QStringList selected;
  for (TUltraNodeId node : tree->GetSelectedNodes())
    selected << tree->GetText(node, 0);
  EXPECT_EQ(selected, QStringList{"Artist - Two"});
}

// The list titles show; the status bar stays hidden while its labels hold the search
// centre's prompt (also as hint) and valid count, written before or after the page was made.
TEST_F(DownloadListsTest, StatusLabelsHoldTheSearchCentresTextsOnTheHiddenBar) {
  MakeCentre();
  centre->ShowPrompt("Searching \"rain\"");
  ShowPage();
  centre->ShowValidCount("12");
  EXPECT_TRUE(centre->lbDownloadedTitle->isVisible());
  EXPECT_EQ(centre->lbDownloadedTitle->text(), "Downloaded Songs");
  EXPECT_TRUE(centre->lbDownloadingTitle->isVisible());
  EXPECT_EQ(centre->lbDownloadingTitle->text(), "Downloading Songs");
  EXPECT_FALSE(centre->pnlStatusBar->isVisible());
  EXPECT_EQ(centre->lbPrompt->text(), "Searching \"rain\"");
  EXPECT_EQ(centre->lbPrompt->toolTip(), "Searching \"rain\"");
  EXPECT_EQ(centre->lbValidSongLinkCount->text(), "12");
  EXPECT_EQ(centre->lbAllDownloadSpeedTitle->text(), "Total Speed:");
}

// The functions button shows its glyph's frame and pops the finished list's menu at its
// bottom-left corner; that menu and the list's context menu offer "create my song" only for
// an accompaniment, which then goes to the recorder.
TEST_F(DownloadListsTest, FunctionsMenuOffersCreateMySongOnlyForAnAccompaniment) {
  MakeCentre();
  const QString accompaniment = FinishedSong("Karaoke", "karaoke");
  TZydDownloads::ExDataOf(Downloads().DownloadCatalog()->CompleteNode->GetItem(0)->DownloadItem())
      ->SongData()
      ->MediaType = mctAccompaniment;
  FinishedSong("Song", "song");
  ShowPage();
  centre->ShowNode();
  TUltraVirtualTree *tree = centre->treeDownloaded;
  ASSERT_EQ(Titles(tree), (QStringList{"Song", "Karaoke"}));
  TUltraTransButton *button = centre->btnDownloadedFunctions;
  EXPECT_EQ(button->size(), QSize(24, 20));
  EXPECT_TRUE(button->isVisible());
  QMenu *menu = centre->pmDownloaded;

  tree->SetFocusedNode(tree->GetNode(0, 1));
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
  ASSERT_TRUE(menu->isVisible());
  EXPECT_EQ(menu->pos(), button->mapToGlobal(button->rect().bottomLeft()));
  EXPECT_TRUE(centre->actCreateMySong->isVisible());
  menu->hide();

  tree->SetFocusedNode(tree->GetNode(0, 0));
  const QPoint row = tree->visualRect(tree->IndexOf(tree->GetNode(0, 0), fcTitle)).center();
  QContextMenuEvent context(QContextMenuEvent::Mouse, row, tree->viewport()->mapToGlobal(row));
  QApplication::sendEvent(tree->viewport(), &context);
  ASSERT_TRUE(menu->isVisible());
  EXPECT_FALSE(centre->actCreateMySong->isVisible());
  menu->hide();
  EXPECT_TRUE(centre->actCreateMySong->isVisible()) << "the tool strip's button works again";

  tree->SetFocusedNode(tree->GetNode(0, 1));
  centre->actCreateMySong->trigger();
  EXPECT_EQ(Host.Calls, (QStringList{QStringLiteral("FindOrAddLibrarySong %1|%2")
                                         .arg(accompaniment)
                                         .arg(int(mctAccompaniment)),
                                     "SendToRecorder " + accompaniment}));
}

// The commands on rows wait for rows to act on: on empty lists, and with rows but none
// chosen, Start Download, Pause Download and Delete of the downloading list, Play Song and
// Delete of the finished list are greyed out on their tool strips and in their lists' menus,
// and Del asks nothing; a row clicked offers its list's commands.
TEST_F(DownloadListsTest, RowCommandsAreGreyedWithoutAChosenRow) {
  MakeCentre();
  QWidget &page = ShowPage();
  centre->ShowNode();
  // Whether each command is offered: by its tool strip button and in its list's menu.
  struct TList {
    TUltraVirtualTree *tree;
    QMenu *menu;
    QList<QAction *> commands;
  };
  const TList lists[] = {{centre->treeDownloading,
                          centre->pmDownloading,
                          {centre->actResumeDownloadingSong, centre->actPauseDownloadingSong,
                           centre->actDeleteDownloadingSong}},
                         {centre->treeDownloaded,
                          centre->pmDownloaded,
                          {centre->actPlayDownloadSongs, centre->actDeleteDownloadedItem}}};
  const auto offered = [&](const TList &list, const QPoint &at) {
    QList<bool> shown;
    for (QAction *command : list.commands)
      for (QToolButton *button : page.findChildren<QToolButton *>())
        if (button->defaultAction() == command)
          shown << button->isEnabled();
    QContextMenuEvent context(QContextMenuEvent::Mouse, at, list.tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.tree->viewport(), &context);
    EXPECT_TRUE(list.menu->isVisible());
    for (QAction *command : list.commands)
      shown << (list.menu->actions().contains(command) && command->isEnabled());
    list.menu->hide();
    return shown;
  };
  const auto each = [](const TList &list, bool on) {
    return QList<bool>(list.commands.size() * 2, on);
  };
  FakeDialogService dialogs; // any question fails the test
  for (const TList &list : lists) {
    SCOPED_TRACE(list.tree->objectName().toStdString());
    ASSERT_EQ(list.tree->RootNodeCount(), 0);
    EXPECT_EQ(offered(list, QPoint(40, 10)), each(list, false));
    list.tree->setFocus();
    QTest::keyClick(list.tree, Qt::Key_Delete);
  }

  AddJob(server->Url("/song.mp3"), "Waiting");
  FinishedSong("Done", "done", "done key");
  centre->RefreshJobs();
  centre->ShowNode();
  for (const TList &list : lists) {
    SCOPED_TRACE(list.tree->objectName().toStdString());
    ASSERT_EQ(list.tree->RootNodeCount(), 1);
    const QRect row = list.tree->visualRect(list.tree->IndexOf(list.tree->GetNode(0, 0), 0));
    const QPoint beside(40, row.bottom() + row.height());
    EXPECT_EQ(offered(list, beside), each(list, false));
    list.tree->setFocus();
    QTest::keyClick(list.tree, Qt::Key_Delete);
    QTest::mouseClick(list.tree->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(offered(list, row.center()), each(list, true));
  }
  EXPECT_TRUE(dialogs.Transcript().isEmpty());
  Downloads().StopAll();
}

// Create My Song on the finished list's tool strip says why it makes nothing: with no row
// chosen, and on a row whose file is gone; on a row whose file is there the song goes to the
// recorder and nothing is said.
TEST_F(DownloadListsTest, CreateMySongSaysWhyWithNoRowOrAFileThatIsGone) {
  MakeCentre();
  const QString karaoke = FinishedSong("Karaoke", "karaoke");
  const QString gone = FinishedSong("Gone", "gone");
  ASSERT_TRUE(QFile::remove(gone));
  QWidget &page = ShowPage();
  centre->ShowNode();
  TUltraVirtualTree *tree = centre->treeDownloaded;
  ASSERT_EQ(Titles(tree), (QStringList{"Gone", "Karaoke"}));
  QToolButton *create = nullptr;
  for (QToolButton *button : page.findChildren<QToolButton *>())
    if (button->defaultAction() == centre->actCreateMySong)
      create = button;
  ASSERT_NE(create, nullptr);
  const struct {
    int row; // -1: none chosen
    QString said;
    QStringList calls;
  } cases[] = {
      {-1,
       "Choose a song in the list of downloaded songs first: Create My Song starts from the "
       "chosen song.",
       {}},
      {0, gone + " is not there: it was moved or deleted, or has not been made yet.", {}},
      {1,
       {},
       {QStringLiteral("FindOrAddLibrarySong %1|%2").arg(karaoke).arg(int(mctAudio)),
        "SendToRecorder " + karaoke}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.row);
    Host.Calls.clear();
    FakeDialogService dialogs;
    if (!c.said.isEmpty())
      dialogs.AnswerMessage(mrOk);
    if (c.row >= 0)
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                        tree->visualRect(tree->IndexOf(tree->GetNode(0, c.row), fcTitle)).center());
    QTest::mouseClick(create, Qt::LeftButton);
    if (c.said.isEmpty()) {
      EXPECT_TRUE(dialogs.Transcript().isEmpty());
    } else {
      ASSERT_EQ(dialogs.Transcript().size(), 1);
      EXPECT_EQ(dialogs.Transcript()[0].Text, c.said);
    }
    EXPECT_EQ(Host.Calls, c.calls);
  }
}

// A song Try Play saved (the play cache's finished song copied into the download folder)
// shows its title in the finished list as a downloaded song's row does: "<artist> - <title>";
// its artist has its own column too.
TEST_F(DownloadListsTest, ASongSavedByTryPlayShowsItsTitleAsADownloadsRowDoes) {
  Watchdog watchdog(60s);
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  MakeCentre();
  ShowPage();
  TUltraVirtualTree *tree = centre->treeDownloaded;
  Downloads().StartJob(AddJob(server->Url("/song.mp3"), "Harbour"));
  ASSERT_TRUE(SpinUntil([&] { return tree->RootNodeCount() == 1; }, 30000));

  ASSERT_FALSE(CopyTryPlaySong(Downloads()).isEmpty());
  EXPECT_EQ(Titles(tree), (QStringList{"Shore - Tide", "Artist - Harbour"}));
  EXPECT_EQ(tree->GetText(tree->GetNode(0, 0), fcArtist), "Shore");
}

// A drag of finished rows comes from a song source; the drop target collects the library
// songs of the rows whose files exist, in list order and each once.
TEST_F(DownloadListsTest, DraggedFinishedRowsGiveTheirLibrarySongsOnce) {
  MakeCentre();
  // Shown top to bottom: Second, Missing, First again, First.
  const QString first = FinishedSong("First", "1");
  AddEntry(first, "First again", "");
  AddEntry(Folder + "/Artist/Missing.mp3", "Missing", "");
  const QString second = FinishedSong("Second", "2");
  ShowPage();
  centre->ShowNode();
  TUltraVirtualTree *tree = centre->treeDownloaded;
  QList<void *> songs;
  EXPECT_FALSE(centre->CollectSelectedSongs(songs)) << "nothing selected";

  tree->selectAll();
  const TUltraTreeDragData drag = tree->DragData();
  EXPECT_EQ(drag.SourceKind, int(dskCompletedDownloads));
  EXPECT_EQ(drag.Nodes.size(), 4);
  const std::unique_ptr<QMimeData> data(drag.ToMimeData());
  EXPECT_TRUE(fmGlobalResource->IsSongSourceControl(nullptr, data.get()));
  EXPECT_TRUE(fmGlobalResource->IsSongSourceControl(tree, data.get()));

  ASSERT_TRUE(centre->CollectSelectedSongs(songs));
  QStringList files;
  for (void *s : songs)
    files << Host.FileOf(s);
  EXPECT_EQ(files, (QStringList{second, first}));
}

// Open (the finished list's tool strip) and Locate on Disk (its menu) with the system's
// desktop: with no xdg-open on the PATH, or no such folder, a message says what could not be
// shown; with one, xdg-open gets the folder and nothing is said.
TEST_F(DownloadListsTest, OpenAndLocateSayWhatTheyCouldNotShow) {
  Watchdog watchdog(120s);
  TempDir bin;
  const QByteArray path = qgetenv("PATH");
  const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
  qputenv("PATH", QFile::encodeName(bin.Path()));
  MakeCentre();
  ShowPage();
  const QString notThere = Folder + "/ is not there: it was moved or deleted, or has not been "
                                    "made yet.";
  const auto nothingShows = [](const QString &path) {
    return "Nothing on this computer could show " + path +
           ": no file manager answered and xdg-open is not installed (the xdg-utils package "
           "provides it).";
  };
  QToolButton *open = nullptr;
  for (auto *button : centre->Page()->findChildren<QToolButton *>())
    if (button->defaultAction() == centre->actOpenTargetFolder)
      open = button;
  ASSERT_NE(open, nullptr);
  const auto pressOpen = [&] { QTest::mouseClick(open, Qt::LeftButton); };
  const auto locate = [&] {
    centre->treeDownloaded->SetFocusedNode(centre->treeDownloaded->GetNode(0, 0));
    QTest::mouseClick(centre->btnDownloadedFunctions, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(ClickMenuItem(*centre->pmDownloaded, centre->actLocateDownloadedDisk->text()));
  };
  const QString xdgLog = bin.File("xdg-open.log");
  const auto installXdgOpen = [&] {
    ASSERT_TRUE(WriteAll(bin.File("xdg-open"),
                         "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + xdgLog.toUtf8() + "'\n"));
    ASSERT_TRUE(QFile::setPermissions(bin.File("xdg-open"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  };

  // The download folder is not made yet.
  {
    FakeDialogService dialogs;
    dialogs.AnswerMessage(mrOk);
    pressOpen();
    ASSERT_EQ(dialogs.Transcript().size(), 1);
    EXPECT_EQ(dialogs.Transcript()[0].Text, notThere);
  }
  // Made, and a finished song in it; no xdg-open.
  const QString song = FinishedSong("Done", "done");
  centre->ShowNode();
  for (const auto &[control, press, shown] :
       {std::tuple{"Open", std::function<void()>(pressOpen), Folder + "/"},
        std::tuple{"Locate on Disk", std::function<void()>(locate), song}}) {
    SCOPED_TRACE(control);
    if (QString(control) == "Open")
      centre->treeDownloaded->SetFocusedNode(0);
    FakeDialogService dialogs;
    dialogs.AnswerMessage(mrOk);
    press();
    ASSERT_EQ(dialogs.Transcript().size(), 1);
    EXPECT_EQ(dialogs.Transcript()[0].Text, nothingShows(shown));
    EXPECT_EQ(dialogs.Transcript()[0].Detail, "mtWarning");
  }
  // With xdg-open on the PATH each opens the folder and says nothing.
  installXdgOpen();
  {
    FakeDialogService dialogs;
    centre->treeDownloaded->SetFocusedNode(0);
    pressOpen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadAll(xdgLog).count('\n') == 1; }, 60000));
    locate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadAll(xdgLog).count('\n') == 2; }, 60000));
    EXPECT_TRUE(dialogs.Transcript().isEmpty());
  }
  const auto url = [](const QString &folder) {
    return QUrl::fromLocalFile(QDir::cleanPath(folder)).toEncoded();
  };
  const QList<QByteArray> opened = ReadAll(xdgLog).split('\n');
  ASSERT_EQ(opened.size(), 3);
  EXPECT_EQ(QUrl::fromEncoded(opened[0]).adjusted(QUrl::StripTrailingSlash).toEncoded(),
            url(Folder));
  EXPECT_EQ(opened[1], url(Folder + "/Artist"));
}

// A failed download names its cause in its row's status, in the chosen language: the
// server's refusal, a folder that cannot be made, a disk with no room. Each job is started
// with Start on its row.
TEST_F(DownloadListsTest, AFailedDownloadSaysWhyInItsRow) {
  Watchdog watchdog(120s);
  TQuickRetries quickRetries;
  for (const int status : {403, 404})
    server->Handle("/" + QByteArray::number(status) + ".mp3", [status](const HttpLogEntry &) {
      HttpReply reply;
      reply.Status = status;
      reply.Body = "refused";
      return reply;
    });
  MakeCentre();
  ShowPage();
  TUltraVirtualTree *tree = centre->treeDownloading;
  const struct {
    QString title, path;
    bool blockFolder;  // a file stands where the job's folder was
    rlim_t sizeLimit;  // 0: none
    QString status;
  } cases[] = {
      {"Refused", "/403.mp3", false, 0, "Failed: the server answered 403"},
      {"Missing", "/404.mp3", false, 0, "Failed: the server answered 404"},
      {"Blocked", "/song.mp3", true, 0, "Failed: the folder cannot be written"},
      {"Full", "/song.mp3", false, 100000, "Failed: no room on the disk"},
  };
  TUltraNodeId full = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    auto record = Record({server->Url(c.path)}, c.title);
    Downloads().SetNextDownloadNames(c.title, "Album", c.title);
    const QString target = Downloads().TargetPathFor(*record);
    const quint64 id = Downloads().AddDownloadJob(*record);
    Downloads().SetJobTargetPath(id, target);
    if (c.blockFolder) {
      ASSERT_TRUE(QDir(Folder + "/" + c.title).removeRecursively());
      ASSERT_TRUE(WriteAll(Folder + "/" + c.title, "a file, not a folder"));
    }
    const TUltraNodeId node = tree->GetNode(0, tree->RootNodeCount() - 1);
    ASSERT_EQ(tree->GetText(node, dcTitle), c.title + " - " + c.title);
    tree->SetFocusedNode(node);
    tree->SetSelectedNodes({node});
    std::optional<FileSizeLimit> limit;
    if (c.sizeLimit)
      limit.emplace(c.sizeLimit);
    centre->actResumeDownloadingSong->trigger();
    ASSERT_TRUE(SpinUntil(
        [&] { return Downloads().JobOf(id)->DownloadState == mldsDownloadFailed; }, 60000));
    limit.reset();
    EXPECT_EQ(tree->GetText(node, dcStatus), c.status);
    if (c.sizeLimit)
      full = node;
  }
  const struct {
    int language;
    QString status;
  } languages[] = {{2, "失败: 磁盘空间不足"}, {3, "失敗: 磁碟空間不足"}, {1, "Failed: no room on the disk"}};
  for (const auto &l : languages) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(l.language);
    EXPECT_EQ(tree->GetText(full, dcStatus), l.status);
  }
}

// A failed job's reason outlives the program's end: its row still says why it failed after a
// start, whole in its status cell's tooltip where the column cuts it, in the chosen language.
// The job list keeps its bytes (the reason is kept beside it, "DownloadFailures.dat"), and a
// Start on the row that succeeds lets the reason go.
TEST_F(DownloadListsTest, AFailedJobsReasonOutlivesARestartAndReadsWholeInItsTooltip) {
  Watchdog watchdog(120s);
  TQuickRetries quickRetries;
  auto busy = std::make_shared<std::atomic<bool>>(true);
  server->Handle("/busy.mp3", [busy](const HttpLogEntry &) {
    HttpReply reply;
    reply.Status = *busy ? 503 : 200;
    reply.Body = *busy ? QByteArray("busy") : QByteArray(20000, 's');
    reply.Ranges = !*busy;
    return reply;
  });
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  const QString failures = Data.File(TZydFailedJobs::FileName());
  MakeCentre();
  AddJob(server->Url("/busy.mp3"), "Busy");
  Downloads().SaveAll();
  const QByteArray list = ReadAll(Downloads().JobListFile());
  ASSERT_FALSE(list.isEmpty());
  const auto statusAndHint = [&] {
    TUltraVirtualTree *tree = centre->treeDownloading;
    const TUltraNodeId node = tree->GetNode(0, 0);
    QToolTip::hideText();
    const QRect cell = tree->visualRect(tree->IndexOf(node, dcStatus));
    QHelpEvent help(QEvent::ToolTip, cell.center(), tree->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(tree->viewport(), &help);
    const QString hint = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return QStringList{tree->GetText(node, dcStatus), hint};
  };
  const auto start = [&] {
    TUltraVirtualTree *tree = centre->treeDownloading;
    tree->SetFocusedNode(tree->GetNode(0, 0));
    tree->SetSelectedNodes({tree->GetNode(0, 0)});
    centre->actResumeDownloadingSong->trigger();
  };
  const QString failed = "Failed: the server answered 503";

  ShowPage();
  start();
  ASSERT_TRUE(SpinUntil([&] { return statusAndHint()[0] == failed; }, 60000));
  EXPECT_EQ(statusAndHint(), QStringList({failed, failed}));
  ASSERT_TRUE(SpinUntil([&] { return QFileInfo::exists(failures); }, 60000));

  // The end of the program, as it saves and stops, and a new start.
  Downloads().SaveAll();
  Downloads().StopAll();
  EXPECT_EQ(ReadAll(Downloads().JobListFile()), list);
  MakeCentre();
  Downloads().StartUp();
  ShowPage();
  ASSERT_EQ(centre->treeDownloading->RootNodeCount(), 1);
  EXPECT_EQ(statusAndHint(), QStringList({failed, failed}));
  const struct {
    int language;
    QString status;
  } languages[] = {{2, "失败: 服务器返回 503"}, {3, "失敗: 伺服器傳回 503"}, {1, failed}};
  for (const auto &l : languages) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(l.language);
    EXPECT_EQ(statusAndHint()[0], l.status);
  }

  // Started again, the job downloads its song, and the reason goes.
  *busy = false;
  start();
  ASSERT_TRUE(SpinUntil([&] { return !QFileInfo::exists(failures); }, 60000));
  ASSERT_TRUE(SpinUntil([&] { return centre->treeDownloaded->RootNodeCount() == 1; }, 60000));
}

// Start Download on a new job's row while the list of downloads cannot be saved (no file
// may grow): the job waits and its row says why, in the chosen language, and it asks the
// server nothing; once room is back the retry writes the list, and the job runs and
// finishes.
TEST_F(DownloadListsTest, AJobHeldForAListThatCannotBeSavedSaysWhyInItsRow) {
  Watchdog watchdog(120s);
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  MakeCentre();
  Downloads().DownloadMan()->SetListRetryForTesting(20);
  AddJob(server->Url("/song.mp3"), "Listed");
  Downloads().SaveAll();
  const qint64 before = QFileInfo(Downloads().JobListFile()).size();
  const quint64 id = AddJob(server->Url("/song.mp3"), "Held");
  const QString target = Downloads().JobOf(id)->GetFinalFileName();
  ShowPage();
  TUltraVirtualTree *tree = centre->treeDownloading;
  const TUltraNodeId node = tree->GetNode(0, 1);
  ASSERT_EQ(tree->GetText(node, dcTitle), "Artist - Held");
  tree->SetFocusedNode(node);
  tree->SetSelectedNodes({node});
  {
    FileSizeLimit full(rlim_t(before + 1));
    centre->actResumeDownloadingSong->trigger();
    ASSERT_TRUE(SpinUntil([&] { return !tree->GetText(node, dcStatus).isEmpty(); }, 30000));
    const struct {
      int language;
      QString status;
    } languages[] = {{2, "等待: 无法保存正在下载的列表"},
                     {3, "等待: 無法儲存正在下載的清單"},
                     {1, "Waiting: the list of downloads cannot be saved"}};
    for (const auto &l : languages) {
      fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(l.language);
      EXPECT_EQ(tree->GetText(node, dcStatus), l.status);
    }
    EXPECT_EQ(Downloads().JobOf(id)->DownloadState, mldsWaiting);
    EXPECT_TRUE(server->Log().isEmpty());
  }
  ASSERT_TRUE(SpinUntil([&] { return Downloads().JobOf(id) == nullptr; }, 60000));
  EXPECT_EQ(ReadAll(target), ReadAll(served.File("song.mp3")));
}

namespace {

// The child side of APauseWhileTheListWaitsLeavesNoRecordOfAnUnlistedJob: over the lists
// of ZYD_KILLED_PAUSE_DATA, a job "Listed" on the list on disk, then a new song added and
// started as the search window does, while the list that would name it cannot be written
// (no file may grow past the list on disk; a list for a job held for it does not wait for
// the spacing of saves); Pause on the new song's row, then "paused" and the event loop
// until the kill.
constexpr char kKilledPauseChild[] = "DownloadListsTest.KilledPauseChildSide";

} // namespace

TEST_F(DownloadListsTest, KilledPauseChildSide) {
  const QString data = qEnvironmentVariable("ZYD_KILLED_PAUSE_DATA");
  if (data.isEmpty())
    GTEST_SKIP() << "the child of APauseWhileTheListWaitsLeavesNoRecordOfAnUnlistedJob";
  Folder = qEnvironmentVariable("ZYD_KILLED_PAUSE_FOLDER");
  Settings().DownloadSet->DownloadTargetFolder = Folder + "/";
  const QString url = qEnvironmentVariable("ZYD_KILLED_PAUSE_URL");
  FixedClock clock(QDateTime::currentDateTime());
  MakeCentre(data);
  AddJob(url, "Listed");
  Downloads().SaveAll();
  const FileSizeLimit full(rlim_t(QFileInfo(Downloads().JobListFile()).size() + 1));
  const quint64 id = AddJob(url, "New");
  Downloads().SaveDownloadingItems();
  Downloads().StartJob(id);
  QWidget &page = ShowPage();
  TUltraVirtualTree *tree = centre->treeDownloading;
  const TUltraNodeId node = tree->GetNode(0, 1);
  ASSERT_EQ(tree->GetText(node, dcTitle), "Artist - New");
  tree->setFocus();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    tree->visualRect(tree->IndexOf(node, dcTitle)).center());
  for (QToolButton *b : page.findChildren<QToolButton *>())
    if (b->defaultAction() == centre->actPauseDownloadingSong)
      b->click();
  ASSERT_EQ(Downloads().JobOf(id)->DownloadState, mldsReady);
  std::printf("paused\n");
  std::fflush(stdout);
  SpinUntil([] { return false; }, 120000);
}

// A new song beside the list on disk, paused on its row while the list that would name it
// cannot be written, and the program killed (SIGKILL) right then: after the restart the list
// holds the listed job alone and no file of the new job is left (its record is written only
// after a list naming it); Start Download on every row then finishes the listed song, and
// no job's file is left.
TEST_F(DownloadListsTest, APauseWhileTheListWaitsLeavesNoRecordOfAnUnlistedJob) {
  Watchdog watchdog(120s);
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  TempDir data, downloads, temp;
  Folder = downloads.Path();
  Settings().DownloadSet->DownloadTargetFolder = Folder + "/";
  QProcess child;
  ASSERT_TRUE(StartChildTest(child, kKilledPauseChild,
                             {{"ZYD_KILLED_PAUSE_DATA", data.Path()},
                              {"ZYD_KILLED_PAUSE_FOLDER", downloads.Path()},
                              {"ZYD_KILLED_PAUSE_URL", server->Url("/song.mp3")}},
                             temp.Path()));
  ASSERT_TRUE(KillWhenItSays(child, "paused\n", 60000));

  MakeCentre(data.Path());
  Downloads().StartUp();
  ShowPage();
  centre->RefreshJobs(); // as the program's start does
  TUltraVirtualTree *tree = centre->treeDownloading;
  EXPECT_EQ(Titles(tree), QStringList{"Artist - Listed"});
  const QString listed = Folder + "/Artist/Listed.mp3";
  for (const QString &left : JobLeftovers(Folder))
    EXPECT_TRUE(left.startsWith(listed + ".")) << "a file of a job no list names: " << left.toStdString();
  centre->treeDownloading->setFocus();
  centre->actSelectAllDownloading->trigger();
  centre->actResumeDownloadingSong->trigger();
  ASSERT_TRUE(SpinUntil([&] { return Downloads().DownloadMan()->ItemList()->Count() == 0; }, 60000));
  EXPECT_EQ(ReadAll(listed), ReadAll(served.File("song.mp3")));
  Downloads().SaveAll();
  EXPECT_EQ(JobLeftovers(Folder).join('\n').toStdString(), "");
  QStringList songs;
  QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    songs << it.next();
  EXPECT_EQ(songs, QStringList{listed});
}

// A job whose partial file went just as its finish began fetches its song again from
// nothing, and that run is the user's again, whether it fails or downloads: Start on its row
// starts it, Del deletes it, Pause pauses it. The control: a job that failed plainly (the
// server answered 404) downloads on Start.
TEST_F(DownloadListsTest, AJobWhosePartialFileWentAtItsFinishAnswersItsRowsCommands) {
  Watchdog watchdog(180s);
  TQuickRetries quickRetries;
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  const QByteArray song = ReadAll(served.File("song.mp3"));
  // How the server answers for the song: it serves it, refuses it (404), or serves it slowly.
  enum Answer { Serves, Refuses, Slow };
  auto answer = std::make_shared<std::atomic<int>>(Serves);
  server->Handle("/gone.mp3", [answer, song](const HttpLogEntry &) {
    HttpReply reply;
    if (*answer == Refuses) {
      reply.Status = 404;
      reply.Body = "gone";
      return reply;
    }
    reply.Body = song;
    reply.Ranges = true;
    reply.RateLimit = *answer == Slow ? 20000 : 0;
    return reply;
  });
  enum Command { Start, Pause, Delete };
  const struct {
    const char *name;
    bool goneAtFinish; // else the server refuses the song from the first request
    Answer then;       // the answer once the partial file went
    Command command;
  } cases[] = {
      {"gone at the finish, the run again failed: Start", true, Refuses, Start},
      {"gone at the finish, the run again failed: Del", true, Refuses, Delete},
      {"gone at the finish, the run again downloads: Pause, then Start", true, Slow, Pause},
      {"the control, a plain 404: Start", false, Refuses, Start},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    *answer = c.goneAtFinish ? Serves : Refuses;
    MakeCentre();
    QWidget &page = ShowPage();
    const quint64 id = AddJob(server->Url("/gone.mp3"), "Gone");
    const QString final = Downloads().JobOf(id)->GetFinalFileName();
    const QString partial = final + ".down";
    // The finish's state is told before the finish runs: the partial file goes then.
    bool removed = false;
    const QMetaObject::Connection removal =
        QObject::connect(&Downloads(), &TZydDownloads::DownloadProgress, &Downloads(), [&] {
          const TUltraMultiDownloadItem *job = Downloads().JobOf(id);
          if (c.goneAtFinish && !removed && job && job->Finishing() && QFile::exists(partial)) {
            removed = QFile::remove(partial);
            *answer = c.then;
          }
        });
    TUltraVirtualTree *tree = centre->treeDownloading;
    const auto status = [tree] { return tree->GetText(tree->GetNode(0, 0), dcStatus); };
    const auto press = [&](QAction *action) {
      tree->setFocus();
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                        tree->visualRect(tree->IndexOf(tree->GetNode(0, 0), dcTitle)).center());
      for (QToolButton *b : page.findChildren<QToolButton *>())
        if (b->defaultAction() == action)
          b->click();
    };
    press(centre->actResumeDownloadingSong);
    if (c.then == Refuses)
      ASSERT_TRUE(SpinUntil([&] { return status() == "Failed: the server answered 404"; }, 60000))
          << status().toStdString();
    else
      ASSERT_TRUE(SpinUntil([&] { return removed && status() == "Downloading"; }, 60000))
          << status().toStdString();
    EXPECT_EQ(removed, c.goneAtFinish);
    QObject::disconnect(removal);
    if (c.command == Delete) {
      FakeDialogService dialogs;
      dialogs.AnswerMessage(mrYes);
      QTest::keyClick(tree, Qt::Key_Delete);
      EXPECT_EQ(dialogs.Transcript().size(), 1);
      EXPECT_EQ(Downloads().JobOf(id), nullptr);
      EXPECT_EQ(tree->RootNodeCount(), 0);
      EXPECT_EQ(JobLeftovers(Folder).join('\n').toStdString(), "");
      EXPECT_FALSE(QFileInfo::exists(final));
      continue;
    }
    if (c.command == Pause) {
      press(centre->actPauseDownloadingSong);
      EXPECT_FALSE(Downloads().JobOf(id)->IsActive()) << status().toStdString();
      EXPECT_NE(status(), "Downloading");
    }
    *answer = Serves;
    press(centre->actResumeDownloadingSong);
    ASSERT_TRUE(SpinUntil([&] { return Downloads().JobOf(id) == nullptr; }, 60000))
        << status().toStdString();
    EXPECT_EQ(ReadAll(final), song);
    EXPECT_EQ(JobLeftovers(Folder).join('\n').toStdString(), "");
    ASSERT_TRUE(QFile::remove(final));
  }
}

// Finished rows chosen and deleted (Del, Yes) leave the play queue with their files, every
// entry of each, and the queue on disk follows; the song that plays plays on unless it is
// one of them, and then the queue stops.
TEST_F(DownloadListsTest, DeletedFinishedSongsLeaveThePlayQueue) {
  Watchdog watchdog(120s);
  RegisterPlaybackClasses(); // the queue's file is read back
  const std::shared_ptr<FakePlayKernel> kernel = RegisterFakePlayKernel();
  const QString artist = Folder + "/Artist";
  const struct {
    const char *name;
    QStringList deleted;
    QString played, playsAfter; // empty: nothing plays
  } cases[] = {
      {"the song that plays stays", {"One", "Three"}, "Two", "Two"},
      {"the song that plays goes", {"One", "Two"}, "Two", ""},
  };
  TempDir home;
  const QueueHome queueHome(*this, home.Path());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(MakeMediaTree(artist, {{.Path = "One.mp3", .Title = "One", .Seconds = 2},
                                       {.Path = "Two.mp3", .Title = "Two", .Seconds = 2},
                                       {.Path = "Three.mp3", .Title = "Three", .Seconds = 2},
                                       {.Path = "Kept.mp3", .Title = "Kept", .Seconds = 2}}));
    MakeCentre();
    services->QueueCommands().Clear();
    for (const QString title : {"One", "Two", "Three"})
      AddEntry(artist + "/" + title + ".mp3", title, "key " + title);
    // One is queued twice; Kept is a song of the queue alone.
    for (const QString title : {"One", "Kept", "Two", "One", "Three"})
      ASSERT_GE(services->QueueCommands().AddLocalFile(artist + "/" + title + ".mp3", 0, title,
                                                       "Artist", {}, 0, false),
                0);
    const auto queued = [](const TVynSimplePlaylistManager &queue) {
      QStringList titles;
      for (int i = 0; i < queue.Items()->Count(); ++i)
        titles << QFileInfo(queue.Items()->GetItem(i)->FileName).completeBaseName();
      return titles;
    };
    TVynSimplePlaylistManager &queue = services->Queue();
    QStringList left = queued(queue);
    for (const QString &title : c.deleted)
      left.removeAll(title);
    services->QueueCommands().PlayIndex(int(queued(queue).indexOf(c.played)));
    ASSERT_TRUE(queue.Playing());
    ShowPage();
    centre->ShowNode();
    TUltraVirtualTree *tree = centre->treeDownloaded;
    tree->setFocus();
    for (int row = 0; row < tree->RootNodeCount(); ++row)
      if (c.deleted.contains(tree->GetText(tree->GetNode(0, row), fcTitle))) {
        tree->SetFocusedNode(tree->GetNode(0, row));
        tree->SetSelected(tree->GetNode(0, row), true);
      }
    FakeDialogService dialogs;
    dialogs.AnswerMessage(mrYes);
    QTest::keyClick(tree, Qt::Key_Delete);
    ASSERT_TRUE(SpinUntil([&] { return !Downloads().DeletingFinished(); }, 60000));
    EXPECT_EQ(queued(queue), left);
    const TVynSimplePlaylistItem *playing = queue.Playing() ? queue.PlayingItem() : nullptr;
    EXPECT_EQ(playing ? QFileInfo(playing->FileName).completeBaseName() : QString(), c.playsAfter);
    TVynSimplePlaylistManager disk;
    ASSERT_TRUE(disk.LoadFromFile(VynPlaylistFileName()));
    EXPECT_EQ(queued(disk), left) << "the queue on disk";
    services->QueueCommands().Stop();
  }
}

namespace {

constexpr char kDeletedFinishingChild[] = "DownloadListsTest.DeletedFinishingChildSide";
constexpr int kDeletedFinishing = 6; // songs "Deleted 0" on

} // namespace

// The child side of DeletedFinishingSongsStayDeletedAfterAKill: over the lists of
// ZYD_DELETED_FINISHING_DATA (also its play queue's home), every downloading row started
// (Ctrl+A, Start Download) with the program's clock standing still after a save of each
// list, so that no background save comes after; once every song finished (the finished
// jobs wait to leave the list), ZYD_DELETED_FINISHING_AT says what reaches the disk: "held"
// nothing, "saved" the queue and the catalog holding the songs (the jobs leave the list,
// whose save waits), "delete saved" that and, after the delete, the catalog without them.
// Then the songs deleted on the road ZYD_DELETED_FINISHING_ROAD names: "delete" every
// finished row chosen (Ctrl+A), Del and Yes; "research" ReSearch in the menu of each
// finished row in turn, with a search window that begins a search at each ask; "now
// playing" every row of Now Playing chosen (Ctrl+A), Delete Song & File in its menu and Yes.
// Then "stopped", and the event loop until the kill.
TEST_F(DownloadListsTest, DeletedFinishingChildSide) {
  const QString data = ChildFolders("ZYD_DELETED_FINISHING");
  if (data.isEmpty())
    GTEST_SKIP() << "the child of DeletedFinishingSongsStayDeletedAfterAKill";
  Settings().DownloadSet->PlayWhenDownloadComplete = true;
  const QString at = qEnvironmentVariable("ZYD_DELETED_FINISHING_AT");
  RegisterPlaybackClasses();
  const std::shared_ptr<FakePlayKernel> kernel = RegisterFakePlayKernel();
  UserDataPath = data + "/";
  FixedClock clock(QDateTime::currentDateTime());
  MakeCentre(data);
  Downloads().StartUp();
  services->LoadQueue();
  services->SaveQueue();
  Downloads().SaveAll();
  Downloads().SaveCatalogInBackground();
  ASSERT_TRUE(Downloads().FinishCatalogSave());
  // Now Playing follows the queue from the start, as in the program.
  TfmPlayCenter nowPlaying(*services);
  QWidget &page = ShowPage();
  centre->RefreshJobs(); // as the program's start does
  centre->treeDownloading->setFocus();
  QTest::keyClick(centre->treeDownloading, Qt::Key_A, Qt::ControlModifier);
  for (QToolButton *b : page.findChildren<QToolButton *>())
    if (b->defaultAction() == centre->actResumeDownloadingSong)
      b->click();
  ASSERT_TRUE(SpinUntil([&] {
    return Downloads().DownloadCatalog()->CompleteNode->Count() == kDeletedFinishing;
  }, 60000));
  ASSERT_EQ(Downloads().DownloadMan()->ItemList()->Count(), kDeletedFinishing);
  if (at != "held") {
    ASSERT_TRUE(services->SaveQueue());
    ASSERT_TRUE(Downloads().FinishCatalogSave());
    ASSERT_EQ(Downloads().DownloadMan()->ItemList()->Count(), 0);
  }
  centre->ShowNode();
  TUltraVirtualTree *tree = centre->treeDownloaded;
  const QString road = qEnvironmentVariable("ZYD_DELETED_FINISHING_ROAD");
  FakeDialogService dialogs;
  dialogs.AnswerMessage(mrYes);
  if (road == "delete") {
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(tree, Qt::Key_Delete);
  } else if (road == "research") {
    QObject::connect(&services->Search(), &TZydSearch::SearchAsked,
                     [this] { services->Search().SearchBegun(); });
    for (int left = kDeletedFinishing; left > 0; --left) {
      ASSERT_EQ(tree->RootNodeCount(), left);
      tree->SetFocusedNode(tree->GetNode(0, 0));
      QTest::mouseClick(tree->viewport(), Qt::RightButton, {},
                        tree->visualRect(tree->IndexOf(tree->GetNode(0, 0), 0)).center());
      ASSERT_TRUE(ClickMenuItem(*centre->pmDownloaded, centre->actReSearchDownloadedItem->text()));
    }
  } else {
    nowPlaying.resize(900, 400);
    ASSERT_TRUE(ShowAndWait(nowPlaying));
    ASSERT_EQ(nowPlaying.treePlaylist->RootNodeCount(), kDeletedFinishing);
    nowPlaying.treePlaylist->setFocus();
    QTest::keyClick(nowPlaying.treePlaylist, Qt::Key_A, Qt::ControlModifier);
    QTest::mouseClick(nowPlaying.btnFunctions, Qt::LeftButton);
    ASSERT_TRUE(ClickMenuItem(*nowPlaying.pmPlaylist, nowPlaying.actDeleteSongFile->text()));
    ASSERT_EQ(dialogs.Transcript().size(), 1);
    EXPECT_EQ(nowPlaying.treePlaylist->RootNodeCount(), 0);
  }
  ASSERT_EQ(tree->RootNodeCount(), 0);
  if (at == "delete saved")
    ASSERT_TRUE(Downloads().FinishCatalogSave());
  std::printf("stopped\n");
  std::fflush(stdout);
  SpinUntil([] { return false; }, 120000);
}

// Songs finishing, every one deleted (from the finished list: Ctrl+A, Del, Yes; by ReSearch
// on each finished row; from Now Playing: Ctrl+A, Delete Song & File, Yes) and the program
// killed (SIGKILL) at once: with nothing saved since the songs finished, with the queue and
// the catalog holding them on disk while the job list on disk still names their jobs, and
// with the delete's catalog on disk as well. After the restart no deleted song is a job, a
// finished entry, a library song or a queue entry; Start on every row then fetches none of
// them again (only a new song), and nothing of them is left in the download folder. Their
// files are in the trash.
TEST_F(DownloadListsTest, DeletedFinishingSongsStayDeletedAfterAKill) {
  Watchdog watchdog(900s);
  RegisterPlaybackClasses();
  const std::shared_ptr<FakePlayKernel> kernel = RegisterFakePlayKernel();
  Settings().DownloadSet->PlayWhenDownloadComplete = true;
  const QByteArray song = ReadAll(served.File("song.mp3"));
  for (int i = 0; i < kDeletedFinishing; ++i)
    ASSERT_TRUE(WriteAll(served.File(QString("d%1.mp3").arg(i)), song));
  for (const char *road : {"delete", "research", "now playing"})
  for (const char *at : {"held", "saved", "delete saved"}) {
    SCOPED_TRACE(std::string(road) + ", " + at);
    TempDir data, downloads, trashHome, temp;
    Folder = downloads.Path();
    Settings().DownloadSet->DownloadTargetFolder = Folder + "/";
    MakeCentre(data.Path());
    QStringList files;
    for (int i = 0; i < kDeletedFinishing; ++i) {
      const quint64 id =
          AddJob(server->Url(QString("/d%1.mp3").arg(i)), QString("Deleted %1").arg(i));
      files << Downloads().JobOf(id)->GetFinalFileName();
    }
    Downloads().SaveAll();
    centre.reset();
    services.reset();

    QProcess child;
    ASSERT_TRUE(StartChildTest(child, kDeletedFinishingChild,
                               {{"ZYD_DELETED_FINISHING_DATA", data.Path()},
                                {"ZYD_DELETED_FINISHING_FOLDER", downloads.Path()},
                                {"ZYD_DELETED_FINISHING_TRASH_HOME", trashHome.Path()},
                                {"ZYD_DELETED_FINISHING_AT", at},
                                {"ZYD_DELETED_FINISHING_ROAD", road}},
                               temp.Path()));
    ASSERT_TRUE(KillWhenItSays(child, "stopped\n", 120000));

    // The program's start over the same home, and the user's next step: a new song, and
    // Start on every row.
    const QueueHome queueHome(*this, data.Path());
    server->ClearLog();
    Host.Calls.clear();
    MakeCentre(data.Path());
    Downloads().StartUp();
    ASSERT_EQ(services->LoadQueue().Name, "");
    QWidget &page = ShowPage();
    centre->RefreshJobs();
    EXPECT_EQ(centre->treeDownloading->RootNodeCount(), 0);
    // The library the kill left may hold them: they leave it.
    for (const QString &file : files)
      EXPECT_TRUE(Host.Calls.contains("DropLibrarySongs " + file + "|0")) << file.toStdString();
    const quint64 added = AddJob(server->Url("/song.mp3"), "New");
    const QString fresh = Downloads().JobOf(added)->GetFinalFileName();
    centre->treeDownloading->setFocus();
    QTest::keyClick(centre->treeDownloading, Qt::Key_A, Qt::ControlModifier);
    for (QToolButton *b : page.findChildren<QToolButton *>())
      if (b->defaultAction() == centre->actResumeDownloadingSong)
        b->click();
    ASSERT_TRUE(SpinUntil([&] { return Downloads().DownloadMan()->ItemList()->Count() == 0; },
                          60000));
    Downloads().SaveAll();
    ASSERT_TRUE(services->SaveQueue());
    EXPECT_FALSE(Downloads().DeletingFinished());
    EXPECT_FALSE(QFileInfo::exists(data.File("LocalDownDeletes.dat")));

    // Every file, entry and request counted: the new song alone.
    QStringList left;
    QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
      left << it.next();
    EXPECT_EQ(left, QStringList{fresh});
    for (const QString &file : files)
      EXPECT_EQ(ReadAll(trashHome.Path() + "/Trash/files/" + QFileInfo(file).fileName()), song)
          << file.toStdString();
    for (const HttpLogEntry &request : server->Log())
      EXPECT_EQ(request.Target, "/song.mp3") << "fetched again after the restart";
    for (const bool reloaded : {false, true}) {
      SCOPED_TRACE(reloaded ? "the files on disk" : "the program's lists");
      if (reloaded) {
        MakeCentre(data.Path());
        Downloads().StartUp();
        ASSERT_EQ(services->LoadQueue().Name, "");
      }
      EXPECT_EQ(Downloads().DownloadMan()->ItemList()->Count(), 0);
      EXPECT_EQ(Catalogued(), QStringList{fresh});
      EXPECT_EQ(Queued(), QStringList{fresh});
    }
  }
}

// A listed job without its resume record (a kill came between the list's write and the
// record's) whose file is not there, beside a file of its song's name in another format,
// after a restart: that file is the job's song only when it is the job's own, here by the
// job's size. A file of the user's (the job's size unknown, or another) is no job's: the
// job keeps its row, Start on the row fetches its MP3, and the other file stays as it was,
// neither a finished entry nor in the play queue.
TEST_F(DownloadListsTest, AFileOfTheSongsNameInAnotherFormatIsTheJobsOnlyWhenItIsItsOwn) {
  Watchdog watchdog(180s);
  RegisterPlaybackClasses();
  const std::shared_ptr<FakePlayKernel> kernel = RegisterFakePlayKernel();
  Settings().DownloadSet->PlayWhenDownloadComplete = true;
  TempDir home;
  const QueueHome queueHome(*this, home.Path());
  const QByteArray mp3 = ReadAll(served.File("song.mp3"));
  TempDir made;
  ASSERT_TRUE(MakeMediaFile(made.File("wma"), MediaKind::Wma, 2, true));
  ASSERT_TRUE(MakeMediaFile(made.File("ogg"), MediaKind::Ogg, 2, true));
  const struct {
    const char *name;
    const char *other; // the other file: "wma" or "ogg", made above
    qint64 size;       // the job's size in the list: 0 unknown, -1 the other file's
    bool taken;
  } cases[] = {
      {"the user's WMA, the job's size unknown", "wma", 0, false},
      {"the user's WMA, the job's size another", "wma", mp3.size(), false},
      {"an Ogg song of the job's size", "ogg", -1, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir data, downloads;
    Folder = downloads.Path();
    Settings().DownloadSet->DownloadTargetFolder = Folder + "/";
    const QByteArray other = ReadAll(made.File(c.other));
    MakeCentre(data.Path());
    auto record = Record({server->Url("/song.mp3")}, "same song");
    record->SongFileSize = c.size < 0 ? other.size() : c.size;
    Downloads().SetNextDownloadNames("Artist", "Album", "Same Song");
    const QString target = Downloads().TargetPathFor(*record);
    Downloads().SetJobTargetPath(Downloads().AddDownloadJob(*record), target);
    Downloads().SaveAll();
    centre.reset();
    services.reset();
    QFile::remove(target + ".cfg"); // what the kill left
    const QString otherFile = QFileInfo(target).path() + "/Same Song." + c.other;
    ASSERT_TRUE(WriteAll(otherFile, other));
    server->ClearLog();

    MakeCentre(data.Path());
    Downloads().StartUp();
    ASSERT_EQ(services->LoadQueue().Name, "");
    QWidget &page = ShowPage();
    centre->RefreshJobs();
    TUltraVirtualTree *tree = centre->treeDownloading;
    ASSERT_EQ(Titles(tree), QStringList{"Artist - Same Song"});
    tree->setFocus();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualRect(tree->IndexOf(tree->GetNode(0, 0), dcTitle)).center());
    for (QToolButton *b : page.findChildren<QToolButton *>())
      if (b->defaultAction() == centre->actResumeDownloadingSong)
        b->click();
    ASSERT_TRUE(SpinUntil([&] { return Downloads().DownloadMan()->ItemList()->Count() == 0; },
                          60000));
    const QString song = c.taken ? otherFile : target;
    EXPECT_EQ(ReadAll(otherFile), other) << "the other file is as it was";
    EXPECT_EQ(QFileInfo::exists(target), !c.taken);
    if (!c.taken)
      EXPECT_EQ(ReadAll(target), mp3);
    EXPECT_EQ(server->Log().isEmpty(), c.taken)
        << "the MP3 is fetched unless the file is the job's";
    EXPECT_EQ(Catalogued(), QStringList{song});
    EXPECT_EQ(Queued(), QStringList{song});
    services->QueueCommands().Clear();
  }
}
