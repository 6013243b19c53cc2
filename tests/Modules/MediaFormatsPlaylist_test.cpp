// Playlists and CUE sheets read through the media-formats module: every playlist format
// of the table, the encodings of older Chinese systems, and relative entries.
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace ZydTest;

namespace {

class MediaFormatsPlaylist : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterMediaFormatsModule();
    formats_ = Platform::CreateModuleAs<IVynFormats>(VynFormatsProgId);
    ASSERT_TRUE(formats_);
  }
  // Load writes the bytes into the temporary folder, opens the file and requires a playlist tag.
  // It then checks that Open alone leaves the entries unloaded and that LoadPlaylist loads them.
  // It returns the item paths in playlist order. A file that gives no playlist tag records a
  // failure and returns an empty list, so the test goes on.
  QStringList Load(const QString &name, const QByteArray &bytes) {
    const QString path = dir_.File(name);
    EXPECT_TRUE(WriteAll(path, bytes));
    // The lock object lives until Load returns, so the open, the load and every item read happen
    // while it is held.
    TVynFormatsLock lock(*formats_);
    formats_->Open(path);
    auto tag = formats_->GetTag();
    if (!tag || !tag->IsPlaylist()) {
      ADD_FAILURE() << name.toStdString() << " is not a playlist";
      return {};
    }
    EXPECT_FALSE(tag->PlaylistLoaded());
    EXPECT_TRUE(tag->LoadPlaylist(path));
    EXPECT_TRUE(tag->PlaylistLoaded());
    QStringList paths;
    for (int i = 0; i < tag->PlaylistCount(); ++i)
      paths.append(tag->PlaylistItem(i)->Path());
    return paths;
  }
  // In builds the absolute path an entry should resolve to. cleanPath folds "." and ".." steps, so
  // In("../up.mp3") names a file in the folder above the temporary one.
  QString In(const QString &relative) const {
    return QDir::cleanPath(dir_.Path() + '/' + relative);
  }

  TempDir dir_;
  std::shared_ptr<IVynFormats> formats_;
};

} // namespace

TEST_F(MediaFormatsPlaylist, M3uEntriesResolveAgainstThePlaylistFolder) {
  const QStringList entries = Load("list.m3u", "#EXTM3U\r\n"
                                               "#EXTINF:123,Artist - Title\r\n"
                                               "one.mp3\r\n"
                                               "\r\n"
                                               "sub\\two.wma\r\n"
                                               "  ../up.mp3  \r\n"
                                               "/music/abs.mp3\r\n"
                                               "http://example.com/s.mp3?x=1\r\n"
                                               "file:///music/url%20name.ogg\r\n"
                                               "file://LocalHost/music/local.mp3\r\n");
  EXPECT_EQ(entries, (QStringList{In("one.mp3"), In("sub/two.wma"), In("../up.mp3"),
                                  "/music/abs.mp3", "http://example.com/s.mp3?x=1",
                                  "/music/url name.ogg", "/music/local.mp3"}));
}

// The same relative name in four encodings: UTF-8 with a byte order mark, UTF-8 without one, GBK
// and UTF-16 with a mark. Each must give one identical entry.
TEST_F(MediaFormatsPlaylist, EncodingsAreDetected) {
  const QString name = QString::fromUtf8("歌曲/月亮.mp3");
  const QStringList expected{In(name)};
  EXPECT_EQ(Load("bom.m3u8", "\xEF\xBB\xBF" + name.toUtf8() + "\n"), expected);
  EXPECT_EQ(Load("plain.m3u8", name.toUtf8() + "\n"), expected);
  EXPECT_EQ(Load("gbk.m3u", ToGbk(name) + "\r\n"), expected);
  // FF FE is the little-endian UTF-16 byte order mark. The length is passed so that exactly those
  // two bytes are taken.
  QByteArray utf16("\xFF\xFE", 2);
  const QString text = name + "\r\n";
  // utf16() gives 16-bit units in host byte order, appended as text.size() * 2 raw bytes. This
  // matches the FF FE mark on a little-endian machine.
  utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
  EXPECT_EQ(Load("utf16.m3u", utf16), expected);
}

