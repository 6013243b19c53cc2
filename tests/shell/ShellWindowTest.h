#pragma once

// The bases of the shell's window tests on Qt's offscreen platform.
// ShellResourceTest: the core's global resources in English and the global resource form
// (its settings set in ZYD_PLAYER_HOME, read afresh for each test), installed as the
// program's start installs it (TZydComposition::InstallSharedResource), with every tray notice
// recorded in Notices; the files StoredFiles() names are removed before and after each test.
// ShellWindowTest adds the media browser's resources, the online classes and the
// media-formats module. A derived fixture frees its windows in its own TearDown before it
// calls its base's.

#include "support/GuiTest.h"

#include "ShellTestSupport.h"

#include "Components/EasySystem/Controls/UltraNotifier.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "browser/VynBrowserStart.h"
#include "online/OnlineClasses.h"
#include "shell/common/GlobalResource.h"
#include "shell/main/ZydComposition.h"

#include <QFile>
#include <memory>

namespace ZydTest {

class ShellResourceTest : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    globalRes_ = std::make_unique<TestGlobalRes>();
    RemoveStoredFiles();
    BeforeResource();
    resource_ = std::make_unique<TfmGlobalResource>();
    fmGlobalResource = resource_.get();
    TZydComposition::InstallSharedResource(*resource_);
    resource_->Notifier()->OnNotice = [this](TUltraNotifier *, const TUltraNotice &notice) {
      Notices.append(notice);
    };
  }

  void TearDown() override {
    fmGlobalResource = nullptr;
    TZydComposition::UninstallSharedResource(*resource_);
    resource_.reset();
    AfterResource();
    RemoveStoredFiles();
    globalRes_.reset();
    GuiTest::TearDown();
  }

  // The files no test may find at its start or leave behind.
  virtual QStringList StoredFiles() const { return {OptionsIniName}; }
  // Runs just before the global resource form is made, and just after it is freed.
  virtual void BeforeResource() {}
  virtual void AfterResource() {}

  static TVynMediaSettings &Settings() { return *fmGlobalResource->MediaSettings(); }

  // The texts of the notices shown so far.
  QStringList NoticeTexts() const {
    QStringList texts;
    for (const TUltraNotice &notice : Notices)
      texts << notice.Text;
    return texts;
  }

  QList<TUltraNotice> Notices;

private:
  void RemoveStoredFiles() const {
    for (const QString &file : StoredFiles())
      QFile::remove(file);
  }

  std::unique_ptr<TestGlobalRes> globalRes_;
  std::unique_ptr<TfmGlobalResource> resource_;
};

class ShellWindowTest : public ShellResourceTest {
protected:
  static void SetUpTestSuite() {
    InitGlobalPaths();
    RegisterOnlineClasses();
    RegisterMediaFormatsModule();
    ConnectMediaFormats();
  }

  void SetUp() override {
    ShellResourceTest::SetUp();
    InstallMediaBrowser();
  }

  void TearDown() override {
    UninstallMediaBrowser();
    ShellResourceTest::TearDown();
  }
};

} // namespace ZydTest
