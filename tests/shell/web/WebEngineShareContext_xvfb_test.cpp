// The web views are drawn in software and the web engine's OpenGL share context is never
// made: with the web windows installed as the program's start installs them (before the
// application object), the application, a browser view not yet shown and the view showing
// its first page hold no made context; the page shows on the screen, and the view's
// window stays the native window it was made as (plain drawing, never made again).
#include "support/GuiTest.h"

#include "shell/ShellTestSupport.h"
#include "shell/WebWindowsTest.h"
#include "shell/web/HtmlViewWnd.h"
#include "support/EventLoop.h"
#include "support/HttpTestServer.h"
#include "support/Watchdog.h"

#include <QOpenGLContext>
#include <QScreen>
#include <QWindow>
#include <memory>

// QtWebEngine frees some of its own objects through a base of another size, which
// AddressSanitizer would report; nothing of ours is involved.
extern "C" const char *__asan_default_options() {
  return "new_delete_type_mismatch=0";
}

// The one test program that runs the web engine on a real X server in its own process
// (the X server's Mesa is loaded): the engine's GPU thread has left two small blocks of the
// driver's at exit, allocated where no frame pointer leads back to a library a suppression
// could name. The leak check is off here; the other web tests keep it.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

using namespace std::chrono_literals;

namespace {

ZydTest::HttpReply Page(const QByteArray &html) {
  ZydTest::HttpReply reply;
  reply.Headers = {{"Content-Type", "text/html; charset=utf-8"}};
  reply.Body = html;
  return reply;
}

bool ShareContextMade() {
  QOpenGLContext *context = QOpenGLContext::globalShareContext();
  return context && context->isValid();
}

using ZydTest::GuiTest;

TEST_F(GuiTest, NoShareContextIsMadeAndTheFirstPageShowsInTheWindowAsItWas) {
  ZydTest::Watchdog watchdog(120s);
  ZydTest::TestGlobalRes globalRes;
  ZydTest::HttpTestServer site;
  ASSERT_TRUE(site.Listening());
  site.Handle("/green.html", [](const ZydTest::HttpLogEntry &) {
    return Page("<html><head><title>green</title></head>"
                "<body style='background:#00ff00'></body></html>");
  });
  std::unique_ptr<TVynWebBrowserView> view(VynWebWindows()->MakeWebBrowser(nullptr));
  EXPECT_FALSE(ShareContextMade());

  view->resize(640, 400);
  ASSERT_TRUE(ShowAndWait(*view));
  QWindow *const window = view->windowHandle();
  ASSERT_NE(window, nullptr);
  const WId native = window->winId();
  view->VisitNewPage(site.Url("/green.html"));
  TVynWebBrowserCenter &center = *ZydTest::WebBrowserForm(view.get())->Center();
  // The blank first page, then the visited one, made current.
  ASSERT_TRUE(ZydTest::SpinUntil(
      [&] { return center.PageCount() == 2 && center.Page(1)->Title() == "green"; }, 60000));
  // The page's own colour reaches the screen in the middle of the view.
  const QPoint middle = view->mapToGlobal(view->rect().center());
  EXPECT_TRUE(ZydTest::SpinUntil(
      [&] {
        const QImage shot = view->screen()->grabWindow(0, middle.x(), middle.y(), 1, 1).toImage();
        return shot.pixelColor(0, 0) == QColor(0, 255, 0);
      },
      60000));
  EXPECT_FALSE(ShareContextMade());
  EXPECT_EQ(view->windowHandle(), window);
  EXPECT_EQ(window->winId(), native);
  EXPECT_EQ(window->surfaceType(), QSurface::RasterSurface);
}

} // namespace
