// The media-formats module's stateless tag calls on real media files made by ffmpeg:
// values read and changes written per format, missing and damaged files, files left
// closed, and reads on two threads at once.
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/Media/VynSongType.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

using namespace ZydTest;
using namespace std::chrono_literals;

namespace {

// Each test gets its own registered module instance and its own temp folder for media files.
class MediaFormatsFileTags : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterMediaFormatsModule();
    formats_ = Platform::CreateModuleAs<IVynFormats>(VynFormatsProgId);
    // An ASSERT in SetUp stops the test before any use of a null formats_.
    ASSERT_TRUE(formats_);
  }
  // Kind Wav with Ape set stands for the hand-made Monkey's Audio file.
  QString Media(const QString &name, MediaKind kind, bool ape = false) {
    const QString path = dir_.File(name);
    const bool made = ape ? WriteAll(path, MinimalApeFile()) : MakeMediaFile(path, kind);
    // A failure is recorded but the path is still returned, so the test goes on and fails at the
    // read instead of crashing.
    if (!made)
      ADD_FAILURE() << "could not write " << name.toStdString();
    return path;
  }
  TempDir dir_;
  std::shared_ptr<IVynFormats> formats_;
};

// songType and realFormat are the values ReadFileTags must report; a realFormat of -1 marks a file
// with no format of the table.
struct FormatCase {
  const char *name;
  const char *file;
  MediaKind kind;
  bool ape;
  int songType, realFormat;
  bool hasVideo;
};

class MediaFormatsFileTagsFormats : public MediaFormatsFileTags,
                                    public ::testing::WithParamInterface<FormatCase> {};

} // namespace

