// The download centre's finished list on a virtual X server under openbox
// (scripts/xvfb-test), clicked with the real pointer (xdotool) as a user does: ReSearch
// from the list's menus acts on the row the user chose, after a download from the loopback
// server finished and renewed the list, and on no row when none was chosen, although
// focus comes back to the list as the menu closes.
#include "shell/DownloadCenterTestSupport.h"

#include "app/ZydSearch.h"
#include "shell/downloads/DownloadLists.h"
#include "support/Watchdog.h"
#include "support/XWindows.h"

#include "Components/EasySystem/Controls/GlyphButtons.h"

#include <QGuiApplication>
#include <QMenu>

using namespace std::chrono_literals;
using namespace ZydTest;

namespace {

// Enough for a sanitizer build on a busy machine; the waits end as soon as the state comes.
constexpr int kWaitMs = 60000;

class DownloadListsX : public ServedSongTest {
protected:
  // The centre's page shown and active, its finished list holding Alpha over Beta, each
  // with its file; every search asked for is recorded (and counts as begun).
  void ShowList() {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Settings().DownloadSet->PlayWhenDownloadComplete = false;
    MakeCentre();
    for (const char *title : {"Beta", "Alpha"}) {
      const QString file = Folder + "/Artist/" + title + ".mp3";
      ASSERT_TRUE(WriteAll(file, title));
      AddEntry(file, title, QString(title).toLower() + " key");
    }
    QObject::connect(&services->Search(), &TZydSearch::SearchAsked, [this](const QString &keyword) {
      Asked << keyword;
      services->Search().SearchBegun();
    });
    QWidget *page = centre->Page();
    page->resize(900, 500);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->isActiveWindow(); }, kWaitMs));
    centre->ShowNode();
    ASSERT_EQ(Titles(), (QStringList{"Alpha", "Beta"}));
  }

  TUltraVirtualTree *Tree() const { return centre->treeDownloaded; }
  QStringList Titles() const {
    QStringList titles;
    for (int row = 0; row < Tree()->RootNodeCount(); ++row)
      titles << Tree()->GetText(Tree()->GetNode(0, row), fcTitle);
    return titles;
  }
  // A point of the list's viewport on the screen.
  QPoint InList(const QPoint &at) const { return Tree()->viewport()->mapToGlobal(at); }
  QPoint RowCentre(int row) const {
    return InList(Tree()->visualRect(Tree()->IndexOf(Tree()->GetNode(0, row), fcTitle)).center());
  }
  // Clicks Button (1 left, 3 right) at a point of the screen.
  static bool Click(const QPoint &at, int button = 1) {
    return Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click",
                    QString::number(button)});
  }
  // Once the finished list's menu shows, clicks its ReSearch; true when the menu closed.
  bool ClickReSearch() {
    QMenu *menu = centre->pmDownloaded;
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, kWaitMs))
      return false;
    const QPoint item =
        menu->mapToGlobal(menu->actionGeometry(centre->actReSearchDownloadedItem).center());
    return Click(item) && QTest::qWaitFor([menu] { return !menu->isVisible(); }, kWaitMs);
  }
  static QString Trashed(const QString &name) {
    return qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/" + name;
  }

  QStringList Asked;
};

// The user clicks Beta; a download then finishes and takes the top row; ▾ > ReSearch
// searches Beta's keyword and moves Beta's file to the trash; the new song stays.
TEST_F(DownloadListsX, ReSearchAfterADownloadFinishedActsOnTheClickedRow) {
  Watchdog watchdog(240s);
  ASSERT_NO_FATAL_FAILURE(ShowList());
  const quint64 job = AddJob(server->Url("/song.mp3"), "New");
  ASSERT_TRUE(Click(RowCentre(1)));
  ASSERT_TRUE(QTest::qWaitFor([this] { return Tree()->FocusedNode() != 0; }, kWaitMs));
  ASSERT_EQ(Tree()->GetText(Tree()->FocusedNode(), fcTitle), "Beta");

  Downloads().StartJob(job);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Tree()->RootNodeCount() == 3; }, kWaitMs));
  ASSERT_EQ(Titles(), (QStringList{"Artist - New", "Alpha", "Beta"}));
  const QString downloaded = Folder + "/Artist/New.mp3";
  ASSERT_EQ(ReadAll(downloaded), ReadAll(served.File("song.mp3")));
  EXPECT_EQ(Tree()->GetText(Tree()->FocusedNode(), fcTitle), "Beta");

  TUltraTransButton *button = centre->btnDownloadedFunctions;
  ASSERT_TRUE(Click(button->mapToGlobal(button->rect().center())));
  ASSERT_TRUE(ClickReSearch());
  EXPECT_EQ(Asked, QStringList{"beta key"});
  EXPECT_EQ(ReadAll(Trashed("Beta.mp3")), "Beta");
  EXPECT_EQ(ReadAll(downloaded), ReadAll(served.File("song.mp3")));
  EXPECT_EQ(Titles(), (QStringList{"Artist - New", "Alpha"}));
}

// A click below the rows gives the list the focus and chooses no row; the list's menu then
// shows, and as it closes the focus comes back to the list: ReSearch searches nothing and
// moves no file.
TEST_F(DownloadListsX, ReSearchWithNoRowChosenDoesNothing) {
  Watchdog watchdog(240s);
  ASSERT_NO_FATAL_FAILURE(ShowList());
  const QPoint below = InList(QPoint(60, 3 * Tree()->DefaultNodeHeight() + 10));
  ASSERT_TRUE(Click(below));
  ASSERT_TRUE(QTest::qWaitFor([this] { return Tree()->hasFocus(); }, kWaitMs));
  ASSERT_EQ(Tree()->FocusedNode(), 0u);
  ASSERT_TRUE(Click(below, 3));
  ASSERT_TRUE(ClickReSearch());
  ASSERT_TRUE(QTest::qWaitFor([this] { return Tree()->hasFocus(); }, kWaitMs));
  EXPECT_EQ(Tree()->FocusedNode(), 0u);
  EXPECT_EQ(Asked, QStringList());
  EXPECT_EQ(ReadAll(Folder + "/Artist/Alpha.mp3"), "Alpha");
  EXPECT_EQ(ReadAll(Folder + "/Artist/Beta.mp3"), "Beta");
  EXPECT_EQ(Titles(), (QStringList{"Alpha", "Beta"}));
}

} // namespace
