/*
 * Tests how a media function object turns a song's title and artist into search addresses and
 * opens them. SetUp builds the shared global resources and TearDown removes them. WebSettings
 * points ProgramPath at a temporary folder holding a settings file with search templates and a
 * language form file with the home page, and reloads the resource's strings on entry and on exit.
 * An opened address goes to the OnOpenUrl handler, which Record stores in opened, or, with no
 * handler, to a recording desktop. Refused addresses and missing sites show a notice through a
 * fake dialog service, whose answers are queued beforehand.
 */
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "shell/ShellTestSupport.h"
#include "shell/common/GlobalResource.h"
#include "shell/main/ZydComposition.h"
#include "shell/common/VynMediaFunctionEx.h"
#include "support/FakeDialogService.h"
#include "support/RecordingDesktop.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One call to the handler: the address and its category.
struct Opened {
  QString Url;
  QString Category;
};

class MediaFunctionExTest : public ::testing::Test {
protected:
  // TearDown undoes these steps in reverse, uninstalling the shared resource before freeing it.
  void SetUp() override {
    globalRes_ = std::make_unique<ZydTest::TestGlobalRes>();
    resource_ = std::make_unique<TfmGlobalResource>();
    fmGlobalResource = resource_.get();
    TZydComposition::InstallSharedResource(*resource_);
  }
  void TearDown() override {
    TZydComposition::UninstallSharedResource(*resource_);
    resource_.reset();
    globalRes_.reset();
  }

  // The handler records every address it gets.
  void Record(TVynMediaFunctionEx &function) {
    // The lambda captures this, so records land in the fixture's opened list, which outlives the
    // function object.
    function.OnOpenUrl = [this](IVynMediaFunctionEx *, const QString &url,
                                const QString &category) {
      opened.push_back({url, category});
    };
  }

  // The query value of Key, decoded.
  static QString QueryValue(const QString &url, const QString &key) {
    // FullyDecoded turns percent escapes back into characters, so comparisons are made against the
    // plain title text.
    return QUrlQuery(QUrl(url)).queryItemValue(key, QUrl::FullyDecoded);
  }

  // Tests that loop clear this list after each pass.
  std::vector<Opened> opened;

private:
  std::unique_ptr<ZydTest::TestGlobalRes> globalRes_;
  std::unique_ptr<TfmGlobalResource> resource_;
};

// A program folder of its own whose active language's data set the makers' site and the
// search templates a user would set.
class WebSettings {
public:
  static constexpr char kSite[] = "https://zydplayer.example.org/";
  // Each template holds one %s where the search text goes. The ring template's empty a, b, d and e
  // parameters are checked later to survive.
  static constexpr char kServices[] =
      "[WebSearch]\n"
      "RingSearchUrl=https://ring.example.org/zt/6/singlist.html?keywords=%s&a=&b=&d=&e=\n"
      "SongSearchUrl=https://music.example.org/search?p=%s&mimetype=all\n"
      "KeywordSearchUrl=https://web.example.org/s?tn=&word=%s\n";

  // ProgramPath is saved in old_ before it is replaced. The temporary folder, declared first, is
  // removed only after the destructor body has restored ProgramPath and reloaded.
  explicit WebSettings(const QString &settings = kServices, const QString &site = kSite)
      : old_(ProgramPath) {
    ProgramPath = dir_.Path() + "/";
    EXPECT_TRUE(ZydTest::WriteAll(ProgramPath + fmUltraGlobalRes->GetSettingsIniFileName(),
                                  settings.toUtf8()));
    EXPECT_TRUE(ZydTest::WriteAll(ProgramPath + "Languages/English/Forms/fmGlobalResource.ini",
                                  ("[Strings]\nProductHomePage=" + site + "\n").toUtf8()));
    // Reload makes slMain take ProductHomePage from the new form file; without it the strings
    // loaded earlier would stay in use.
    fmGlobalResource->slMain->Reload();
  }
  ~WebSettings() {
    ProgramPath = old_;
    fmGlobalResource->slMain->Reload();
  }

private:
  ZydTest::TempDir dir_;
  QString old_;
};

// The settings file with a lyric template beside the services' ones.
QString LyricSettings(const QString &searchUrl) {
  // Puts the lyric section ahead of the services' sections, so a single settings file holds every
  // template.
  return "[Lyrics]\nSearchUrl=" + searchUrl + "\n" + WebSettings::kServices;
}