// PLS: File2 comes before a lowercase "file1", yet the order follows the entry numbers, and the
// Title and Version keys give no entry. WPL: "&amp;" is decoded and backslashes become slashes.
// ASX: element and attribute names match in any case, a bare "&" inside an attribute is kept and
// "&amp;" is decoded. RAM: "#" lines are skipped and nothing after "--stop--" is read, so c.rm is
// absent.
TEST_F(MediaFormatsPlaylist, EveryPlaylistFormatGivesItsEntriesInOrder) {
  struct Case {
    const char *name;
    QByteArray bytes;
  } cases[] = {
      {"a.pls", "[playlist]\nNumberOfEntries=2\nFile2=b.mp3\nTitle1=First\nfile1=a.mp3\n"
                "Version=2\n"},
      {"a.wpl", "<?wpl version=\"1.0\"?><smil><head><title>x</title></head><body><seq>"
                "<media src=\"a.mp3\"/><media src=\"..\\music\\b &amp; c.mp3\" tid=\"{1}\"/>"
                "</seq></body></smil>"},
      {"a.asx", "<ASX Version=\"3.0\"><Entry><Ref HREF=\"a.mp3\"/></Entry>"
                "<ENTRY><REF href=\"mms://host/b.wma?id=1&key=2&amp;x=3\"/></ENTRY></ASX>"},
      {"a.ram", "# comment\nrtsp://host/a.rm\npnm://host/b.ra\n--stop--\nhttp://host/c.rm\n"},
  };
  const QStringList expected[] = {
      {In("a.mp3"), In("b.mp3")},
      {In("a.mp3"), In("../music/b & c.mp3")},
      {In("a.mp3"), "mms://host/b.wma?id=1&key=2&x=3"},
      {"rtsp://host/a.rm", "pnm://host/b.ra"},
  };
  // Streaming the case name after each check tells which format failed.
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(Load(cases[i].name, cases[i].bytes), expected[i]) << cases[i].name;
}

// A truncated ASX keeps the entry that was complete and drops the cut one. An empty PLS loads
// successfully, since Load expects LoadPlaylist to succeed, but it has no items.
TEST_F(MediaFormatsPlaylist, BrokenPlaylistsGiveWhatCouldBeRead) {
  EXPECT_EQ(Load("broken.asx", "<asx><entry><ref href=\"a.mp3\"/></entry><entry><ref href="),
            QStringList{In("a.mp3")});
  EXPECT_TRUE(Load("empty.pls", "").isEmpty());

  // The empty playlist is reopened outside Load. A failed load of a missing file must leave the
  // tag unloaded with a count of zero, and reading item 0 then throws.
  formats_->Open(dir_.File("empty.pls"));
  auto tag = formats_->GetTag();
  ASSERT_TRUE(tag);
  EXPECT_FALSE(tag->LoadPlaylist(dir_.File("missing.pls")));
  EXPECT_FALSE(tag->PlaylistLoaded());
  EXPECT_EQ(tag->PlaylistCount(), 0);
  EXPECT_THROW(tag->PlaylistItem(0), EUltraException);
}

namespace {
// start and end are in milliseconds.
struct ExpectedTrack {
  QString title, performer;
  int start, end;
};
} // namespace

// CUE times are mm:ss:ff with 75 frames to a second. 00:01:30 gives 1000 + 30 * 1000 / 75 = 1400,
// and 00:02:74 gives 2000 + 74 * 1000 / 75 = 2986.67, kept as 2986. Track 2 starts at its INDEX
// 01, not at INDEX 00 (1000 ms), and track 1 ends there. Track 3 has no INDEX and is dropped, so
// track 2 ends where track 4 starts. Track 1 does not take on the sheet's PERFORMER.
TEST_F(MediaFormatsPlaylist, GbkCueSheetGivesTracksWithTimes) {
  // A 3-second WAV lets the last track end at the file's length. "disc\album.wav" in the sheet
  // must resolve to this file.
  ASSERT_TRUE(MakeMediaFile(dir_.File("disc/album.wav"), MediaKind::Wav, 3));
  const QString sheet = QString::fromUtf8("REM GENRE Pop\r\n"
                                          "PERFORMER \"邓丽君\"\r\n"
                                          "TITLE \"淡淡幽情\"\r\n"
                                          "FILE \"disc\\album.wav\" WAVE\r\n"
                                          "  TRACK 01 AUDIO\r\n"
                                          "    TITLE \"独上西楼\"\r\n"
                                          "    INDEX 01 00:00:00\r\n"
                                          "  TRACK 02 AUDIO\r\n"
                                          "    TITLE \"但愿人长久\"\r\n"
                                          "    PERFORMER \"王菲\"\r\n"
                                          "    INDEX 00 00:01:00\r\n"
                                          "    INDEX 01 00:01:30\r\n"
                                          "  TRACK 03 AUDIO\r\n"
                                          "    TITLE No Index\r\n"
                                          "  TRACK 04 AUDIO\r\n"
                                          "    TITLE Last Song\r\n"
                                          "    INDEX 01 00:02:74\r\n");
  const QString path = dir_.File("album.cue");
  ASSERT_TRUE(WriteAll(path, ToGbk(sheet)));

  // SetFileName reads and parses the sheet. Its title, performer, audio file and tracks are read
  // back afterwards.
  auto cue = formats_->GetCueSheet();
  cue->SetFileName(path);
  EXPECT_EQ(cue->Title(), QString::fromUtf8("淡淡幽情"));
  EXPECT_EQ(cue->Performer(), QString::fromUtf8("邓丽君"));
  EXPECT_EQ(cue->AudioFile(), In("disc/album.wav"));
  auto tracks = cue->Tracks();
  const ExpectedTrack expected[] = {
      {QString::fromUtf8("独上西楼"), "", 0, 1400},
      {QString::fromUtf8("但愿人长久"), QString::fromUtf8("王菲"), 1400, 2986},
      {"Last Song", "", 2986, 3000}, // to the end of the 3-second file
  };
  // Three tracks come back, not four, because track 3 has no INDEX 01.
  ASSERT_EQ(tracks->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    auto track = tracks->Item(i);
    EXPECT_EQ(track->Title(), expected[i].title) << i;
    EXPECT_EQ(track->Performer(), expected[i].performer) << i;
    EXPECT_EQ(track->Start(), expected[i].start) << i;
    // Only the last track's end comes from the decoded length of the audio file, so only it is
    // given a 30 ms tolerance.
    EXPECT_NEAR(track->End(), expected[i].end, i == 2 ? 30 : 0) << i;
  }
  // An index past the last track throws instead of returning nothing.
  EXPECT_THROW(tracks->Item(3), EUltraException);
}

