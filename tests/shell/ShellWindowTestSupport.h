#pragma once

// The base of the tests of the shell's windows on Qt's offscreen platform: the core's global
// resources in English, the classes of the library, the online part and the playback
// registered, the recording fake kernel, the core's clock held by the test at 2026-03-01
// 12:00, the global resource form with every notice recorded, and no settings file, options
// file or play queue file before and after each test.

#include "support/GuiTest.h"

#include "ShellTestSupport.h"

#include "Components/EasySystem/Controls/UltraNotifier.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "library/VynLibraryClasses.h"
#include "online/OnlineClasses.h"
#include "playback/PlaybackClasses.h"
#include "playback/VynSimplePlaylist.h"
#include "shell/GlobalResource.h"
#include "support/FakePlayKernel.h"
#include "support/FixedClock.h"

#include <QFile>
#include <memory>

namespace ZydTest {

class ShellWindowTest : public GuiTest {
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
    RemoveStoredFiles();
    clock_ = std::make_unique<FixedClock>(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    resource_ = std::make_unique<TfmGlobalResource>();
    fmGlobalResource = resource_.get();
    resource_->Notifier()->OnNotice = [this](TUltraNotifier *, const TUltraNotice &notice) {
      Notices.append(notice);
    };
  }
  void TearDown() override {
    resource_.reset();
    clock_.reset();
    RemoveStoredFiles();
    globalRes_.reset();
    GuiTest::TearDown();
  }

  static QString SettingsFile() { return UserDataPath + SettingsIniName; }
  // The texts of the notices shown so far.
  QStringList NoticeTexts() const {
    QStringList texts;
    for (const TUltraNotice &notice : Notices)
      texts << notice.Text;
    return texts;
  }

  std::shared_ptr<FakePlayKernel> Kernel = RegisterFakePlayKernel();
  QList<TUltraNotice> Notices;
  std::unique_ptr<FixedClock> clock_;

private:
  static void RemoveStoredFiles() {
    for (const QString &file : {OptionsIniName, SettingsFile(), VynPlaylistFileName()})
      QFile::remove(file);
  }

  std::unique_ptr<TestGlobalRes> globalRes_;
  std::unique_ptr<TfmGlobalResource> resource_;
};

} // namespace ZydTest