// Runs once with a handler and once without; neither the handler nor the desktop gets a request,
// and the home page is empty from both sources.
TEST_F(MediaFunctionExTest, TheShippedDataNameNoAddressSoNothingOpensAndNoHostIsAsked) {
  ZydTest::RecordingDesktop desktop;
  for (bool handler : {true, false}) {
    TVynMediaFunctionEx function;
    if (handler)
      Record(function);
    function.Title = "Rain";
    function.SearchLyric();
    function.SearchRing();
    function.SearchSongWeb();
    EXPECT_FALSE(function.SearchKeywordWeb("Rain"));
    // An empty address returns false whether or not the handler may be used.
    EXPECT_FALSE(function.OpenUrl(QString(), handler, "Lyric"));
  }
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(desktop.recorder->Requests.isEmpty());
  EXPECT_EQ(TVynMediaFunctionEx::ProductHomePage(), "");
  EXPECT_EQ(TVynWebLinksManager().HomePage(), "");
}

// A command asks before it searches: a search that opens a page has its site, else the
// check shows the notice naming what is missing and where it is set.
TEST_F(MediaFunctionExTest, SiteChecksAnswerWhetherAPageOpensAndElseShowTheNotice) {
  {
    // Two OK answers are queued, one for each notice the two checks show.
    ZydTest::FakeDialogService dialogs;
    dialogs.AnswerMessage(mrOk);
    dialogs.AnswerMessage(mrOk);
    TVynMediaFunctionEx shipped;
    EXPECT_FALSE(shipped.CheckLyricSite());
    EXPECT_FALSE(shipped.CheckRingSite());
    ASSERT_EQ(dialogs.Transcript().size(), 2);
    EXPECT_EQ(dialogs.Transcript()[0].Text,
              "No lyric site is set up, so no lyric is looked up. The README says how to set one "
              "([Lyrics] SearchUrl in the language's Settings.ini).");
    EXPECT_EQ(dialogs.Transcript()[1].Text,
              "No ring-tone site is set up, so no ring tone is looked up. The README says how to "
              "set one ([WebSearch] RingSearchUrl in the language's Settings.ini).");
    EXPECT_EQ(dialogs.Transcript()[1].Buttons, "OK");
    EXPECT_EQ(dialogs.Transcript()[1].Detail, "mtInformation");
  }
  // Each case gives the settings text, the home page and whether the lyric and ring sites count as
  // present; a %d, or a second %s, makes a template unusable.
  const struct {
    const char *name, *settings, *site;
    bool lyric, ring;
  } cases[] = {
      // The makers' site has no ring-tone search: its music home page is no ring search.
      {"a home page alone: the lyric opens it, the ring search nothing", "", WebSettings::kSite,
       true, false},
      {"a home page and an unusable ring template",
       "[WebSearch]\nRingSearchUrl=https://r.example.org/?k=%d\n", WebSettings::kSite, true, false},
      {"a ring template alone", "[WebSearch]\nRingSearchUrl=https://ring.example.org/?k=%s\n", "",
       false, true},
      {"a lyric template alone", "[Lyrics]\nSearchUrl=https://lyric.example.org/?k=%s\n", "", true,
       false},
      {"unusable templates and no home page",
       "[Lyrics]\nSearchUrl=https://l.example.org/?k=%d\n"
       "[WebSearch]\nRingSearchUrl=https://r.example.org/?k=%s%s\n",
       "", false, false},
  };
  for (const auto &c : cases) {
    WebSettings settings(c.settings, c.site);
    ZydTest::FakeDialogService dialogs;
    // One OK is queued per missing site. The first case (lyric true, ring false) queues 1; the
    // last case queues 2.
    for (int i = int(!c.lyric) + int(!c.ring); i > 0; --i)
      dialogs.AnswerMessage(mrOk);
    TVynMediaFunctionEx function;
    Record(function);
    function.Title = "Rain";
    EXPECT_EQ(function.HasLyricSite(), c.lyric) << c.name;
    EXPECT_EQ(function.HasRingSite(), c.ring) << c.name;
    EXPECT_EQ(function.CheckLyricSite(), c.lyric) << c.name;
    EXPECT_EQ(function.CheckRingSite(), c.ring) << c.name;
    // Only a failed check shows a notice, so the transcript length equals the number of false
    // flags.
    EXPECT_EQ(dialogs.Transcript().size(), int(!c.lyric) + int(!c.ring)) << c.name;
    function.SearchLyric();
    function.SearchRing();
    // Each available site opens exactly one address; a missing one opens none.
    EXPECT_EQ(int(opened.size()), int(c.lyric) + int(c.ring)) << c.name;
    opened.clear();
  }
}

