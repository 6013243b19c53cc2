// The library window's search box: search as you type, the history in the options file and
// the web search of Enter, over the fixture library.

#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "LocalManagerTestSupport.h"
#include "browser/SongProperties.h"
#include "library/model/VynSongSearcher.h"
#include "support/FakeDialogService.h"
#include "support/FixedClock.h"

#include <QAction>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace ZydTest;

namespace {

class LocalManagerSearchTest : public LocalManagerTest {
protected:
  void SetUp() override {
    LocalManagerTest::SetUp();
    BuildLibrary();
    Window->tmAutoSearchLocalSongs->setInterval(20);
    Window->cbSearch->clear(); // a history an earlier window left behind
    searcher_ = Songs->LocalSongSearcher();
    ASSERT_NE(searcher_, nullptr);
    searcher_->SetMediaManager(&Library());
    // Counts the results beside the window's own handler.
    auto windowFound = searcher_->OnFound;
    searcher_->OnFound = [this, windowFound](TVynSongSearcher *sender,
                                             const TVynSongResult &result,
                                             TVynSongSearcherAlbumItem *group) {
      ++Found;
      if (BeforeFound)
        BeforeFound();
      windowFound(sender, result, group);
    };
    auto windowDone = searcher_->OnSearchDone;
    searcher_->OnSearchDone = [this, windowDone](TVynSongSearcher *sender) {
      windowDone(sender);
      DoneWords << sender->NowData().Keyword;
    };
  }

  QLineEdit *Box() { return Window->cbSearch->lineEdit(); }
  // Types Text into the emptied box as a user does: the keys go to the focused combo box,
  // which hands them to its line edit itself.
  void Type(const QString &text) {
    Box()->clear();
    Window->cbSearch->setFocus();
    QTest::keyClicks(Window->cbSearch, text);
  }
  void Enter() { QTest::keyClick(Window->cbSearch, Qt::Key_Return); }
  // Waits until the search of Word that the timer started has finished.
  void WaitForSearch(const QString &word) {
    QTRY_VERIFY_WITH_TIMEOUT(DoneWords.contains(word, Qt::CaseInsensitive), 20000);
  }
  QStringList WebCalls() {
    auto *web = dynamic_cast<RecordingMediaFunctionEx *>(Songs->MediaFuncEx());
    return web ? web->Calls : QStringList{"<no web search>"};
  }
  QStringList History() {
    QStringList items;
    for (int i = 0; i < Window->cbSearch->count(); ++i)
      items << Window->cbSearch->itemText(i);
    return items;
  }

