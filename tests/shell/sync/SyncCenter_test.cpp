#include "shell/SyncCenterTestSupport.h"

#include "Components/EasySystem/Controls/UltraBalloonHint.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "support/FakeDialogService.h"
#include "support/FixedClock.h"
#include "support/Watchdog.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using ZydTest::SpinUntil;

class SyncCenterWindow : public ZydTest::SyncCenterTest {
protected:
  // The start-up work, run by the clock.
  void StartUp() {
    Window->ShowReadyPrompt();
    clock.Advance(TfmSyncCenter::kInitFirstDelay);
    Window->tmInitFirstTimer();
  }
  // Starts a copy to a new device folder and waits for the run's end unless Held.
  QString StartCopy() {
    const QString root = AddDrive("Stick");
    Window->DetectDevices();
    Window->ChooseDevice(int(Drives->List.size()) - 1);
    Window->actStartSynchronize->trigger();
    return root;
  }
  bool RunEnded() { return !Window->actStopSynchronize->isEnabled(); }
  // The window shown with the play queue's songs, and a new drive picked from the devices
  // menu; its root.
  QString ShowWithADrive() {
    MakeWindow();
    Window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    Window->FillList(TfmSyncCenter::ckPlayQueue);
    const QString root = AddDrive("Stick");
    Window->DetectDevices();
    Window->pmDetectedDevices->actions().first()->trigger();
    return root;
  }
  // The tool button of an action, which a person clicks.
  QToolButton *Button(QAction *action) const {
    for (QToolButton *button : Window->findChildren<QToolButton *>())
      if (button->defaultAction() == action)
        return button;
    return nullptr;
  }

  ZydTest::FixedClock clock{QDateTime(QDate(2026, 5, 1), QTime(12, 0)), 5000};
  ZydTest::Watchdog watchdog{60s};
};

