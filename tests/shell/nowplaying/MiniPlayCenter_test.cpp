// The mini player over a real now-playing window and queue, the fake kernel and the test's
// cursor: its texts, expanding and collapsing, closing and minimising, its place, the blend
// switch and its stored settings, its buttons and menu, and what it asks of the main window.
#include "shell/PlayCenterTestSupport.h"

#include "Components/EasySystem/Controls/GlyphButtons.h"
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "support/RecordingDesktop.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

namespace {

class MiniPlayerTest : public ZydTest::PlayCenterTest {
protected:
  // The now-playing window and the started mini player, its state kept in the settings
  // file.
  TfmMiniPlayCenter &MakeMini() {
    MakeWindow();
    store_.SetPath(SettingsFile());
    miniPlayer->Init(&store_);
    return *miniPlayer;
  }
  static QString FileText(const QString &name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  TUltraRegIniFile store_;
};

TEST_F(MiniPlayerTest, SongTitleAndTimeTexts) {
  TfmMiniPlayCenter &mini = MakeMini();
  // An empty queue: no title.
  mini.ShowIfWanted();
  EXPECT_EQ(mini.lbSongTitle->text(), "");
  EXPECT_TRUE(mini.isVisible());

  // Nothing playing, entries queued: the first one is offered.
  Local("first.mp3");
  TVynSimplePlaylistItem *second = Local("second.mp3");
  ASSERT_EQ(Queue().PlayingIndex(), -1);
  mini.ShowIfWanted();
  EXPECT_EQ(mini.lbSongTitle->text(), "Click play: first");
  EXPECT_EQ(mini.lbSongTitle->toolTip(), "Click play: first");

  // The playing song, with and without its artist; the time goes.
  const std::pair<const char *, const char *> songs[] = {{"Lanterns", "second - Lanterns"},
                                                         {"", "second"}};
  window->PlayIndex(1);
  for (const auto &[artist, title] : songs) {
    second->Artist = artist;
    mini.lbSongTime->setText("00:07");
    mini.ShowPlayingSong();
    EXPECT_EQ(mini.lbSongTitle->text(), title);
    EXPECT_EQ(mini.lbSongTitle->toolTip(), title);
    EXPECT_EQ(mini.lbSongTime->text(), "");
  }
  // A title longer than the label ends in "..."; its hint holds it whole.
  second->Artist = "The Lanterns of the Long Harbour and the Evening Orchestra";
  mini.ShowPlayingSong();
  const QString whole = "second - " + second->Artist;
  EXPECT_EQ(mini.lbSongTitle->toolTip(), whole);
  EXPECT_TRUE(mini.lbSongTitle->text().endsWith("...")) << mini.lbSongTitle->text().toStdString();
  EXPECT_LE(mini.lbSongTitle->fontMetrics().horizontalAdvance(mini.lbSongTitle->text()),
            mini.lbSongTitle->width());
  second->Artist.clear();

  // The time follows the kernel's position while the duration is known, and shows the
  // position alone.
  const struct {
    qint64 duration;
    int position;
    const char *shown;
  } times[] = {{0, 61000, ""}, {200000, 61000, "01:01"}, {0, 5000, "01:01"}, {200000, 5000, "00:05"}};
  for (const auto &step : times) {
    Kernel->Duration = step.duration;
    Kernel->Position = step.position;
    Kernel->Fire(pceStreamMoved);
    EXPECT_EQ(mini.lbSongTime->text(), step.shown) << step.duration << " " << step.position;
  }

  // A song ends: both texts are emptied.
  emit Queue().PlayDone();
  EXPECT_EQ(mini.lbSongTitle->text(), "");
  EXPECT_EQ(mini.lbSongTime->text(), "");
}

TEST_F(MiniPlayerTest, TheCursorKeepsItExpandedAndLeavingCollapsesIt) {
  TfmMiniPlayCenter &mini = MakeMini();
  mini.ShowIfWanted();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&mini));
  EXPECT_EQ(mini.height(), TfmMiniPlayCenter::kCollapsedHeight);

