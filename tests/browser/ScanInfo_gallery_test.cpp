#include "Components/EasySystem/Controls/GlyphButtons.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "browser/MediaCenterResource.h"
#include "browser/ScanInfo.h"
#include "support/GuiTest.h"

#include <QDir>
#include <QLabel>

namespace {

class ScanInfoGallery : public ZydTest::GuiTest {
protected:
  static void SetUpTestSuite() { InitGlobalPaths(); }
  void TearDown() override {
    FreeMediaCenterResource();
    GuiTest::TearDown();
  }
};

} // namespace

// The scan strip showing the song a scan has just added: the format picture, the title and
// the file name. The strip has no texts of its own; the song is the fixture's, in each
// language.
TEST_F(ScanInfoGallery, StripWithASong) {
  const QString folder = qEnvironmentVariable("ZYD_GALLERY_DIR", QDir::tempPath());
  ASSERT_TRUE(QDir().mkpath(folder));
  struct Shot {
    const char *Language;
    const char *Title;
    const char *File;
  };
  for (const Shot &shot : {Shot{"English", "Highway Song", "01 Highway Song.ogg"},
                           Shot{"ChineseGB", "公路之歌", "01 公路之歌.ogg"}}) {
    QPointer<TfmScanInfo> strip = new TfmScanInfo;
    strip->ShowStrip(true);
    strip->SongType = mafOgg;
    strip->SongTitle = QString::fromUtf8(shot.Title);
    strip->FileName = QString::fromUtf8(shot.File);
    strip->RefreshInfo();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(strip));
    EXPECT_EQ(strip->gvSongType->Glyph().size(), QSize(48, 48)) << "the program's pictures";
    ASSERT_TRUE(
        strip->grab().toImage().save(folder + QString("/ScanInfo_%1.png").arg(shot.Language)));
    delete strip.data();
  }
}