TEST_F(SyncCenterWindow, StartupWorkPicksTheSourceAfter2000ms) {
  struct Case {
    bool queue, downloads;
    int kind;
    int rows;
  };
  const Case cases[] = {{true, true, 1, 1}, {false, true, 2, 1}, {false, false, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    Window.reset();
    Queue->Items()->Clear();
    Catalog->CompleteNode->Clear();
    if (c.queue)
      AddLocal("queued.mp3");
    if (c.downloads)
      AddDownloaded("downloaded.mp3");
    MakeWindow();
    Window->ShowReadyPrompt();
    EXPECT_EQ(Window->lbPrompt->text(), Text("Prompt_ReadyToSynchronize"));
    clock.Advance(TfmSyncCenter::kInitFirstDelay - 1);
    Window->tmInitFirstTimer();
    EXPECT_FALSE(Window->FirstShowDone());
    EXPECT_EQ(Window->treeUsedSongs->RootNodeCount(), 0);
    clock.Advance(1);
    Window->tmInitFirstTimer();
    EXPECT_TRUE(Window->FirstShowDone());
    EXPECT_FALSE(Window->tmInitFirst->isActive());
    EXPECT_EQ(Window->CatalogKind(), c.kind);
    EXPECT_EQ(Window->cbLocalSongCatalog->currentIndex(), c.kind);
    EXPECT_EQ(Window->treeUsedSongs->RootNodeCount(), c.rows);
    EXPECT_EQ(Window->lbUsedSongCount->text(), QString("%1/%1").arg(c.rows));
  }
}

TEST_F(SyncCenterWindow, PlayQueueSourceListsOnlyLocalEntries) {
  AddOnline("Online One");
  TVynSimplePlaylistItem *local = AddLocal("Harbour.mp3", "The Lanterns");
  AddOnline("Online Two");
  AddLocal("River.wma", "Mei Lin");
  MakeWindow();
  Window->FillList(TfmSyncCenter::ckPlayQueue);
  EXPECT_EQ(Rows(TfmSyncCenter::colTitle), QStringList({"Harbour", "River"}));
  EXPECT_EQ(Rows(TfmSyncCenter::colArtist), QStringList({"The Lanterns", "Mei Lin"}));
  EXPECT_EQ(Rows(TfmSyncCenter::colLength).first(), "03:05");
  EXPECT_EQ(Rows(TfmSyncCenter::colFileName).first(), "Harbour.mp3");
  EXPECT_EQ(Rows(TfmSyncCenter::colFolder).first(), Computer.Path() + "/");
  EXPECT_EQ(Window->SyncCenter()->Items()->GetItem(0)->SrcFileName(), local->FileName);
  EXPECT_EQ(Window->lbUsedSongCount->text(), "2/2");

  // A queue of online entries only gives an empty list.
  Queue->Items()->Clear();
  AddOnline("Online Three");
  Window->FillList(TfmSyncCenter::ckPlayQueue);
  EXPECT_EQ(Window->treeUsedSongs->RootNodeCount(), 0);
  EXPECT_EQ(Window->lbUsedSongCount->text(), "0/0");
}

TEST_F(SyncCenterWindow, CountsOnlyTheCheckedSongsAndLocksTheChecksDuringARun) {
  for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
    AddLocal(name);
  MakeWindow();
  Window->FillList(TfmSyncCenter::ckPlayQueue);
  ClickCheck(0, false);
  ClickCheck(1, false);
  EXPECT_EQ(Window->lbUsedSongCount->text(), "1/3");
  HoldCopies();
  const QString root = StartCopy();
  ASSERT_TRUE(Window->SyncCenter()->IsRunning());
  // The checked song starts: it is the first of one.
  ASSERT_TRUE(SpinUntil([&] { return !Window->lbSyncCountDown->text().isEmpty(); }));
  EXPECT_EQ(Window->lbSyncCountDown->text(), "Progress: 1 / 1");
  EXPECT_EQ(Window->lbPrompt->text(), "Syncing song: \"c\".");
  // Locked: a click changes nothing, nor does a double click or "select all".
  ClickCheck(0, true);
  ClickCheck(2, false);
  Window->actSelectAllUsedSongs->trigger();
  EXPECT_FALSE(RowChecked(0));
  EXPECT_TRUE(RowChecked(2));
  EXPECT_FALSE(Window->SyncCenter()->Items()->GetItem(0)->SyncUsed);
  EXPECT_FALSE(Window->cbLocalSongCatalog->isEnabled());
  EXPECT_FALSE(Window->lvDeviceFiles->isEnabled());
  EXPECT_FALSE(Window->actStartSynchronize->isEnabled());

  Released = true;
  ASSERT_TRUE(SpinUntil([&] { return RunEnded(); }));
  EXPECT_EQ(ZydTest::ReadAll(root + "/c.mp3").size(), 1000);
  EXPECT_FALSE(QFile::exists(root + "/a.mp3"));
  // The copied song's row is unchecked; the done notice and prompt are shown.
  EXPECT_FALSE(RowChecked(2));
  EXPECT_EQ(Rows(TfmSyncCenter::colState), QStringList({"", "", "Synced!"}));
  EXPECT_EQ(Window->lbPrompt->text(), "All songs are synced!");
  EXPECT_EQ(NoticeTexts(), QStringList({"All songs are synced!"}));
  EXPECT_TRUE(Window->lbSyncCountDown->text().isEmpty());
  EXPECT_EQ(DeviceRows(), QStringList({"c.mp3"}));
  // After the run the checks take changes again.
  ClickCheck(0, true);
  EXPECT_TRUE(RowChecked(0));
  EXPECT_TRUE(Window->SyncCenter()->Items()->GetItem(0)->SyncUsed);
  EXPECT_EQ(Window->lbUsedSongCount->text(), "1/3");
}

TEST_F(SyncCenterWindow, AStoppedRunUnlocksAndShowsNoDoneNotice) {
  AddLocal("a.mp3");
  AddLocal("b.mp3");
  MakeWindow();
  Window->FillList(TfmSyncCenter::ckPlayQueue);
  HoldCopies();
  const QString root = StartCopy();
  ASSERT_TRUE(SpinUntil([&] { return !Window->lbSyncCountDown->text().isEmpty(); }));
  // The stop lets the held worker go on, and it ends at once.
  Window->actStopSynchronize->trigger();
  EXPECT_FALSE(Window->SyncCenter()->IsRunning());
  EXPECT_TRUE(Window->actStartSynchronize->isEnabled());
  EXPECT_TRUE(Window->cbLocalSongCatalog->isEnabled());
  SpinUntil([] { return false; }, 50);
  EXPECT_TRUE(NoticeTexts().isEmpty());
  EXPECT_NE(Window->lbPrompt->text(), Text("Prompt_SyncDone"));
  ClickCheck(1, false);
  EXPECT_FALSE(RowChecked(1));
  EXPECT_FALSE(Window->SyncCenter()->Items()->GetItem(1)->SyncUsed);
  // Nothing is left on the device.
  EXPECT_TRUE(DeviceRows().isEmpty());
  for (const QString &name : QDir(root).entryList(QDir::Files | QDir::Hidden))
    EXPECT_FALSE(name.contains(".zyd-save-")) << name.toStdString();
}

TEST_F(SyncCenterWindow, DrivesPluggedInAndOut) {
  MakeWindow();
  AddDrive("USB1", "MUSIC");
  StartUp();
  EXPECT_EQ(Window->actShowDevicesMenu->text(), "Devices[1]");
  EXPECT_TRUE(Window->actShowDevicesMenu->isEnabled());
  EXPECT_EQ(Window->pmDetectedDevices->actions().first()->text(),
            Devices.File("USB1") + " - [ MUSIC ]");
  EXPECT_TRUE(NoticeTexts().isEmpty());

  AddDrive("USB2");
  Drives->Change();
  EXPECT_EQ(Window->actShowDevicesMenu->text(), "Devices[2]");
  EXPECT_EQ(Window->pmDetectedDevices->actions().size(), 2);
  EXPECT_EQ(NoticeTexts(), QStringList({"A new device was found for syncing songs!"}));

  Drives->List.removeLast();
  Drives->Change();
  EXPECT_EQ(Window->actShowDevicesMenu->text(), "Devices[1]");
  EXPECT_EQ(Window->pmDetectedDevices->actions().size(), 1);
  EXPECT_EQ(Notices.size(), 1);
}

TEST_F(SyncCenterWindow, ChoosingADeviceMovesThePathBoxOrGivesTheErrorNotice) {
  MakeWindow();
  const QString root = AddDrive("Player");
  Drives->List.append({Devices.File("Gone"), {}});
  StartUp();
  EXPECT_EQ(Window->lbSyncTargetFolder->text(), "Please choose the sync folder!");
  Window->pmDetectedDevices->actions().first()->trigger();
  EXPECT_EQ(Window->CurrentFolder(), root);
  EXPECT_EQ(Window->cbDeviceFiles->currentText(), root);
  EXPECT_EQ(Window->lbSyncTargetFolder->text(), "Sync folder: " + root);
  EXPECT_EQ(Window->lbSyncTargetFolder->toolTip(), Window->lbSyncTargetFolder->text());

  // No tray on the offscreen desktop: the notice is a message box too.
  ZydTest::FakeDialogService dialogs;
  dialogs.AnswerMessage(mrOk);
  Window->pmDetectedDevices->actions()[1]->trigger();
  ASSERT_EQ(Notices.size(), 1);
  EXPECT_EQ(Notices[0].Text, "Cannot reach the sync folder: " + Devices.File("Gone"));
  EXPECT_EQ(Notices[0].IconKind, TUltraNotice::ikError);
  ASSERT_EQ(dialogs.Transcript().size(), 1);
  EXPECT_EQ(dialogs.Transcript()[0].Text, Notices[0].Text);
  EXPECT_EQ(dialogs.Transcript()[0].Detail, "mtError");
  EXPECT_EQ(Window->CurrentFolder(), root);
  Window->ChooseDevice(5); // out of range: nothing
  EXPECT_EQ(Notices.size(), 1);
}

// Open Folder (the button over the device list) says what it could not show: with no folder
// chosen the balloon asks for one; a folder removed since it opened is not there; an
// xdg-open that ends in failure (3: nothing it knows opens folders; 4: what it started
// failed) is named with its code once it has ended, and one that kills itself is said to
// have ended abnormally. One that opens the folder says nothing.
TEST_F(SyncCenterWindow, OpenFolderSaysWhatItCouldNotShow) {
  ZydTest::Watchdog watchdog(120s);
  ZydTest::TempDir bin;
  const QByteArray path = qgetenv("PATH");
  const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
  qputenv("PATH", QFile::encodeName(bin.Path()) + ':' + path);
  const QString log = bin.File("opened.log");
  // The opener's last line: an exit with a code, or its death.
  const auto installOpener = [&](const QByteArray &end) {
    ASSERT_TRUE(ZydTest::WriteAll(bin.File("xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" +
                                                   log.toUtf8() + "'\n" + end + "\n"));
    ASSERT_TRUE(QFile::setPermissions(bin.File("xdg-open"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  };
  MakeWindow();
  Window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  QToolButton *open = nullptr;
  for (QToolButton *button : Window->findChildren<QToolButton *>())
    if (button->defaultAction() == Window->actOpenTargetFolder)
      open = button;
  ASSERT_NE(open, nullptr);

  QTest::mouseClick(open, Qt::LeftButton);
  TUltraBalloonHint *balloon = fmGlobalResource->BalloonHint();
  ASSERT_TRUE(balloon->isVisible());
  EXPECT_EQ(balloon->Text(), Text("Hint_SelectTargetFolder"));

  const QString root = AddDrive("Player");
  Window->DetectDevices();
  Window->pmDetectedDevices->actions().first()->trigger();
  ASSERT_EQ(Window->CurrentFolder(), root);
  const auto failed = [&](int code) {
    return "Nothing on this computer could show " + root +
           ": xdg-open found no file manager to open it, or the one it started failed (it ended "
           "with code " + QString::number(code) + ").";
  };
  const struct {
    QByteArray end;
    QString said;
  } openers[] = {
      {"exit 3", failed(3)},
      {"exit 4", failed(4)},
      {"kill -KILL $$", "Nothing on this computer could show " + root +
                            ": xdg-open started and then ended abnormally (it crashed)."},
  };
  for (const auto &opener : openers) {
    SCOPED_TRACE(opener.end.toStdString());
    ASSERT_NO_FATAL_FAILURE(installOpener(opener.end));
    ZydTest::FakeDialogService dialogs;
    dialogs.AnswerMessage(mrOk);
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return dialogs.Transcript().size() == 1; }, 60000));
    EXPECT_EQ(dialogs.Transcript()[0].Text, opener.said);
    EXPECT_EQ(dialogs.Transcript()[0].Detail, "mtWarning");
  }
  EXPECT_EQ(ZydTest::ReadAll(log).count('\n'), 3);
  {
    ASSERT_NO_FATAL_FAILURE(installOpener("exit 0"));
    ZydTest::FakeDialogService dialogs;
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return ZydTest::ReadAll(log).count('\n') == 4; }, 60000));
    EXPECT_EQ(ZydTest::ReadAll(log).split('\n')[3], QUrl::fromLocalFile(root).toEncoded());
  }
  // The folder goes away under the window.
  ASSERT_TRUE(QDir(root).removeRecursively());
  ZydTest::FakeDialogService dialogs;
  dialogs.AnswerMessage(mrOk);
  QTest::mouseClick(open, Qt::LeftButton);
  ASSERT_EQ(dialogs.Transcript().size(), 1);
  EXPECT_EQ(dialogs.Transcript()[0].Text,
            root + " is not there: it was moved or deleted, or has not been made yet.");
  EXPECT_EQ(ZydTest::ReadAll(log).count('\n'), 4);
}

