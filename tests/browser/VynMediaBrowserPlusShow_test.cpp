// The list browser: forwarding to the current presenter, the current catalogue, the song
// events and the action button of catalogue rows, in a shown window on the offscreen
// platform with fixture rows painted by the shared painters.

#include "BrowserPictures.h"
#include "BrowserRows.h"
#include "BrowserWindow.h"
#include "Components/EasySystem/Controls/UltraScrollButtonsBar.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "browser/VynCatalogShowPlus.h"
#include "browser/VynMediaShowResource.h"
#include "library/model/VynMediaManager.h"
#include "support/GuiTest.h" // first: QTest's mouse input through the window system
#include "support/TextRecorder.h"

#include <QMenu>

using namespace ZydTest;

namespace {

QString Address(qint32 level, qint32 parentIndex, qint32 index) {
  return QStringLiteral("%1,%2,%3").arg(level).arg(parentIndex).arg(index);
}

// Logs each call with the address in its ItemData and whether the browser's renderer made
// the call; two roots of 40 pixels, each with one child row in its lower half.
class TRecordingPresenter : public TVynMediaShowPlusObject {
public:
  using TVynMediaShowPlusObject::TVynMediaShowPlusObject;
  QStringList log;

  void Log(const QString &op, bool fromRenderer = true) {
    QString line = op;
    if (fromRenderer) {
      line += " " + Address(ItemData().Level(), ItemData().ParentIndex(), ItemData().Index());
      if (ShowItemObject != ShowObject()->ItemRenderer())
        line += " (not the renderer)";
    }
    log << line;
  }
  void LogAt(const QString &op, qint32 level, qint32 parentIndex, qint32 index) {
    Log(op);
    if (!ItemData().SameAddress(level, parentIndex, index))
      log << op + " without its address loaded";
  }

  qint32 GetLevelCount() override {
    Log("GetLevelCount", false);
    return 2;
  }
  qint32 GetItemCount(qint32 level, qint32 parentIndex, qint32 index) override {
    return level == 0 && parentIndex < 0 ? (index < 0 ? 2 : 1) : 0;
  }
  void GetItemRect(qint32 level, qint32 parentIndex, qint32 index, TRect &r) override {
    LogAt("GetItemRect", level, parentIndex, index);
    const int top = 40 * (level == 0 ? index : parentIndex) + (level == 0 ? 0 : 20);
    r = {0, top, 199, top + (level == 0 ? 39 : 19)};
  }
  void LayoutItem(qint32 level, qint32 parentIndex, qint32 index) override {
    LogAt("LayoutItem", level, parentIndex, index);
  }
  void BeforeLayoutItem(qint32 level, qint32 parentIndex, qint32 index) override {
    LogAt("BeforeLayoutItem", level, parentIndex, index);
  }
  bool MeasureItem() override {
    Log("MeasureItem");
    return true;
  }
  bool PaintItem() override {
    Log("PaintItem");
    return true;
  }
  bool ResetLayout() override {
    Log("ResetLayout", false);
    return false;
  }
  void PaintBackground() override { Log("PaintBackground", false); }
  bool MouseDown(TMouseButton, TShiftState, int x, int y) override {
    Log(QString("MouseDown %1 %2").arg(x).arg(y), false);
    return false;
  }
  bool MouseMove(TShiftState, int, int) override {
    Log("MouseMove", false);
    return false;
  }
  bool MouseUp(TMouseButton, TShiftState, int, int) override {
    Log("MouseUp", false);
    return false;
  }
};

// A 600 x 400 browser at the origin of its box, beside its scroll bar, in a shown window.
class BrowserTest : public GuiTest, protected BrowserWindow {
protected:
  static void SetUpTestSuite() { InitGlobalPaths(); }

  void SetUp() override {
    GuiTest::SetUp();
    res.Common.UsedStarIcon.SetSize(16, 16);
    res.Common.UsedStarIcon.Clear(0xFFE02020);
  }

