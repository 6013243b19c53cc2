#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "LocalManagerTestSupport.h"
#include "browser/ScanWizard.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>

using namespace ZydTest;

// The scan wizard, small and with its advanced panel in the middle of a folder scan's
// progress, and the library window's song-row menu for a song row in the folders view, in
// English and in simplified Chinese. The menu's row texts are the window's own; its rating
// submenu holds the shared library texts.
TEST_F(LocalManagerTest, ScanWizardAndSongMenuGallery) {
  const QString folder = qEnvironmentVariable("ZYD_GALLERY_DIR", QDir::tempPath());
  ASSERT_TRUE(QDir().mkpath(folder));
  BuildLibrary();
  for (const auto &[language, name] : {std::pair{1, "English"}, std::pair{2, "ChineseGB"}}) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    {
      TfmScanWizard wizard;
      wizard.resize(460, wizard.height());
      wizard.Prepare();
      wizard.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
      ASSERT_TRUE(
          wizard.grab().toImage().save(folder + QString("/ScanWizard_Simple_%1.png").arg(name)));
      wizard.SetAdvanced(true);
      wizard.rbScanFolder->setChecked(true);
      wizard.edScanFolder->setText("/home/user/Music");
      wizard.edScanFileName->setText("/home/user/Music/Road Trip/03 Open Road.mp3");
      wizard.labelScanCount->setText("12");
      wizard.pbScan->setValue(40);
      QCoreApplication::processEvents();
      ASSERT_TRUE(wizard.grab().toImage().save(folder +
                                               QString("/ScanWizard_Advanced_%1.png").arg(name)));
    }
    Window->ShowCatalogKind(lstFolders);
    FolderRows({"A"}, {Song("One"), Song("Two")});
    Window->ListShow()->SelectItem(1, 0, 0);
    QMenu *menu = Window->ChoosePopupMenu();
    ASSERT_EQ(menu, Window->pmListBrowser);
    menu->popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    ASSERT_TRUE(menu->grab().toImage().save(folder + QString("/LocalManager_SongMenu_%1.png").arg(name)));
    menu->hide();
  }
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
  EXPECT_EQ(TUltraTextStore::AllMisses(), QStringList());
  EXPECT_EQ(TUltraTextStore::AllMissingObjects(), QStringList());
}
