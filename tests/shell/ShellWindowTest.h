#pragma once

// The base of the shell's window tests: the core's global resources in English, the
// global resource form (its settings set in ZYD_PLAYER_HOME, read afresh for each test)
// with its tray notices recorded in Notices, the media browser's resources, the online
// classes and the media-formats module. A derived fixture frees its windows in its own
// TearDown before it calls this one.

#include "support/GuiTest.h"

#include "ShellTestSupport.h"

#include "Components/EasySystem/Controls/UltraNotifier.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "browser/VynBrowserStart.h"
#include "online/OnlineClasses.h"
#include "shell/GlobalResource.h"

#include <QFile>
#include <memory>

namespace ZydTest {

class ShellWindowTest : public GuiTest {
protected:
  static void SetUpTestSuite() {
    InitGlobalPaths();
    RegisterOnlineClasses();
    RegisterMediaFormatsModule();
    ConnectMediaFormats();
  }

  void SetUp() override {
    GuiTest::SetUp();
    globalRes_ = std::make_unique<TestGlobalRes>();
    QFile::remove(OptionsIniName);
    resource_ = std::make_unique<TfmGlobalResource>();
    fmGlobalResource = resource_.get();
    resource_->Notifier()->OnNotice = [this](TUltraNotifier *, const TUltraNotice &notice) {
      Notices.append(notice);
    };
    InstallMediaBrowser();
  }

  void TearDown() override {
    UninstallMediaBrowser();
    fmGlobalResource = nullptr;
    resource_.reset();
    QFile::remove(OptionsIniName);
    globalRes_.reset();
    GuiTest::TearDown();
  }

  static TVynMediaSettings &Settings() { return *fmGlobalResource->MediaSettings(); }

  QList<TUltraNotice> Notices;

private:
  std::unique_ptr<TestGlobalRes> globalRes_;
  std::unique_ptr<TfmGlobalResource> resource_;
};

} // namespace ZydTest