  // The address of the list's focused row.
  QString Focused() {
    const TUltraListShowItemData &d = browser->Selection().FocusedItem().ItemData();
    return Address(d.Level(), d.ParentIndex(), d.Index());
  }

  // Fixture rows in slot 2 (the current one at creation): catalogues of 2 and 3 songs.
  TRowsPresenter &InstallRows() {
    auto presenter = std::make_unique<TRowsPresenter>(browser, formats);
    TRowsPresenter &rows = *presenter;
    for (const char *title : {"Morning", "Noon", "Evening", "Night", "Dawn"}) {
      songs.push_back(std::make_unique<TVynSongItem>());
      songs.back()->Title = title;
      songs.back()->SongLength = 125000;
      songs.back()->Rate = 7;
    }
    rows.Catalogs = {{"Folder one", {songs[0].get(), songs[1].get()}},
                     {"Folder two", {songs[2].get(), songs[3].get(), songs[4].get()}}};
    browser->SetPresenter(2, std::move(presenter));
    browser->SetRes(&res);
    browser->Resize();
    return rows;
  }

  QStringList Selected() {
    QStringList rows;
    for (int i = 0; i < browser->Selection().GetCount(); ++i) {
      const TUltraListShowItemData &d = browser->Selection().Item(i)->ItemData();
      rows << Address(d.Level(), d.ParentIndex(), d.Index());
    }
    return rows;
  }

  TBitmap32 &Paint() {
    TBitmap32 &buffer = box->BackBuffer();
    browser->Paint(buffer);
    return buffer;
  }

  TempDir dir;
  const QString formats = dir.File("MediaShowFormats.ini"); // none: the built-in values
  InstalledSharedTexts texts;
  TVynMediaShowResource res;
  std::vector<std::unique_ptr<TVynSongItem>> songs;
};

} // namespace

TEST_F(BrowserTest, EveryOperationReachesTheCurrentPresenter) {
  auto owned = std::make_unique<TRecordingPresenter>(browser, formats);
  TRecordingPresenter &p = *owned;
  browser->SetPresenter(2, std::move(owned));
  ASSERT_TRUE(ShowAndWait(window));

  browser->Resize();
  EXPECT_FALSE(p.log.join("\n").contains("not the renderer")) << p.log.join("\n").toStdString();
  EXPECT_FALSE(p.log.join("\n").contains("without")) << p.log.join("\n").toStdString();
  EXPECT_EQ(p.log.first(), "ResetLayout");
  // Measuring a root row also lays it out.
  const int measured = p.log.indexOf("MeasureItem 0,-1,1");
  ASSERT_GE(measured, 1);
  EXPECT_EQ(p.log[measured - 1], "BeforeLayoutItem 0,-1,1");
  EXPECT_EQ(p.log[measured + 1], "LayoutItem 0,-1,1");
  EXPECT_TRUE(p.log.contains("GetItemRect 0,-1,1"));
  EXPECT_EQ(browser->ContentHeight(), 80);

  p.log.clear();
  EXPECT_EQ(browser->GetLevelCount(), 2);
  EXPECT_EQ(browser->GetItemCount(0, -1, -1), 2);
  Paint();
  EXPECT_EQ(p.log.filter("Paint"),
            (QStringList{"PaintBackground", "PaintItem 0,-1,0", "PaintItem 1,0,0",
                         "PaintItem 0,-1,1", "PaintItem 1,1,0"}));
  EXPECT_FALSE(p.log.join("\n").contains("not the renderer"));

  p.log.clear();
  QTest::mousePress(box, Qt::LeftButton, {}, QPoint(50, 30));
  QTest::mouseMove(box, QPoint(52, 31));
  QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(52, 31));
  EXPECT_TRUE(p.log.contains("MouseDown 50 30"));
  EXPECT_TRUE(p.log.contains("MouseMove"));
  EXPECT_TRUE(p.log.contains("MouseUp"));
  EXPECT_EQ(Selected(), QStringList{"1,0,0"});

  // Another presenter clears the selection; the same index keeps it.
  browser->SetCurrentIndex(2);
  EXPECT_EQ(Selected(), QStringList{"1,0,0"});
  browser->SetCurrentIndex(3);
  EXPECT_EQ(browser->CurrentIndex(), 3);
  EXPECT_TRUE(Selected().isEmpty());
  EXPECT_NE(dynamic_cast<TVynGenresShowPlus *>(browser->CurrentPresenter()), nullptr);
  EXPECT_EQ(browser->GetLevelCount(), 2);
  EXPECT_EQ(browser->GetItemCount(0, -1, -1), 0) << "no library";
}

