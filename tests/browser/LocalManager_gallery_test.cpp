#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Controls/GlyphButtons.h"
#include "LocalManagerTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

using namespace ZydTest;

namespace {

struct Fixture {
  int Language;
  const char *Name;
  QStringList Folders;
  QStringList Artists;
};

} // namespace

// The library window in the folders view (catalogue rows from a fixture presenter until
// the catalogue presenters are in their slots) with the quick-seek bar lit for the folders'
// initials, its rating menu and the quick-seek menu of a letter, then in the artists view
// with the second artist selected, and the notice of Enter's web search with no address set,
// in each language: the row texts of the list are the
// shared library texts, which follow the language.
TEST_F(LocalManagerTest, Gallery) {
  const QString folder = qEnvironmentVariable("ZYD_GALLERY_DIR", QDir::tempPath());
  ASSERT_TRUE(QDir().mkpath(folder));
  const Fixture fixtures[] = {
      {1,
       "English",
       {"Blues", "Classics", "Road Trip", "Quiet Evenings"},
       {"Anna Lee", "Brass Band", "Cora"}},
      {2, "ChineseGB", {"蓝调", "经典", "旅途", "安静的夜晚"}, {"安娜", "北方乐队", "陈静"}},
      {3, "ChineseBig5", {"藍調", "經典", "旅途", "安靜的夜晚"}, {"安娜", "北方樂隊", "陳靜"}},
  };
  for (const Fixture &f : fixtures) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(f.Language);
    Library().GetDirectories()->Clear();
    Library().GetArtists()->Clear();
    MakeFolders(f.Folders);
    std::vector<TVynSongItem *> songs;
    std::vector<TVynArtistItem *> artists;
    for (int i = 0; i < f.Artists.size(); ++i) {
      artists.push_back(MakeArtist(f.Artists[i], i + 2));
      TVynAlbumItem *album = artists.back()->GetAlbumItem(0);
      for (int s = 0; s < album->GetSongCount(); ++s)
        songs.push_back(album->GetSongItem(s));
    }
    Window->ShowInitialView();
    FolderRows(f.Folders, {songs[0], songs[1], songs[2]});
    Window->ListShow()->SelectItem(1, 0, 1);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Window->grab().toImage().save(folder +
                                              QString("/LocalManager_Folders_%1.png").arg(f.Name)));

    // The rating menu of the toolbar's button, its pictures whole, and the quick-seek menu
    // of the first folder's initial, each entry with its picture.
    Window->pmRating->actions()[2]->setChecked(true);
    QTest::mouseClick(Window->btnRating, Qt::LeftButton);
    QTRY_COMPARE(QApplication::activePopupWidget(), Window->pmRating);
    ASSERT_TRUE(Window->pmRating->grab().toImage().save(
        folder + QString("/LocalManager_RatingMenu_%1.png").arg(f.Name)));
    Window->pmRating->close();
    const int letter = TfmLocalManager::QuickSeekButtonOf(TfmLocalManager::InitialOf(f.Folders[0]));
    QTest::mouseClick(Window->QuickSeekButtons[size_t(letter)], Qt::LeftButton);
    QTRY_VERIFY(Window->pmQuickSeek->isVisible());
    ASSERT_GT(Window->pmQuickSeek->EntryCount(), 0);
    ASSERT_FALSE(Window->pmQuickSeek->findChild<QToolButton *>()->icon().isNull());
    ASSERT_TRUE(Window->pmQuickSeek->grab().toImage().save(
        folder + QString("/LocalManager_QuickSeek_%1.png").arg(f.Name)));
    Window->pmQuickSeek->hide();

    Window->ShowCatalogKind(lstArtists);
    Window->SelectCatalogItem(1);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Window->grab().toImage().save(folder +
                                              QString("/LocalManager_Artists_%1.png").arg(f.Name)));

    // Enter in the search box with no web search address set: the notice at the box.
    auto &web = dynamic_cast<RecordingMediaFunctionEx &>(*Songs->MediaFuncEx());
    web.KeywordSiteSet = false;
    QTest::keyClick(Window->cbSearch, Qt::Key_Return);
    web.KeywordSiteSet = true;
    ASSERT_NE(Window->SearchNotice(), nullptr);
    ASSERT_TRUE(Window->SearchNotice()->grab().toImage().save(
        folder + QString("/LocalManager_NoWebSearchNotice_%1.png").arg(f.Name)));
    Window->SearchNotice()->CancelHint();
  }
  EXPECT_EQ(TUltraTextStore::AllMisses(), QStringList());
  EXPECT_EQ(TUltraTextStore::AllMissingObjects(), QStringList());
}