TEST_F(MediaFunctionExTest, SearchTextIsTheTitleThenABlankAndTheArtist) {
  WebSettings settings;
  // The blank is kept even when the title is empty, as in " The Lanterns".
  struct Case {
    const char *title, *artist, *text;
  } cases[] = {{"Harbour Lights", "", "Harbour Lights"},
               {"", "The Lanterns", " The Lanterns"},
               {"Harbour Lights", "The Lanterns", "Harbour Lights The Lanterns"}};
  for (const Case &c : cases) {
    TVynMediaFunctionEx function;
    Record(function);
    QStringList fired;
    // Lyric and ring searches report their text here. The song web search fires neither, so fired
    // ends with two entries.
    function.OnLyricSearch = [&](IVynMediaFunctionEx *, const QString &text) {
      fired << "lyric " + text;
    };
    function.OnRingSearch = [&](IVynMediaFunctionEx *, const QString &text) {
      fired << "ring " + text;
    };
    function.Title = c.title;
    function.Artist = c.artist;
    function.SearchLyric();
    function.SearchRing();
    function.SearchSongWeb();
    // Addresses arrive in call order: lyric, ring, then song search.
    ASSERT_EQ(opened.size(), 3u) << c.text;
    EXPECT_EQ(fired, QStringList({QString("lyric ") + c.text, QString("ring ") + c.text}));
    EXPECT_EQ(QueryValue(opened[0].Url, "keyword"), c.text);
    EXPECT_EQ(opened[0].Category, "Lyric");
    EXPECT_EQ(QueryValue(opened[1].Url, "keywords"), c.text);
    EXPECT_EQ(opened[1].Category, "Ring");
    EXPECT_EQ(QueryValue(opened[2].Url, "p"), c.text);
    EXPECT_EQ(opened[2].Category, "SongSearch");
    opened.clear();
  }
}

TEST_F(MediaFunctionExTest, AddressesFollowTheirTemplates) {
  WebSettings settings;
  TVynMediaFunctionEx function;
  Record(function);
  function.Title = "Rain";
  function.SearchLyric();
  function.SearchRing();
  function.SearchSongWeb();
  EXPECT_TRUE(function.SearchKeywordWeb("Rain Song"));
  ASSERT_EQ(opened.size(), 4u);
  // With no [Lyrics] template, the address is the home page plus lyric_search.html?keyword=. The
  // home page is kSite followed by "musics/", as the last check shows.
  EXPECT_EQ(opened[0].Url, "https://zydplayer.example.org/musics/lyric_search.html?keyword=Rain");
  const QUrl ring(opened[1].Url);
  EXPECT_EQ(ring.path(), "/zt/6/singlist.html");
  const QUrlQuery ringQuery(ring);
  // Parameters that are empty in the template must stay present, and empty, after the text is
  // inserted.
  for (const char *key : {"a", "b", "d", "e"}) {
    EXPECT_TRUE(ringQuery.hasQueryItem(key)) << key;
    EXPECT_EQ(ringQuery.queryItemValue(key), "") << key;
  }
  EXPECT_EQ(QUrl(opened[2].Url).path(), "/search");
  EXPECT_EQ(QueryValue(opened[2].Url, "mimetype"), "all");
  EXPECT_EQ(QueryValue(opened[3].Url, "word"), "Rain Song");
  EXPECT_TRUE(QUrlQuery(QUrl(opened[3].Url)).hasQueryItem("tn"));
  EXPECT_EQ(opened[3].Category, "SongSearch");
  EXPECT_EQ(TVynWebLinksManager().HomePage(), "https://zydplayer.example.org/musics/");
}

TEST_F(MediaFunctionExTest, SettingsTemplateWithOnePlaceholderServesEveryLyricSearch) {
  // Both searches on one object use the same template, each filled with the title current at that
  // call.
  WebSettings settings(LyricSettings("https://lyrics.zydplayer.org/find?song=%s&from=player"));
  TVynMediaFunctionEx function;
  Record(function);
  for (const char *title : {"Rain", "Snow"}) {
    function.Title = title;
    function.SearchLyric();
  }
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].Url, "https://lyrics.zydplayer.org/find?song=Rain&from=player");
  EXPECT_EQ(opened[1].Url, "https://lyrics.zydplayer.org/find?song=Snow&from=player");
}

