#pragma once

// The base of the tests of the main and now-playing windows: the shell's resources (see
// ShellWindowTest.h), the classes of the library, the online part and the playback
// registered, the recording fake kernel, the core's clock held by the test at 2026-03-01
// 12:00, and no settings file, options file or play queue file before and after each test.

#include "ShellWindowTest.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "library/model/VynLibraryClasses.h"
#include "playback/PlaybackClasses.h"
#include "playback/VynSimplePlaylistManager.h"
#include "support/FakePlayKernel.h"
#include "support/FixedClock.h"

namespace ZydTest {

class PlayingWindowTest : public ShellResourceTest {
protected:
  static void SetUpTestSuite() {
    InitGlobalPaths();
    RegisterLibraryClasses();
    RegisterOnlineClasses();
    RegisterPlaybackClasses();
  }

  QStringList StoredFiles() const override {
    return {OptionsIniName, SettingsFile(), VynPlaylistFileName()};
  }
  void BeforeResource() override {
    clock_ = std::make_unique<FixedClock>(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
  }
  void AfterResource() override { clock_.reset(); }

  static QString SettingsFile() { return UserDataPath + SettingsIniName; }

  std::shared_ptr<FakePlayKernel> Kernel = RegisterFakePlayKernel();
  std::unique_ptr<FixedClock> clock_;
};

} // namespace ZydTest
