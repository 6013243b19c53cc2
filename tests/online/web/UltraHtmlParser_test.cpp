/*
 * Tests the HTML link collector by comparing its Links list with the expected list for each page.
 * A page goes in through TUltraHtmlParser::SetHtml and then its LinkParser()->CollectLinks(), or
 * through UltraCollectHtmlLinks in one call. A parameterised table covers which tags and
 * attributes give links and in what order, entity decoding, letter case, broken markup, duplicates
 * and pages with no links. Separate tests cover a link parser with no owning parser, deep nesting,
 * releasing a very deep tree on a small stack, and a cap on attributes per tag.
 */
#include "online/web/UltraHtmlParser.h"
#include "support/Watchdog.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// One page and the links expected from it; Name becomes the gtest parameter name through the
// lambda of the instantiation, so each Name must be a unique identifier.
struct TLinkCase {
  const char *Name;
  const char *Html;
  QStringList Expected;
};

class HtmlLinkCollectorTest : public ::testing::TestWithParam<TLinkCase> {};

// Collects twice from one parsed page, so the second expectation checks that CollectLinks replaces
// Links rather than appending to it.
TEST_P(HtmlLinkCollectorTest, CollectsTheLinksInDocumentOrder) {
  TUltraHtmlParser parser;
  // SetHtml must come before CollectLinks, which reads the page held by its owning parser.
  parser.SetHtml(QString::fromUtf8(GetParam().Html));
  parser.LinkParser()->CollectLinks();
  EXPECT_EQ(parser.LinkParser()->Links, GetParam().Expected);
  // A second run gives the same list, not a doubled one.
  parser.LinkParser()->CollectLinks();
  EXPECT_EQ(parser.LinkParser()->Links, GetParam().Expected);
}

// Order is per attribute table, not always markup order: "ImgSrcBeforeLowsrc" lists pic.gif before
// low.gif though lowsrc comes first. In "StrayQuotes" the unquoted value two.mp3" keeps its quote.
// In "ContentMovedOutOfATable", moved.mp3 stays between t.gif and d.gif as in the source.
INSTANTIATE_TEST_SUITE_P(
    Pages, HtmlLinkCollectorTest,
    ::testing::Values(
        TLinkCase{"AnchorWithoutHref", "<a name=top>Top</a>", {}},
        TLinkCase{"EmptyHref", "<a href=\"\">Here</a><a href=b.mp3>B</a>", {"", "b.mp3"}},
        TLinkCase{"ImgSrcBeforeLowsrc",
                  "<img lowsrc=\"low.gif\" src=\"pic.gif\">",
                  {"pic.gif", "low.gif"}},
        TLinkCase{"EveryTagOfTheTable",
                  "<html><head><link href=style.css></head><body background=body.gif>"
                  "<a href=a.mp3>A</a><applet code=Player.class></applet>"
                  "<map name=m><area href=area.html></map><iframe src=frame.html></iframe>"
                  "<form><input type=image src=button.gif></form>"
                  "<table background=table.gif><tr><th background=th.gif>H</th>"
                  "<td background=td.gif>D</td></tr></table></body></html>",
                  {"style.css", "body.gif", "a.mp3", "Player.class", "area.html", "frame.html",
                   "button.gif", "table.gif", "th.gif", "td.gif"}},
        TLinkCase{"FramesOfAFrameset",
                  "<frameset cols=\"50%,50%\"><frame src=left.html><frame src=right.html>"
                  "</frameset>",
                  {"left.html", "right.html"}},
        TLinkCase{"UrlsInScriptOrOnOtherTagsIgnored",
                  "<script>var s = '<a href=\"script.mp3\">';</script>"
                  "<p href=\"para.mp3\" src=\"para.gif\">text http://text.example/t.mp3</p>"
                  "<!-- <a href=comment.mp3> --><a href=real.mp3>Real</a>",
                  {"real.mp3"}},
        TLinkCase{"EntitiesDecoded",
                  "<a href=\"down.asp?id=7&amp;name=%E6%AD%8C&#38;t=&#x41;&lt;\">Song</a>",
                  {"down.asp?id=7&name=%E6%AD%8C&t=A<"}},
        TLinkCase{"UpperCaseNames",
                  "<A HREF=\"UP.MP3\">Up</A><IMG SRC=\"UP.GIF\" LowSrc=\"LOW.GIF\">"
                  "<TABLE BACKGROUND=\"T.GIF\"><TR><Td BackGround=\"D.GIF\">x</TD></TR></TABLE>",
                  {"UP.MP3", "UP.GIF", "LOW.GIF", "T.GIF", "D.GIF"}},
        TLinkCase{"UnclosedTags",
                  "<b><a href=one.mp3>One<p>still one<a href=two.mp3>Two<div><img src=pic.gif>"
                  "<a href='three.mp3'>Three",
                  {"one.mp3", "two.mp3", "pic.gif", "three.mp3"}},
        TLinkCase{"StrayQuotes",
                  "<a href=\"one.mp3\"\">One</a><a href=two.mp3\">Two</a>"
                  "<img src=\"pic.gif\" alt=\"it\"s\">",
                  {"one.mp3", "two.mp3\"", "pic.gif"}},
        TLinkCase{"ContentMovedOutOfATableKeepsItsPlace",
                  "<table background=t.gif><a href=moved.mp3>M</a><tr><td background=d.gif>"
                  "</table><a href=after.mp3>A</a>",
                  {"t.gif", "moved.mp3", "d.gif", "after.mp3"}},
        TLinkCase{"DuplicatesKept", "<a href=x.mp3>1</a><a href=x.mp3>2</a>", {"x.mp3", "x.mp3"}},
        TLinkCase{"NotHtml", "just text, <no tags> & no links", {}}, TLinkCase{"Empty", "", {}}),
    [](const auto &info) { return std::string(info.param.Name); });

