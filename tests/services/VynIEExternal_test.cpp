// The browser's navigation filters without a browser: a rule file written by the test, an
// address, and what the chain answers and hands to its two events.
#include "services/web/VynIEExternal.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Rules as a user writes them (lower case; the filter keeps them in upper case).
const char *const kMusicRules = "[SearchSongUrlTags]\n"
                                "Count=1\n"
                                "UrlItem0=http://www.music.example/search?\n"
                                "KeyItem0=word=\n"
                                "CheckItem0=type=1\n"
                                "UncheckItem0=video\n";

struct Outcome {
  bool Handled = false;
  QStringList Keywords;
  QStringList Titles;
  QStringList Artists;
  int Playlists = 0;
};

// Writes the rules (or no file at all when Rules is null), loads them, and hooks both events
// before Check so that every event fired by that one call is recorded in the returned Outcome.
Outcome RunChain(const char *rules, const QString &url) {
  ZydTest::TempDir dir;
  const QString file = dir.File("IEExternal.ini");
  if (rules) {
    EXPECT_TRUE(ZydTest::WriteAll(file, rules));
  }
  TVynIEExternal external;
  external.RuleFilePath = file;
  external.LoadRules();
  Outcome out;
  TVynIEExtFilters *filters = external.Filters();
  // Both handlers capture Out by reference; they only fire inside the Check call below, while Out
  // still exists.
  filters->SearchSongUrlFilter()->OnSearchKeyword =
      [&](TVynIEExtSearchSongUrlFilter *, const QString &keyword) { out.Keywords << keyword; };
  filters->MusicCenterPlayFilter()->OnPlaylist =
      [&](TVynIEExtMusicCenterPlayFilter *, const QStringList &titles, const QStringList &artists) {
        ++out.Playlists;
        out.Titles = titles;
        out.Artists = artists;
      };
  out.Handled = filters->Check(url);
  // The chain keeps the address exactly as given, even in the upper-case case, so case folding
  // happens only in the matching.
  EXPECT_EQ(filters->Url(), url);
  return out;
}

// One expected result per address: the keywords, the titles, and the single artist expected for
// every title.
struct FilterCase {
  const char *Name;
  const char *Rules; // nullptr: no rule file
  QString Url;
  QStringList Keywords;
  QStringList Titles;
  QString Artist; // of every title
};

