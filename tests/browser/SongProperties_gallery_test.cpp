#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "SongPropertiesTestSupport.h"

#include <QDir>

using namespace ZydTest;

// The song properties dialog for one song (with its format facts) and for three songs
// edited together (the list below, the boxes they do not share grey), in English and in
// simplified Chinese.
TEST_F(SongPropertiesTest, Gallery) {
  const QString folder = qEnvironmentVariable("ZYD_GALLERY_DIR", QDir::tempPath());
  ASSERT_TRUE(QDir().mkpath(folder));
  const std::pair<const char *, int> lengths[] = {
      {"One", 214000}, {"Two", 187000}, {"Four", 305000}, {"Six", 251000}};
  for (const auto &[title, length] : lengths) {
    TVynSongItem *song = Song(title);
    song->SongLength = length;
    song->FrameData = TVynSongFrameData();
    song->FrameData.BitRate = 192;
  }
  for (const auto &[language, name] : {std::pair{1, "English"}, std::pair{2, "ChineseGB"}}) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    OpenOne(Song("Six"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog));
    Dialog->edSongName->setText("Six (live)");
    QCoreApplication::processEvents();
    ASSERT_TRUE(
        Dialog->grab().toImage().save(folder + QString("/SongProperties_One_%1.png").arg(name)));
    Dialog->hide();
    OpenMany({Song("One"), Song("Two"), Song("Four"), Song("Six")}, {0, 1, 2});
    QCoreApplication::processEvents();
    ASSERT_TRUE(
        Dialog->grab().toImage().save(folder + QString("/SongProperties_Many_%1.png").arg(name)));
    Dialog->hide();
  }
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
  EXPECT_EQ(TUltraTextStore::AllMisses(), QStringList());
  EXPECT_EQ(TUltraTextStore::AllMissingObjects(), QStringList());
}