TEST_F(SyncCenterWindow, SortingByArtistSetsTheCopyOrder) {
  AddLocal("one.mp3", "Carol");
  AddLocal("two.mp3", "Alice");
  AddLocal("three.mp3", "Bob");
  MakeWindow();
  Window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  Window->FillList(TfmSyncCenter::ckPlayQueue);
  QHeaderView *header = Window->treeUsedSongs->header();
  const QPoint artist(header->sectionViewportPosition(TfmSyncCenter::colArtist) + 10,
                      header->height() / 2);
  // The first click sorts descending, the second ascending.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, artist);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, artist);
  EXPECT_EQ(Rows(TfmSyncCenter::colArtist), QStringList({"Alice", "Bob", "Carol"}));

  QStringList copied;
  TVynSynchronizeCenter::TItemEvent shown = Window->SyncCenter()->OnItemStart;
  Window->SyncCenter()->OnItemStart = [&](TVynSynchronizeCenter *center, TVynSyncItem *item) {
    copied << item->SongTitle;
    shown(center, item);
  };
  StartCopy();
  ASSERT_TRUE(SpinUntil([&] { return RunEnded(); }));
  EXPECT_EQ(copied, QStringList({"two", "three", "one"}));
}

// The mouse shows the hand over a row's play column, which plays the song, and the arrow
// over the other columns.
TEST_F(SyncCenterWindow, ThePlayColumnShowsTheHand) {
  AddLocal("one.mp3", "Carol");
  MakeWindow();
  Window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  Window->FillList(TfmSyncCenter::ckPlayQueue);
  TUltraVirtualTree &list = *Window->treeUsedSongs;
  const TUltraNodeId row = list.GetNode(0, 0);
  for (const int column : {int(TfmSyncCenter::colTitle), int(TfmSyncCenter::colLength),
                           int(TfmSyncCenter::colPlay), int(TfmSyncCenter::colState)}) {
    QTest::mouseMove(list.viewport(), list.visualRect(list.IndexOf(row, column)).center());
    EXPECT_EQ(list.viewport()->cursor().shape(),
              column == TfmSyncCenter::colPlay ? Qt::PointingHandCursor : Qt::ArrowCursor)
        << column;
  }
}

