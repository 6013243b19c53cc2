#include "online/web/UltraWebUtils.h"

#include <gtest/gtest.h>

namespace {

struct TSplitCase {
  const char *Name;
  const char *Url;
  const char *CurrentPath;
  TUltraUrlParts Expected;
};

class SplitUrlTest : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(SplitUrlTest, GivesEveryPart) {
  const TSplitCase &c = GetParam();
  const TUltraUrlParts parts =
      TUltraWebUtils::SplitUrl(QString::fromUtf8(c.Url), QString::fromUtf8(c.CurrentPath));
  EXPECT_EQ(parts.Proto, c.Expected.Proto);
  EXPECT_EQ(parts.User, c.Expected.User);
  EXPECT_EQ(parts.Password, c.Expected.Password);
  EXPECT_EQ(parts.Host, c.Expected.Host);
  EXPECT_EQ(parts.Port, c.Expected.Port);
  EXPECT_EQ(parts.Path, c.Expected.Path);
}

// Expected: Proto, User, Password, Host, Port, Path.
INSTANTIATE_TEST_SUITE_P(
    Urls, SplitUrlTest,
    ::testing::Values(
        TSplitCase{"UserPasswordHostPort",
                   "ftp://fan:secret@music.example:2121/pub/a.mp3?x=1",
                   "",
                   {"ftp", "fan", "secret", "music.example", "2121", "/pub/a.mp3?x=1"}},
        TSplitCase{"QueryRightAfterHost",
                   "http://music.example?song=1",
                   "",
                   {"http", "", "", "music.example", "", "?song=1"}},
        TSplitCase{"UserWithoutPassword",
                   "http://fan@music.example:81/",
                   "",
                   {"http", "fan", "", "music.example", "81", "/"}},
        TSplitCase{
            "HostOnly", "http://music.example", "", {"http", "", "", "music.example", "", ""}},
        TSplitCase{"Https",
                   "https://secure.example/a/b.mp3",
                   "",
                   {"https", "", "", "secure.example", "", "/a/b.mp3"}},
        TSplitCase{"NoScheme",
                   "www.music.example/songs/a.mp3",
                   "",
                   {"", "", "", "www.music.example", "", "/songs/a.mp3"}},
        TSplitCase{"NoSchemeWithPort",
                   "music.example:8080?q=a/b",
                   "",
                   {"", "", "", "music.example", "8080", "?q=a/b"}},
        // An upper-case letter before "://" is no scheme: split from the first character.
        TSplitCase{"UpperCaseScheme",
                   "FTP://music.example/a.mp3",
                   "",
                   {"http", "", "", "FTP", "", "//music.example/a.mp3"}},
        TSplitCase{"AbsolutePath",
                   "/songs/a.mp3?id=2",
                   "/old/page.html",
                   {"http", "", "", "", "", "/songs/a.mp3?id=2"}},
        TSplitCase{"HttpRelative", "http:song.mp3", "", {"http", "", "", "", "", "song.mp3"}},
        TSplitCase{"Mailto",
                   "mailto:fan@music.example",
                   "",
                   {"mailto", "fan", "", "music.example", "", ""}},
        TSplitCase{"Empty", "", "/a/page.html", {}},
        TSplitCase{"SameFolder",
                   "./b.mp3",
                   "/music/list/page.html",
                   {"", "", "", "", "", "/music/list/b.mp3"}},
        TSplitCase{"TwoStepsUpFromThreeDeep",
                   "../../song.mp3",
                   "/a/b/c/page.html",
                   {"", "", "", "", "", "/a/song.mp3"}},
        TSplitCase{
            "OneStepUp", "../song.mp3", "/a/b/c/page.html", {"", "", "", "", "", "/a/b/song.mp3"}},
        TSplitCase{"StepsNeverAboveRoot",
                   "../../../../song.mp3",
                   "/a/page.html",
                   {"", "", "", "", "", "/song.mp3"}},
        TSplitCase{
            "PageWithoutFolder", "../song.mp3", "page.html", {"", "", "", "", "", "/song.mp3"}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(UltraWebUtilsTest, IsWebUrl) {
  struct {
    const char *Text;
    bool Expected;
  } cases[] = {{"http://music.example/a.mp3", true},
               {"HTTP://MUSIC.EXAMPLE", true},
               {"https://secure.example/a.mp3", true},
               {"HtTpS://secure.example", true},
               {"www.music.example", true},
               {"WWW.MUSIC.EXAMPLE", true},
               {"mms://stream.example/a", true},
               {"RTSP://stream.example/a", true},
               {"ftp://files.example/a.mp3", false},
               {"/songs/a.mp3", false},
               {"songs/a.mp3", false},
               {"httpx://music.example", false},
               {"", false}};
  for (const auto &c : cases)
    EXPECT_EQ(TUltraWebUtils::IsWebUrl(QString::fromUtf8(c.Text)), c.Expected) << c.Text;
}

TEST(UltraWebUtilsTest, FindOccurrence) {
  struct {
    const char *Sub, *Text;
    int Count, Expected;
  } cases[] = {{"/", "/a/b/c", 1, 1}, {"/", "/a/b/c", 2, 3}, {"/", "/a/b/c", -1, 5},
               {"/", "/a/b", 5, 7},   {"x", "/a/b", -1, 0},  {"/", "/a/b", 0, 0},
               {"aa", "aaaa", 2, 3},  {"aa", "aaaaa", 3, 6}, {"", "abc", 1, 4},
               {"", "abc", -1, 0}};
  for (const auto &c : cases)
    EXPECT_EQ(TUltraWebUtils::FindOccurrence(c.Sub, c.Text, c.Count), c.Expected)
        << c.Sub << " in " << c.Text << " #" << c.Count;
}

TEST(UltraWebUtilsTest, SplitQuery) {
  struct {
    const char *Url;
    bool Expected;
    const char *Base;
    QStringList Names, Values;
  } cases[] = {
      {"http://h.example/s.asp?key=a&page=&flag",
       true,
       "http://h.example/s.asp",
       {"key", "page", "flag"},
       {"a", "", ""}},
      {"http://h.example/s.asp?", true, "http://h.example/s.asp", {}, {}},
      {"s?k=v=w&&x=1", true, "s", {"k", "", "x"}, {"v=w", "", "1"}},
      {"http://h.example/s.asp", false, "", {}, {}},
  };
  for (const auto &c : cases) {
    QString base = "stale";
    QStringList names{"kept"}, values{"kept"};
    EXPECT_EQ(TUltraWebUtils::SplitQuery(c.Url, base, names, values), c.Expected) << c.Url;
    EXPECT_EQ(base, c.Base) << c.Url;
    EXPECT_EQ(names, QStringList{"kept"} + c.Names) << c.Url;
    EXPECT_EQ(values, QStringList{"kept"} + c.Values) << c.Url;
  }
}

} // namespace
