// The main window's search box commands that reach the web windows: an empty box opens no
// browser page, the lyric search of the keyword's menu and of the keys opens the lyric page
// through the browser, and the strip's lyric button fills the now-playing window's lyric
// pane while the browser shows.

#include "shell/MainWindowCommandsTestSupport.h"
#include "shell/MainWindowTestSupport.h"

#include "Components/EasySystem/Controls/UltraBalloonHint.h"
#include "Components/EasySystem/Controls/UltraInputSource.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "online/search/VynSearchModules.h"
#include "shell/search/DownloadSelector.h"
#include "shell/web/VynWebPage.h"
#include "support/FakeDialogService.h"
#include "support/Watchdog.h"

#include <QComboBox>
#include <QScopeGuard>
#include <QLabel>

using namespace std::chrono_literals;

namespace {

// The modifier keys a test holds down.
class HeldKeys : public TUltraInputSource {
public:
  HeldKeys() { previous_ = UltraInput::SetSource(this); }
  ~HeldKeys() override { UltraInput::SetSource(previous_); }
  Qt::KeyboardModifiers KeyboardModifiers() const override { return Keys; }
  Qt::KeyboardModifiers Keys;

private:
  TUltraInputSource *previous_ = nullptr;
};

class MainWindowCommands : public ZydTest::WithWebWindows<ZydTest::MainWindowCommandsTest> {
protected:
  // What the search box's commands did since ForgetDone, as the user sees it: "search" when
  // the search centre took the keyword or the search said where the song already is (a
  // notice), "lyric" for each lyric page opened.
  QStringList Done() const {
    QStringList done;
    if (!Centres().SearchCenter->Keyword.isEmpty() || !Notices.isEmpty())
      done << "search";
    for (const QString &url : Opened)
      if (url.contains("/lyric.html"))
        done << "lyric";
    return done;
  }
  void ForgetDone() {
    Centres().SearchCenter->Keyword.clear();
    Opened.clear();
    Notices.clear();
  }
};

TEST_F(MainWindowCommands, AnEmptyBoxShowsTheBalloonForSearchAndLyricAndDoesNothingElse) {
  Make();
  window->SearchBox().cbSearchSong->setEditText("");
  const int pages = Browser().PageCount();
  TUltraBalloonHint &balloon = *fmGlobalResource->BalloonHint();
  const QString prompt = "Type the song title here; the album, the artist or a line of the "
                         "lyric also find songs.";
  for (auto command : {&TZydSearchBox::actSearchSongExecute, &TZydSearchBox::actSearchLyricExecute}) {
    balloon.CancelHint();
    (window->SearchBox().*command)();
    EXPECT_TRUE(balloon.isVisible());
    EXPECT_EQ(balloon.Text(), prompt);
    EXPECT_EQ(balloon.Header(), "Zyd Media Player");
  }
  EXPECT_EQ(balloon.DefaultBalloonPosition, bpRightDown); // the lyric's
  balloon.CancelHint();
  window->SearchBox().actPlayNowExecute();
  window->SearchBox().actDownloadNowExecute();
  window->SearchBox().actSearchRingExecute();
  EXPECT_FALSE(balloon.isVisible());
  EXPECT_EQ(Queue().Items()->Count(), 0);
  EXPECT_FALSE(Centres().SearchCenter->SearchCaches()->Active());
  QTest::qWait(50);
  EXPECT_EQ(Browser().PageCount(), pages);
  EXPECT_FALSE(Centres().DownloadSelector->isVisible());
}

// The search button searches. The button beside the box opens the keyword's menu: play it
// now (an online entry of the idle queue, which starts it), look for it to download, the
// exact, lyric and ring-tone searches, and the search mode, whose item is checked.
TEST_F(MainWindowCommands, TheSearchBoxsButtonsReachEveryKeywordCommand) {
  ZydTest::Watchdog watchdog(120s);
  Make();
  ZydTest::TestSearchSite searchSite; // play now and download now need an engine
  UseSearchSite(searchSite);
  window->SearchBox().cbSearchSong->setEditText("Harbour");
  ForgetDone();
  QTest::mouseClick(window->SearchBox().btnSearch, Qt::LeftButton);
  EXPECT_EQ(Done(), QStringList{"search"});
  EXPECT_EQ(Centres().SearchCenter->Keyword, "Harbour");
  EXPECT_TRUE(Centres().DownloadSelector->isVisible());

  QStringList items;
  for (const QAction *item : window->SearchBox().pmSearchMore->actions())
    items << (item->isSeparator() ? "-" : item->text());
  EXPECT_EQ(items, QStringList({"Play Now", "Download Now", "-", "Exact Search",
                                "Search the Lyric", "Search Ring Tones", "-",
                                "Download the Chosen Result", "-", "Search One Song",
                                "Batch Search"}));

  ASSERT_TRUE(ChooseSearchMenuItem("Play Now"));
  ASSERT_EQ(Queue().Items()->Count(), 1);
  EXPECT_EQ(Queue().Items()->GetItem(0)->Title, "Harbour");
  EXPECT_EQ(Queue().PlayingIndex(), 0);
  ASSERT_TRUE(ChooseSearchMenuItem("Download Now"));
  EXPECT_TRUE(Centres().SearchCenter->SearchCaches()->Active());
  EXPECT_EQ(Centres().SearchCenter->SearchCaches()->SearchItem()->Keyword, "Harbour");
  EXPECT_EQ(Centres().SearchCenter->SearchCaches()->SearchItem()->Kind, 1);

  // The exact search is the search (the engines take the keyword as it stands).
  const struct {
    const char *item;
    QStringList done;
  } searches[] = {{"Exact Search", {"search"}}, {"Search the Lyric", {"lyric"}}};
  for (const auto &search : searches) {
    ForgetDone();
    // The queue holds the keyword now: the search says so, in a message box where no tray
    // shows its notice (the offscreen desktop has none).
    ZydTest::FakeDialogService dialogs;
    if (search.done == QStringList{"search"})
      dialogs.AnswerMessage(mrOk);
    ASSERT_TRUE(ChooseSearchMenuItem(search.item));
    EXPECT_EQ(Done(), search.done) << search.item;
  }
  Opened.clear(); // the lyric's page
  // No ring-tone address ships; the user's template takes the keyword.
  window->WebLinks()->RingSearchUrl = QStringLiteral("https://rings.example.org/find?keywords=%s");
  ASSERT_TRUE(ChooseSearchMenuItem("Search Ring Tones"));
  ASSERT_EQ(Opened.size(), 1);
  EXPECT_TRUE(Opened[0].contains("keywords=Harbour")) << Opened[0].toStdString();

  EXPECT_TRUE(window->SearchBox().actSwitchToAloneSearch->isChecked());
  ASSERT_TRUE(ChooseSearchMenuItem("Batch Search"));
  EXPECT_EQ(window->SearchBox().SearchMode(), 1);
  EXPECT_TRUE(window->SearchBox().actSwitchToBatchSearch->isChecked());
  EXPECT_FALSE(window->SearchBox().actSwitchToAloneSearch->isChecked());
  ASSERT_TRUE(ChooseSearchMenuItem("Search One Song"));
  EXPECT_EQ(window->SearchBox().SearchMode(), 0);
  EXPECT_TRUE(window->SearchBox().actSwitchToAloneSearch->isChecked());
}

// The shipped data set no ring-tone site, no lyric site and no engine. Each command that
// needs one shows the one notice naming what is missing and where it is set, and the view
// stays: ▾'s ring tones, lyric (away from the now-playing list), play now and download now,
// and the strip's ring and lyric buttons. A song start points to no lyric.
TEST_F(MainWindowCommands, WithNothingSetEachCommandSaysWhatIsMissingAndTheViewStays) {
  ZydTest::Watchdog watchdog(120s);
  Make();
  window->WebLinks()->LyricSearchUrl.clear();
  const QString song = Temp.File("a.mp3");
  ASSERT_TRUE(ZydTest::WriteAll(song, "song"));
  QueueEntry(song, "Harbour", "Lanterns");
  window->SearchBox().cbSearchSong->setEditText("Greensleeves");
  window->SelectCatalogEntry(TZydCatalog::kLibraryRoot);
  const int view = window->CurrentView();
  // The song starts while the library shows: no word about a lyric that cannot be found.
  QTest::mouseClick(window->PlayStrip().btnPlay, Qt::LeftButton);
  ASSERT_TRUE(Queue().Playing());
  Notices.clear();
  Kernel->Fire(pceAfterPlay);
  EXPECT_EQ(NoticeTexts(), QStringList());
  const QString ring = "No ring-tone site is set up, so no ring tone is looked up. The README "
                       "says how to set one ([WebSearch] RingSearchUrl in the language's "
                       "Settings.ini).";
  const QString lyric = "No lyric site is set up, so no lyric is looked up. The README says how "
                        "to set one ([Lyrics] SearchUrl in the language's Settings.ini).";
  const QString engine = Centres().SearchCenter->Text("NoEngineTip");
  ASSERT_TRUE(engine.contains("docs/ENGINES.md"));
  const struct {
    const char *control;
    std::function<void()> use;
    QString notice;
  } cases[] = {
      {"Search Ring Tones", [this] { ASSERT_TRUE(ChooseSearchMenuItem("Search Ring Tones")); }, ring},
      {"Search the Lyric", [this] { ASSERT_TRUE(ChooseSearchMenuItem("Search the Lyric")); }, lyric},
      {"Play Now", [this] { ASSERT_TRUE(ChooseSearchMenuItem("Play Now")); }, engine},
      {"Download Now", [this] { ASSERT_TRUE(ChooseSearchMenuItem("Download Now")); }, engine},
      {"the strip's ring button",
       [this] { QTest::mouseClick(window->PlayStrip().btnPlayRing, Qt::LeftButton); }, ring},
      {"the strip's lyric button",
       [this] { QTest::mouseClick(window->PlayStrip().btnPlayLyric, Qt::LeftButton); }, lyric},
  };
  const int pages = Browser().PageCount();
  for (const auto &c : cases) {
    ZydTest::FakeDialogService dialogs;
    dialogs.AnswerMessage(mrOk);
    c.use();
    ASSERT_EQ(dialogs.Transcript().size(), 1) << c.control;
    EXPECT_EQ(dialogs.Transcript()[0].Text, c.notice) << c.control;
    EXPECT_EQ(window->CurrentCatalogIndex(), TZydCatalog::kLibraryRoot) << c.control;
    EXPECT_EQ(window->CurrentView(), view) << c.control;
    EXPECT_EQ(Browser().PageCount(), pages) << c.control;
    EXPECT_TRUE(Opened.isEmpty()) << c.control;
  }
  EXPECT_EQ(Queue().Items()->Count(), 1); // no keyword entry waits
  EXPECT_FALSE(Centres().SearchCenter->SearchCaches()->Active());
  EXPECT_EQ(Centres().PlayCenter->lblLyricNote->text(), lyric);
}

// With the makers' site set but no ring-tone search, Ring opens no page (the makers' site
// has no ring search: its music home page would search nothing): the ▾ menu's Ring and the
// strip's ring button say what is missing and where it is set, in English and in
// simplified Chinese, and the view stays.
TEST_F(MainWindowCommands, RingWithTheMakersSiteButNoRingSearchSaysWhatIsMissing) {
  ZydTest::Watchdog watchdog(120s);
  // The makers' site in the global texts of both languages, as a user sets it.
  ZydTest::TempDir program;
  for (const char *language : {"English", "ChineseGB"}) {
    const QString form = QStringLiteral("Languages/%1/Forms/fmGlobalResource.ini").arg(language);
    ASSERT_TRUE(ZydTest::WriteAll(
        program.File(form),
        ZydTest::ReadAll(ProgramPath + form)
            .replace("ProductHomePage=\n", "ProductHomePage=" + site.Url("/").toUtf8() + "\n")));
  }
  const QString shipped = ProgramPath;
  const auto loadTexts = [&](int language) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    ProgramPath = program.Path() + "/";
    fmGlobalResource->slMain->Reload();
    ProgramPath = shipped;
  };
  const auto restore = qScopeGuard([] {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
    fmGlobalResource->slMain->Reload();
  });
  Make();
  const QString song = Temp.File("a.mp3");
  ASSERT_TRUE(ZydTest::WriteAll(song, "song"));
  QueueEntry(song, "Harbour", "Lanterns");
  window->SearchBox().cbSearchSong->setEditText("Greensleeves");
  QTest::mouseClick(window->PlayStrip().btnPlay, Qt::LeftButton);
  ASSERT_TRUE(Queue().Playing());
  window->SelectCatalogEntry(TZydCatalog::kLibraryRoot);
  const int view = window->CurrentView();
  const struct {
    int language;
    QString notice;
  } languages[] = {
      {1, "No ring-tone site is set up, so no ring tone is looked up. The README says how to set "
          "one ([WebSearch] RingSearchUrl in the language's Settings.ini)."},
      {2, "尚未设置铃声网站，因此不查找铃声。设置方法见 README（语言文件夹中 Settings.ini 的 "
          "[WebSearch] RingSearchUrl）。"},
  };
  for (const auto &l : languages) {
    SCOPED_TRACE(l.language);
    loadTexts(l.language);
    ASSERT_EQ(TVynMediaFunctionEx::MusicHomePage(), site.Url("/musics/"));
    ASSERT_TRUE(window->WebLinks()->RingSearchUrl.isEmpty());
    const std::function<void()> controls[] = {
        [this] { ASSERT_TRUE(ChooseSearchMenuItem(window->SearchBox().actSearchRing->text())); },
        [this] { QTest::mouseClick(window->PlayStrip().btnPlayRing, Qt::LeftButton); }};
    for (const auto &use : controls) {
      ZydTest::FakeDialogService dialogs;
      dialogs.AnswerMessage(mrOk);
      use();
      ASSERT_EQ(dialogs.Transcript().size(), 1);
      EXPECT_EQ(dialogs.Transcript()[0].Text, l.notice);
      EXPECT_EQ(window->CurrentView(), view);
      EXPECT_TRUE(Opened.isEmpty()) << Opened.join(", ").toStdString();
    }
  }
}