  TVynSongSearcher *searcher_ = nullptr;
  int Found = 0;
  std::function<void()> BeforeFound; // runs before the window sees each result
  QStringList DoneWords; // the keywords of the runs that ended
};

TEST_F(LocalManagerSearchTest, ThreeQuickKeysStartOneSearchAfterTheLast) {
  QSignalSpy fired(Window->tmAutoSearchLocalSongs, &QTimer::timeout);
  Window->ShowCatalogKind(lstFolders);
  Type("Thr");
  EXPECT_EQ(fired.count(), 0);
  EXPECT_EQ(Window->CurrentKind(), lstFolders);
  EXPECT_TRUE(Window->tmAutoSearchLocalSongs->isActive());
  WaitForSearch("Thr");
  EXPECT_EQ(fired.count(), 1);
  EXPECT_FALSE(Window->tmAutoSearchLocalSongs->isActive());
  EXPECT_EQ(Window->CurrentKind(), lstSearch);
  EXPECT_EQ(searcher_->GetSongResultCount(), 1); // "Three"
  // The timer brings no word into the history.
  EXPECT_EQ(History(), QStringList());
}

TEST_F(LocalManagerSearchTest, ClearingTheBoxClearsTheResultsAndKeepsTheView) {
  Type("o");
  WaitForSearch("o");
  ASSERT_GT(searcher_->GetSongResultCount(), 0);
  Window->ShowCatalogKind(lstGenres);
  const int before = Window->SearchRepaintCount();
  QTest::keyClick(Window->cbSearch, Qt::Key_Backspace);
  ASSERT_EQ(Window->cbSearch->currentText(), QString());
  QTRY_COMPARE(Window->SearchRepaintCount(), before + 1);
  EXPECT_EQ(searcher_->GetSongResultCount(), 0);
  EXPECT_EQ(Window->CurrentKind(), lstGenres);
}

// Results repaint the list after six new ones, at most once per 250 ms of the core's
// clock, and once at the end.
TEST_F(LocalManagerSearchTest, RepaintsAfterSixResultsAtMostOncePerIntervalAndAtTheEnd) {
  FixedClock clock(QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
  MakeArtist("Extra", 13);
  struct Case {
    qint64 AdvancePerResult;
    std::function<int(int found)> Repaints;
  };
  const Case cases[] = {
      {0, [](int) { return 2; }},                  // the first six, then the end
      {250, [](int found) { return found / 6 + 1; }}, // every sixth, then the end
      {50, [](int found) { return found / 6 + 1; }},  // six results take 300 ms
  };
  for (const Case &c : cases) {
    Found = 0;
    BeforeFound = [&] { clock.Advance(c.AdvancePerResult); };
    const int before = Window->SearchRepaintCount();
    Window->cbSearch->setEditText(QString());
    Window->SearchLocalSongs();
    Window->cbSearch->setEditText("Extra song");
    DoneWords.clear();
    Window->SearchLocalSongs();
    WaitForSearch("Extra song");
    ASSERT_GE(Found, 13);
    EXPECT_EQ(Window->SearchRepaintCount() - before - 1, c.Repaints(Found))
        << c.AdvancePerResult << " ms per result, " << Found << " results";
  }
  BeforeFound = nullptr;
}

TEST_F(LocalManagerSearchTest, WordsDifferingInCaseLeaveOneEntrySpelledAsFirstEntered) {
  Type("Blues");
  Enter();
  Type("BLUES");
  Enter();
  Type("Jazz");
  QFocusEvent leave(QEvent::FocusOut);
  QCoreApplication::sendEvent(Window->cbSearch, &leave);
  EXPECT_EQ(History(), QStringList({"Blues", "Jazz"}));
}

TEST_F(LocalManagerSearchTest, EnterSendsTheWordTheFocusedSongOrTheProgramName) {
  Window->ShowCatalogKind(lstFolders);
  Enter();
  Type("Five");
  Enter();
  // The search view's first song row focused, the box emptied.
  Type("Two");
  WaitForSearch("Two");
  Window->ListShow()->SelectItem(1, 0, 0);
  ASSERT_NE(Window->FocusedSong(), nullptr);
  Box()->clear();
  Window->tmAutoSearchLocalSongs->stop();
  Enter();
  EXPECT_EQ(WebCalls(), QStringList({"keyword " + ApplicationTitle, "keyword Five",
                                     "keyword Two+A"}));
}

// Enter leaves the type-ahead timer running: the word is searched in the library a moment
// after its last key. A web search with no address set says so at the box; the view stays.
TEST_F(LocalManagerSearchTest, EnterRightAfterTheLastKeyStillSearchesTheLibrary) {
  Window->tmAutoSearchLocalSongs->setInterval(600000); // runs out only when the test says
  Window->ShowCatalogKind(lstFolders);
  Type("Thr");
  Enter();
  EXPECT_TRUE(Window->tmAutoSearchLocalSongs->isActive());
  EXPECT_EQ(Window->SearchNotice(), nullptr);
  Window->tmAutoSearchLocalSongs->setInterval(20); // starts it again
  WaitForSearch("Thr");
  EXPECT_EQ(Window->CurrentKind(), lstSearch);
  EXPECT_EQ(searcher_->GetSongResultCount(), 1); // "Three"
  EXPECT_EQ(History(), QStringList({"Thr"}));
  EXPECT_EQ(WebCalls(), QStringList({"keyword Thr"}));

  dynamic_cast<RecordingMediaFunctionEx &>(*Songs->MediaFuncEx()).KeywordSiteSet = false;
  Window->ShowCatalogKind(lstGenres);
  Enter();
  ASSERT_NE(Window->SearchNotice(), nullptr);
  EXPECT_EQ(Window->SearchNotice()->Text(), Window->slMain->GetText("Prompt_NoWebSearchSite"));
  EXPECT_EQ(Window->CurrentKind(), lstGenres);
}

// The search results do not own their songs: a deleted song leaves its row empty, and the
// view paints and answers on (AddressSanitizer watches).
TEST_F(LocalManagerSearchTest, DeletingASongShownInTheSearchViewLeavesNoRowPointingAtIt) {
  Type("Two");
  WaitForSearch("Two");
  Window->ListShow()->SelectItem(1, 0, 0);
  ASSERT_EQ(Window->FocusedSong(), Song("Two"));
  FakeDialogService dialogs;
  dialogs.AnswerMessage(mrYes);
  Window->Action("actDelSong")->trigger();
  EXPECT_EQ(Song("Two"), nullptr);
  EXPECT_EQ(Window->FocusedSong(), nullptr);
  EXPECT_TRUE(Window->SelectedSongList().empty());
  EXPECT_FALSE(Window->grab().isNull());
}

TEST_F(LocalManagerSearchTest, AHistoryOf150WordsRoundTrips) {
  QStringList words;
  for (int i = 0; i < 150; ++i)
    words << QString("word %1").arg(i);
  for (const QString &word : words)
    Window->AddSearchHistory(word);
  Window.reset(); // saved at destruction
  TUltraRegIniFile file;
  file.SetPath(OptionsIniName);
  EXPECT_EQ(file.ReadInteger("LocalSearchHistories", "Count", 0), 150);
  EXPECT_EQ(file.ReadString("LocalSearchHistories", "Item149", ""), "word 149");

  Window = std::make_unique<TfmLocalManager>();
  EXPECT_EQ(History(), words);
  EXPECT_EQ(Window->cbSearch->currentText(), QString());
}

TEST_F(LocalManagerSearchTest, WebSearchActionShowsOnlyInSimplifiedChinese) {
  const struct {
    int Language;
    bool Visible;
  } cases[] = {{1, false}, {2, true}, {3, false}};
  for (const auto &c : cases) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(c.Language);
    TfmLocalManager window;
    EXPECT_EQ(window.Action("actOnlineSearch")->isVisible(), c.Visible) << c.Language;
  }
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
}

// A multi-edit of the properties editor, opened with Shift+Return on two results, moves
// their songs to a new album: the open search view groups them under it at once.
TEST_F(LocalManagerSearchTest, AMultiEditMovingSongsToANewAlbumRegroupsTheSearchView) {
  const auto groups = [this] {
    QStringList shown;
    for (int i = 0; i < searcher_->GetCatalogCount(); ++i) {
      auto *group = static_cast<TVynSongSearcherAlbumItem *>(searcher_->GetCatalogItem(i));
      QStringList titles;
      for (int j = 0; j < group->SongCount(); ++j)
        titles << group->SongAt(j)->Title;
      shown << group->GetTitle() + ": " + titles.join(", ");
    }
    return shown;
  };
  Window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
  Type("rock");
  WaitForSearch("rock");
  ASSERT_EQ(Window->CurrentKind(), lstSearch);
  ASSERT_EQ(groups(), QStringList({"X: One, Three, Two"}));
  QTest::mouseClick(Window->paintMediaBrowser, Qt::LeftButton, {}, ListRowPoint(0, 0));
  QTest::mouseClick(Window->paintMediaBrowser, Qt::LeftButton, Qt::ControlModifier,
                    ListRowPoint(0, 2));
  ASSERT_EQ(Window->SelectedSongList(), (std::vector<TVynSongItem *>{Song("One"), Song("Two")}));

  DoneWords.clear();
  QTimer::singleShot(0, [] {
    auto *dialog = dynamic_cast<TfmSongProperties *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // Both songs chosen in the editor's list, then their album.
    QTest::keyClick(dialog->treeSongs, Qt::Key_A, Qt::ControlModifier);
    dialog->edAlbumName->setEditText("Zed");
    QTest::mouseClick(dialog->btnApply, Qt::LeftButton);
  });
  QTest::keyClick(Window->paintMediaBrowser, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(Song("One")->GetAlbumName(), "Zed");
  WaitForSearch("rock");
  EXPECT_EQ(groups(), QStringList({"X: Three", "Zed: One, Two"}));
}

} // namespace
