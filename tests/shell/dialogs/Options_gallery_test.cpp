// Screenshots of the options dialog's pages with fixture settings, in English and
// simplified Chinese.
#include "shell/ShellWindowTest.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "online/search/VynSearchModules.h"
#include "online/search/VynSongLinksGetter.h"
#include "online/search/VynSongSearchManager.h"
#include "shell/dialogs/Options.h"
#include "app/VynTargetFolderHistory.h"
#include "support/Gallery.h"
#include "support/TestEnvironment.h"

#include <QTabWidget>

using namespace ZydTest;

namespace {

// A host with just enough for the options dialog: histories and engines the pages can list, with
// clearing and applying as no-ops so taking screenshots changes nothing.
class GalleryHost : public IVynOptionsHost {
public:
  TVynSearchHistoriesManager *SearchHistories() override { return &Histories; }
  void ClearSearchHistory() override {}
  TVynSongSearchManager *SearchManager() override { return &Manager; }
  void ApplyOptions() override {}

  TVynKeywordListModel Keys;
  TVynSearchHistoriesManager Histories;
  TVynSongSearchManager Manager;
};

class OptionsGallery : public ShellWindowTest {};

TEST_F(OptionsGallery, Pages) {
  // A maximum of 20 and three keywords, so the Search page shows a filled history list.
  ASSERT_TRUE(WriteAll(OptionsIniName, "[SearchKeyList]\nMaxItemCount=20\n1=Harbour Lights\n"
                                       "2=Blue Train\n3=Autumn Leaves\n"));
  GalleryHost host;
  TempDir dir;
  // The preset file is never written, so only the options file's keywords are loaded.
  host.Histories.PresetFileName = dir.File("none.ini");
  host.Histories.Load(&host.Keys);
  for (const char *title : {"Melody Search", "Song Finder", "Tune Index"}) {
    const QString file = dir.File(QString(title) + ".ini");
    ASSERT_TRUE(WriteAll(file, QByteArray("[General]\nTitle=") + title + "\n"));
    auto engine = std::make_unique<TVynSongLinksGetterObject>();
    engine->LoadEngineFile(file);
    host.Manager.AddEngine(std::move(engine));
  }
  // Two of the three engines are selected, so the engine list shows both ticked and unticked rows.
  QString used = "Melody Search,Tune Index";
  host.Manager.SelectEngines(used);
  TVynTargetFolderHistoryItem history;
  history.Add("/home/user/Music/Downloads");
  history.Add("/media/player/Songs");
  // Proxy fields are filled so the General page shows them set.
  Settings().GeneralSet->Proxy->ProxyAddress = "proxy.example.net";
  Settings().GeneralSet->Proxy->ProxyUserName = "listener";
  Settings().GeneralSet->Proxy->ProxyPassword = "secret";

  for (const auto &[language, name] : kGalleryLanguages) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    // A fresh dialog is made for each language, so Init sets its texts in that language.
    TfmOptions dialog;
    dialog.FolderHistory = &history;
    dialog.Host = &host;
    dialog.Init();
    ASSERT_TRUE(ShowAndWait(dialog));
    for (QWidget *page : {dialog.tsGeneral, dialog.tsSearch, dialog.tsDownload, dialog.tsPlayDirectly,
                          dialog.tsSkins, dialog.tsAdvance}) {
      dialog.pcOptions->setCurrentWidget(page);
      EXPECT_TRUE(dialog.grab().save(
          GalleryFile(QString("Options_%1_%2.png").arg(page->objectName().mid(2), name))));
    }
    EXPECT_TRUE(dialog.Lang()->Misses().isEmpty());
  }
  // Language 1 is made active again so later tests start from it.
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
}

} // namespace