TEST_F(SyncCenterWindow, TheDeviceListShowsFoldersAndTheSongFormatsInAnyCase) {
  MakeWindow();
  const QString root = AddDrive("Stick");
  for (const char *name : {"a.mp3", "B.WMA", "c.Rm", "d.swf", "e.ogg", "f.txt", "g.mp3.part"})
    ASSERT_TRUE(ZydTest::WriteAll(root + "/" + name, "x"));
  ASSERT_TRUE(QDir().mkpath(root + "/Music"));
  ASSERT_TRUE(QDir().mkpath(root + "/audio.txt"));
  StartUp();
  Window->ChooseDevice(0);
  EXPECT_EQ(DeviceRows(), QStringList({"audio.txt", "Music", "a.mp3", "B.WMA", "c.Rm", "d.swf"}));
  // Into a folder and up again.
  Window->SetCurrentFolder(root + "/Music");
  EXPECT_TRUE(DeviceRows().isEmpty());
  Window->actDeviceListGoUp->trigger();
  EXPECT_EQ(Window->CurrentFolder(), root);
}

TEST_F(SyncCenterWindow, StartWithoutATargetShowsTheBalloonAndStartsNothing) {
  AddLocal("a.mp3");
  MakeWindow();
  Window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  Window->FillList(TfmSyncCenter::ckPlayQueue);
  Window->actStartSynchronize->trigger();
  TUltraBalloonHint *balloon = fmGlobalResource->BalloonHint();
  ASSERT_TRUE(balloon->isVisible());
  EXPECT_EQ(balloon->Text(), Text("Hint_SelectTargetFolder"));
  EXPECT_EQ(balloon->Header(), ApplicationTitle);
  EXPECT_EQ(balloon->IconKind(), ikError);
  const QWidget *list = Window->lvDeviceFiles;
  EXPECT_EQ(balloon->StemPoint(), list->mapToGlobal(QPoint(list->width() / 2, list->height())));
  EXPECT_FALSE(Window->SyncCenter()->IsRunning());
  EXPECT_TRUE(Window->actStartSynchronize->isEnabled());
  EXPECT_TRUE(Window->lbSyncCountDown->text().isEmpty());
}

// Start Sync with every song synced (a synced song's check goes), and with a synced song
// checked again, says there is no song to sync, on the prompt line and in a message (no tray
// here), and starts nothing.
TEST_F(SyncCenterWindow, StartWithEverySongSyncedSaysThatNothingIsChecked) {
  AddLocal("a.mp3");
  AddLocal("b.mp3");
  MakeWindow();
  Window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  Window->FillList(TfmSyncCenter::ckPlayQueue);
  const QString root = StartCopy();
  ASSERT_TRUE(SpinUntil([&] { return RunEnded(); }));
  ASSERT_FALSE(RowChecked(0));
  ASSERT_FALSE(RowChecked(1));
  EXPECT_FALSE(Window->SyncCenter()->Items()->GetItem(0)->SyncUsed);
  QToolButton *start = Button(Window->actStartSynchronize);
  ASSERT_NE(start, nullptr);
  const QString said = "There is no song to sync: no song is checked, or the checked songs were "
                       "synced already. Check the songs you want to sync, then press <Start Sync>.";
  // None checked; then a synced song checked again, which is not copied again.
  for (const bool recheck : {false, true}) {
    SCOPED_TRACE(recheck);
    if (recheck)
      ClickCheck(0, true);
    Notices.clear();
    Window->lbPrompt->clear();
    ZydTest::FakeDialogService dialogs;
    dialogs.AnswerMessage(mrOk);
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(Window->lbPrompt->text(), said);
    EXPECT_EQ(NoticeTexts(), QStringList{said});
    ASSERT_EQ(dialogs.Transcript().size(), 1);
    EXPECT_EQ(dialogs.Transcript()[0].Text, said);
    EXPECT_FALSE(Window->SyncCenter()->IsRunning());
    EXPECT_TRUE(Window->actStartSynchronize->isEnabled());
    EXPECT_EQ(Rows(TfmSyncCenter::colState), QStringList({"Synced!", "Synced!"}));
  }
}