  // A move over the drag bar expands it and starts the collapse timer.
  QTest::mouseMove(mini.dbPlayBar, QPoint(36, 20));
  EXPECT_TRUE(mini.Expanded());
  EXPECT_EQ(mini.height(), TfmMiniPlayCenter::kExpandedHeight);
  EXPECT_TRUE(mini.tmHideSearchBar->isActive());
  EXPECT_EQ(mini.tmHideSearchBar->interval(), 500);

  // Inside, a tick changes nothing.
  input.cursor = mini.mapToGlobal(QPoint(300, 50));
  mini.tmHideSearchBarTimer();
  EXPECT_TRUE(mini.Expanded());
  EXPECT_TRUE(mini.tmHideSearchBar->isActive());

  // Outside, the next tick collapses it.
  input.cursor = mini.mapToGlobal(QPoint(300, 80));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !mini.Expanded(); }, 10000));
  EXPECT_EQ(mini.height(), TfmMiniPlayCenter::kCollapsedHeight);
  EXPECT_FALSE(mini.tmHideSearchBar->isActive());
}

TEST_F(MiniPlayerTest, DraggingMovesTheWindowAndSnapsToTheScreenEdges) {
  TfmMiniPlayCenter &mini = MakeMini();
  mini.ShowIfWanted();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&mini));
  mini.move(400, 300);
  const QPoint grip(36, 20);
  const struct {
    QPoint by;
    QPoint to;
  } drags[] = {{{-50, 40}, {350, 340}},
               // Within 10 pixels of the left and top edges: on them.
               {{-342, -333}, {0, 0}},
               // Within 10 pixels of the right edge (1280): flush with it.
               {{915, 100}, {920, 100}}};
  for (const auto &drag : drags) {
    QTest::mousePress(mini.dbPlayBar, Qt::LeftButton, {}, grip);
    const QPoint cursor = mini.dbPlayBar->mapToGlobal(grip + drag.by);
    QTest::mouseMove(mini.dbPlayBar, grip + drag.by);
    QTest::mouseRelease(mini.dbPlayBar, Qt::LeftButton, {}, mini.dbPlayBar->mapFromGlobal(cursor));
    EXPECT_EQ(mini.pos(), drag.to);
  }
}

TEST_F(MiniPlayerTest, ClosingHidesItUntilWantedAndMinimisingOnlyHidesIt) {
  TfmMiniPlayCenter &mini = MakeMini();
  EXPECT_TRUE(mini.VisibleWanted());
  mini.ShowIfWanted();
  ASSERT_TRUE(mini.isVisible());

  mini.actMinimize->trigger();
  EXPECT_FALSE(mini.isVisible());
  EXPECT_TRUE(mini.VisibleWanted());
  mini.ShowIfWanted();
  EXPECT_TRUE(mini.isVisible());

  mini.close();
  EXPECT_FALSE(mini.isVisible());
  EXPECT_FALSE(mini.VisibleWanted());
  mini.ShowIfWanted();
  EXPECT_FALSE(mini.isVisible());
  // The show-mini-player action wants it again.
  mini.SetVisibleWanted(true);
  mini.ShowIfWanted();
  EXPECT_TRUE(mini.isVisible());

  // Restoring and closing from the menu bring the main window back; the main window heard
  // of each hide.
  mini.actRestore->trigger();
  mini.actClose->trigger();
  EXPECT_EQ(MiniHost.Calls, QStringList({"MiniPlayerHidden", "MiniPlayerHidden", "ShowMainWindow",
                                         "ShowMainWindow"}));
}

