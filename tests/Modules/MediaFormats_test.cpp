// The media-formats module on real media files made by ffmpeg: the format table, the
// real format of a file's content, and tags read and written back.
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/Media/VynSongType.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QRandomGenerator>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace ZydTest;

namespace {

// The module is registered again before every creation. Registering more than once in a run must
// therefore be harmless, since the tag tests create a second module.
std::shared_ptr<IVynFormats> NewFormats() {
  RegisterMediaFormatsModule();
  return Platform::CreateModuleAs<IVynFormats>(VynFormatsProgId);
}

class MediaFormats : public ::testing::Test {
protected:
  void SetUp() override {
    formats_ = NewFormats();
    ASSERT_TRUE(formats_);
  }
  // If ffmpeg fails this records the failure but still returns the path, so the test reports its
  // own checks too.
  QString Media(const QString &name, MediaKind kind) {
    const QString path = dir_.File(name);
    if (!MakeMediaFile(path, kind))
      ADD_FAILURE() << "ffmpeg could not write " << name.toStdString();
    return path;
  }
  TempDir dir_;
  std::shared_ptr<IVynFormats> formats_;
};

} // namespace

// Every index must give an extension with a leading dot, and setting that extension in upper case
// must give the same index back. Extension lookup is therefore case-insensitive.
TEST_F(MediaFormats, EveryFormatIndexRoundTripsThroughItsExtension) {
  auto format = formats_->GetFormat();
  for (int index = 0; index < TVynSongTypeCount; ++index) {
    format->SetFormatIndex(index);
    const QString ext = format->Extension();
    ASSERT_TRUE(ext.startsWith('.')) << TVynSongTypeNames[index];
    format->SetExtension(ext.toUpper());
    EXPECT_EQ(format->FormatIndex(), index) << TVynSongTypeNames[index];
    EXPECT_FALSE(format->Description().isEmpty());
  }
}

// Extensions are accepted with or without the dot and in any case. ".m3u8" shares the M3U index
// and ".asx" the WPL index. ".swf" has an index but is not known, and an unknown or empty
// extension gives -1 with both flags false. IsSupportedExt must agree with Known for every case.
TEST_F(MediaFormats, ExtensionsAnswerTheirFormatAndFlags) {
  struct Case {
    const char *ext;
    int index;
    bool known, playlist;
  } cases[] = {
      {".mp3", mafMP3, true, false},   {"WMA", mafWMA, true, false},  {".m3u8", mafM3U, true, true},
      {".pls", mafPLS, true, true},    {".asx", mafWPL, true, true},  {".ram", mafRAM, true, true},
      {".rmvb", mafRMVB, true, false}, {".ape", mafAPE, true, false}, {".cue", mafCUE, true, false},
      {".swf", mafSWF, false, false},  {".flac", -1, false, false},   {".txt", -1, false, false},
      {"", -1, false, false},
  };
  auto format = formats_->GetFormat();
  for (const Case &c : cases) {
    format->SetExtension(c.ext);
    EXPECT_EQ(format->FormatIndex(), c.index) << c.ext;
    EXPECT_EQ(format->Known(), c.known) << c.ext;
    EXPECT_EQ(format->IsPlaylist(), c.playlist) << c.ext;
    EXPECT_EQ(formats_->IsSupportedExt(c.ext), c.known) << c.ext;
  }
  // An index outside the table gives -1 and an empty extension rather than a stale one.
  format->SetFormatIndex(43);
  EXPECT_EQ(format->FormatIndex(), -1);
  EXPECT_TRUE(format->Extension().isEmpty());
}

TEST_F(MediaFormats, ExtensionListsAreUpperCaseWithDots) {
  // The scan list is separated by semicolons. It holds playlists and CUE sheets along with media,
  // but not SWF.
  const QStringList scan = formats_->GetScanExts().split(';');
  EXPECT_TRUE(scan.contains(".MP3"));
  EXPECT_TRUE(scan.contains(".M3U"));
  EXPECT_TRUE(scan.contains(".CUE"));
  EXPECT_FALSE(scan.contains(".SWF"));
  // Each entry in the folder filter ends with ";" and the filter holds no playlist extensions.
  // GetFilter uses lower-case "*.ext" patterns instead.
  const QString folder = formats_->GetFolderFilter();
  EXPECT_TRUE(folder.startsWith(".MP3;"));
  EXPECT_TRUE(folder.contains(".APE;"));
  EXPECT_FALSE(folder.contains(".M3U;"));
  EXPECT_TRUE(formats_->GetFilter().contains("*.mp3"));
}