TEST_F(MediaFunctionExTest, TemplatesWithAnotherDirectiveOpenTheMusicHomePage) {
  // Each template holds a directive other than a single %s (%d, two %s, %n, or an escaped
  // percent), so the lyric search falls back to the music home page, still under the Lyric
  // category.
  for (const char *searchUrl :
       {"https://lyrics.zydplayer.org/find?id=%d", "https://lyrics.zydplayer.org/find?a=%s%s",
        "https://lyrics.zydplayer.org/find?a=%s&n=%n",
        "https://lyrics.zydplayer.org/find?a=%s&b=%25"}) {
    WebSettings settings(LyricSettings(searchUrl));
    TVynMediaFunctionEx function;
    Record(function);
    function.Title = "Rain";
    function.SearchLyric();
    ASSERT_EQ(opened.size(), 1u) << searchUrl;
    EXPECT_EQ(opened[0].Url, "https://zydplayer.example.org/musics/") << searchUrl;
    EXPECT_EQ(opened[0].Category, "Lyric");
    opened.clear();
  }
}

TEST_F(MediaFunctionExTest, ReservedCharactersInTheTitleDecodeBackUnchanged) {
  // The title mixes &, #, ?, %, + and non-Latin characters; leaving any one unescaped would split
  // the query or start a fragment.
  const QString title = QString::fromUtf8("Rock & Roll #1? 100% + more 月亮代表我的心");
  WebSettings settings;
  TVynMediaFunctionEx function;
  Record(function);
  function.Title = title;
  function.Artist = QString::fromUtf8("邓丽君");
  function.SearchLyric();
  function.SearchKeywordWeb(title);
  ASSERT_EQ(opened.size(), 2u);
  const QUrl lyric(opened[0].Url);
  EXPECT_TRUE(lyric.fragment().isEmpty());
  // A single query item shows that & inside the text did not start a new parameter.
  EXPECT_EQ(QUrlQuery(lyric).queryItems().size(), 1);
  // The lyric text is the title, a blank and then the artist.
  EXPECT_EQ(QueryValue(opened[0].Url, "keyword"), title + QString::fromUtf8(" 邓丽君"));
  EXPECT_EQ(QueryValue(opened[1].Url, "word"), title);
}

TEST_F(MediaFunctionExTest, HandlerIsCalledOnceElseTheDesktopOpensWebAddressesOnly) {
  ZydTest::RecordingDesktop desktop;
  WebSettings settings;
  TVynMediaFunctionEx function;
  int calls = 0;
  // The handler receives the function itself as sender; while it is set, the desktop gets nothing.
  function.OnOpenUrl = [&](IVynMediaFunctionEx *sender, const QString &, const QString &) {
    EXPECT_EQ(sender, &function);
    ++calls;
  };
  function.Title = "Rain";
  function.SearchLyric();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(desktop.recorder->Requests.isEmpty());

  // Once the handler is cleared, the same address goes to the desktop as an OpenUrl request.
  function.OnOpenUrl = nullptr;
  function.SearchLyric();
  ASSERT_EQ(desktop.recorder->Requests.size(), 1);
  EXPECT_EQ(desktop.recorder->Requests[0].Action, Platform::LaunchRequest::OpenUrl);
  EXPECT_EQ(desktop.recorder->Requests[0].Target,
            "https://zydplayer.example.org/musics/lyric_search.html?keyword=Rain");

  // An address of another scheme is refused, and the user is told so each time (the
  // program folder of these settings holds no global texts: the key stands for the text).
  ZydTest::FakeDialogService dialogs;
  dialogs.AnswerMessage(mrOk);
  dialogs.AnswerMessage(mrOk);
  // A template set on the object replaces the file's template. Both the file: address and the
  // javascript: address are refused with a notice each, and the desktop count stays at 1.
  function.LyricSearchUrl = "file:///etc/%s";
  function.SearchLyric();
  EXPECT_FALSE(function.OpenUrl("javascript:alert(1)", true, "Lyric"));
  EXPECT_EQ(desktop.recorder->Requests.size(), 1);
  ASSERT_EQ(dialogs.Transcript().size(), 2);
  for (const auto &question : dialogs.Transcript())
    EXPECT_EQ(question.Text, "Prompt_AddressRefused");
}

TEST_F(MediaFunctionExTest, ClearSongEmptiesTheSongFields) {
  // The object is made by the library shell's factory instead of being constructed directly.
  auto function = VynLibraryShell()->CreateMediaFunctionEx();
  function->Title = "Rain";
  function->Artist = "Lanterns";
  function->Album = "Weather";
  function->ClearSong();
  EXPECT_TRUE(function->Title.isEmpty());
  EXPECT_TRUE(function->Artist.isEmpty());
  EXPECT_TRUE(function->Album.isEmpty());
}

} // namespace