TEST_F(MiniPlayerTest, AFramelessStripOnTopAtItsDefaultPlace) {
  TfmMiniPlayCenter &mini = MakeMini();
  EXPECT_EQ(mini.pos(), QPoint(820, 0));
  EXPECT_EQ(mini.size(), QSize(360, 36));
  mini.move(100, 200);
  mini.MoveToDefaultPlace();
  EXPECT_EQ(mini.pos(), QPoint(820, 0));
  const Qt::WindowFlags flags = mini.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(mini.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(mini.cbSearch->focusPolicy() & Qt::TabFocus, 0);
  EXPECT_TRUE(mini.Lang()->Misses().isEmpty()) << mini.Lang()->Misses().join(", ").toStdString();
}

TEST_F(MiniPlayerTest, EachBlendSwitchWritesTheSettingsAtOnce) {
  TfmMiniPlayCenter &mini = MakeMini();
  EXPECT_DOUBLE_EQ(mini.windowOpacity(), 1.0);
  mini.ShowIfWanted();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&mini));
  // The switch lies in the search row.
  QTest::mouseMove(mini.dbPlayBar, QPoint(36, 20));
  const struct {
    QAction *TfmMiniPlayCenter::*switcher; // what the user finds on the switch
    const char *stored;
    double opacity;
    QAction *TfmMiniPlayCenter::*offered; // what the switch offers next
    const char *menuText;
  } steps[] = {
      {&TfmMiniPlayCenter::actSwitchToAlphaBlend, "MiniPlayerAlphaBlendWindowUsed=1", 220.0 / 255.0,
       &TfmMiniPlayCenter::actSwitchToNormalBlend, "Opaque Window"},
      {&TfmMiniPlayCenter::actSwitchToNormalBlend, "MiniPlayerAlphaBlendWindowUsed=0", 1.0,
       &TfmMiniPlayCenter::actSwitchToAlphaBlend, "Translucent Window"}};
  for (int i = 0; i < int(std::size(steps)); ++i) {
    const auto &step = steps[i];
    ASSERT_EQ(mini.btnSwitchAlpha->Action(), mini.*step.switcher);
    // The button first, then the menu item.
    if (i == 0)
      QTest::mouseClick(mini.btnSwitchAlpha, Qt::LeftButton);
    else
      mini.miSetAlpha->trigger();
    EXPECT_TRUE(FileText(OptionsIniName).contains(step.stored)) << step.stored;
    EXPECT_NEAR(mini.windowOpacity(), step.opacity, 0.01);
    EXPECT_EQ(mini.btnSwitchAlpha->Action(), mini.*step.offered);
    EXPECT_EQ(mini.miSetAlpha->text(), step.menuText);
  }
}

TEST_F(MiniPlayerTest, SaveStateWritesThePlaceAndTheWantedFlag) {
  TfmMiniPlayCenter &mini = MakeMini();
  mini.move(100, 50);
  mini.SaveState();
  QString text = FileText(SettingsFile());
  for (const char *line : {"[MiniPlayerFormState]", "Left=100", "Top=50", "Width=360", "Height=36",
                           "[MiniPlayer]", "FirstShowed=1"})
    EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();
  mini.close();
  mini.SaveState();
  EXPECT_TRUE(FileText(SettingsFile()).contains("FirstShowed=0"));
}

TEST_F(MiniPlayerTest, ButtonsAndMenuAreTheNowPlayingWindowsActions) {
  TfmMiniPlayCenter &mini = MakeMini();
  Local("first.mp3");
  window->RefreshList();
  mini.ShowIfWanted();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&mini));
  for (bool playing : {true, false}) {
    window->SetPlayButtons(playing);
    EXPECT_EQ(mini.btnPlay->isVisible(), !playing);
    EXPECT_EQ(mini.btnPause->isVisible(), playing);
  }
  window->actPrev->setEnabled(false);
  EXPECT_FALSE(mini.btnPrev->isEnabled());
  window->actPrev->setEnabled(true);
  EXPECT_EQ(mini.btnNext->Action(), window->actNext);

  QList<QAction *> menu;
  for (QAction *item : mini.pmMiniPlayer->actions())
    menu << (item->isSeparator() ? nullptr : item);
  EXPECT_EQ(menu, QList<QAction *>({mini.actRestore, mini.actMinimize, nullptr, window->actPlay,
                                    window->actPause, window->actPrev, window->actNext, nullptr,
                                    window->actSetRepeat, window->actSetShuffle, nullptr,
                                    mini.miSetAlpha, nullptr, mini.actClose}));

  // A click on the title plays, as the play button would.
  QTest::mouseClick(mini.lbSongTitle, Qt::LeftButton);
  EXPECT_TRUE(Queue().Playing());
  EXPECT_EQ(Queue().PlayingIndex(), 0);
}