TEST_P(MediaFormatsFileTagsFormats, ChangesWrittenAreReadBackAndUnchangedFieldsStay) {
  const FormatCase &c = GetParam();
  // The Opus file is named .bin yet must come out as mafOgg, so the result cannot rest on the
  // extension alone.
  const QString path = Media(c.file, c.kind, c.ape);
  TVynTagChanges all;
  all.Title = QString::fromUtf8("月亮代表我的心");
  all.Artist = QString::fromUtf8("Émile Teng");
  all.Album = QString::fromUtf8("Café Nights");
  all.Genre = "Pop";
  all.Year = "1977";
  formats_->WriteFileTags(path, all);
  TVynTagChanges album;
  album.Album = "Second Album";
  // Only Album is set in this second change, so the other four fields must keep the values from
  // the first write.
  formats_->WriteFileTags(path, album);

  const TVynFileTags tags = formats_->ReadFileTags(path);
  EXPECT_TRUE(tags.HasTags);
  EXPECT_FALSE(tags.IsPlaylist);
  EXPECT_EQ(tags.SongType, c.songType);
  EXPECT_EQ(tags.RealFormat, c.realFormat);
  EXPECT_EQ(tags.HasVideo, c.hasVideo);
  EXPECT_NEAR(tags.Length, 1000, 150);
  EXPECT_EQ(tags.Title, QString::fromUtf8("月亮代表我的心"));
  EXPECT_EQ(tags.Artist, QString::fromUtf8("Émile Teng"));
  EXPECT_EQ(tags.Album, "Second Album");
  EXPECT_EQ(tags.Genre, "Pop");
  EXPECT_EQ(tags.Year, "1977");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, MediaFormatsFileTagsFormats,
    ::testing::Values(FormatCase{"Mp3", "a.mp3", MediaKind::Mp3, false, mafMP3, mafMP3, false},
                      FormatCase{"Wma", "a.wma", MediaKind::Wma, false, mafWMA, mafWMA, false},
                      FormatCase{"Wmv", "a.wmv", MediaKind::Wmv, false, mafWMV, mafWMV, true},
                      FormatCase{"Ogg", "a.ogg", MediaKind::Ogg, false, mafOgg, mafOgg, false},
                      FormatCase{"Opus", "a.opus.bin", MediaKind::Opus, false, mafOgg, mafOgg,
                                 false},
                      // No format of the table: the first one stands in.
                      FormatCase{"Flac", "a.flac", MediaKind::Flac, false, mafMP3, -1, false},
                      FormatCase{"M4a", "a.m4a", MediaKind::M4a, false, mafMP3, -1, false},
                      FormatCase{"Wav", "a.wav", MediaKind::Wav, false, mafWAV, mafWAV, false},
                      FormatCase{"Ape", "a.ape", MediaKind::Wav, true, mafAPE, mafAPE, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Cover pictures make ID3v2 tags longer than the sniffer's first look at a file.
TEST_F(MediaFormatsFileTags, TagLongerThanTheFirstLookIsSkippedAndReadWhole) {
  const QString path = Media("big.mp3", MediaKind::Mp3);
  TVynTagChanges changes;
  // 150001 characters push the tag past 150000 bytes; the ASSERT below checks that the file really
  // grew, so the long-tag path is exercised.
  changes.Album = QString(150000, 'a') + "z";
  changes.Title = "Big";
  formats_->WriteFileTags(path, changes);
  ASSERT_GT(QFileInfo(path).size(), 150000);

  const TVynFileTags tags = formats_->ReadFileTags(path);
  EXPECT_EQ(tags.RealFormat, mafMP3);
  EXPECT_EQ(tags.Album, *changes.Album);
  EXPECT_EQ(tags.Title, "Big");
  EXPECT_NEAR(tags.Length, 1000, 150);
}

// A file's own tags are outside text, as a web page's titles are: a direction override or a
// control in them reaches no window, file name or library; the marks, which place a Hebrew
// or Arabic title's punctuation, stay. The same for each kind of tag (ID3v2, Vorbis comment,
// MP4 atoms).
TEST_F(MediaFormatsFileTags, DirectionOverridesAndControlsInATagGoAndTheMarksStay) {
  const QString title = QString::fromUtf16(u"TAG\u202egnp.evil\u202c end");
  const QString artist = QString::fromUtf16(u"\u2067Lanterns\u2069\tand\x01 Co");
  const QString album = QString::fromUtf16(u"\u05e9\u05dc\u05d5\u05dd!\u200f");
  for (const auto &[name, kind] :
       {std::pair{"tags.mp3", MediaKind::Mp3}, std::pair{"tags.ogg", MediaKind::Ogg},
        std::pair{"tags.m4a", MediaKind::M4a}}) {
    // Labels any failure with the file being checked.
    SCOPED_TRACE(name);
    ASSERT_TRUE(MakeMediaTree(
        dir_.Path(),
        {{.Path = name, .Kind = kind, .Title = title, .Artist = artist, .Album = album}}));
    const TVynFileTags tags = formats_->ReadFileTags(dir_.File(name));
    ASSERT_TRUE(tags.HasTags);
    // Both direction characters are dropped from the title; in the artist the tab becomes a space,
    // \x01 goes, and the isolate marks go.
    EXPECT_EQ(tags.Title, "TAGgnp.evil end");
    EXPECT_EQ(tags.Artist, "Lanterns and Co");
    // The album, with its Hebrew letters and trailing mark, must come back unchanged.
    EXPECT_EQ(tags.Album, album);
  }
}

TEST_F(MediaFormatsFileTags, MissingDamagedAndPlaylistFilesGiveNoTagsAndAreNotWritten) {
  const QByteArray mp3 = ReadAll(Media("good.mp3", MediaKind::Mp3));
  // The bytes are derived from the index, so every run sees the same damaged content.
  QByteArray garbage(40000, '\0');
  for (int i = 0; i < garbage.size(); ++i)
    garbage[i] = static_cast<char>((i * 7919) >> 3);
  struct Case {
    const char *name;
    std::optional<QByteArray> bytes; // none: the file is missing
    int songType, realFormat;
    bool playlist;
  } cases[] = {
      {"missing.mp3", std::nullopt, mafMP3, -1, false},
      {"garbage.mp3", garbage, mafMP3, -1, false},
      {"cut-id3.mp3", mp3.left(20), mafMP3, -1, false},
      // An ID3v2 tag that claims more bytes than the file holds.
      {"long-id3.bin", QByteArray("ID3\x04\x00\x00\x7f\x7f\x7f\x7f", 10) + mp3.mid(10, 500), mafMP3,
       -1, false},
      {"list.m3u", QByteArray("#EXTM3U\n/music/a.mp3\n"), mafM3U, mafM3U, true},
  };
  TVynTagChanges title;
  title.Title = "Written";
  for (const Case &c : cases) {
    const QString path = dir_.File(c.name);
    if (c.bytes) {
      ASSERT_TRUE(WriteAll(path, *c.bytes));
    }
    // Comparing whole structs means every other field must stay at its default: no title, no
    // length, HasTags false.
    TVynFileTags expected;
    expected.SongType = c.songType;
    expected.RealFormat = c.realFormat;
    expected.IsPlaylist = c.playlist;
    EXPECT_EQ(formats_->ReadFileTags(path), expected) << c.name;
    // Each write throws, and the two checks below require that a missing file is not created and
    // an existing file keeps its bytes.
    EXPECT_THROW(formats_->WriteFileTags(path, title), EUltraException) << c.name;
    EXPECT_EQ(QFileInfo::exists(path), c.bytes.has_value()) << c.name;
    if (c.bytes) {
      EXPECT_EQ(ReadAll(path), *c.bytes) << c.name;
    }
  }
}

TEST_F(MediaFormatsFileTags, ReadingLeavesTheFileClosed) {
  // The canonical path is needed because the /proc/self/fd links resolve to canonical paths.
  const QString path = QFileInfo(Media("song.mp3", MediaKind::Mp3)).canonicalFilePath();
  auto openCount = [&] {
    int count = 0;
    // System also lists descriptors whose targets are not plain files; only links to this media
    // file are counted.
    for (const QFileInfo &fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System))
      count += fd.symLinkTarget() == path;
    return count;
  };
  EXPECT_TRUE(formats_->ReadFileTags(path).HasTags);
  EXPECT_EQ(openCount(), 0);
  // The stateful Open/GetTag calls run under the formats lock, and must also leave no descriptor
  // open once the tag is read.
  TVynFormatsLock lock(*formats_);
  formats_->Open(path);
  ASSERT_TRUE(formats_->GetTag());
  EXPECT_EQ(openCount(), 0);
}

TEST_F(MediaFormatsFileTags, TwoThreadsReadTheSameValuesAsOne) {
  const MediaKind kinds[] = {MediaKind::Mp3, MediaKind::Ogg, MediaKind::Flac,
                             MediaKind::M4a, MediaKind::Wma, MediaKind::Wav};
  QStringList files;
  for (int i = 0; i < 12; ++i) {
    // 12 files cycle through the 6 kinds, for example file 7 is Ogg (7 % 6 = 1).
    const QString path = Media(QString("%1.bin").arg(i), kinds[i % std::size(kinds)]);
    TVynTagChanges changes;
    changes.Title = QString::fromUtf8("歌 %1").arg(i);
    changes.Artist = QString("Artist %1").arg(i);
    formats_->WriteFileTags(path, changes);
    files.append(path);
  }
  QList<TVynFileTags> expected;
  // The reference values come from one thread before any concurrency.
  for (const QString &path : files)
    expected.append(formats_->ReadFileTags(path));

  // Bounds the run, so a deadlock between the readers ends the test instead of hanging it.
  Watchdog watchdog(120s);
  // Both threads block here until both have arrived, so their reads overlap.
  std::latch start(2);
  QList<TVynFileTags> got[2];
  // Thread half reads only the files whose index has that parity, 20 rounds each, into its own
  // list, so no list is shared between threads.
  auto reader = [&](int half) {
    start.arrive_and_wait();
    for (int round = 0; round < 20; ++round)
      for (int i = half; i < files.size(); i += 2)
        got[half].append(formats_->ReadFileTags(files[i]));
  };
  std::thread first(reader, 0), second(reader, 1);
  first.join();
  second.join();
  for (int half = 0; half < 2; ++half) {
    // 20 rounds times 6 files gives 120 results per thread.
    ASSERT_EQ(got[half].size(), 20 * files.size() / 2);
    for (int k = 0; k < got[half].size(); ++k) {
      // Maps a result back to its file: for half 1 and k = 7, i = 1 + 2 * (7 % 6) = 3.
      const int i = half + 2 * (k % (files.size() / 2));
      EXPECT_EQ(got[half][k], expected[i]) << files[i].toStdString();
    }
  }
  // Checks that the reference values themselves are right, not only that both threads agree with
  // them.
  EXPECT_EQ(expected[0].Title, QString::fromUtf8("歌 0"));
  EXPECT_TRUE(std::all_of(expected.begin(), expected.end(),
                          [](const TVynFileTags &tags) { return tags.HasTags; }));
}
