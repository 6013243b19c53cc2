#include "support/GuiTest.h"

#include "Components/EasySystem/Controls/UltraNotifier.h"
#include "Components/EasySystem/Controls/UltraPassingNote.h"
#include "Components/EasySystem/Core/Application/UltraTrayIcon.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "support/FakeDialogService.h"

#include <QLineEdit>
#include <QList>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QLayout>
#include <QMenu>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Recorder {
  explicit Recorder(TUltraNotifier &notifier) {
    notifier.OnNotice = [this](TUltraNotifier *, const TUltraNotice &notice) { notices << notice; };
  }
  QList<TUltraNotice> notices;
};

} // namespace

TEST(UltraNotifier, NoticeReachesTheTrayIconWithItsTitleTextIconAndTime) {
  TUltraTrayIcon tray(nullptr, TUltraTrayShell{true, true});
  TUltraNotifier notifier;
  Recorder recorder(notifier);
  notifier.SetTrayIcon(&tray);
  notifier.ShowNotice({"Downloads", "Three songs finished.", TUltraNotice::ikError, 4});
  EXPECT_EQ(tray.BalloonTitle(), "Downloads");
  EXPECT_EQ(tray.BalloonText(), "Three songs finished.");
  EXPECT_EQ(recorder.notices,
            QList<TUltraNotice>({{"Downloads", "Three songs finished.", TUltraNotice::ikError, 4}}));
}

TEST(UltraNotifier, StandardNoticeHasTheApplicationTitleInformationAndTenSeconds) {
  const QString oldTitle = ApplicationTitle;
  ApplicationTitle = "Zyd Media Player";
  TUltraNotifier notifier;
  Recorder recorder(notifier);
  notifier.ShowTrayNotice("Scan finished.");
  EXPECT_EQ(recorder.notices, QList<TUltraNotice>({{"Zyd Media Player", "Scan finished.",
                                                     TUltraNotice::ikInformation, 10}}));
  ApplicationTitle = oldTitle;
}

TEST(UltraNotifier, NoticeWithoutTrayIconOrAfterItWentIsRecordedOnly) {
  TUltraNotifier notifier;
  Recorder recorder(notifier);
  notifier.ShowTrayNotice("Before the main window.");
  auto tray = std::make_unique<TUltraTrayIcon>(nullptr, TUltraTrayShell{true, true});
  notifier.SetTrayIcon(tray.get());
  tray.reset();
  EXPECT_EQ(notifier.TrayIcon(), nullptr);
  notifier.ShowTrayNotice("After the tray icon went.");
  EXPECT_EQ(recorder.notices.size(), 2);
}

// A notice a user must read is a message box where no balloon shows: with no tray icon yet,
// or with one on a desktop without a notification area (the offscreen desktop of the tests
// has none); where balloons show it is a balloon alone. Other notices make no box.
TEST(UltraNotifier, ANoticeThatMustBeReadIsAMessageBoxWhereNoBalloonShows) {
  EXPECT_FALSE(TUltraTrayShell::Current().Available);
  const TUltraNotice mustRead{"Zyd", "Cannot reach the sync folder: /media/x",
                              TUltraNotice::ikError, 10, true};
  const TUltraNotice passing{"Zyd", "A new device was found.", TUltraNotice::ikInformation, 10};
  const auto tray = [](bool available) {
    return std::make_unique<TUltraTrayIcon>(nullptr, TUltraTrayShell{available, available});
  };
  const struct {
    const char *desktop;
    std::unique_ptr<TUltraTrayIcon> icon;
    bool boxes;
  } cases[] = {{"no tray icon yet", nullptr, true},
               {"no notification area", tray(false), true},
               {"the current desktop", std::make_unique<TUltraTrayIcon>(), true},
               {"a notification area", tray(true), false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.desktop);
    TUltraNotifier notifier;
    notifier.SetTrayIcon(c.icon.get());
    ZydTest::FakeDialogService dialogs;
    if (c.boxes)
      dialogs.AnswerMessage(mrOk);
    notifier.ShowNotice(passing);
    notifier.ShowNotice(mustRead);
    EXPECT_EQ(dialogs.Transcript().size(), c.boxes ? 1 : 0);
    if (c.boxes) {
      EXPECT_EQ(dialogs.Transcript()[0].Text, mustRead.Text);
      EXPECT_EQ(dialogs.Transcript()[0].Detail, "mtError");
    } else {
      EXPECT_EQ(c.icon->BalloonText(), mustRead.Text);
    }
  }
}