TEST_F(MiniPlayerTest, SearchPlayAndTheHomePageAskTheMainWindowAndTheDesktop) {
  ZydTest::RecordingDesktop desktop;
  const QString home = HomePageUrl;
  HomePageUrl = "https://zydplayer.example.org/";
  TfmMiniPlayCenter &mini = MakeMini();
  mini.ShowIfWanted();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&mini));
  QTest::mouseMove(mini.dbPlayBar, QPoint(36, 20)); // the search row shows

  // Nothing to search: nothing asked.
  mini.actSearch->trigger();
  mini.actPlayKeyword->trigger();
  EXPECT_TRUE(MiniHost.Calls.isEmpty());

  mini.cbSearch->addItems({"Night Train", "Blue Moon"});
  mini.cbSearch->setEditText("Harbour Lights");
  QTest::mouseClick(mini.btnSearch, Qt::LeftButton);
  // Return reaches the focused combo box, which hands it to its line edit past any filter.
  QTest::keyClick(mini.cbSearch, Qt::Key_Return);
  mini.actPlayKeyword->trigger();
  // An item picked from the list.
  mini.cbSearch->setCurrentIndex(1);
  emit mini.cbSearch->activated(1);
  mini.actCallSongCreator->trigger();
  EXPECT_EQ(MiniHost.Calls, QStringList({"DoKeywordAction Harbour Lights 0 false",
                                         "DoKeywordAction Harbour Lights 0 false",
                                         "DoKeywordAction Harbour Lights 1 true",
                                         "DoKeywordAction Blue Moon 0 false", "SendToRecorder"}));

  // The logo and the address open the home page.
  QTest::mouseClick(mini.btnLogo, Qt::LeftButton);
  QTest::mouseClick(mini.pnlUrl, Qt::LeftButton);
  const Platform::LaunchRequest opened{Platform::LaunchRequest::OpenUrl, HomePageUrl, {}};
  EXPECT_EQ(desktop.recorder->Requests, QList<Platform::LaunchRequest>({opened, opened}));
  EXPECT_EQ(mini.lbHomeUrl->text(), HomePageUrl);
  EXPECT_TRUE(mini.pnlUrl->isVisible());
  EXPECT_EQ(mini.pnlUrl->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(mini.btnLogo->cursor().shape(), Qt::PointingHandCursor);

  // With no address set (the shipped data) neither is a link: the address panel is gone,
  // the logo shows the arrow and opens nothing.
  HomePageUrl.clear();
  mini.ShowIfWanted();
  EXPECT_FALSE(mini.pnlUrl->isVisible());
  EXPECT_EQ(mini.lbHomeUrl->text(), "");
  EXPECT_EQ(mini.btnLogo->cursor().shape(), Qt::ArrowCursor);
  desktop.recorder->Requests.clear();
  QTest::mouseClick(mini.btnLogo, Qt::LeftButton);
  EXPECT_TRUE(desktop.recorder->Requests.isEmpty());
  HomePageUrl = home;
}

TEST_F(MiniPlayerTest, ShowingFillsAnEmptySearchBoxWithTheNewestKeyword) {
  TfmMiniPlayCenter &mini = MakeMini();
  mini.cbSearch->addItems({"Night Train", "Blue Moon"});
  mini.cbSearch->setEditText("");
  mini.ShowIfWanted();
  EXPECT_EQ(mini.cbSearch->currentText(), "Night Train");
}

} // namespace
