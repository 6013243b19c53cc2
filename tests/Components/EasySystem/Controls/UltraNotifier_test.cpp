#include "Components/EasySystem/Controls/UltraNotifier.h"
#include "Components/EasySystem/Core/Application/UltraTrayIcon.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"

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