// The sync folder removed under the window: its listing (a subfolder) empties and the label
// says it is not there; Start Sync names it so, instead of asking for a folder as if none had
// been chosen, and starts nothing (the folder is not made again). Made again (by another
// program), it is shown again, and Start copies into it.
TEST_F(SyncCenterWindow, ARemovedSyncFolderIsShownGoneAndStartSaysSo) {
  AddLocal("a.mp3");
  MakeWindow();
  Window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  Window->FillList(TfmSyncCenter::ckPlayQueue);
  const QString root = AddDrive("Stick");
  ASSERT_TRUE(QDir().mkpath(root + "/Music"));
  Window->DetectDevices();
  Window->pmDetectedDevices->actions().first()->trigger();
  ASSERT_EQ(Window->CurrentFolder(), root);
  ASSERT_EQ(DeviceRows(), QStringList{"Music"});

  ASSERT_TRUE(QDir(root).removeRecursively());
  const QString gone = "The sync folder " + root + " is not there: it was moved or deleted, or "
                       "its device was removed. Please choose the sync folder again.";
  ASSERT_TRUE(SpinUntil([&] { return DeviceRows().isEmpty(); }, 60000));
  EXPECT_EQ(Window->lbSyncTargetFolder->text(), gone);
  EXPECT_EQ(Window->lbSyncTargetFolder->toolTip(), gone);

  QToolButton *start = Button(Window->actStartSynchronize);
  ASSERT_NE(start, nullptr);
  ZydTest::FakeDialogService dialogs;
  dialogs.AnswerMessage(mrOk);
  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_EQ(NoticeTexts(), QStringList{gone});
  ASSERT_EQ(dialogs.Transcript().size(), 1);
  EXPECT_EQ(dialogs.Transcript()[0].Text, gone);
  EXPECT_EQ(Window->lbPrompt->text(), gone);
  EXPECT_FALSE(fmGlobalResource->BalloonHint()->isVisible());
  EXPECT_FALSE(Window->SyncCenter()->IsRunning());
  EXPECT_FALSE(QFileInfo::exists(root));

  // Made whole elsewhere and moved in at once.
  ASSERT_TRUE(QDir().mkpath(root + ".new/Music"));
  ASSERT_TRUE(QFile::rename(root + ".new", root));
  ASSERT_TRUE(SpinUntil([&] { return DeviceRows() == QStringList{"Music"}; }, 60000));
  EXPECT_EQ(Window->lbSyncTargetFolder->text(), "Sync folder: " + root);
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(SpinUntil([&] { return RunEnded(); }));
  EXPECT_EQ(Window->lbPrompt->text(), "All songs are synced!");
  EXPECT_EQ(DeviceRows(), QStringList({"Music", "a.mp3"}));
}

TEST_F(SyncCenterWindow, ShutdownStopsARunAndLocksTheDeviceBrowser) {
  AddLocal("a.mp3");
  MakeWindow();
  Window->FillList(TfmSyncCenter::ckPlayQueue);
  HoldCopies();
  const QString root = StartCopy();
  ASSERT_TRUE(Window->SyncCenter()->IsRunning());
  Window->Shutdown();
  EXPECT_FALSE(Window->SyncCenter()->IsRunning());
  EXPECT_FALSE(Window->lvDeviceFiles->isEnabled());
  EXPECT_FALSE(Window->cbDeviceFiles->isEnabled());
  for (const QString &name : QDir(root).entryList(QDir::Files | QDir::Hidden))
    EXPECT_FALSE(name.contains(".zyd-save-")) << name.toStdString();
}

// The end notice tells what the run did: all copied, or how many were copied and not, and
// names the songs it did not copy by why: skipped for want of space, or failed (a device
// that fills up fails the songs after the first).
TEST_F(SyncCenterWindow, TheEndNoticeCountsCopiedSkippedAndFailedSongs) {
  for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
    AddLocal(name);
  const struct {
    const char *why;
    qint64 free;
    bool full; // every write after the first song fails
    QString text;
  } cases[] = {
      {"every song copied", qint64(1) << 40, false, "All songs are synced!"},
      {"the third does not fit", 2500, false,
       "Sync finished: 2 copied, 1 not copied. No room on the device for \"c\"."},
      {"the device fills up", qint64(1) << 40, true,
       "Sync finished: 1 copied, 2 not copied. Failed to sync: \"b\", \"c\"."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    MakeWindow();
    Drives->Free = c.free;
    Window->FillList(TfmSyncCenter::ckPlayQueue);
    if (c.full)
      Window->SyncCenter()->WriteBlock = [](Platform::AtomicFile &file, const char *data, qint64 size) {
        return file.target().endsWith("/a.mp3") && file.write(data, size);
      };
    StartCopy();
    ASSERT_TRUE(SpinUntil([&] { return RunEnded(); }));
    EXPECT_EQ(Window->lbPrompt->text(), c.text);
    ASSERT_FALSE(NoticeTexts().isEmpty());
    EXPECT_EQ(NoticeTexts().last(), c.text);
  }
}

// A checked song whose file is gone (before the list was made, or after) is not copied in
// silence: its row says its file is not found, and the run counts and names it instead of
// calling every song synced. Its file back, the next Start copies it.
TEST_F(SyncCenterWindow, ASongWhoseFileIsGoneIsCountedAndNamed) {
  for (const bool beforeTheList : {true, false}) {
    SCOPED_TRACE(beforeTheList ? "gone before the list was made" : "gone after");
    Queue->Items()->Clear();
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
      AddLocal(name);
    const QString song = Computer.File("b.mp3"), away = Computer.File("away.mp3");
    MakeWindow();
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    if (beforeTheList)
      ASSERT_TRUE(QFile::rename(song, away));
    Window->FillList(TfmSyncCenter::ckPlayQueue);
    if (!beforeTheList)
      ASSERT_TRUE(QFile::rename(song, away));
    const QString root = AddDrive("Stick");
    Window->DetectDevices();
    Window->ChooseDevice(int(Drives->List.size()) - 1);
    QToolButton *start = Button(Window->actStartSynchronize);
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return RunEnded(); }));
    const QString said = "Sync finished: 2 copied, 1 not copied. File not found: \"b\".";
    EXPECT_EQ(Window->lbPrompt->text(), said);
    EXPECT_EQ(NoticeTexts().last(), said);
    EXPECT_EQ(Rows(TfmSyncCenter::colState),
              QStringList({"Synced!", "File not found!", "Synced!"}));
    EXPECT_TRUE(RowChecked(1));
    EXPECT_EQ(QDir(root).entryList(QDir::Files), QStringList({"a.mp3", "c.mp3"}));

    ASSERT_TRUE(QFile::rename(away, song));
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return RunEnded(); }));
    EXPECT_EQ(Window->lbPrompt->text(), "All songs are synced!");
    EXPECT_EQ(Rows(TfmSyncCenter::colState), QStringList({"Synced!", "Synced!", "Synced!"}));
    EXPECT_EQ(ZydTest::ReadAll(root + "/b.mp3").size(), 1000);
    Window.reset();
    ASSERT_TRUE(QDir(root).removeRecursively());
    Drives = nullptr;
  }
}