// Links is preset to "old" to show that a link parser with no owner still clears its list and
// finds nothing.
TEST(UltraHtmlParserTest, WithoutAnOwnerParserFindsNothing) {
  TUltraHtmlLinkParser lonely;
  lonely.Links = QStringList{"old"};
  lonely.CollectLinks();
  EXPECT_TRUE(lonely.Links.isEmpty());
}

// A page of many levels of tags still gives its links, and tags beyond the nesting the
// parser is given are text, not lost links.
TEST(UltraHtmlParserTest, DeeplyNestedPageKeepsItsLinks) {
  // The top link comes before the nesting, so a collector that gave up on deep pages would still
  // report it; the loop adds 6000 open tags.
  QString html = "<a href=top.mp3>Top</a>";
  for (int i = 0; i < 3000; ++i)
    html += "<div><font color=red>";
  html += "<a href=deep.mp3>Deep</a><table background=deep.gif><tr><td>x</td></tr></table>"
          "<img src=deep.png>";
  EXPECT_EQ(UltraCollectHtmlLinks(html),
            (QStringList{"top.mp3", "deep.mp3", "deep.gif", "deep.png"}));
}

// The tree of a very deep page is released without recursion: here on a thread with a
// small stack, which a recursive release of 20,000 levels would overflow. (Inside an SVG
// picture every tag but a few HTML ones opens a level, TR included.)
TEST(UltraHtmlParserTest, VeryDeepTreeIsReleasedOnASmallStack) {
  // Bounds the test's run time so a hang fails instead of stalling the suite.
  ZydTest::Watchdog watchdog(60s);
  QString html = "<svg>";
  for (int i = 0; i < 20000; ++i)
    html += "<tr>";
  html += "</svg><a href=after.mp3>After</a>";
  QStringList links;
  // The lambda writes links by reference on the worker thread; the main thread reads it only after
  // wait returns.
  std::unique_ptr<QThread> worker(QThread::create([&] { links = UltraCollectHtmlLinks(html); }));
  // The stack size must be set before start to apply; 256 KiB is the small stack the test is
  // about.
  worker->setStackSize(256 * 1024);
  worker->start();
  // With no timeout, wait blocks until the thread has finished and returns true.
  ASSERT_TRUE(worker->wait());
  EXPECT_EQ(links, QStringList{"after.mp3"});
}

// Attributes past the first 128 of a tag are left out; the ones before stay.
TEST(UltraHtmlParserTest, TagWithThousandsOfAttributesKeepsItsFirstOnes) {
  // Each value holds a '>' inside its quotes, so the tag's end is the unquoted '>' after the last
  // attribute.
  QString padding;
  for (int i = 0; i < 5000; ++i)
    padding += QStringLiteral(" data-n%1=\"v>%1\"").arg(i);
  // href=first.mp3 is the first attribute of its tag and is kept; the img's src follows 5000
  // attributes and is dropped, while next.mp3 shows the scan found the img tag's end.
  const QString html = "<a href=first.mp3" + padding + ">1</a><img" + padding +
                       " src=late.gif><a href=next.mp3>2</a>";
  EXPECT_EQ(UltraCollectHtmlLinks(html), (QStringList{"first.mp3", "next.mp3"}));
}

} // namespace