TEST_F(BrowserTest, ARectangleIsVisibleWhileItSharesARowWithTheView) {
  TVynMediaShowPlusObject &p = *browser->CurrentPresenter();
  const struct {
    TRect R;
    bool Visible;
  } cases[] = {{{0, 399, 10, 420}, true},
               {{0, 400, 10, 420}, false},
               {{0, -20, 10, 0}, true},
               {{0, -20, 10, -1}, false}};
  for (const auto &c : cases) {
    TRect r = c.R;
    EXPECT_EQ(p.IsRectVisible(r), c.Visible) << c.R.Top << ".." << c.R.Bottom;
  }
  EXPECT_EQ(p.GetCurrentCatalogIndex(), -1);
  TUltraListShowObject plain;
  EXPECT_EQ(TVynMediaShowPlusObject(&plain, formats).GetCurrentCatalogIndex(), -1);
  EXPECT_EQ(TVynMediaShowPlusObject(&plain, formats).Browser(), nullptr);
}

// The count format comes from a text file: only its integer placeholder is filled in.
TEST_F(BrowserTest, ACountFormatFillsOnlyItsNumber) {
  TRowsPresenter &rows = InstallRows();
  Paint(); // the list's paint buffer
  rows.ShowItemObject = browser->ItemRenderer();
  rows.AssignPaintContext(*rows.SongShow);
  TRect r;
  rows.GetItemRect(0, -1, 0, r);
  TextRecorder drawn;
  rows.SongShow->PaintCatalogRow(r, "Folder", 7, "%s %d songs %n%d");
  EXPECT_TRUE(drawn.Strings().contains("%s 7 songs %n%d"))
      << drawn.Strings().join("|").toStdString();
}

TEST_F(BrowserTest, TheFocusedRowMakesItsCatalogueCurrent) {
  InstallRows();
  browser->SelectItem(0, -1, 1);
  ASSERT_EQ(browser->CurrentCatalogIndex(), 1);
  // Steps in order, each from the state the one before left.
  const struct {
    const char *Name;
    qint32 Level, ParentIndex, Index;
    QString Focused;
    qint32 Current;
  } steps[] = {
      {"song row of another catalogue", 1, 0, 1, "1,0,1", 0},
      {"second row of the same catalogue", 1, 0, 0, "1,0,0", 0},
      {"catalogue row", 0, -1, 1, "0,-1,1", 1},
      {"clearing the selection", -1, -1, -1, "-1,-1,-1", -1},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.Name);
    browser->SelectItem(s.Level, s.ParentIndex, s.Index);
    EXPECT_EQ(Focused(), s.Focused);
    EXPECT_EQ(browser->CurrentCatalogIndex(), s.Current);
  }
}

// The worked case: song row (1, 3, 5) while catalogue 1 is current.
TEST_F(BrowserTest, ASongRowOfCatalogueThreeMakesThatCatalogueCurrent) {
  TRowsPresenter &rows = InstallRows();
  rows.Catalogs.resize(4);
  rows.Catalogs[3].Songs.assign(6, songs[0].get());
  browser->SelectItem(0, -1, 1);
  browser->SelectItem(1, 3, 5);
  EXPECT_EQ(Focused(), "1,3,5");
  EXPECT_EQ(browser->CurrentCatalogIndex(), 3);
  EXPECT_EQ(browser->GetPresenter(2)->GetCurrentCatalogIndex(), 3);
}

