#pragma once

// A main window on Qt's offscreen platform with its placeholders, the global resource form,
// the media browser installed and the core's clock held by the test. The library loader
// works in the test program's own user folder, whose library starts empty (a test may save
// one there before it makes the window). Every notice is recorded; the placeholders' record
// starts empty.

#include "support/GuiTest.h"

#include "ShellTestSupport.h"

#include "Components/EasySystem/Controls/UltraNotifier.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Modules/CommonLib/P2PClientComCtrl.h"
#include "browser/ScanInfo.h"
#include "browser/VynBrowserStart.h"
#include "library/VynLibraryClasses.h"
#include "online/OnlineClasses.h"
#include "playback/PlaybackClasses.h"
#include "playback/VynSimplePlaylist.h"
#include "shell/CentreWindows.h"
#include "shell/GlobalResource.h"
#include "shell/PlayCenter.h"
#include "shell/ZydPlayer.h"
#include "support/FakeP2PClient.h"
#include "support/FakePlayKernel.h"
#include "support/FixedClock.h"

#include <QDir>
#include <QFile>
#include <memory>

namespace ZydTest {

class MainWindowTest : public GuiTest {
protected:
  static void SetUpTestSuite() {
    InitGlobalPaths();
    RegisterLibraryClasses();
    RegisterOnlineClasses();
    RegisterPlaybackClasses();
  }

  void SetUp() override {
    GuiTest::SetUp();
    globalRes_ = std::make_unique<TestGlobalRes>();
    QFile::remove(OptionsIniName);
    QFile::remove(SettingsFile());
    QFile::remove(VynPlaylistFileName());
    QDir(LibraryFolder()).removeRecursively();
    InstallMediaBrowser();
    clock_ = std::make_unique<FixedClock>(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    resource_ = std::make_unique<TfmGlobalResource>();
    fmGlobalResource = resource_.get();
    resource_->Notifier()->OnNotice = [this](TUltraNotifier *, const TUltraNotice &notice) {
      Notices.append(notice);
    };
    CentreRecord().clear();
  }
  void TearDown() override {
    window.reset();
    DestroyCentreWindows();
    delete fmScanInfo.data();
    UninstallMediaBrowser();
    VynP2PClient.reset();
    Platform::UnregisterModule(VynP2PClientProgId);
    resource_.reset();
    clock_.reset();
    QFile::remove(OptionsIniName);
    QFile::remove(SettingsFile());
    globalRes_.reset();
    GuiTest::TearDown();
  }

  static QString SettingsFile() { return UserDataPath + SettingsIniName; }
  // Where the library loader keeps the library.
  static QString LibraryFolder() { return UserDataPath + "Librarys/"; }

  // The program's link finds the fake client from now on.
  std::shared_ptr<FakeP2PClient> ConnectFakeP2P() {
    auto client = std::make_shared<FakeP2PClient>();
    Platform::RegisterModule(VynP2PClientProgId, [client] { return client; });
    VynP2PClientAttempted = false;
    ConnectP2PClient();
    return client;
  }

  TfmZydPlayer &MakeWindow(const QStringList &arguments = {}) {
    window = std::make_unique<TfmZydPlayer>(arguments);
    return *window;
  }

  // The record from the first entry equal to From (all of it when From is empty).
  static QStringList RecordFrom(const QString &from) {
    const QStringList &record = CentreRecord();
    const qsizetype start = from.isEmpty() ? 0 : record.indexOf(from);
    return start < 0 ? QStringList() : record.mid(start);
  }

  // An entry of the now-playing queue, appended.
  static TVynSimplePlaylistItem *QueueEntry(const QString &fileName, const QString &title,
                                            const QString &artist = QString()) {
    TVynSimplePlaylistItem *entry = fmPlayCenter->Queue()->Items()->AddNewItem();
    entry->FileName = fileName;
    entry->Title = title;
    entry->Artist = artist;
    return entry;
  }

  std::shared_ptr<FakePlayKernel> Kernel = RegisterFakePlayKernel();
  std::unique_ptr<TfmZydPlayer> window;
  QList<TUltraNotice> Notices;
  std::unique_ptr<FixedClock> clock_;

private:
  std::unique_ptr<TestGlobalRes> globalRes_;
  std::unique_ptr<TfmGlobalResource> resource_;
};

} // namespace ZydTest