// Every file is named ".bin", so the index can only come from the bytes. Opus is reported as Ogg,
// its container. FLAC, M4A and MKV give -1.
TEST_F(MediaFormats, RealFormatComesFromContent) {
  ASSERT_TRUE(FfmpegAvailable());
  struct Case {
    MediaKind kind;
    int index;
  } cases[] = {
      {MediaKind::Mp3, mafMP3},
      {MediaKind::Mp2, mafMP2},
      {MediaKind::Wma, mafWMA},
      {MediaKind::Ogg, mafOgg},
      {MediaKind::Opus, mafOgg},
      {MediaKind::Wav, mafWAV},
      {MediaKind::Aiff, mafAIFF},
      {MediaKind::Avi, mafAVI},
      {MediaKind::Wmv, mafWMV},
      {MediaKind::Mpg, mafMPG},
      {MediaKind::Rm, mafRM},
      // Containers the program names no format for.
      {MediaKind::Flac, -1},
      {MediaKind::M4a, -1},
      {MediaKind::Mkv, -1},
  };
  int n = 0;
  for (const Case &c : cases) {
    // The extension says nothing: every file is named ".bin".
    const QString path = Media(QString("file%1.bin").arg(n++), c.kind);
    EXPECT_EQ(formats_->GetRealFormat(path), c.index) << path.toStdString();
  }
  const QString ape = dir_.File("a.bin");
  ASSERT_TRUE(WriteAll(ape, MinimalApeFile()));
  EXPECT_EQ(formats_->GetRealFormat(ape), mafAPE);
}

// The MP3 is saved under a ".wma" name. Its tag must still be written and read back by content,
// while the tag's SongType follows the extension.
TEST_F(MediaFormats, RenamedMp3IsFoundAndReadByContent) {
  const QString path = Media("song.wma", MediaKind::Mp3);
  formats_->Open(path);
  auto tag = formats_->GetTag();
  ASSERT_TRUE(tag);
  tag->GetInfo()->SetTitle("Renamed");
  formats_->SaveTags();

  // The play queue's check: the extension's index, the content's, the content's extension.
  auto format = formats_->GetFormat();
  format->SetExtension(".wma");
  EXPECT_EQ(format->FormatIndex(), mafWMA);
  const int real = formats_->GetRealFormat(path);
  EXPECT_EQ(real, mafMP3);
  // Turning the content's index back into an extension gives the name the file should have.
  format->SetFormatIndex(real);
  EXPECT_EQ(format->Extension(), ".mp3");

  formats_->Open(path);
  ASSERT_TRUE(formats_->GetTag());
  EXPECT_EQ(formats_->GetTag()->GetInfo()->Title(), "Renamed");
  EXPECT_EQ(formats_->GetTag()->SongType(), mafWMA);
}

struct TagCase {
  const char *name;
  const char *file;
  int songType;
  bool ape; // hand-made, not by ffmpeg
  MediaKind kind;
};

class MediaFormatsTags : public MediaFormats, public ::testing::WithParamInterface<TagCase> {};

