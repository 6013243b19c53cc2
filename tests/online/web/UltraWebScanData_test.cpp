#include "online/ScanRecorder.h"
#include "online/web/UltraWebScanData.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string_view>

using ZydTest::ScanRecorder;

namespace {

// One scan of a given page (HtmlResult, no URL) under a rule file: the rule set is the
// section [Rules].
struct ScanCase {
  const char *Name;
  const char *Rules;
  const char *Page;
  QStringList Expected;
};

const ScanCase kScanCases[] = {
    {"MarkersMatchInAnyCaseAndTheDatumKeepsThePagesCase",
     R"([Rules]
FieldCount=1
ItemTitle0=0,Song
[ScanItem_Song]
Title=Song
ScanFrom=<td class="song">
ScanTo=</TD>
)",
     R"(<TABLE><TD CLASS="SONG">Hello &amp; World</td></TABLE>)",
     {"data:Song=Hello & World", "complete"}},

    {"SkipFirstOpensTheDatumWhereTheTextStands",
     R"([Rules]
FieldCount=1
ItemTitle0=0,Cell
[ScanItem_Cell]
Title=Cell
ScanFirst=<tr>
ScanFrom=@@@skipfirst@@@
ScanTo=</tr>
)",
     "x<tr>abc</tr>",
     {"data:Cell=abc", "complete"}},

    {"EscapesInMarkers",
     R"([Rules]
FieldCount=1
ItemTitle0=0,Name
[ScanItem_Name]
Title=Name
ScanFrom=\tname\:\\
ScanTo=\r\n
)",
     "junk\tname:\\Bob Smith\r\nend",
     {"data:Name=Bob Smith", "complete"}},

    {"AllEmptyMarkersReportAnEmptyDatumWithDataCalled",
     R"([Rules]
FieldCount=1
ItemTitle0=0,Empty
[ScanItem_Empty]
Title=Empty
)",
     "<p>page</p>",
     {"data:Empty=", "complete"}},

    {"AllEmptyMarkersReportNothingWithoutDataCalled",
     R"([Rules]
FieldCount=1
ItemTitle0=0,Empty
[ScanItem_Empty]
Title=Empty
DataCalled=0
)",
     "<p>page</p>",
     {"error:Cannot do collect!"}},

    {"MissingScanFirstReportsNothingEvenWithDataCalled",
     R"([Rules]
FieldCount=1
ItemTitle0=0,A
[ScanItem_A]
Title=A
ScanFirst=<missing>
ScanFrom=<p>
ScanTo=</p>
)",
     "<p>page</p>",
     {"error:Cannot do collect!"}},

    {"MissingScanFromReportsAnEmptyDatumWithDataCalled",
     R"([Rules]
FieldCount=1
ItemTitle0=0,A
[ScanItem_A]
Title=A
ScanFrom=<missing>
ScanTo=</p>
)",
     "<p>page</p>",
     {"data:A=", "complete"}},

    {"UnclosedTopLevelRuleEndsThePage",
     R"([Rules]
FieldCount=3
ItemTitle0=0,C
ItemTitle1=0,A
ItemTitle2=0,B
[ScanItem_C]
Title=C
ScanFrom=<c>
ScanTo=</c>
[ScanItem_A]
Title=A
ScanFrom=<a>
ScanTo=</a>
[ScanItem_B]
Title=B
ScanFrom=<b>
ScanTo=</b>
)",
     "<c>1</c><a>never closed <b>2</b>",
     {"data:C=1", "complete"}},

    // The row's opening marker is finally missing: with DataCalled (the rule file's
    // default) that reports the row once more, empty, and the walk goes on.
    {"LoopedRowReportsItsChildrenPerRowInPageOrder",
     R"([Rules]
StartScanItemTitle=song
EndScanItemTitle=Artist
FieldCount=4
ItemTitle0=0,Row
ItemTitle1=1,SongTitle
ItemTitle2=1,ArtistTitle
ItemTitle3=0,Next
[ScanItem_Row]
Title=Row
ScanFrom=<tr
ScanTo=>
Options=[wsiLooped]
[ScanItem_SongTitle]
Title=Song
ScanFrom=<td class=s>
ScanTo=</td>
[ScanItem_ArtistTitle]
Title=Artist
ScanFrom=<td class=a>
ScanTo=</td>
[ScanItem_Next]
Title=Next
ScanFrom=<a class=next href="
ScanTo="
)",
     R"(<table><tr id=1><td class=s>One</td><td class=a>Ann</td></tr>
