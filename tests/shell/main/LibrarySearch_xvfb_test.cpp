// The library window's search box on a virtual X server (scripts/xvfb-test), typed into
// with the real keyboard (xdotool) as a user types: the keys reach the focused combo box,
// which hands them to its line edit itself. The word finds its song in Search Results a
// moment after the last key; Return keeps it in the search history, which the program's
// shutdown saves, and runs the web search, which with no address set (the shipped data)
// says so at the box and leaves the view as it is.
#include "shell/MainWindowBaseTestSupport.h"

#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "browser/LocalManLoader.h"
#include "browser/LocalManager.h"
#include "library/LibraryTable.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynSongSearcher.h"
#include "library/VynSongsManager.h"
#include "support/Watchdog.h"
#include "support/XWindows.h"

#include <QComboBox>
#include <QGuiApplication>

using namespace std::chrono_literals;

namespace {

// Enough for a sanitizer build on a busy machine; the waits end as soon as the search ends.
constexpr int kWaitMs = 120000;

using LibrarySearchX = ZydTest::MainWindowBaseTest;

// Two songs whose titles start alike, in one folder, album and artist.
ZydTest::LibraryTable TwoJazzSongs() {
  ZydTest::LibraryTable table;
  table.Folders = {"Jazz"};
  table.Artists = {"Ann"};
  table.Albums = {{"Blue", "Ann"}};
  table.Songs = {{"Delta", "Jazz", "Blue", ""}, {"Dusk", "Jazz", "Blue", ""}};
  return table;
}

TEST_F(LibrarySearchX, AWordTypedIntoTheSearchBoxFindsItsSongAndReturnKeepsIt) {
  ZydTest::Watchdog watchdog(240s);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  ASSERT_NO_FATAL_FAILURE(ShowLibraryView(TwoJazzSongs()));
  QComboBox *box = LibraryWindow()->cbSearch;
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible(); }, kWaitMs));
  QCoreApplication::processEvents();

  const QPoint at = box->mapToGlobal(box->rect().center());
  ASSERT_TRUE(ZydTest::Xdotool(
      {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
  ASSERT_TRUE(ZydTest::Xdotool({"type", "--delay", "40", "Delta"}));
  TVynSongSearcher *searcher = Centres().LocalManLoader->SongsManager()->LocalSongSearcher();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return LibraryWindow()->CurrentKind() == lstSearch && searcher->GetSongResultCount() == 1;
      },
      kWaitMs))
      << "the box holds \"" << box->currentText().toStdString() << "\", the view is kind "
      << int(LibraryWindow()->CurrentKind());
  EXPECT_EQ(box->currentText(), "Delta");
  EXPECT_EQ(searcher->GetSongResult(0)->Song->Title, "Delta");

  ASSERT_TRUE(ZydTest::Xdotool({"key", "Return"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->count() == 1; }, kWaitMs));
  EXPECT_EQ(box->itemText(0), "Delta");
  window->SaveAndShutdown();
  EXPECT_EQ(TUltraIniFile(OptionsIniName).ReadString("LocalSearchHistories", "Item0", ""),
            "Delta");
}

// Return right after the last key: the library is searched all the same, a moment after
// that key.
TEST_F(LibrarySearchX, ReturnRightAfterTheLastKeyStillFindsTheSongAndSaysThereIsNoWebSearch) {
  ZydTest::Watchdog watchdog(240s);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  QFile::remove(OptionsIniName); // the search history an earlier test left
  ASSERT_NO_FATAL_FAILURE(ShowLibraryView(TwoJazzSongs()));
  TfmLocalManager *library = LibraryWindow();
  QComboBox *box = library->cbSearch;
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible(); }, kWaitMs));
  QCoreApplication::processEvents();
  const int view = window->CurrentView();

  const QPoint at = box->mapToGlobal(box->rect().center());
  ASSERT_TRUE(ZydTest::Xdotool(
      {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
  // One run of keys: Return comes 40 ms after the last letter.
  ASSERT_TRUE(ZydTest::Xdotool({"key", "--delay", "40", "D", "e", "l", "t", "a", "Return"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->count() == 1; }, kWaitMs))
      << "the box holds \"" << box->currentText().toStdString() << "\" and " << box->count()
      << " entries";
  EXPECT_EQ(box->itemText(0), "Delta");
  ASSERT_NE(library->SearchNotice(), nullptr);
  EXPECT_TRUE(library->SearchNotice()->isVisible());
  EXPECT_EQ(library->SearchNotice()->Text(), library->slMain->GetText("Prompt_NoWebSearchSite"));
  TVynSongSearcher *searcher = Centres().LocalManLoader->SongsManager()->LocalSongSearcher();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return library->CurrentKind() == lstSearch && searcher->GetSongResultCount() == 1; },
      kWaitMs))
      << "the box holds \"" << box->currentText().toStdString() << "\", the view is kind "
      << int(library->CurrentKind());
  EXPECT_EQ(searcher->GetSongResult(0)->Song->Title, "Delta");
  EXPECT_EQ(window->CurrentView(), view);
}

} // namespace
