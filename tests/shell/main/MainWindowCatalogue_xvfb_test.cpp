// The catalogue on a virtual X server (scripts/xvfb-test): a song row of the library
// window dragged with the real pointer (xdotool) onto a playlist of the catalogue. The
// library's paint box starts its own drag; the catalogue takes the drop and the playlist
// holds the song.
#include "shell/MainWindowBaseTestSupport.h"

#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "browser/LocalManLoader.h"
#include "browser/LocalManager.h"
#include "browser/VynMediaShowPlus.h"
#include "library/LibraryTable.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynSongCatalogs.h"
#include "support/Watchdog.h"
#include "support/XWindows.h"

#include <QDrag>
#include <QGuiApplication>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Enough for a sanitizer build on a busy machine; the waits end as soon as the drop comes.
constexpr int kWaitMs = 120000;

// The pointer as the user moves it: "move X Y", "down", "up" steps.
bool Pointer(const QStringList &steps) {
  QStringList arguments;
  for (const QString &step : steps) {
    const QStringList words = step.split(' ');
    if (words[0] == "move")
      arguments << "mousemove" << words[1] << words[2];
    else
      arguments << (words[0] == "down" ? "mousedown" : "mouseup") << "1";
  }
  return ZydTest::Xdotool(arguments);
}

QString Move(const QPoint &at) {
  return QString("move %1 %2").arg(at.x()).arg(at.y());
}

using MainWindowCatalogueX = ZydTest::MainWindowBaseTest;

TEST_F(MainWindowCatalogueX, ALibrarySongDraggedOntoAPlaylistJoinsIt) {
  ZydTest::Watchdog watchdog(240s);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  ZydTest::LibraryTable table;
  table.Folders = {"Jazz"};
  table.Artists = {"Ann"};
  table.Albums = {{"Blue", "Ann"}};
  table.Songs = {{"Dusk", "Jazz", "Blue", ""}, {"Night", "Jazz", "Blue", ""}};
  table.Playlists = {{"Evening", {}}};
  ASSERT_NO_FATAL_FAILURE(ShowLibraryView(table));
  LibraryWindow()->SelectCatalogItem(0);
  QCoreApplication::processEvents();

  // The first song of the first folder, and the playlist's row of the catalogue.
  TUltraListShowObject &rows = *LibraryWindow()->ListShow();
  TRect song;
  rows.GetItemRect(1, 0, 0, song);
  ASSERT_GT(song.Width(), 0);
  const QPoint from = LibraryWindow()->paintMediaBrowser->mapToGlobal(
      QPoint(song.Left + 40 - rows.ScrollX(), (song.Top + song.Bottom) / 2 - rows.ScrollY()));
  TUltraVirtualTree &tree = *window->Catalog().treeCatalog;
  const TUltraNodeId evening = tree.GetNode(tree.GetNode(0, 6), 1);
  tree.ScrollIntoView(evening, false);
  const QPoint to =
      tree.viewport()->mapToGlobal(tree.visualRect(tree.IndexOf(evening, 0)).center());

  // Press on the song and move; once the paint box's drag runs, go over the playlist and
  // let go.
  bool dragged = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (dragged || !LibraryWindow()->paintMediaBrowser->findChild<QDrag *>())
      return;
    dragged = true;
    Pointer({Move(from + QPoint(-20, 0)), Move((from + to) / 2), Move(to + QPoint(2, 0)),
             Move(to), "up"});
  });
  watch.start(50);
  ASSERT_TRUE(Pointer({Move(from), "down", Move(from + QPoint(0, 3)), Move(from + QPoint(-10, 2))}));
  TVynPlaylistItems *playlist = Centres().LocalManLoader->MediaManager()->GetPlaylists()->GetPlaylist(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return playlist->GetEntryCount() > 0; }, kWaitMs));
  EXPECT_TRUE(dragged);
  ASSERT_EQ(playlist->GetEntryCount(), 1);
  ASSERT_NE(playlist->GetEntry(0)->GetSong(), nullptr);
  EXPECT_EQ(playlist->GetEntry(0)->GetSong()->Title, "Dusk");
  // Neither the drag nor the drop left the pointer held.
  Pointer({"up"});
}

} // namespace