TEST_F(BrowserTest, SongEventsNeedALibraryAndASongRow) {
  InstallRows();
  QStringList fired;
  browser->OnPlaySong = [&](TVynMediaBrowserPlusShow *, TVynSongItem *s) {
    fired << "play " + s->Title;
  };
  browser->OnSetRing = [&](TVynMediaBrowserPlusShow *, TVynSongItem *s) {
    fired << "ring " + s->Title;
  };
  browser->OnSearchLyric = [&](TVynMediaBrowserPlusShow *, TVynSongItem *s) {
    fired << "lyric " + s->Title;
  };
  TUltraListShowItemData song, catalog;
  song.SetAddress(1, 1, 2);
  catalog.SetAddress(0, -1, 1);
  browser->DoPlaySong(&song);
  EXPECT_TRUE(fired.isEmpty()) << "no library";

  TVynMediaManager library(dir.File("library"));
  browser->SetMediaManager(&library);
  EXPECT_EQ(browser->GetPresenter(9)->MediaManager, &library);
  browser->DoPlaySong(&catalog);
  browser->DoSetRing(nullptr);
  EXPECT_TRUE(fired.isEmpty()) << "a catalogue row, no row";
  browser->DoPlaySong(&song);
  browser->DoSetRing(&song);
  browser->DoSearchLyric(&song);
  EXPECT_EQ(fired, (QStringList{"play Dawn", "ring Dawn", "lyric Dawn"}));

  // A click in a song row's button box, with either button, fires that box's event only.
  ASSERT_TRUE(ShowAndWait(window));
  // Catalogue 0 is 50 + 24 + 2 * 26 + 10 = 136 high; its first song row (Morning) starts at
  // y 74. Its button boxes (from the right edge): lyric 219 .. 258, ring 258 .. 297, play
  // 297 .. 336.
  const struct {
    QPoint At;
    Qt::MouseButton Button;
    QStringList Fired;
  } clicks[] = {{{278, 80}, Qt::RightButton, {"ring Morning"}},
                {{239, 80}, Qt::LeftButton, {"lyric Morning"}},
                {{317, 80}, Qt::LeftButton, {"play Morning"}},
                {{317, 20}, Qt::LeftButton, {}},
                {{100, 80}, Qt::RightButton, {}}};
  for (const auto &c : clicks) {
    fired.clear();
    QTest::mouseClick(box, c.Button, {}, c.At);
    EXPECT_EQ(fired, c.Fired) << c.At.x() << "," << c.At.y();
  }
}

TEST_F(BrowserTest, TheActionButtonOpensTheContextMenuOfItsRow) {
  InstallRows();
  QMenu menu;
  menu.addAction("Play all");
  browser->PopupMenu = &menu;
  QList<QPoint> popups;
  browser->OnContentPopup = [&](TUltraControl *, QPoint p, bool &) { popups << p; };
  ASSERT_TRUE(ShowAndWait(window));
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(300, 140 + 20)); // catalogue 1's title
  ASSERT_EQ(Selected(), QStringList{"0,-1,1"});
  Paint();

  // The bar lies in box 0 of the title band: 482 .. 582, 15 below the row's top.
  TVynMediaShowPlusObject &p = *browser->CurrentPresenter();
  TUltraScrollButtonsBar &actions = p.CatalogButtons();
  ASSERT_EQ(actions.Buttons().Count(), 1);
  const TUltraScrollButtonItem &action = *actions.Buttons().Items(0);
  EXPECT_EQ(action.Caption, "> Action");
  EXPECT_EQ(actions.Left, 482);
  const QPoint at(actions.Left + action.Left + action.Width / 2, 136 + 15 + actions.Height / 2);
  QTest::mousePress(box, Qt::LeftButton, {}, at);
  EXPECT_EQ(p.CatalogButtonDownIndex, action.ItemId);
  ASSERT_EQ(popups.size(), 1);
  EXPECT_EQ(popups[0], at);
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }));
  menu.hide();
  QTest::mouseRelease(box, Qt::LeftButton, {}, at);
  EXPECT_EQ(Selected(), QStringList{"0,-1,1"});
  EXPECT_EQ(browser->CurrentCatalogIndex(), 1);

  // A press beside the button: the radio bar reports none.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(actions.Left + 2, at.y()));
  EXPECT_EQ(p.CatalogButtonDownIndex, -1);
  EXPECT_EQ(popups.size(), 1);
}