// Songs skipped for want of space stay waiting, their rows say why, and the next Start copies
// what fits then: the run counts them and names the first ten. With room made, Start copies
// the rest.
TEST_F(SyncCenterWindow, SongsSkippedForWantOfSpaceAreCopiedByTheNextStartWhenRoomAllows) {
  QStringList names;
  for (int i = 1; i <= 13; ++i) {
    names << QString("s%1").arg(i, 2, 10, QLatin1Char('0'));
    AddLocal(names.last() + ".mp3");
  }
  MakeWindow();
  Window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  Window->FillList(TfmSyncCenter::ckPlayQueue);
  Drives->Free = 1500; // one 1000-byte song fits at a time
  const QString root = AddDrive("Stick");
  Window->DetectDevices();
  Window->ChooseDevice(0);
  QToolButton *start = Button(Window->actStartSynchronize);
  ASSERT_NE(start, nullptr);
  const auto quoted = [&](int from, int to) {
    QStringList list;
    for (int i = from; i < to; ++i)
      list << '"' + names[i] + '"';
    return list.join(", ");
  };

  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(SpinUntil([&] { return RunEnded(); }));
  EXPECT_EQ(Window->lbPrompt->text(), "Sync finished: 1 copied, 12 not copied. No room on the "
                                      "device for " + quoted(1, 11) + " and 2 more.");
  QStringList states = Rows(TfmSyncCenter::colState);
  EXPECT_EQ(states.first(), "Synced!");
  EXPECT_EQ(states.mid(1), QStringList(QList<QString>(12, "Waiting: no room on the device")));
  EXPECT_EQ(Window->lbUsedSongCount->text(), "12/13");

  // The next song fits.
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(SpinUntil([&] { return RunEnded(); }));
  EXPECT_EQ(Window->lbPrompt->text(), "Sync finished: 1 copied, 11 not copied. No room on the "
                                      "device for " + quoted(2, 12) + " and 1 more.");
  EXPECT_EQ(Rows(TfmSyncCenter::colState)[1], "Synced!");

  Drives->Free = qint64(1) << 30; // room made
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(SpinUntil([&] { return RunEnded(); }));
  EXPECT_EQ(Window->lbPrompt->text(), "All songs are synced!");
  EXPECT_EQ(Rows(TfmSyncCenter::colState), QStringList(QList<QString>(13, "Synced!")));
  EXPECT_EQ(QDir(root).entryList(QDir::Files).size(), 13);
}