// For each format the test writes five fields and reads them back in a new module, so the values
// must reach the file and not only memory. The made files last about a second, which allows 150 ms
// either way.
TEST_P(MediaFormatsTags, TagsWrittenAreReadBackByANewModule) {
  const TagCase &c = GetParam();
  const QString path = dir_.File(c.file);
  if (c.ape)
    ASSERT_TRUE(WriteAll(path, MinimalApeFile()));
  else
    ASSERT_TRUE(MakeMediaFile(path, c.kind));

  formats_->Lock();
  // Opening an empty name first makes sure no earlier file is held. The second empty open before
  // Unlock does the same before the other module reads the file.
  formats_->Open(QString());
  formats_->Open(path);
  auto tag = formats_->GetTag();
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->SongType(), c.songType);
  EXPECT_FALSE(tag->IsPlaylist());
  formats_->ReadTags();
  auto info = tag->GetInfo();
  EXPECT_NEAR(info->Length(), 1000, 150);
  info->SetTitle(QString::fromUtf8("月亮代表我的心"));
  info->SetArtist(QString::fromUtf8("Émile Teng")); // also valid GBK bytes in Latin-1
  info->SetAlbum(QString::fromUtf8("Café Nights"));
  info->SetGenre("Pop");
  info->SetYear("1977");
  formats_->SaveTags();
  formats_->Open(QString());
  formats_->Unlock();

  auto other = NewFormats();
  other->Open(path);
  ASSERT_TRUE(other->GetTag());
  other->ReadTags();
  auto back = other->GetTag()->GetInfo();
  EXPECT_EQ(back->Title(), QString::fromUtf8("月亮代表我的心"));
  EXPECT_EQ(back->Artist(), QString::fromUtf8("Émile Teng"));
  EXPECT_EQ(back->Album(), QString::fromUtf8("Café Nights"));
  EXPECT_EQ(back->Genre(), "Pop");
  EXPECT_EQ(back->Year(), "1977");
  EXPECT_NEAR(back->Length(), 1000, 150);
}

// Flac and M4a expect mafMP3 as the tag's SongType, although GetRealFormat gives -1 for their
// content. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(Formats, MediaFormatsTags,
                         ::testing::Values(TagCase{"Mp3", "a.mp3", mafMP3, false, MediaKind::Mp3},
                                           TagCase{"Wma", "a.wma", mafWMA, false, MediaKind::Wma},
                                           TagCase{"Ogg", "a.ogg", mafOgg, false, MediaKind::Ogg},
                                           TagCase{"Flac", "a.flac", mafMP3, false,
                                                   MediaKind::Flac},
                                           TagCase{"Ape", "a.ape", mafAPE, true, MediaKind::Wav},
                                           TagCase{"M4a", "a.m4a", mafMP3, false, MediaKind::M4a},
                                           TagCase{"Wav", "a.wav", mafWAV, false, MediaKind::Wav}),
                         [](const auto &info) { return std::string(info.param.name); });

// Before each case the good MP3 is opened and gives a tag. The damaged file's Open must then
// replace that tag with none, never keep it. The fixed seed 7 makes the garbage the same on every
// run. Cutting at 20 bytes leaves a partial ID3 tag, and cutting at 10 a partial RIFF header. With
// no tag, ReadTags and SaveTags throw.
TEST_F(MediaFormats, DamagedFilesGiveNoFormatAndNoTag) {
  const QString good = Media("good.mp3", MediaKind::Mp3);
  const QByteArray mp3 = ReadAll(good);
  const QByteArray wav = [&] {
    const QString p = Media("good.wav", MediaKind::Wav);
    return ReadAll(p);
  }();
  QByteArray garbage(40000, '\0');
  QRandomGenerator random(7);
  for (char &c : garbage)
    c = static_cast<char>(random.bounded(256));
  struct Case {
    const char *name;
    QByteArray bytes;
  } cases[] = {
      {"empty.mp3", QByteArray()},
      {"garbage.mp3", garbage},
      {"cut-id3.mp3", mp3.left(20)},
      {"cut-riff.wav", wav.left(10)},
      {"html.mp3", "<html><body>Not found</body></html>"},
  };
  for (const Case &c : cases) {
    const QString path = dir_.File(c.name);
    ASSERT_TRUE(WriteAll(path, c.bytes));
    formats_->Open(good);
    ASSERT_TRUE(formats_->GetTag());
    EXPECT_EQ(formats_->GetRealFormat(path), -1) << c.name;
    formats_->Open(path);
    EXPECT_FALSE(formats_->GetTag()) << c.name; // never the earlier file's tag
  }
  EXPECT_EQ(formats_->GetRealFormat(dir_.File("missing.mp3")), -1);
  formats_->Open(dir_.File("missing.mp3"));
  EXPECT_FALSE(formats_->GetTag());
  EXPECT_THROW(formats_->ReadTags(), EUltraException);
  EXPECT_THROW(formats_->SaveTags(), EUltraException);
}

