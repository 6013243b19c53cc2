// The browser window with three pages of the loopback site, in English and simplified
// Chinese.
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "shell/WebBrowserTestSupport.h"
#include "support/Watchdog.h"
#include "support/Gallery.h"

#include <QDir>

using namespace std::chrono_literals;

namespace {

using ZydTest::GalleryFile;

using WebBrowserGallery = ZydTest::WebBrowserTest;

// For each language, the test serves three titled pages and opens each in a new page. It waits
// until they load and the page background is drawn, then saves a picture of the window.
TEST_F(WebBrowserGallery, Browser) {
  ZydTest::Watchdog watchdog(240s);
  const struct {
    int Language;
    const char *Name;
    QList<const char *> Titles;
  } shots[] = {
      {1, "English", {"Top songs", "Lanterns - Harbour lyrics and more", "New albums"}},
      {2, "ChineseGB", {"本周热歌", "邓丽君 - 月亮代表我的心 歌词", "新碟上架"}},
  };
  for (const auto &shot : shots) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(shot.Language);
    // All pages are closed first, so the second language's pages do not pile up behind the
    // first's.
    form->actCloseAllPages->trigger();
    for (int i = 0; i < shot.Titles.size(); ++i) {
      const QByteArray title = shot.Titles[i];
      // The handler captures title by value, because the loop variable is gone before the request
      // arrives.
      site.Handle("/p" + QByteArray::number(i) + ".html", [title](const ZydTest::HttpLogEntry &) {
        return ZydTest::HtmlPage(
            "<html><head><meta charset='utf-8'><title>" + title +
            "</title></head><body style='font-family:sans-serif;background:#f4f6fa'><h1 "
            "style='color:#2a4a7a'>" +
            title + "</h1><p>&#9835; &#9835; &#9835;</p></body></html>");
      });
      Center().VisitNewPage(Url(QString("/p%1.html").arg(i)), {});
    }
    // The three pages were opened last, so they sit at the end. With four pages, last is 3 and the
    // first of them is at 3 - 3 + 1 + 0 = 1.
    const int last = Center().PageCount() - 1;
    for (int i = 0; i < shot.Titles.size(); ++i)
      ASSERT_TRUE(Loaded(last - int(shot.Titles.size()) + 1 + i, QString::fromUtf8(shot.Titles[i])));
    Tabs().setCurrentIndex(1);
    ASSERT_TRUE(ZydTest::SpinUntil(
        [&] {
          // The pixel 10 px in from the bottom-right corner turns the page's #f4f6fa only once the
          // page content is painted.
          const QImage image = form->grab().toImage();
          return image.pixelColor(image.width() - 10, image.height() - 10) ==
                 QColor(0xf4, 0xf6, 0xfa);
        },
        30000));
    ASSERT_TRUE(form->grab().save(GalleryFile(QString("WebBrowser_%1.png").arg(shot.Name))));
  }
  // The first language is made active again, so later tests do not run in the last language shot.
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
}

} // namespace