// Enter in the box and a chosen history item under each key state. Enter goes by its own key
// event's modifiers, whatever keys are down when it is handled (on a busy machine Shift may
// be up by then); a chosen item by the keys down when it is chosen.
TEST_F(MainWindowCommands, KeysPickTheSearchTheLyricOrTheExactSearch) {
  ZydTest::Watchdog watchdog(120s);
  Make();
  HeldKeys keys;
  window->SearchBox().SearchKeys()->setStringList({"Harbour Lights"});
  const struct {
    Qt::KeyboardModifiers keys;
    QStringList done;
  } cases[] = {{Qt::NoModifier, {"search"}},
               {Qt::ShiftModifier, {"lyric"}},
               {Qt::ControlModifier, {"search"}}};
  for (const auto &c : cases) {
    for (bool history : {false, true}) {
      SCOPED_TRACE(testing::Message() << int(c.keys) << (history ? " history" : " Enter"));
      ForgetDone();
      if (history) {
        keys.Keys = c.keys;
        window->SearchBox().cbSearchSong->setCurrentIndex(0);
        emit window->SearchBox().cbSearchSong->activated(0);
      } else {
        keys.Keys = c.keys == Qt::ShiftModifier ? Qt::NoModifier : Qt::ShiftModifier;
        window->SearchBox().cbSearchSong->setEditText("Harbour Lights");
        QTest::keyClick(window->SearchBox().cbSearchSong, Qt::Key_Return, c.keys);
      }
      EXPECT_EQ(Done(), c.done);
    }
  }
  // The search ran: the centre has the keyword, the window shows it.
  EXPECT_EQ(Centres().SearchCenter->Keyword, "Harbour Lights");
  EXPECT_TRUE(Centres().DownloadSelector->isVisible());
  EXPECT_EQ(Centres().DownloadSelector->windowTitle(), "Harbour Lights - Search");
}