// Where no balloon shows, a notice that need not be read passes as a note in the note host
// (the main window): at its bottom right corner, the newest last and at most three, holding
// up nothing (no message box, no focus taken). It goes when its time is over, when it is
// clicked, or with its close button; one that comes while the host is hidden waits for the
// host to show, and its time starts then.
TEST(UltraNotifier, WithoutABalloonANoticePassesAsANoteInTheHost) {
  QWidget host;
  host.resize(800, 600);
  auto *edit = new QLineEdit(&host);
  TUltraNotifier notifier;
  notifier.SetNoteHost(&host);
  TUltraPassingNote *note = notifier.PassingNote();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->parentWidget(), &host);
  ZydTest::FakeDialogService dialogs;
  // Hidden host: the note waits.
  notifier.ShowNotice({"Song is downloaded", "Artist - Dawn\n\nYou can listen it now!",
                       TUltraNotice::ikInformation, 10});
  EXPECT_FALSE(note->isVisible());
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  host.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  edit->setFocus();
  ASSERT_TRUE(note->isVisible());
  EXPECT_TRUE(note->HideTimer()->isActive());
  EXPECT_EQ(note->HideTimer()->interval(), 10000);
  EXPECT_EQ(note->geometry().right(), host.width() - 1 - TUltraPassingNote::kMargin);
  EXPECT_EQ(note->geometry().bottom(), host.height() - 1 - TUltraPassingNote::kMargin);
  for (const char *song : {"Rain", "Snow", "Hail"})
    notifier.ShowNotice({"Song is downloaded", QString("Artist - %1").arg(song),
                         TUltraNotice::ikInformation, 5});
  EXPECT_EQ(note->Text(), "Song is downloaded\nArtist - Rain\nSong is downloaded\nArtist - Snow\n"
                          "Song is downloaded\nArtist - Hail");
  EXPECT_EQ(note->HideTimer()->interval(), 5000);
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_TRUE(dialogs.Transcript().isEmpty());
  // Its time is over.
  QMetaObject::invokeMethod(note->HideTimer(), "timeout");
  EXPECT_FALSE(note->isVisible());
  EXPECT_TRUE(note->Notices().isEmpty());
  // A click on it, and on its close button.
  for (QWidget *clicked :
       {static_cast<QWidget *>(note), static_cast<QWidget *>(note->CloseButton())}) {
    notifier.ShowNotice({"Zyd", "A new device was found.", TUltraNotice::ikInformation, 10});
    ASSERT_TRUE(note->isVisible());
    QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_FALSE(note->isVisible());
    EXPECT_FALSE(note->HideTimer()->isActive());
  }
  // One to read is still a message box.
  dialogs.AnswerMessage(mrOk);
  notifier.ShowNotice({"Zyd", "Cannot reach the sync folder", TUltraNotice::ikError, 10, true});
  EXPECT_EQ(dialogs.Transcript().size(), 1);
  EXPECT_FALSE(note->isVisible());
  // The host goes: the note with it, and notices go nowhere.
  notifier.SetNoteHost(nullptr);
  EXPECT_EQ(notifier.PassingNote(), nullptr);
  notifier.ShowNotice({"Zyd", "After the window went.", TUltraNotice::ikInformation, 10});
}