// A device pulled after a sync: its listing empties and the label says the folder is not
// there (the program hears of the change from the mount table); Start Sync says so and
// writes nothing into the bare mount point left on the computer's own disk. The device
// mounted there again is shown again, and Start copies onto it.
TEST_F(SyncCenterWindow, APulledDeviceIsShownGoneAndWrittenToOnlyOnceItIsBack) {
  const QString root = Devices.File("Stick");
  auto device = std::make_unique<ZydTest::TmpfsDevice>(root);
  if (!device->Mounted())
    GTEST_SKIP() << "needs a tmpfs mounted by the test: " << device->Why().toStdString();
  AddLocal("a.mp3");
  AddLocal("b.mp3");
  // The machine's mount table; the folder is typed into the path box.
  Window = std::make_unique<TfmSyncCenter>(std::make_unique<TVynMountDriveProvider>());
  Window->SetPlayQueue(Queue.get());
  Window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  Window->FillList(TfmSyncCenter::ckPlayQueue);
  ClickCheck(1, false);
  QTest::keyClicks(Window->cbDeviceFiles->lineEdit(), root);
  QTest::keyClick(Window->cbDeviceFiles->lineEdit(), Qt::Key_Return);
  ASSERT_EQ(Window->CurrentFolder(), root);
  QToolButton *start = Button(Window->actStartSynchronize);
  ASSERT_NE(start, nullptr);
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(SpinUntil([&] { return RunEnded(); }));
  ASSERT_EQ(DeviceRows(), QStringList({"a.mp3"}));

  device->Pull();
  const QString gone = "The sync folder " + root + " is not there: it was moved or deleted, or "
                       "its device was removed. Please choose the sync folder again.";
  ASSERT_TRUE(SpinUntil([&] { return DeviceRows().isEmpty(); }, 60000));
  EXPECT_EQ(Window->lbSyncTargetFolder->text(), gone);
  ClickCheck(1, true);
  {
    ZydTest::FakeDialogService dialogs;
    dialogs.AnswerMessage(mrOk);
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_EQ(dialogs.Transcript().size(), 1);
    EXPECT_EQ(dialogs.Transcript()[0].Text, gone);
  }
  EXPECT_EQ(Window->lbPrompt->text(), gone);
  EXPECT_FALSE(Window->SyncCenter()->IsRunning());
  EXPECT_TRUE(
      QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
      << "written into the mount point";
  EXPECT_EQ(device->Files(), QStringList({"a.mp3"}));

  // The device mounted again, with a song of its own.
  ZydTest::TmpfsDevice again(root);
  ASSERT_TRUE(again.Mounted()) << again.Why().toStdString();
  ASSERT_TRUE(ZydTest::WriteAll(root + "/old.mp3", "x"));
  ASSERT_TRUE(SpinUntil([&] { return DeviceRows() == QStringList({"old.mp3"}); }, 60000));
  EXPECT_EQ(Window->lbSyncTargetFolder->text(), "Sync folder: " + root);
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(SpinUntil([&] { return RunEnded(); }));
  EXPECT_EQ(again.Files(), QStringList({"b.mp3", "old.mp3"}));
  Window.reset();
}

// The device is pulled ("umount -l") while the second song copies: that song fails, its
// temporary file goes from the device, the third song is never written (least of all
// into the bare mount point on the computer's own disk), and the run ends with a message
// that says why.
TEST_F(SyncCenterWindow, APulledDeviceStopsTheRunWithAMessageAndWritesNowhereElse) {
  const QString root = Devices.File("Stick");
  ZydTest::TmpfsDevice device(root);
  if (!device.Mounted())
    GTEST_SKIP() << "needs a tmpfs mounted by the test: " << device.Why().toStdString();
  for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
    AddLocal(name);
  ASSERT_TRUE(ZydTest::WriteAll(Computer.File("b.mp3"), QByteArray(300000, 'b')));
  MakeWindow();
  Window->FillList(TfmSyncCenter::ckPlayQueue);
  Window->SyncCenter()->WriteBlock = [&](Platform::AtomicFile &file, const char *data, qint64 size) {
    if (file.target().endsWith("/b.mp3"))
      device.Pull();
    return file.write(data, size);
  };
  Drives->List.append({root, "Stick"});
  Window->DetectDevices();
  Window->ChooseDevice(0);
  Window->actStartSynchronize->trigger();
  ASSERT_TRUE(SpinUntil([&] { return RunEnded(); }));

  const QString message = "The device of the sync folder " + root + " is gone: the sync stopped.";
  EXPECT_EQ(Window->lbPrompt->text(), message);
  EXPECT_EQ(NoticeTexts(), QStringList({message}));
  EXPECT_EQ(Rows(TfmSyncCenter::colState), QStringList({"Synced!", "Sync failed!", ""}));
  EXPECT_EQ(device.Files(), QStringList({"a.mp3"}));
  EXPECT_TRUE(
      QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
      << "written into the mount point";
}

// An 8 MiB device holds what its room allows of the checked songs: two unchecked songs of
// 4 MiB listed first do not keep two checked ones of 3 MiB off it. Filled up by another
// program (0 bytes free), it takes no song: the song checked then is skipped for want of
// space and named; with room made, the next Start copies it.
TEST_F(SyncCenterWindow, TheRoomOnARealDeviceIsThatOfTheCheckedSongs) {
  constexpr qint64 kMiB = 1 << 20;
  const QString root = Devices.File("Stick");
  ZydTest::TmpfsDevice device(root, 8 * kMiB);
  if (!device.Mounted())
    GTEST_SKIP() << "needs a tmpfs mounted by the test: " << device.Why().toStdString();
  for (const auto &[name, size] : {std::pair{"big1.mp3", 4}, {"big2.mp3", 4}, {"small1.mp3", 3},
                                   {"small2.mp3", 3}, {"tiny.mp3", 1}})
    AddLocal(name, {}, size * kMiB);
  MakeWindow();
  Drives->RealFree = true;
  Window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  Window->FillList(TfmSyncCenter::ckPlayQueue);
  for (const int row : {0, 1, 4})
    ClickCheck(row, false);
  Drives->List.append({root, "Stick"});
  Window->DetectDevices();
  Window->pmDetectedDevices->actions().first()->trigger();
  ASSERT_EQ(Window->CurrentFolder(), root);
  QToolButton *start = Button(Window->actStartSynchronize);
  ASSERT_NE(start, nullptr);
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(SpinUntil([&] { return RunEnded(); }));
  EXPECT_EQ(Window->lbPrompt->text(), "All songs are synced!");
  EXPECT_EQ(device.Files(), QStringList({"small1.mp3", "small2.mp3"}));

  // Another program fills the device to its last byte.
  const QByteArray filler = QFile::encodeName(root + "/filler.bin");
  {
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const QByteArray block(65536, 'f');
    while (::write(fd, block.constData(), block.size()) > 0) {
    }
    ::close(fd);
  }
  ASSERT_EQ(VynVolumeFreeBytes(root), 0);
  ClickCheck(4, true);
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(SpinUntil([&] { return RunEnded(); }));
  EXPECT_EQ(Window->lbPrompt->text(),
            "Sync finished: 0 copied, 1 not copied. No room on the device for \"tiny\".");
  EXPECT_EQ(Rows(TfmSyncCenter::colState)[4], "Waiting: no room on the device");
  EXPECT_TRUE(RowChecked(4));
  EXPECT_EQ(device.Files(), QStringList({"filler.bin", "small1.mp3", "small2.mp3"}));

  ASSERT_EQ(::unlink(filler.constData()), 0);
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(SpinUntil([&] { return RunEnded(); }));
  EXPECT_EQ(Window->lbPrompt->text(), "All songs are synced!");
  EXPECT_EQ(Rows(TfmSyncCenter::colState)[4], "Synced!");
  EXPECT_EQ(device.Files(), QStringList({"small1.mp3", "small2.mp3", "tiny.mp3"}));
  EXPECT_EQ(ZydTest::ReadAll(root + "/tiny.mp3").size(), kMiB);
}

// A song whose copy failed (the device holds a folder of its name, which no file replaces)
// is named as failed, stays checked, and is tried again by the next Start, which copies it
// once the device takes it; no run calls every song synced before then.
TEST_F(SyncCenterWindow, AFailedSongIsTriedAgainByTheNextStart) {
  for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
    AddLocal(name);
  const QString root = ShowWithADrive();
  ASSERT_TRUE(QDir().mkpath(root + "/b.mp3"));
  QToolButton *start = Button(Window->actStartSynchronize);
  ASSERT_NE(start, nullptr);
  const QString failed = "Sync finished: 2 copied, 1 not copied. Failed to sync: \"b\".";
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return RunEnded(); }));
    EXPECT_EQ(Window->lbPrompt->text(), run == 0 ? failed
                                                 : "Sync finished: 0 copied, 1 not copied. "
                                                   "Failed to sync: \"b\".");
    EXPECT_EQ(NoticeTexts().last(), Window->lbPrompt->text());
    EXPECT_EQ(Rows(TfmSyncCenter::colState), QStringList({"Synced!", "Sync failed!", "Synced!"}));
    EXPECT_TRUE(RowChecked(1));
    EXPECT_TRUE(QFileInfo(root + "/b.mp3").isDir());
  }

  ASSERT_TRUE(QDir(root + "/b.mp3").removeRecursively());
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(SpinUntil([&] { return RunEnded(); }));
  EXPECT_EQ(Window->lbPrompt->text(), "All songs are synced!");
  EXPECT_EQ(Rows(TfmSyncCenter::colState), QStringList({"Synced!", "Synced!", "Synced!"}));
  EXPECT_EQ(ZydTest::ReadAll(root + "/b.mp3").size(), 1000);
}