// The strip at start names the entry it will play, and a click on that title plays. Its
// lyric and ring-tone buttons and its menu act on the playing song (the lyric, found in the
// now-playing window, is announced while another view shows); the next-link button is off
// for a song of one link. When a song ends the time and the position bar are cleared.
TEST_F(MainWindowCommands, TheStripsSongButtonsActOnThePlayingSong) {
  ZydTest::Watchdog watchdog(120s);
  Make();
  const QString first = Temp.File("a.mp3"), second = Temp.File("b.mp3");
  ASSERT_TRUE(ZydTest::WriteAll(first, "first"));
  ASSERT_TRUE(ZydTest::WriteAll(second, "second"));
  QueueEntry(first, "Harbour", "Lanterns");
  QueueEntry(second, "Dawn", "Ann");
  services->SaveQueue();
  window.reset();
  Make();
  EXPECT_EQ(window->PlayStrip().lblSongTitle->text(), "Click play: Harbour");
  EXPECT_EQ(window->PlayStrip().lblSongTitle->toolTip(), "Click play: Harbour");

  QTest::mouseClick(window->PlayStrip().lblSongTitle, Qt::LeftButton);
  ASSERT_TRUE(Queue().Playing());
  EXPECT_EQ(Queue().PlayingIndex(), 0);
  EXPECT_EQ(window->PlayStrip().lblSongTitle->text(), "Harbour - Lanterns");
  EXPECT_FALSE(window->PlayStrip().btnPlayingNextLinkItem->isEnabled());
  EXPECT_EQ(window->PlayStrip().btnPlayLyric->toolTip(), "Search the lyric of the playing song");
  window->ShowWebBrowserView(); // away from the now-playing list, where the lyric shows
  ASSERT_NE(window->CurrentCatalogIndex(), 0);
  Notices.clear();
  QTest::mouseClick(window->PlayStrip().btnPlayLyric, Qt::LeftButton);
  EXPECT_EQ(NoticeTexts(),
            QStringList{"The song is playing; switch to the Now Playing list to find its lyric."});
  ASSERT_NE(Centres().PlayCenter->wbLyric, nullptr);
  EXPECT_EQ(static_cast<TVynWebView *>(Centres().PlayCenter->wbLyric)->url(), QUrl(site.Url("/lyric.html?keyword=Harbour")));
  QStringList opened;
  window->WebLinks()->OnOpenUrl = [&opened](IVynMediaFunctionEx *, const QString &url,
                                            const QString &) { opened << url; };
  window->WebLinks()->RingSearchUrl = site.Url("/ring.html?keywords=%s");
  QTest::mouseClick(window->PlayStrip().btnPlayRing, Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0].contains("keywords=Harbour")) << opened[0].toStdString();

  // The menu: the same two commands, then deleting the playing song plays the next one.
  const QList<QAction *> items = window->PlayStrip().pmPlayPanel->actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]->text(), "Lyric");
  EXPECT_EQ(items[1]->text(), "Set as Phone Ring");
  EXPECT_EQ(items[2]->text(), "Delete");
  Kernel->Calls.clear();
  items[2]->trigger();
  ASSERT_EQ(Queue().Items()->Count(), 1);
  EXPECT_EQ(Queue().Items()->GetItem(0)->Title, "Dawn");
  EXPECT_TRUE(Queue().Playing());
  EXPECT_EQ(Queue().PlayingIndex(), 0);
  EXPECT_TRUE(Kernel->Calls.contains("SetFileName " + second));
  EXPECT_EQ(window->PlayStrip().lblSongTitle->text(), "Dawn - Ann");

  window->PlayStrip().lblPlayTime->setText("00:10 | 00:20");
  window->PlayStrip().tbSongPos->setValue(40);
  Kernel->Fire(pcePlayComplete);
  EXPECT_EQ(window->PlayStrip().lblPlayTime->text(), "");
  EXPECT_EQ(window->PlayStrip().tbSongPos->value(), 0);
}

} // namespace
