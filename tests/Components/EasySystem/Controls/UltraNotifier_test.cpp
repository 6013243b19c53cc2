#include "Components/EasySystem/Controls/UltraNotifier.h"
#include "Components/EasySystem/Core/Application/UltraTrayIcon.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "support/FakeDialogService.h"

#include <QList>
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