TEST_F(MediaFormatsPlaylist, CueSheetEdgeCases) {
  // UTF-8 with a mark, unquoted file name with blanks, a missing audio file, a second FILE.
  const QString path = dir_.File("b.cue");
  ASSERT_TRUE(WriteAll(path, "\xEF\xBB\xBFTITLE Plain Title\n"
                             "FILE my album.ape WAVE\n"
                             "TRACK 01 AUDIO\nINDEX 01 01:02:03\n"
                             "TRACK 02 AUDIO\nINDEX 01 00:99:00\n"
                             "FILE other.ape WAVE\n"
                             "TRACK 03 AUDIO\nINDEX 01 00:00:00\n"));
  auto cue = formats_->GetCueSheet();
  cue->SetFileName(path);
  EXPECT_EQ(cue->Title(), "Plain Title");
  EXPECT_EQ(cue->AudioFile(), In("my album.ape"));
  auto tracks = cue->Tracks();
  ASSERT_EQ(tracks->Count(), 1); // the bad index drops track 2; track 3 is in another file
  // 01:02:03 is 62000 + 3 * 1000 / 75 = 62040 ms.
  EXPECT_EQ(tracks->Item(0)->Start(), 62040);
  // No later track of the same FILE remains and "my album.ape" does not exist, so there is no
  // length to end at and the end is 0.
  EXPECT_EQ(tracks->Item(0)->End(), 0);

  // A failed SetFileName throws and also clears the tracks left from b.cue.
  EXPECT_THROW(cue->SetFileName(dir_.File("missing.cue")), EUltraException);
  EXPECT_EQ(cue->Tracks()->Count(), 0);
}

// Tabs must separate keywords and fields just as spaces do, including mixed forms such as "INDEX
// 01\t00:03:00".
TEST_F(MediaFormatsPlaylist, CueFieldsSeparatedByTabsAreRead) {
  const QString path = dir_.File("tabs.cue");
  ASSERT_TRUE(WriteAll(path, "TITLE\t\"Tabbed\"\r\n"
                             "FILE\t\"album.wav\"\tWAVE\r\n"
                             "\tTRACK\t01\tAUDIO\r\n"
                             "\t\tTITLE\t\"One\"\r\n"
                             "\t\tINDEX\t01\t00:00:00\r\n"
                             "\tTRACK 02 AUDIO\r\n"
                             "\t\tTITLE \"Two\"\r\n"
                             "\t\tINDEX 01\t00:03:00\r\n"));
  auto cue = formats_->GetCueSheet();
  cue->SetFileName(path);
  EXPECT_EQ(cue->Title(), "Tabbed");
  EXPECT_EQ(cue->AudioFile(), In("album.wav"));
  auto tracks = cue->Tracks();
  ASSERT_EQ(tracks->Count(), 2);
  EXPECT_EQ(tracks->Item(0)->Title(), "One");
  // Track 1 ends at track 2's INDEX 01, 00:03:00, which is 3000 ms. Track 2's end is not checked
  // because album.wav does not exist.
  EXPECT_EQ(tracks->Item(0)->End(), 3000);
  EXPECT_EQ(tracks->Item(1)->Title(), "Two");
  EXPECT_EQ(tracks->Item(1)->Start(), 3000);
}
