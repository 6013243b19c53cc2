// The device list's path box on a virtual X server under openbox (scripts/xvfb-test), typed
// into with the real keyboard (xdotool) as a user does: a folder typed and confirmed with
// Enter opens (the list, the status and Start follow it), also with no removable drive; a
// folder that does not exist is named in the error notice, which the desktop without a
// tray shows in a message box, and the box shows the open folder again; Start copies to the
// folder typed without Enter. A device pulled: neither Enter, the Up button nor the Up key
// takes the bare mount point it left as the sync folder.
#include "shell/SyncCenterTestSupport.h"

#include "support/Watchdog.h"
#include "support/XWindows.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

// Enough for a sanitizer build on a busy machine; the waits end as soon as the state comes.
constexpr int kWaitMs = 60000;

class SyncPathBoxX : public ZydTest::SyncCenterTest {
protected:
  void ShowWindow() {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    MakeWindow();
    Window->resize(886, 597);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->isActiveWindow(); }, kWaitMs));
  }
  // A click into the path box, its text selected and typed over, then Enter (unless not).
  bool TypeFolder(const QString &text, bool enter = true) {
    QComboBox *box = Window->cbDeviceFiles;
    const QPoint at = box->mapToGlobal(box->rect().center());
    return ZydTest::Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()),
                             "click", "1"}) &&
           QTest::qWaitFor([&] { return box->hasFocus(); }, kWaitMs) &&
           ZydTest::Xdotool({"key", "ctrl+a", "type", "--delay", "20", text}) &&
           QTest::qWaitFor([&] { return box->currentText() == text; }, kWaitMs) &&
           (!enter || ZydTest::Xdotool({"key", "Return"}));
  }
  // The next message box, once it shows: its text is kept and its OK clicked with the real
  // pointer. Done() answers when it has been answered.
  void AnswerNextBox() {
    boxText.clear();
    WhenShown<QMessageBox>([this](QMessageBox *box) {
      boxText = box->text();
      QAbstractButton *ok = box->button(QMessageBox::Ok);
      ASSERT_NE(ok, nullptr);
      const QPoint at = ok->mapToGlobal(ok->rect().center());
      EXPECT_TRUE(ZydTest::Xdotool(
          {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
    });
  }
  bool BoxAnswered() const { return !boxText.isEmpty() && !QApplication::activeModalWidget(); }
  QString boxText;

  // A click on the tool button of an action (Start, Up).
  bool ClickButton(QAction *action) {
    QToolButton *pressed = nullptr;
    for (QToolButton *button : Window->findChildren<QToolButton *>())
      if (button->defaultAction() == action)
        pressed = button;
    if (!pressed)
      return false;
    const QPoint at = pressed->mapToGlobal(pressed->rect().center());
    return ZydTest::Xdotool(
        {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
  }
  bool ClickStart() { return ClickButton(Window->actStartSynchronize); }
  // A key pressed in the path box, which gets the focus first.
  bool KeyInBox(const QString &key) {
    QComboBox *box = Window->cbDeviceFiles;
    const QPoint at = box->mapToGlobal(box->rect().center());
    return ZydTest::Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()),
                             "click", "1"}) &&
           QTest::qWaitFor([&] { return box->hasFocus(); }, kWaitMs) &&
           ZydTest::Xdotool({"key", key});
  }
  bool RunEnded() const { return !Window->actStopSynchronize->isEnabled(); }
};

TEST_F(SyncPathBoxX, ATypedFolderOpensOnEnterAndAMissingOneIsRefused) {
  ZydTest::Watchdog watchdog(240s);
  ASSERT_TRUE(QDir().mkpath(Devices.File("Player/Music")));
  ASSERT_TRUE(ZydTest::WriteAll(Devices.File("Player/Music/song.mp3"), "song"));
  AddLocal("one.mp3");
  ASSERT_NO_FATAL_FAILURE(ShowWindow());
  ASSERT_TRUE(Drives->List.isEmpty()); // no removable drive: the box is the only way
  Window->FillList(TfmSyncCenter::ckPlayQueue);
  const QString music = Devices.File("Player/Music");

  ASSERT_TRUE(TypeFolder(music));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Window->CurrentFolder() == music; }, kWaitMs))
      << Window->CurrentFolder().toStdString();
  EXPECT_EQ(DeviceRows(), QStringList({"song.mp3"}));
  EXPECT_EQ(Window->lbSyncTargetFolder->text(), "Sync folder: " + music);
  EXPECT_EQ(Window->cbDeviceFiles->currentText(), music);
  EXPECT_TRUE(Notices.isEmpty());

  // A folder that is not there: the notice names it in a message box (openbox has no tray),
  // the box goes back.
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  const QString missing = Devices.File("Player/Nowhere");
  AnswerNextBox();
  ASSERT_TRUE(TypeFolder(missing));
  ASSERT_TRUE(QTest::qWaitFor([&] { return BoxAnswered(); }, kWaitMs));
  EXPECT_EQ(boxText, "Cannot reach the sync folder: " + missing);
  ASSERT_EQ(Notices.size(), 1);
  EXPECT_EQ(Notices[0].Text, "Cannot reach the sync folder: " + missing);
  EXPECT_EQ(Notices[0].IconKind, TUltraNotice::ikError);
  EXPECT_EQ(Window->cbDeviceFiles->currentText(), music);
  EXPECT_EQ(Window->CurrentFolder(), music);
  EXPECT_EQ(DeviceRows(), QStringList({"song.mp3"}));

  // A folder below the one shown, typed by its name; then Start copies into it.
  ASSERT_TRUE(QDir().mkpath(music + "/New"));
  ASSERT_TRUE(TypeFolder("New"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Window->CurrentFolder() == music + "/New"; }, kWaitMs))
      << Window->CurrentFolder().toStdString();
  EXPECT_EQ(Window->cbDeviceFiles->currentText(), music + "/New");
  ASSERT_TRUE(ClickStart());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !Window->actStopSynchronize->isEnabled() && Notices.size() == 2; }, kWaitMs));
  EXPECT_TRUE(QFile::exists(music + "/New/one.mp3"));
  EXPECT_EQ(Notices.last().IconKind, TUltraNotice::ikInformation); // the run's end
}

