// The song progress strip: what it names and shows, redrawn at most every 150 ms of the
// core's clock.

#include "support/GuiTest.h"

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "browser/MediaCenterResource.h"
#include "shell/dialogs/PromptSongsProgress.h"
#include "support/FixedClock.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <set>

namespace {

class PromptSongsProgress : public ZydTest::GuiTest {
protected:
  // Global paths are set once for the whole suite, before any test builds a strip or reads
  // ImagesPath.
  static void SetUpTestSuite() { InitGlobalPaths(); }
  void TearDown() override {
    // The media resource is freed after each test, so a test that pointed ImagesPath elsewhere
    // leaves nothing loaded for the next one.
    FreeMediaCenterResource();
    GuiTest::TearDown();
  }

  // The colours of the icon box's picture.
  static std::set<QRgb> Colours(const TBitmap32 &bitmap) {
    std::set<QRgb> colours;
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x)
        colours.insert(bitmap.Pixel(x, y) | 0xFF000000u);
    return colours;
  }

  // The tick count starts at 100000, far above 150, so the first refresh is not held back by a
  // young clock.
  ZydTest::FixedClock clock{QDateTime(QDate(2026, 5, 1), QTime(9, 0)), 100000};
};

TEST_F(PromptSongsProgress, SongsFedWithin150MsAreStoredButOnlyALaterDueSongIsDrawn) {
  TfmPromptSongsProgress strip;
  EXPECT_EQ(strip.size(), QSize(792, 64));
  EXPECT_TRUE(strip.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(strip.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(strip.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(strip.lbPrompt->text(), "");
  EXPECT_EQ(strip.lbSongInfo->text(), "");

  strip.SetPrompt("Download the Song:");
  strip.SetSong(mafMP3, "First", "Ann");
  strip.ShowPrompt();
  EXPECT_EQ(strip.lbPrompt->text(), "Download the Song:");
  EXPECT_EQ(strip.lbSongInfo->text(), "Ann - First");
  // Showing makes the next song due at once.
  clock.Advance(10);
  strip.SetSong(mafWMA, "Second", "Bo");
  EXPECT_EQ(strip.lbSongInfo->text(), "Bo - Second");
  // Now 160 ms on the clock and 150 ms since Second was drawn. That is not more than 150, so Third
  // and the new prompt are stored but not drawn.
  clock.Advance(150);
  strip.SetPrompt("Other prompt");
  strip.SetSong(mafMP3, "Third", "Cy");
  EXPECT_EQ(strip.lbSongInfo->text(), "Bo - Second");
  EXPECT_EQ(strip.lbPrompt->text(), "Download the Song:");
  clock.Advance(1); // 151 ms after the last refresh
  strip.SetSong(mafMP3, "Fourth", "Di");
  // Drawing Fourth also draws the prompt stored while the strip was waiting.
  EXPECT_EQ(strip.lbSongInfo->text(), "Di - Fourth");
  EXPECT_EQ(strip.lbPrompt->text(), "Other prompt");
  strip.HidePrompt();
  EXPECT_FALSE(strip.isVisible());
}

TEST_F(PromptSongsProgress, TheFirstSongIsDrawnAlsoWhenTheClockHasJustStarted) {
  // The core's tick count starts with the program, so it can be below 150 at first.
  ZydTest::FixedClock early(QDateTime(QDate(2026, 5, 1), QTime(9, 0)), 20);
  TfmPromptSongsProgress strip;
  strip.SetPrompt("Download the Song:");
  strip.SetSong(mafMP3, "First", "Ann");
  EXPECT_EQ(strip.lbSongInfo->text(), "Ann - First");
  strip.ShowPrompt();
  strip.SetSong(mafMP3, "Second", "Bo");
  EXPECT_EQ(strip.lbSongInfo->text(), "Bo - Second");
}

TEST_F(PromptSongsProgress, TheSongLineJoinsArtistAndTitle) {
  struct Case {
    const char *title, *artist, *line;
  } cases[] = {{"Song", "Artist", "Artist - Song"}, {"", "Artist", "Artist"}, {"Song", "", " - Song"}};
  for (const Case &c : cases) {
    TfmPromptSongsProgress strip;
    strip.SetSong(mafMP3, c.title, c.artist);
    EXPECT_EQ(strip.lbSongInfo->text(), c.line) << c.title << "|" << c.artist;
  }
}

TEST_F(PromptSongsProgress, TheIconBoxShowsTheFormatPictureOrOnlyItsColour) {
  TfmPromptSongsProgress strip;
  const QRgb box = TfmPromptSongsProgress::kIconColor | 0xFF000000u;
  // Before any song is set, the box is filled with kIconColor alone.
  EXPECT_EQ(Colours(strip.IconBitmap()), std::set<QRgb>{box});
  strip.SetSong(mafWMA, "Song", "Artist");
  // An ASSERT stops the test here if there is no WMA picture, since the checks below need one.
  ASSERT_NE(MediaCenterResource().GetFormatBitmap(mafWMA), nullptr);
  const TBitmap32 &icon = strip.IconBitmap();
  EXPECT_GT(Colours(icon).size(), 1u);
  // The 48-pixel picture stands centred: the corners keep the box's colour.
  EXPECT_EQ(icon.Pixel(0, 0) | 0xFF000000u, box);
  EXPECT_EQ(icon.Pixel(icon.Width() - 1, icon.Height() - 1) | 0xFF000000u, box);
  // The centre pixel belongs to the format picture, not the box.
  EXPECT_NE(icon.Pixel(icon.Width() / 2, icon.Height() / 2) | 0xFF000000u, box);

  // Without format pictures the box shows its colour only.
  const QString images = ImagesPath;
  ZydTest::TempDir empty;
  ImagesPath = empty.Path() + "/";
  // The loaded resource is dropped, so the strip built next finds no format pictures under the
  // empty folder.
  FreeMediaCenterResource();
  TfmPromptSongsProgress bare;
  bare.SetSong(mafMP3, "Song", "Artist");
  EXPECT_EQ(bare.lbSongInfo->text(), "Artist - Song");
  EXPECT_EQ(Colours(bare.IconBitmap()), std::set<QRgb>{box});
  ImagesPath = images;
}

} // namespace
