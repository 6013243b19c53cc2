// The program as a person first meets it, on a virtual X server under openbox
// (scripts/xvfb-test): the built program with its shipped data, untouched, started in each
// of its three languages ("ActiveLanguage" of the options file). Its proxy setting, and
// the web engine's and the environment's proxies, point at a loopback server that answers
// nothing and records every request: the first start asks no host for anything. With no
// library the first view is the now-playing list (choosing "Now Playing" in the catalogue
// changes nothing in the module panel). The main window, the library, the search window,
// the download centre, the sync window and the options dialog are opened as a user opens
// them and cut from pictures of the whole screen into build/gallery/ for review. The search
// box's commands that need an address or an engine say what is missing and leave the view.
#include "support/Gallery.h"
#include "support/HttpTestServer.h"
#include "support/ProgramRun.h"
#include "support/QtPrinters.h"

#include <utility>

namespace {

// The catalogue's rows as the main window lays them out: the first row's middle, and the
// distance between rows.
constexpr QPoint kFirstCatalogueRow(60, 109);
constexpr int kCatalogueRowHeight = 22;
// The catalogue's rows a person clicks: now playing, Entertainment Centre (the web
// browser), search and download, download management and the media library.
constexpr int kNowPlayingRow = 0, kBrowserRow = 1, kSearchRow = 2, kDownloadsRow = 3,
              kLibraryRow = 5;
// The main menu's button at the window's top left.
constexpr QPoint kMainMenuButton(21, 19);
// The main window's area right of the widest catalogue: the module panel.
constexpr QRect kModulePanel(420, 76, 560, 584);
// In Entertainment Centre, a part of the module panel that only its page covers.
constexpr QRect kPageArea(500, 300, 400, 200);
// How long a view that changed is given to come back before the test says so.
constexpr int kViewBackMs = 30000;

// Two pictures of the panel show the same view: fewer than one pixel in a hundred differs
// (a focus frame or a selection's colour may follow the keyboard focus).
// A picture of the size filled with its first pixel's colour: the panel before it is drawn.
QImage Blank(const QImage &picture) {
  QImage blank(picture.size(), picture.format());
  blank.fill(picture.pixel(0, 0));
  return blank;
}

// The share of the picture's pixels that have the colour Rgb.
double Share(const QImage &picture, QRgb rgb) {
  qint64 found = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      found += (picture.pixel(x, y) & 0xffffff) == rgb;
  return picture.isNull() ? 0 : double(found) / (qint64(picture.width()) * picture.height());
}

bool SameView(const QImage &a, const QImage &b) {
  if (a.size() != b.size() || a.isNull())
    return false;
  qint64 differ = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      differ += a.pixel(x, y) != b.pixel(x, y);
  return differ * 100 < qint64(a.width()) * a.height();
}

class ZydPlayerFirstView : public ZydTest::ProgramRunTest {
protected:
  // The shipped data as they are: the base's edits (engine, home and lyric pages on the
  // test site) are not made.
  void SetUp() override {
    ASSERT_TRUE(x.Connected());
    ASSERT_TRUE(recorder.Listening());
    ASSERT_TRUE(ZydTest::CopyProgramFiles(programFolder.Path()));
  }