// While the host is hidden a notice shows beside the note's stand-in (the mini player) when
// that is shown: a window of its own right below it and right-aligned with it, above it
// where the screen ends below, following its moves. It was seen there, so it goes when the
// stand-in hides or the host shows again. With neither shown it waits for the first of them.
TEST(UltraNotifier, WhileTheHostIsHiddenANoticeShowsBesideTheStandIn) {
  QWidget host;
  host.resize(800, 600);
  QWidget standIn(nullptr, Qt::Tool | Qt::FramelessWindowHint);
  standIn.setGeometry(820, 0, 360, 36);
  TUltraNotifier notifier;
  notifier.SetNoteHost(&host);
  TUltraPassingNote *note = notifier.PassingNote();
  note->SetStandIn(&standIn);
  ZydTest::FakeDialogService dialogs;
  const TUltraNotice dawn{"Song is downloaded", "Lanterns - Dawn", TUltraNotice::ikInformation, 10};

  notifier.ShowNotice(dawn);
  EXPECT_FALSE(note->isVisible());
  standIn.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&standIn));
  ASSERT_TRUE(note->isVisible());
  EXPECT_TRUE(note->Beside());
  EXPECT_TRUE(note->isWindow());
  EXPECT_TRUE(note->HideTimer()->isActive());
  EXPECT_EQ(note->Text(), "Song is downloaded\nLanterns - Dawn");
  const auto expectBeside = [&](int top, int right) {
    EXPECT_EQ(note->geometry().top(), top);
    EXPECT_EQ(note->geometry().right(), right);
    EXPECT_EQ(note->width(), TUltraPassingNote::kWidth);
  };
  expectBeside(36 + TUltraPassingNote::kStandInGap, 820 + 360 - 1);
  standIn.move(100, 300);
  expectBeside(300 + 36 + TUltraPassingNote::kStandInGap, 100 + 360 - 1);
  // At the screen's bottom: above it.
  standIn.move(100, 1024 - 36);
  EXPECT_EQ(note->geometry().bottom(), 1024 - 36 - 1 - TUltraPassingNote::kStandInGap);
  // The host shows: the note seen beside the stand-in goes.
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  EXPECT_FALSE(note->isVisible());
  EXPECT_TRUE(note->Notices().isEmpty());

  // The stand-in hides: the note goes with it. A note is as high as its text, also after a
  // longer one.
  host.hide();
  notifier.ShowNotice({"Start Download Song", "Dawn\n\nView download progress in download page!",
                       TUltraNotice::ikInformation, 10});
  notifier.ShowNotice({"Zyd Media Player is still running",
                       "The main window is hidden; the program goes on in the mini player. To "
                       "bring the main window back, right-click the mini player and choose Show "
                       "Main Window. To quit, choose Exit to System in the main menu.",
                       TUltraNotice::ikInformation, 10});
  ASSERT_TRUE(note->isVisible());
  const int longHeight = note->height();
  note->Dismiss();
  notifier.ShowNotice(dawn);
  ASSERT_TRUE(note->isVisible());
  EXPECT_TRUE(note->Beside());
  EXPECT_LT(note->height(), longHeight);
  EXPECT_EQ(note->height(), note->layout()->totalHeightForWidth(TUltraPassingNote::kWidth));
  standIn.hide();
  EXPECT_FALSE(note->isVisible());
  EXPECT_TRUE(note->Notices().isEmpty());

  // With the host shown a notice passes in it, as ever.
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  standIn.show();
  notifier.ShowNotice(dawn);
  ASSERT_TRUE(note->isVisible());
  EXPECT_FALSE(note->Beside());
  EXPECT_EQ(note->parentWidget(), &host);
  EXPECT_EQ(note->geometry().bottom(), host.height() - 1 - TUltraPassingNote::kMargin);
  EXPECT_TRUE(dialogs.Transcript().isEmpty());
}