// An ID3v1 tag is the last 128 bytes of a file. It starts with "TAG", holds a 30-byte title at
// offset 3 and a 30-byte artist at 33, and ends with a genre byte, where 255 means none. The GBK
// text is shorter than its field, so the rest stays zero.
TEST_F(MediaFormats, GbkTextOfAnOldId3v1TagIsReadAsChinese) {
  const QString path = Media("old.mp3", MediaKind::Mp3);
  QByteArray v1(128, '\0');
  v1.replace(0, 3, "TAG");
  const QByteArray title = ToGbk(QString::fromUtf8("甜蜜蜜"));
  const QByteArray artist = ToGbk(QString::fromUtf8("邓丽君"));
  v1.replace(3, title.size(), title);
  v1.replace(33, artist.size(), artist);
  v1[127] = char(255);
  ASSERT_TRUE(WriteAll(path, ReadAll(path) + v1));
  formats_->Open(path);
  ASSERT_TRUE(formats_->GetTag());
  EXPECT_EQ(formats_->GetTag()->GetInfo()->Title(), QString::fromUtf8("甜蜜蜜"));
  EXPECT_EQ(formats_->GetTag()->GetInfo()->Artist(), QString::fromUtf8("邓丽君"));
}

// An ID3v2.3 tag with one text frame declared Latin-1, holding the given bytes.
QByteArray Id3v23Tag(const char *frameId, const QByteArray &text) {
  // Frame header: a 4-byte id, a 4-byte big-endian size (plain, not synchsafe, in v2.3) that
  // counts the encoding byte plus the text, and two zero flag bytes. The encoding byte 0 then
  // declares ISO-8859-1.
  QByteArray frame(frameId, 4);
  const quint32 size = static_cast<quint32>(text.size() + 1);
  frame.append(char(size >> 24))
      .append(char(size >> 16))
      .append(char(size >> 8))
      .append(char(size));
  frame.append(2, '\0').append('\0').append(text);
  // Tag header: "ID3", version 3.0, no flags, then the body size in four 7-bit bytes that exclude
  // the 10-byte header. A 300-byte body gives 0, 0, 2, 44, since 300 = 2 * 128 + 44.
  QByteArray tag("ID3\x03\x00\x00", 6);
  const quint32 body = static_cast<quint32>(frame.size());
  for (int shift : {21, 14, 7, 0})
    tag.append(char((body >> shift) & 0x7F));
  return tag + frame;
}

// The Latin-1 frame holds GBK bytes and must read as Chinese. Saving only the year must rewrite
// the tag without spoiling that title, which a new module then checks.
TEST_F(MediaFormats, GbkTextOfALatin1Id3v2FrameIsReadAsChineseAndKeptBySavingAnotherField) {
  const QString path = Media("old2.mp3", MediaKind::Mp3);
  ASSERT_TRUE(
      WriteAll(path, Id3v23Tag("TIT2", ToGbk(QString::fromUtf8("甜蜜蜜"))) + ReadAll(path)));
  formats_->Open(path);
  ASSERT_TRUE(formats_->GetTag());
  EXPECT_EQ(formats_->GetTag()->GetInfo()->Title(), QString::fromUtf8("甜蜜蜜"));
  formats_->GetTag()->GetInfo()->SetYear("1979");
  formats_->SaveTags();
  formats_->Open(QString());

  auto other = NewFormats();
  other->Open(path);
  ASSERT_TRUE(other->GetTag());
  EXPECT_EQ(other->GetTag()->GetInfo()->Title(), QString::fromUtf8("甜蜜蜜"));
  EXPECT_EQ(other->GetTag()->GetInfo()->Year(), "1979");
}

// While this thread holds the lock, the worker's Lock must block for at least 100 ms. After Unlock
// it must get in, within a 10-second bound that keeps a hang from stalling the run.
TEST_F(MediaFormats, LockKeepsOtherThreadsOutUntilUnlock) {
  formats_->Lock();
  std::atomic<bool> entered{false};
  auto worker = std::async(std::launch::async, [&] {
    formats_->Lock();
    entered = true;
    formats_->Unlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(entered.load());
  formats_->Unlock();
  ASSERT_EQ(worker.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(entered.load());
}