  // What the window covers of a picture of the whole screen.
  QImage Cut(xcb_window_t window) {
    const QImage screen = x.Grab(x.Root(), QSize(1280, 1024));
    return screen.copy(QRect(x.Origin(window), x.Size(window)));
  }
  // Saves the window's part of the screen once it is drawn and stands still.
  bool Save(xcb_window_t window, const QString &name, const QString &language) {
    QImage picture, previous;
    WaitFor([&] {
      previous = std::exchange(picture, Cut(window));
      return !picture.isNull() && picture == previous && picture != Blank(picture);
    });
    return picture.save(ZydTest::GalleryFile(QString("FirstView_%1_%2.png").arg(name, language)));
  }
  QImage ModulePanel(xcb_window_t mainWindow) { return Cut(mainWindow).copy(kModulePanel); }
  // Waits until the module panel is drawn and stands still; its picture in Picture.
  bool WaitForStillPanel(xcb_window_t mainWindow, QImage &picture) {
    QImage previous;
    return WaitFor([&] {
      previous = std::exchange(picture, ModulePanel(mainWindow));
      return !picture.isNull() && picture == previous && picture != Blank(picture);
    });
  }
  bool ClickRow(xcb_window_t mainWindow, int row) {
    return ClickAt(mainWindow, kFirstCatalogueRow + QPoint(0, row * kCatalogueRowHeight));
  }
  // Waits until the module panel shows something else than Before; false when it never did.
  bool WaitForChange(xcb_window_t mainWindow, const QImage &before) {
    return WaitFor([&] { return !SameView(ModulePanel(mainWindow), before); });
  }
  // A shown window of the program other than Known; 0 while there is none.
  xcb_window_t OtherWindow(const QList<xcb_window_t> &known) {
    for (xcb_window_t window : x.ShownWindowsOf(program->processId()))
      if (!known.contains(window) && x.Size(window).width() > 200)
        return window;
    return 0;
  }
  // The program's main window: its first big window.
  xcb_window_t WaitForMainWindow() {
    xcb_window_t window = 0;
    WaitFor([&] { return (window = OtherWindow({})) != 0; });
    return window;
  }
  std::string Requests() {
    std::string text;
    for (const ZydTest::HttpLogEntry &request : recorder.Log())
      text += (request.Method + ' ' + request.Target + '\n').toStdString();
    return text;
  }

  ZydTest::HttpTestServer recorder{{.Proxy = true}};
};

} // namespace

TEST_F(ZydPlayerFirstView, EachLanguageOpensOnItsOwnViewsAndAsksNoHost) {
  const char *const languages[] = {"English", "ChineseGB", "ChineseBig5"};
  const QString proxy = QStringLiteral("127.0.0.1:%1").arg(recorder.Port());
  for (int language = 0; language < 3; ++language) {
    SCOPED_TRACE(languages[language]);
    const QString name = QString::fromLatin1(languages[language]);
    ASSERT_TRUE(QDir(home.Path()).removeRecursively() && QDir().mkpath(home.Path()));
    ASSERT_TRUE(QDir(user.Path()).removeRecursively() && QDir().mkpath(user.Path()));
    ASSERT_TRUE(ZydTest::WriteAll(
        home.File("ZydPlayer.ini"),
        QString("[Languages]\nActiveLanguage=%1\n\n[SearchSetting]\nProxyUsed=1\n"
                "ProxyAddress=127.0.0.1\nProxyPort=%2\n")
            .arg(language)
            .arg(recorder.Port())
            .toUtf8()));
    Start(proxy);
    const xcb_window_t mainWindow = WaitForMainWindow();
    ASSERT_NE(mainWindow, 0u) << "the main window never showed\n" << Situation();

    // The first view, once it stands still: with no library, the now-playing list.
    QImage first;
    ASSERT_TRUE(WaitForStillPanel(mainWindow, first)) << Situation();
    ASSERT_TRUE(Save(mainWindow, "MainWindow", name));

    // The library, the search window and the download centre, from the catalogue.
    for (const auto &[row, view] : {std::pair{kLibraryRow, "Library"}, std::pair{kSearchRow, "Search"},
                                    std::pair{kDownloadsRow, "Downloads"}}) {
      const QImage before = ModulePanel(mainWindow);
      ASSERT_TRUE(ClickRow(mainWindow, row));
      ASSERT_TRUE(WaitForChange(mainWindow, before)) << view << "\n" << Situation();
      // The search window shows on its own: saved, then closed as its close box does.
      const xcb_window_t other = OtherWindow({mainWindow});
      ASSERT_TRUE(Save(other ? other : mainWindow, QString::fromLatin1(view), name));
      if (other) {
        x.Close(other);
        ASSERT_TRUE(WaitFor([&] { return OtherWindow({mainWindow}) == 0; })) << Situation();
      }
    }
    // "Now Playing" in the catalogue brings back the first view.
    ASSERT_TRUE(ClickRow(mainWindow, kNowPlayingRow));
    EXPECT_TRUE(WaitFor([&] { return SameView(ModulePanel(mainWindow), first); }))
        << "the first view is not the now-playing list";

    // The sync window: the seventh item of the main menu.
    {
      const QImage before = ModulePanel(mainWindow);
      ASSERT_TRUE(ClickForWindow(mainWindow, kMainMenuButton)) << Situation();
      ASSERT_TRUE(ZydTest::Xdotool({"key", "Down", "Down", "Down", "Down", "Down", "Down", "Down",
                                    "Return"}));
      ASSERT_TRUE(WaitForChange(mainWindow, before)) << "sync\n" << Situation();
      ASSERT_TRUE(Save(mainWindow, "Sync", name));
    }

    // The options dialog: "Options" of the main menu, the item above "Tips of the Day".
    {
      const QList<xcb_window_t> shown = x.ShownWindowsOf(program->processId());
      ASSERT_TRUE(ClickForWindow(mainWindow, kMainMenuButton)) << Situation();
      xcb_window_t menu = 0;
      for (xcb_window_t window : x.ShownWindowsOf(program->processId()))
        if (!shown.contains(window))
          menu = window;
      ASSERT_NE(menu, 0u) << Situation();
      ASSERT_TRUE(Save(menu, "MainMenu", name));
      ASSERT_TRUE(ZydTest::Xdotool({"key", "Up", "Up", "Up", "Return"}));
      xcb_window_t options = 0;
      ASSERT_TRUE(WaitFor([&] { return (options = OtherWindow(shown + QList{menu})) != 0; }))
          << "options\n" << Situation();
      ASSERT_TRUE(Save(options, "Options", name));
      ASSERT_TRUE(ZydTest::Xdotool({"key", "Escape"}));
    }

    Terminate();
    EXPECT_TRUE(recorder.Log().isEmpty()) << Requests();
  }
}

