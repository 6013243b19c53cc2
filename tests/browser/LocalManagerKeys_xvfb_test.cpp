// The library window's keys on a virtual X server with a window manager (scripts/xvfb-test),
// driven by the real pointer and keyboard (xdotool) as a user drives them: a menu of the
// Listening History view, right-clicked and closed with Escape, leaves Delete and
// Shift+Return working in every other view, on the song the user chose there, and leaves
// that view's song menu whole.

#include "LocalManagerTestSupport.h"
#include "RecordingPropertiesFactory.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynPlaylists.h"
#include "support/FakeDialogService.h"
#include "support/Watchdog.h"
#include "support/XWindows.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

using namespace std::chrono_literals;
using namespace ZydTest;

namespace {

// Enough for a sanitizer build on a busy machine; each wait ends as soon as its event comes.
constexpr int kWaitMs = 60000;

class LocalManagerKeysX : public LocalManagerTest {
protected:
  void SetUp() override {
    LocalManagerTest::SetUp();
    BuildLibrary();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
  }

  // Moves the real pointer to At (paint box coordinates) and clicks Button there.
  void ClickAt(QPoint at, int button) {
    const QPoint screen = Window->paintMediaBrowser->mapToGlobal(at);
    ASSERT_TRUE(Xdotool({"mousemove", QString::number(screen.x()), QString::number(screen.y()),
                         "click", QString::number(button)}));
  }
  // A right click at At opens Menu; Escape closes it. The menu's shown entries.
  QStringList OpenAndEscape(QPoint at, QMenu *menu) {
    ClickAt(at, 3);
    EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, kWaitMs))
        << menu->objectName().toStdString();
    QStringList shown;
    for (QAction *entry : menu->actions())
      if (!entry->isSeparator() && entry->isVisible() && !entry->menu())
        shown << entry->objectName();
    EXPECT_TRUE(Xdotool({"key", "Escape"}));
    EXPECT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, kWaitMs));
    return shown;
  }
  // The point of a song's row in the view shown (the list browser's is scrolled to the top).
  QPoint SongPoint(const QString &title) {
    if (Window->CurrentKind() == lstArtists) {
      Window->grab(); // lays out the rows
      const QRect row = Song(title)->LayoutRect();
      EXPECT_LT(row.bottom(), Window->paintMediaBrowser->height()) << title.toStdString();
      return QPoint(row.left() + 40, row.center().y());
    }
    TVynMediaBrowserPlusShow *list = Window->ListShow();
    for (int p = 0; p < list->GetItemCount(0, -1, -1); ++p)
      for (int j = 0; j < list->GetItemCount(0, -1, p); ++j)
        if (TVynSongItem *song = list->CurrentPresenter()->GetSong(1, p, j);
            song && song->Title == title) {
          list->Resize();
          list->ScrollToItem(1, p, j, 1);
          return ListRowPoint(p, j);
        }
    ADD_FAILURE() << title.toStdString() << " is not shown";
    return {};
  }
};

TEST_F(LocalManagerKeysX, DeleteAndShiftReturnActInEveryViewAfterAListeningHistoryMenu) {
  Watchdog watchdog(300s);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  PropertiesFactory properties;
  FakeDialogService dialogs;
  Songs->AddToFavorites(Song("One"));
  Songs->RecordSongPlayed(Song("Five"));
  TVynAllPlaylistsLinks &playlists = *Library().GetPlaylists();
  Songs->AddSongsToPlaylist({Song("Five"), Song("Six")},
                            playlists.GetPlaylist(Songs->AddNewPlaylist("Morning")));
  const QStringList songMenu = {"actSaveSongsAsNewPlaylist", "actAddSongsToMyFavoriteSongs",
                                "actLocSong", "actShowSongProperties", "actDelSong"};
  const struct {
    const char *HabitRow;
    int HabitList;
    TVynMediaGroupType View;
    QMenu *SongMenu;
    QString Deleted, Edited;
  } cases[] = {
      {"a top artist", HabitIndex<TVynTopHitsArtistsItem>(), lstFolders, Window->pmListBrowser,
       "Two", "One"},
      {"a recently played song", HabitIndex<TVynRecentlyPlayedSongsItem>(), lstArtists,
       Window->pmSong, "Four", "Three"},
      {"a favourite", HabitIndex<TVynMyFavoriteSongsItem>(), lstPlaylists, Window->pmListBrowser,
       "Six", "Five"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.HabitRow) + ", then view " + std::to_string(c.View));
    ASSERT_GE(c.HabitList, 0);
    Window->ShowCatalogKind(lstMyHabits);
    OpenAndEscape(ListRowPoint(c.HabitList, 0), Window->pmListBrowser);

    Window->ShowCatalogKind(c.View);
    const QPoint deleted = SongPoint(c.Deleted);
    ClickAt(deleted, 1);
    const QStringList shown = OpenAndEscape(deleted, c.SongMenu);
    for (const QString &entry : songMenu)
      EXPECT_TRUE(shown.contains(entry)) << entry.toStdString() << " missing";

    dialogs.AnswerMessage(mrYes);
    ASSERT_TRUE(Xdotool({"key", "Delete"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Song(c.Deleted) == nullptr; }, kWaitMs));
    ASSERT_FALSE(dialogs.Transcript().isEmpty());
    EXPECT_EQ(dialogs.Transcript().last().Text,
              QString("Are you sure delete song: \"%1\"?").arg(c.Deleted));
    EXPECT_EQ(SongCount(), 6 - int(&c - cases) - 1);

    ClickAt(SongPoint(c.Edited), 1);
    ASSERT_TRUE(Xdotool({"key", "shift+Return"}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return properties.Dialog &&
                 properties.Dialog->Calls.contains("execute " + c.Edited + " paused");
        },
        kWaitMs));
    if (properties.Dialog)
      properties.Dialog->Calls.clear();
  }
}

} // namespace