// Two checked songs of one file name (from two folders): the second is not copied over the
// first, its row says why, and the end notice names it, now and at the next Start; the device
// holds the first song's bytes.
TEST_F(SyncCenterWindow, TwoCheckedSongsOfOneFileNameAreNotBothCalledSynced) {
  AddLocal("one/song.mp3")->Title = "First";
  TVynSimplePlaylistItem *second = AddLocal("two/song.mp3");
  second->Title = "Second";
  ASSERT_TRUE(ZydTest::WriteAll(second->FileName, QByteArray(1000, 't')));
  const QString root = ShowWithADrive();
  QToolButton *start = Button(Window->actStartSynchronize);
  ASSERT_NE(start, nullptr);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return RunEnded(); }));
    EXPECT_EQ(Window->lbPrompt->text(),
              QString("Sync finished: %1 copied, 1 not copied. Another song of the same file "
                      "name was synced in place of \"Second\".")
                  .arg(run == 0 ? 1 : 0));
    EXPECT_EQ(Rows(TfmSyncCenter::colState),
              QStringList({"Synced!", "Not synced: another song of this file name was synced"}));
    EXPECT_TRUE(RowChecked(1));
    EXPECT_EQ(QDir(root).entryList(QDir::Files), QStringList({"song.mp3"}));
    EXPECT_EQ(ZydTest::ReadAll(root + "/song.mp3"), QByteArray(1000, 's'));
  }
}

// Another program (a thread of the test, working while the window handles what it sees)
// deletes the sync folder's tree and makes it again, twenty times over: each time the
// listing empties and the label says the folder is not there, then the listing shows all
// the folder holds again. A file deleted in the folder leaves the listing too.
TEST_F(SyncCenterWindow, TheListingFollowsTheSyncFolderDeletedAndMadeAgain) {
  ZydTest::Watchdog longer(300s);
  constexpr int kSongs = 20;
  const QString root = Devices.File("Stick");
  const QString folder = root + "/Music";
  QStringList full{"Albums"};
  for (int i = 0; i < kSongs; ++i)
    full << QString("song%1.mp3").arg(i, 2, 10, QLatin1Char('0'));
  std::atomic<int> unmade{0};
  const auto make = [&] {
    unmade += !QDir().mkpath(folder + "/Albums");
    for (int i = 1; i < full.size(); ++i)
      unmade += !ZydTest::WriteAll(folder + "/" + full[i], "x");
  };
  make();
  ASSERT_EQ(ShowWithADrive(), root);
  // Into the folder with a double click on its row.
  QTreeWidget *list = Window->lvDeviceFiles;
  const QList<QTreeWidgetItem *> rows = list->findItems("Music", Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1);
  const QPoint at = list->visualItemRect(rows.first()).center();
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  ASSERT_EQ(Window->CurrentFolder(), folder);
  ASSERT_EQ(DeviceRows(), full);

  const QString there = "Sync folder: " + folder;
  const QString gone = "The sync folder " + folder + " is not there: it was moved or deleted, "
                       "or its device was removed. Please choose the sync folder again.";
  const auto meanwhile = [](const std::function<void()> &work, const std::function<bool()> &shown) {
    std::atomic<bool> done{false};
    std::thread other([&] {
      work();
      done = true;
    });
    const bool seen = SpinUntil([&] { return done && shown(); }, 20000);
    other.join();
    return seen;
  };
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    bool removed = false;
    ASSERT_TRUE(meanwhile([&] { removed = QDir(folder).removeRecursively(); }, [&] {
      return DeviceRows().isEmpty() && Window->lbSyncTargetFolder->text() == gone;
    })) << DeviceRows().join(',').toStdString();
    ASSERT_TRUE(removed);
    ASSERT_TRUE(meanwhile(make, [&] {
      return DeviceRows() == full && Window->lbSyncTargetFolder->text() == there;
    })) << DeviceRows().join(',').toStdString();
  }
  EXPECT_EQ(unmade, 0);
  ASSERT_TRUE(QFile::remove(folder + "/" + full[1]));
  full.removeAt(1);
  EXPECT_TRUE(SpinUntil([&] { return DeviceRows() == full; }, 20000));
}

} // namespace