// The shipped data set no ring-tone site, no lyric site and no engine. From the library,
// the search box's menu items that need one ("Play Now", "Download Now", "Search the
// Lyric", "Search Ring Tones") each show their notice, a message box that Enter closes, and
// the library stays in the module panel.
TEST_F(ZydPlayerFirstView, CommandsWithNothingSetShowTheirNoticeAndTheViewStays) {
  ASSERT_TRUE(ZydTest::WriteAll(home.File("ZydPlayer.ini"), "[Languages]\nActiveLanguage=0\n"));
  Start();
  const xcb_window_t mainWindow = WaitForMainWindow();
  ASSERT_NE(mainWindow, 0u) << "the main window never showed\n" << Situation();
  // The library, once it stands still.
  const auto still = [&](QImage &picture) { return WaitForStillPanel(mainWindow, picture); };
  QImage first;
  ASSERT_TRUE(still(first)) << Situation();
  ASSERT_TRUE(ClickRow(mainWindow, kLibraryRow));
  ASSERT_TRUE(WaitForChange(mainWindow, first)) << Situation();
  QImage library;
  ASSERT_TRUE(still(library)) << Situation();
  ASSERT_TRUE(TypeKeyword(mainWindow, "Orange Bicycle")); // in no list: the menu opens

  // The menu's items from the top; the separator after "Download Now" takes no key.
  const std::pair<const char *, int> items[] = {
      {"PlayNow", 1}, {"DownloadNow", 2}, {"Lyric", 4}, {"Ring", 5}};
  for (const auto &[item, downs] : items) {
    SCOPED_TRACE(item);
    const QList<xcb_window_t> shown = x.ShownWindowsOf(program->processId());
    ASSERT_TRUE(ClickForWindow(mainWindow, ZydTest::kSearchMoreCentre)) << Situation();
    const QList<xcb_window_t> known = x.ShownWindowsOf(program->processId());
    QStringList keys{"key"};
    for (int i = 0; i < downs; ++i)
      keys << "Down";
    ASSERT_TRUE(ZydTest::Xdotool(keys << "Return"));
    xcb_window_t notice = 0;
    ASSERT_TRUE(WaitFor([&] { return (notice = OtherWindow(known)) != 0; }))
        << "no notice\n" << Situation();
    EXPECT_EQ(x.Title(notice), "Zyd Media Player");
    ASSERT_TRUE(Save(notice, QStringLiteral("Notice_%1").arg(item), "English"));
    ASSERT_TRUE(ZydTest::Xdotool({"key", "Return"}));
    ASSERT_TRUE(WaitFor([&] {
      for (xcb_window_t window : x.ShownWindowsOf(program->processId()))
        if (!shown.contains(window))
          return false;
      return true;
    })) << Situation();
    // The view a person sees once the program has drawn again what the notice covered: the
    // library as it was. Two equal pictures in a row prove nothing here: a busy program may
    // not have drawn the uncovered part yet, and the notice's pixels stay there until it does.
    QImage after;
    if (!QTest::qWaitFor([&] { return SameView(after = ModulePanel(mainWindow), library); },
                         kViewBackMs)) {
      library.save(ZydTest::GalleryFile(QStringLiteral("FirstView_Library_%1.png").arg(item)));
      after.save(ZydTest::GalleryFile(QStringLiteral("FirstView_Changed_%1.png").arg(item)));
      ADD_FAILURE() << "the view changed";
    }
  }
  Terminate();
}