<tr id=2><td class=s>Two</td><td class=a>Bob</td></tr></table>
<a class=next href="/page2">next</a>)",
     {"data:Row=id=1", "start:Song", "data:Song=One", "data:Artist=Ann", "end:Artist",
      "data:Row=id=2", "start:Song", "data:Song=Two", "data:Artist=Bob", "end:Artist",
      "data:Row=", "data:Next=/page2", "complete"}},

    // "x" takes the level expected under Row (1), so Cell is Row's child and is read per row;
    // as a top-level rule it would be read once, after all rows.
    {"NonNumericLevelTakesTheLevelExpectedAtItsDepth",
     R"([Rules]
FieldCount=2
ItemTitle0=0,Row
ItemTitle1=x,Cell
[ScanItem_Row]
Title=Row
ScanFrom=<tr
ScanTo=>
Options=wsiLooped
DataCalled=0
[ScanItem_Cell]
Title=Cell
ScanFrom=<td>
ScanTo=</td>
)",
     "<tr><td>A</td></tr><tr><td>B</td></tr>",
     {"data:Row=", "data:Cell=A", "data:Row=", "data:Cell=B", "complete"}},

    {"MissingRuleSectionEndsTheBuild",
     R"([Rules]
FieldCount=3
ItemTitle0=0,A
ItemTitle1=0,Ghost
ItemTitle2=0,B
[ScanItem_A]
Title=A
ScanFrom=<a>
ScanTo=</a>
[ScanItem_B]
Title=B
ScanFrom=<b>
ScanTo=</b>
)",
     "<a>1</a><b>2</b>",
     {"data:A=1", "complete"}},

    {"IncludeScanFromWithAnEmptyScanFromPrefixesScanFirst",
     R"([Rules]
FieldCount=1
ItemTitle0=0,Bold
[ScanItem_Bold]
Title=Bold
ScanFirst=<b>
ScanTo=</b>
Options=[wsiIncludeScanFrom]
)",
     "x<b>bold</b>",
     {"data:Bold=<b>bold", "complete"}},

    {"TagsAreStrippedAndBlanksCollapsed",
     R"([Rules]
FieldCount=1
ItemTitle0=0,T
[ScanItem_T]
Title=T
ScanFrom=[
ScanTo=]
Options=[wsiClearResultTags]
)",
     "[a  <b>x</b>\r\n y]",
     {"data:T=a x y", "complete"}},

    {"NothingFoundCannotCollect",
     R"([Rules]
FieldCount=1
ItemTitle0=0,A
[ScanItem_A]
Title=A
ScanFrom=<a>
ScanTo=</a>
DataCalled=0
)",
     "<p>no anchor</p>",
     {"error:Cannot do collect!"}},

    {"NoRulesMeansScanItemsNotFound",
     "[Rules]\nFieldCount=0\n",
     "<p>page</p>",
     {"error:scan items not found!"}},

    {"NeitherUrlNorPageIsInvalid",
     R"([Rules]
FieldCount=1
ItemTitle0=0,A
[ScanItem_A]
Title=A
)",
     "",
     {"error:url is invalid!"}},
};

const ScanCase &CaseNamed(std::string_view name) {
  for (const ScanCase &c : kScanCases)
    if (name == c.Name)
      return c;
  throw std::invalid_argument("no such case");
}

class UltraWebScanDataScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(UltraWebScanDataScan, ReportsWhatTheRulesCutFromThePage) {
  const ScanCase &c = GetParam();
  TUltraWebScanData scan;
  ScanRecorder got(scan);
  ASSERT_TRUE(got.LoadRules(c.Rules));
  scan.HtmlResult = QString::fromUtf8(c.Page);
  scan.Start();
  ASSERT_TRUE(got.WaitForEnd());
  EXPECT_EQ(got.Log, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, UltraWebScanDataScan, ::testing::ValuesIn(kScanCases),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(UltraWebScanData, ReportedRulesCarryTheScansStamp) {
  TUltraWebScanData scan;
  ScanRecorder got(scan);
  const ScanCase &c = CaseNamed("MarkersMatchInAnyCaseAndTheDatumKeepsThePagesCase");
  ASSERT_TRUE(got.LoadRules(c.Rules));
  const QDateTime stamp(QDate(2024, 5, 6), QTime(7, 8, 9));
  scan.SetVerifyId(stamp);
  scan.HtmlResult = QString::fromUtf8(c.Page);
  scan.Start();
  ASSERT_TRUE(got.WaitForEnd());
  EXPECT_EQ(scan.Items()->VerifyId, stamp);
  EXPECT_EQ(scan.Items()->GetChild(0)->VerifyId, stamp);
}

TEST(UltraWebScanData, StopInsideAHandlerEndsTheWalk) {
  TUltraWebScanData scan;
  ScanRecorder got(scan);
  const ScanCase &c = CaseNamed("LoopedRowReportsItsChildrenPerRowInPageOrder");
  ASSERT_TRUE(got.LoadRules(c.Rules));
  scan.HtmlResult = QString::fromUtf8(c.Page);
  got.AfterMessage = [&] {
    if (got.Log.back() == QLatin1String("data:Song=One"))
      scan.Stop();
  };
  scan.Start();
  ScanRecorder::Settle(50);
  // Stop reports "Scan Stoped!" (the scanner was scanning); the walk ends after the rule
  // being reported, and the completion comes for what was reported.
  EXPECT_EQ(got.Log, QStringList({"data:Row=id=1", "start:Song", "data:Song=One",
                                  "error:Scan Stoped!", "complete", "complete"}));
  EXPECT_FALSE(scan.Scanning());
}

TEST(UltraWebScanData, LoadScanRulesRefusesWhatIsNoRuleSet) {
  TUltraWebScanData scan;
  EXPECT_FALSE(scan.LoadScanRules(nullptr, QStringLiteral("Rules")));
  ZydTest::TempDir dir;
  ZydTest::WriteAll(dir.File("r.ini"), "[Other]\nFieldCount=1\n");
  TUltraRegIniFile store;
  store.SetPath(dir.File("r.ini"));
  EXPECT_FALSE(scan.LoadScanRules(&store, QString()));
  EXPECT_FALSE(scan.LoadScanRules(&store, QStringLiteral("Rules")));
  EXPECT_EQ(scan.Items()->Count(), 0);
}

TEST(UltraWebScanData, GetMethodComesFromTheRuleSet) {
  TUltraWebScanData scan;
  ScanRecorder got(scan);
  ASSERT_TRUE(got.LoadRules("[Rules]\nWebGetMethod=ugmWebCopy\n"));
  EXPECT_EQ(scan.GetMethod, ugmWebCopy);
  ASSERT_TRUE(got.LoadRules("[Rules]\nFieldCount=0\n"));
  EXPECT_EQ(scan.GetMethod, ugmHttp);
}

} // namespace