// A folder typed without Enter is the one Start copies to: one that is not there starts
// nothing and is named in the notice; one that is there opens and takes the song.
TEST_F(SyncPathBoxX, StartCopiesToTheFolderTheBoxShowsTypedWithoutEnter) {
  ZydTest::Watchdog watchdog(240s);
  const QString music = Devices.File("Player/Music");
  const QString other = Devices.File("Player/Other");
  ASSERT_TRUE(QDir().mkpath(music));
  ASSERT_TRUE(QDir().mkpath(other));
  AddLocal("one.mp3");
  ASSERT_NO_FATAL_FAILURE(ShowWindow());
  Window->FillList(TfmSyncCenter::ckPlayQueue);
  ASSERT_TRUE(TypeFolder(music));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Window->CurrentFolder() == music; }, kWaitMs));

  const QString missing = Devices.File("Player/Nowhere");
  ASSERT_TRUE(TypeFolder(missing, false));
  AnswerNextBox();
  ASSERT_TRUE(ClickStart());
  ASSERT_TRUE(QTest::qWaitFor([&] { return BoxAnswered(); }, kWaitMs));
  EXPECT_EQ(boxText, "Cannot reach the sync folder: " + missing);
  EXPECT_EQ(Notices[0].Text, "Cannot reach the sync folder: " + missing);
  EXPECT_EQ(Window->cbDeviceFiles->currentText(), music);
  EXPECT_TRUE(Window->actStartSynchronize->isEnabled()) << "nothing started";
  EXPECT_FALSE(QFile::exists(music + "/one.mp3"));

  ASSERT_TRUE(TypeFolder(other, false));
  ASSERT_TRUE(ClickStart());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !Window->actStopSynchronize->isEnabled() && Notices.size() == 2; }, kWaitMs));
  EXPECT_EQ(Window->CurrentFolder(), other);
  EXPECT_EQ(Window->lbSyncTargetFolder->text(), "Sync folder: " + other);
  EXPECT_TRUE(QFile::exists(other + "/one.mp3"));
  EXPECT_FALSE(QFile::exists(music + "/one.mp3"));
}