TEST_F(BrowserTest, CatalogueRowsAndTheirSongsOnTheBackBuffer) {
  InstallRows();
  ASSERT_TRUE(ShowAndWait(window));
  browser->SelectItem(0, -1, 0);
  browser->PressShift = TShiftState{ssCtrl};
  browser->SelectItem(1, 1, 2); // a song row of catalogue 1, which becomes current
  browser->SelectItem(1, 0, 1); // and back: catalogue 0 current, two rows selected
  TextRecorder drawn;
  TBitmap32 &buffer = Paint();

  // Catalogue 0 is focused and holds the selected song row 1 (y 100 .. 125).
  EXPECT_EQ(buffer.Pixel(10, 60), 0xFFD0D0FFu) << "focused catalogue row";
  EXPECT_EQ(buffer.Pixel(10, 5), 0xFFFFFFFFu) << "its title band";
  EXPECT_EQ(buffer.Pixel(40, 112), 0xFF8F8FEFu) << "selected song row";
  // Catalogue 1 (from y 136) is neither.
  EXPECT_EQ(buffer.Pixel(10, 136 + 60), 0xFFDFDFDFu);
  EXPECT_EQ(buffer.Pixel(10, 136 + 5), 0xFFEFEFEFu);

  QStringList texts = drawn.Strings();
  EXPECT_TRUE(texts.contains("Song Count: 2"));
  EXPECT_TRUE(texts.contains("Song Count: 3"));
  EXPECT_TRUE(texts.contains("Folder two"));
  EXPECT_EQ(texts.count("02:05"), 5);
  for (const ZydTest::TextRecorder::Drawn &t : drawn.Texts()) {
    if (t.Text == "Folder one") {
      EXPECT_EQ(t.Rect.Left, 20);
      EXPECT_EQ(t.Rect.Top, 15);
    }
    if (t.Text == "Song Count: 2") {
      EXPECT_EQ(t.Rect.Left, 317);
    }
    if (t.Text == "Noon") {
      EXPECT_EQ(t.Color, QColor(0, 0, 0)) << "the focus font colour";
    }
  }

  // Scrolled down by the first catalogue, the second one's title band is drawn at the top.
  TRowsPresenter &rows = static_cast<TRowsPresenter &>(*browser->CurrentPresenter());
  for (const char *title : {"Three", "Four", "Five"})
    rows.Catalogs.push_back({title, {songs[0].get(), songs[1].get()}});
  browser->Resize();
  browser->SetScrollY(136);
  ASSERT_EQ(browser->ScrollY(), 136);
  drawn.Clear();
  Paint();
  bool seen = false;
  for (const ZydTest::TextRecorder::Drawn &t : drawn.Texts())
    if (t.Text == "Folder two" || t.Text == "Song Count: 3") {
      EXPECT_EQ(t.Rect.Top, 15) << t.Text.toStdString();
      seen = true;
    }
  EXPECT_TRUE(seen);
  EXPECT_EQ(buffer.Pixel(10, 5), 0xFFEFEFEFu) << "the second catalogue's title band";
}
