// A browser page showing a music page of the loopback site, in English and simplified
// Chinese.
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "shell/HtmlViewTestSupport.h"
#include "shell/ShellTestSupport.h"
#include "support/Watchdog.h"
#include "support/Gallery.h"

#include <QDir>

using namespace std::chrono_literals;

namespace {

using ZydTest::GalleryFile;

// Each page has its own background, so a shot waits for that page's frame.
QByteArray MusicPage(const char *title, const char *background, const char *heading,
                     const char *search,
                     const QList<std::pair<const char *, const char *>> &songs) {
  QByteArray html =
      QByteArray("<html><head><meta charset='utf-8'><title>") + title +
      "</title><style>body{font-family:sans-serif;margin:24px;background:" + background +
      "}"
      "h1{color:#2a4a7a;font-size:22px;border-bottom:3px solid #2a4a7a} li{margin:8px "
      "0;font-size:15px}"
      "a{color:#1f5fbf}</style></head><body><h1>" +
      heading + "</h1><ul>";
  for (const auto &[song, artist] : songs)
    html += QByteArray("<li><a href='trundal://songsdown/singer") + artist + "%20song" + song +
            "'>" + song + "</a> &mdash; " + artist + "</li>";
  // The search link always asks for the keyword Lanterns; only its text follows the language.
  html += QByteArray("</ul><p><a href='/search?type=1&amp;word=Lanterns'>") + search +
          "</a></p></body></html>";
  return html;
}

// True only when the 24-pixel margin at (4, 4) already shows this page's background and the
// heading colour appears somewhere in the top half of the middle column, from its text or its
// 3-pixel rule. A null grab never counts.
bool Painted(const QImage &image, const QColor &background) {
  if (image.isNull() || image.pixelColor(4, 4) != background)
    return false;
  for (int y = 0; y < image.height() / 2; ++y)
    if (image.pixelColor(image.width() / 2, y) == QColor(0x2a, 0x4a, 0x7a))
      return true;
  return false;
}

using HtmlViewGallery = ZydTest::HtmlViewTest;

TEST_F(HtmlViewGallery, PageView) {
  ZydTest::Watchdog watchdog(180s);
  ZydTest::TestGlobalRes globalRes;
  ZydTest::HttpTestServer site;
  const QByteArray english =
      MusicPage("Top songs", "#f4f6fa", "This week's top songs", "More by The Lanterns",
                {{"Harbour", "Lanterns"}, {"River", "MeiLin"}});
  // The Chinese page gets a different background, so its shot cannot pass on a frame still left
  // from the English page.
  const QByteArray chinese = MusicPage("本周热歌", "#f6f4f0", "本周热门歌曲", "更多歌曲",
                                       {{"月亮代表我的心", "邓丽君"}, {"甜蜜蜜", "邓丽君"}});
  site.Handle("/en.html",
              [&](const ZydTest::HttpLogEntry &) { return ZydTest::HtmlPage(english); });
  site.Handle("/zh.html",
              [&](const ZydTest::HttpLogEntry &) { return ZydTest::HtmlPage(chinese); });
  // Each shot names a language number, the gallery file's suffix, the path, the title Show waits
  // for, and the background that MusicPage was given for that path.
  const struct {
    int Language;
    const char *Name, *Path, *Title;
    QColor Background;
  } shots[] = {{1, "English", "/en.html", "Top songs", QColor(0xf4, 0xf6, 0xfa)},
               {2, "ChineseGB", "/zh.html", "本周热歌", QColor(0xf6, 0xf4, 0xf0)}};
  // A fixed 640 by 360 panel gives both gallery images the same size.
  panel->resize(640, 360);
  Window().setGeometry(panel->rect());
  for (const auto &shot : shots) {
    // The language is switched before the page loads, so the window around it shows that language
    // too.
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(shot.Language);
    ASSERT_TRUE(Show(site.Url(shot.Path), QString::fromUtf8(shot.Title)));
    // The engine paints after the load; wait for its frame to carry the page's background
    // and the heading's rule.
    ASSERT_TRUE(ZydTest::SpinUntil(
        [&] { return Painted(Window().grab().toImage(), shot.Background); }, 30000));
    ASSERT_TRUE(Window().grab().save(GalleryFile(QString("HtmlViewWnd_%1.png").arg(shot.Name))));
  }
  // Sets language 1 again once both shots are taken.
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
}

} // namespace