TEST(VynIEExternalTest, EveryEdgeOfBothFilters) {
  const QString search = QStringLiteral("http://www.music.example/search?");
  // Songs "x" up to the longest link taken over, and one character more.
  const QString songs = QStringLiteral("Trundal://songsdown/singerJay song");
  const qsizetype fit = (VynMostOwnLinkLength - songs.size()) / 2;
  const QString longest = songs + QString("x ").repeated(fit);
  // This holds only when VynMostOwnLinkLength less 34 is even; otherwise Longest would fall one
  // short and the next case would not lie just past the limit.
  ASSERT_EQ(longest.size(), VynMostOwnLinkLength);
  const FilterCase cases[] = {
      {"no rule file", nullptr, search + "type=1&word=Abc", {}, {}, {}},
      {"count 0",
       "[SearchSongUrlTags]\nCount=0\nUrlItem0=http://\nKeyItem0=word=\n",
       search + "type=1&word=Abc",
       {},
       {},
       {}},
      {"no section",
       "[Other]\nCount=1\nUrlItem0=http://\nKeyItem0=word=\n",
       search + "type=1&word=Abc",
       {},
       {},
       {}},
      {"empty UrlItem applies everywhere",
       "[SearchSongUrlTags]\nCount=1\nKeyItem0=q=\n",
       "https://any.example/find?q=Hello&x=1",
       {"Hello"},
       {},
       {}},
      {"empty KeyItem never matches",
       "[SearchSongUrlTags]\nCount=1\nUrlItem0=http://www.music.example/\n",
       search + "type=1&word=Abc",
       {},
       {},
       {}},
      {"the example", kMusicRules, search + "type=1&word=Abc%20Def&pn=2", {"Abc Def"}, {}, {}},
      {"upper-case address, keyword as written",
       kMusicRules,
       "HTTP://WWW.MUSIC.EXAMPLE/SEARCH?TYPE=1&WORD=aBc",
       {"aBc"},
       {},
       {}},
      {"CheckItem missing", kMusicRules, search + "type=2&word=Abc", {}, {}, {}},
      {"UncheckItem present", kMusicRules, search + "type=1&video=1&word=Abc", {}, {}, {}},
      {"another site", kMusicRules, "http://www.other.example/search?type=1&word=Abc", {}, {}, {}},
      {"no key in the address", kMusicRules, search + "type=1&name=Abc", {}, {}, {}},
      {"two matching rules: the first",
       "[SearchSongUrlTags]\nCount=2\n"
       "UrlItem0=http://two.example/\nKeyItem0=a=\nUrlItem1=http://two.example/\nKeyItem1=b=\n",
       "http://two.example/?b=second&a=first",
       {"first"},
       {},
       {}},
      {"GBK keyword", kMusicRules, search + "type=1&word=%C4%E3%BA%C3", {"你好"}, {}, {}},
      {"UTF-8 keyword", kMusicRules, search + "type=1&word=%E4%BD%A0%E5%A5%BD", {"你好"}, {}, {}},
      {"GB18030 four-byte keyword",
       kMusicRules,
       search + "type=1&word=%81%39%EE%39",
       {"㐀"},
       {},
       {}},
      {"own link", nullptr, "Trundal://songsdown/singerJay songA B", {}, {"A", "B"}, "Jay"},
      {"own link in any case",
       nullptr,
       "tRUNDAL://SONGSDOWN/SINGERJay SONGA b",
       {},
       {"A", "b"},
       "Jay"},
      {"percent-encoded blanks",
       nullptr,
       "trundal://songsdown/singerJay%20songA%20B",
       {},
       {"A", "B"},
       "Jay"},
      {"two blanks give an empty title",
       nullptr,
       "Trundal://songsdown/singerJay songA  B",
       {},
       {"A", "", "B"},
       "Jay"},
      {"a trailing blank adds nothing",
       nullptr,
       "Trundal://songsdown/singerJay songA B ",
       {},
       {"A", "B"},
       "Jay"},
      {"own link without singer", nullptr, "Trundal://songsdown/Jay songA", {}, {}, {}},
      {"own link without a blank after the artist",
       nullptr,
       "Trundal://songsdown/singerJay",
       {},
       {},
       {}},
      {"own link without song", nullptr, "Trundal://songsdown/singerJay A B", {}, {}, {}},
      {"the longest own link", nullptr, longest, {}, QStringList(fit, "x"), "Jay"},
      {"an own link too long", nullptr, longest + "x", {}, {}, {}},
      {"own link never reaches the search filter",
       "[SearchSongUrlTags]\nCount=1\nKeyItem0=song\n",
       "Trundal://songsdown/singerJay songA",
       {},
       {"A"},
       "Jay"},
  };
  for (const FilterCase &c : cases) {
    SCOPED_TRACE(c.Name);
    const Outcome out = RunChain(c.Rules, c.Url);
    EXPECT_EQ(out.Keywords, c.Keywords);
    EXPECT_EQ(out.Titles, c.Titles);
    // Artists must repeat Artist once per title; a case without titles expects an empty list.
    EXPECT_EQ(out.Artists, QStringList(c.Titles.size(), c.Artist));
    // OnPlaylist must fire exactly once whenever titles are expected, and never otherwise.
    EXPECT_EQ(out.Playlists, c.Titles.isEmpty() ? 0 : 1);
    // The chain claims the address exactly when one of its two events fired.
    EXPECT_EQ(out.Handled, !c.Keywords.isEmpty() || !c.Titles.isEmpty());
  }
}