// The device a folder was chosen on is pulled ("umount -l"; the drive list still names its
// root, as it does until the mount table's notice is handled): its mount point is a bare
// folder of the computer's own disk again. Enter on it in the path box, and the Up key that
// picks its listed root, say it is not there and keep the folder; Start says so and writes
// nothing; the Up button from a folder of the device goes past the bare mount point. Nothing
// is ever written under it.
TEST_F(SyncPathBoxX, APulledDevicesMountPointIsNeverTheSyncFolder) {
  ZydTest::Watchdog watchdog(240s);
  const QString stick = Devices.File("Stick");
  ZydTest::TmpfsDevice device(stick);
  if (!device.Mounted())
    GTEST_SKIP() << "needs a tmpfs mounted by the test: " << device.Why().toStdString();
  ASSERT_TRUE(QDir().mkpath(stick + "/Music"));
  AddLocal("a.mp3");
  AddLocal("b.mp3");
  ASSERT_NO_FATAL_FAILURE(ShowWindow());
  Drives->List.append({stick, "STICK"});
  const QString card = AddDrive("ZCard");
  Window->DetectDevices();
  Window->FillList(TfmSyncCenter::ckPlayQueue);
  ClickCheck(1, false);
  const QString music = stick + "/Music";
  ASSERT_TRUE(TypeFolder(music));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Window->CurrentFolder() == music; }, kWaitMs));
  ASSERT_TRUE(ClickStart());
  ASSERT_TRUE(QTest::qWaitFor([&] { return RunEnded() && Notices.size() == 1; }, kWaitMs));
  ASSERT_EQ(Window->lbPrompt->text(), "All songs are synced!");

  device.Pull();
  Drives->Change();
  const auto gone = [](const QString &folder) {
    return "The sync folder " + folder + " is not there: it was moved or deleted, or its "
           "device was removed. Please choose the sync folder again.";
  };
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return Window->lbSyncTargetFolder->text() == gone(music); }, kWaitMs));
  const auto bareMountPoint = [&] {
    return QDir(stick).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  };

  // Enter on the mount point.
  AnswerNextBox();
  ASSERT_TRUE(TypeFolder(stick));
  ASSERT_TRUE(QTest::qWaitFor([&] { return BoxAnswered(); }, kWaitMs));
  EXPECT_EQ(boxText, gone(stick));
  EXPECT_EQ(Window->CurrentFolder(), music);
  EXPECT_EQ(Window->cbDeviceFiles->currentText(), music);
  EXPECT_EQ(Window->lbSyncTargetFolder->text(), gone(music));
  // The long prompt is cut, not shown by widening the window past the screen.
  EXPECT_EQ(Window->width(), 886);

  // Start with a song checked.
  ClickCheck(1, true);
  AnswerNextBox();
  ASSERT_TRUE(ClickStart());
  ASSERT_TRUE(QTest::qWaitFor([&] { return BoxAnswered(); }, kWaitMs));
  EXPECT_EQ(boxText, gone(music));
  EXPECT_TRUE(Window->actStartSynchronize->isEnabled()) << "nothing started";
  EXPECT_TRUE(bareMountPoint().isEmpty()) << bareMountPoint().join(',').toStdString();

  // The Up button goes past the mount point.
  ASSERT_TRUE(ClickButton(Window->actDeviceListGoUp));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Window->CurrentFolder() == Devices.Path(); }, kWaitMs))
      << Window->CurrentFolder().toStdString();
  EXPECT_EQ(Window->lbSyncTargetFolder->text(), "Sync folder: " + Devices.Path());

  // The Up key over the listed roots: down to the card, which opens, up to the stick.
  ASSERT_EQ(Window->cbDeviceFiles->count(), 2);
  ASSERT_TRUE(KeyInBox("Down"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Window->CurrentFolder() == card; }, kWaitMs))
      << Window->CurrentFolder().toStdString();
  AnswerNextBox();
  ASSERT_TRUE(ZydTest::Xdotool({"key", "Up"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return BoxAnswered(); }, kWaitMs));
  EXPECT_EQ(boxText, gone(stick));
  EXPECT_EQ(Window->CurrentFolder(), card);
  EXPECT_EQ(Window->cbDeviceFiles->currentText(), card);

  EXPECT_EQ(NoticeTexts().mid(1), QStringList({gone(stick), gone(music), gone(stick)}));
  EXPECT_TRUE(bareMountPoint().isEmpty()) << bareMountPoint().join(',').toStdString();
  EXPECT_EQ(device.Files(), QStringList({"Music"}));
  EXPECT_TRUE(QFile::exists(card) && QDir(card).isEmpty());
}

} // namespace