// Entertainment Centre opened for the first time from the catalogue: its blank web page
// takes the module panel while the main window stays on the screen as it was, the same X
// window all along (never destroyed and made again for the page's drawing), and no picture
// of it taken while the page comes is black. The program draws its pages as it chooses (the
// run's environment sets no Qt Quick backend).
TEST_F(ZydPlayerFirstView, TheBrowserFirstOpensInTheWindowAsItStands) {
  ASSERT_TRUE(ZydTest::WriteAll(home.File("ZydPlayer.ini"), "[Languages]\nActiveLanguage=0\n"));
  Start();
  const xcb_window_t mainWindow = WaitForMainWindow();
  ASSERT_NE(mainWindow, 0u) << "the main window never showed\n" << Situation();
  QImage first;
  ASSERT_TRUE(WaitForStillPanel(mainWindow, first)) << Situation();
  const QSize size = x.Size(mainWindow);

  ASSERT_TRUE(ClickRow(mainWindow, kBrowserRow));
  // Each turn of the wait takes a picture of the window on the screen, until the page's
  // area shows the blank page (white) or the window went or turned black.
  QString fault;
  int pictures = 0;
  ASSERT_TRUE(WaitFor([&] {
    if (!x.ShownWindowsOf(program->processId()).contains(mainWindow)) {
      fault = QStringLiteral("the main window left the screen");
      return true;
    }
    const QImage picture = Cut(mainWindow);
    ++pictures;
    if (Share(picture, 0x000000) > 0.5) {
      fault = QStringLiteral("the main window turned black");
      picture.save(ZydTest::GalleryFile("FirstView_BrowserBlack.png"));
      return true;
    }
    return Share(picture.copy(kPageArea), 0xffffff) == 1.0;
  })) << Situation();
  ASSERT_TRUE(fault.isEmpty()) << fault.toStdString() << " (picture " << pictures << ")\n"
                               << Situation();
  // Still the one window the program shows, at its size.
  EXPECT_TRUE(x.WindowsOf(program->processId()).contains(mainWindow)) << Situation();
  EXPECT_EQ(OtherWindow({mainWindow}), 0u) << Situation();
  EXPECT_EQ(x.Size(mainWindow), size);
  ASSERT_TRUE(Save(mainWindow, "Browser", "English"));
  Terminate();
}