TEST(VynIEExternalTest, RulesAreKeptInUpperCaseAndMatchReportsTheFirstRule) {
  ZydTest::TempDir dir;
  ASSERT_TRUE(ZydTest::WriteAll(dir.File("r.ini"), "[SearchSongUrlTags]\nCount=2\n"
                                                   "UrlItem0=http://a.example/\nKeyItem0=k=\n"
                                                   "UrlItem1=http://b.example/\nKeyItem1=k=\n"
                                                   "CheckItem1=x\nUncheckItem1=y\n"));
  TVynIEExtFilters filters;
  ASSERT_TRUE(filters.LoadFromFile(dir.File("r.ini")));
  // A reference to the loaded rules, read again after each reload below, so the checks see what
  // LoadFromFile left in that same object.
  const TVynIEExtSearchUrlTag &rules = filters.SearchSongUrlFilter()->Rules;
  ASSERT_EQ(rules.Count(), 2);
  EXPECT_EQ(rules.Rule(1)->UrlItem, "HTTP://B.EXAMPLE/");
  EXPECT_EQ(rules.Rule(1)->CheckItem, "X");
  EXPECT_EQ(rules.Rule(1)->UncheckItem, "Y");
  QString keyword;
  // Rule 0 fails on its address, so rule 1 answers: its X is present, its Y absent, and the key
  // follows the last "&".
  EXPECT_EQ(filters.SearchSongUrlFilter()->MatchUrl("http://b.example/?x=1&k=Raw%20Text", keyword),
            1);
  EXPECT_EQ(keyword, "Raw%20Text"); // decoded only when it is handed on
  // With no matching rule the answer is -1 and Keyword comes back empty, not holding the earlier
  // match.
  EXPECT_EQ(filters.SearchSongUrlFilter()->MatchUrl("http://c.example/?k=1", keyword), -1);
  EXPECT_TRUE(keyword.isEmpty());
  // A second load starts afresh; a missing file keeps what was there.
  ASSERT_TRUE(ZydTest::WriteAll(dir.File("r.ini"), "[SearchSongUrlTags]\nCount=1\nKeyItem0=k=\n"));
  ASSERT_TRUE(filters.LoadFromFile(dir.File("r.ini")));
  EXPECT_EQ(rules.Count(), 1);
  // The load reports failure and the one rule from the previous load stays in place.
  EXPECT_FALSE(filters.LoadFromFile(dir.File("missing.ini")));
  EXPECT_EQ(rules.Count(), 1);
}

TEST(VynIEExternalTest, SongListsStayUntilTheNextOwnLink) {
  TVynIEExtFilters filters;
  TVynIEExtMusicCenterPlayFilter *play = filters.MusicCenterPlayFilter();
  // A well-formed own link is claimed and fills the song lists.
  ASSERT_TRUE(filters.Check("Trundal://songsdown/singerJay songA"));
  // An address that is not an own link is not claimed and leaves the lists from the earlier link
  // untouched.
  EXPECT_FALSE(filters.Check("http://www.example/"));
  EXPECT_EQ(play->Titles, QStringList{"A"});
  EXPECT_EQ(play->Artists, QStringList{"Jay"});
  // This own link lacks " song", so it is refused; still, it empties the earlier titles.
  EXPECT_FALSE(filters.Check("Trundal://songsdown/singerKim"));
  EXPECT_TRUE(play->Titles.isEmpty());
}

TEST(VynIEExternalTest, AddressTextDecoding) {
  const struct {
    QString In, Out;
  } cases[] = {
      {"a%20b", "a b"},
      {"%C4%E3%BA%C3x%E4%BD%A0", "你好x你"}, // each run on its own
      {"Tom&amp;Jerry&nbsp;%26", "Tom&Jerry &"},
      {"100%", "100%"},
      {"%zz%4", "%zz%4"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(VynDecodeAddressText(c.In), c.Out) << c.In.toStdString();
  // The own link is recognised even when it is percent-encoded inside another address's query; the
  // bare scheme name alone, as in the next line, is not enough.
  EXPECT_TRUE(VynNamesOwnLink("http://x.example/?go=trundal%3A%2F%2Fsongsdown%2FsingerA"));
  EXPECT_FALSE(VynNamesOwnLink("http://x.example/?go=trundal"));
}

} // namespace
