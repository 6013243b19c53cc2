// The mini player with an empty list, then expanded, with a playing song, its time and a
// keyword in the search box, and the video window with a title, the play time and the seek
// bar, in English and simplified Chinese.
#include "shell/PlayCenterTestSupport.h"

#include "Components/EasySystem/Controls/GlyphButtons.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "support/Gallery.h"

#include <QComboBox>
#include <QLabel>

namespace {

using ZydTest::GalleryFile;

using MiniAndVideoGallery = ZydTest::PlayCenterTest;

TEST_F(MiniAndVideoGallery, MiniPlayerAndVideoWindow) {
  for (const auto &[language, name] : ZydTest::kGalleryLanguages) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    MakeWindow();
    TfmMiniPlayCenter &mini = *miniPlayer;
    mini.Init(nullptr);
    // With the list empty: Prev, Play and Next greyed.
    mini.ShowIfWanted();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mini));
    ASSERT_FALSE(mini.btnNext->isEnabled());
    ASSERT_TRUE(mini.grab().save(GalleryFile(QString("MiniPlayCenter_Empty_%1.png").arg(name))));

    TVynSimplePlaylistItem *entry = Local("harbour.avi");
    entry->Title = language == 1 ? QString("Harbour Lights") : QString::fromUtf8("月亮代表我的心");
    entry->Artist = language == 1 ? QString("The Lanterns") : QString::fromUtf8("邓丽君");
    window->PlayIndex(0);
    Kernel->Duration = 245000;
    Kernel->Position = 83000;

    mini.cbSearch->addItems({"Night Train", "Blue Moon"});
    mini.ShowPlayingSong();
    mini.ShowPosition();
    mini.ShowIfWanted();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mini));
    // A point of its own per language: a move to where the cursor already is goes nowhere.
    QTest::mouseMove(mini.dbPlayBar, QPoint(35 + language, 20));
    ASSERT_TRUE(mini.Expanded());
    EXPECT_TRUE(mini.Lang()->Misses().isEmpty());
    ASSERT_TRUE(mini.grab().save(GalleryFile(QString("MiniPlayCenter_%1.png").arg(name))));

    TfmVideoCenter &video = *videoWindow;
    video.Start();
    video.ShowVideo(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&video));
    video.SetVideoTitle(entry->Title + " - " + entry->Artist);
    video.ShowPlayTime(Kernel->Position, Kernel->Duration);
    video.SetSeekPosition(34);
    EXPECT_TRUE(video.Lang()->Misses().isEmpty());
    ASSERT_TRUE(video.grab().save(GalleryFile(QString("VideoCenter_%1.png").arg(name))));

    Queue().Shutdown();
    miniPlayer.reset();
    videoWindow.reset();
    window.reset();
  }
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
}

} // namespace
