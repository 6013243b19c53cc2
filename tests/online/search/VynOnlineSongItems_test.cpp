/*
 * Tests TVynOnlineSongLinkDataItem, the song result record, and its list of
 * TVynOnlineSongMultiUrlItem links. TBlock spells stored blocks out byte by byte, and LinkBlock
 * and RecordBlock build link and record blocks from it. The tests compare a save with exact bytes,
 * load versions 2, 5 and 6, and treat a child of the wrong class as damage. They also cover how
 * AddUrl orders links, keeps speeds and picks the song type, how Compare and Sort order results,
 * what Assign copies, and the P2P child records.
 */
#include "Components/Platform/ModuleFactory.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "online/OnlineClasses.h"
#include "online/search/VynOnlineSongItems.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>
#include <vector>

using ZydTest::ReadAll;
using ZydTest::TempDir;
using ZydTest::WriteAll;

namespace {

// Larger than 32 bits, so it shows which versions store the size in 64 bits.
constexpr qint64 FiveGiB = 5LL * 1024 * 1024 * 1024;

// Stored blocks spelled out primitive by primitive, little-endian as the stream writes them.
class TBlock {
public:
  // Each writer appends the value's bytes after converting them to little-endian.
  TBlock &Int(qint32 value) { return Raw(qToLittleEndian(value)); }
  TBlock &Int64(qint64 value) { return Raw(qToLittleEndian(value)); }
  TBlock &Double(double value) { return Raw(qToLittleEndian(value)); }
  // A string is a 32-bit byte count and then its UTF-8 bytes, with no terminator; for example "歌手"
  // gives a count of 6.
  TBlock &Str(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    Int(qint32(utf8.size()));
    bytes_ += utf8;
    return *this;
  }
  TBlock &Block(const TBlock &other) {
    bytes_ += other.bytes_;
    return *this;
  }
  // The inherited TUltraItemObject block with its children (class name and block each),
  // numbered 1, 2, ... as adds number them.
  TBlock &Children(const std::vector<std::pair<QString, TBlock>> &children, qint32 itemId = 0) {
    // The header is 1, the item id, then the child count twice. Children({}) therefore writes six
    // integers (1, 0, 0, 0, 1, 1), 24 bytes in all.
    Int(1).Int(itemId).Int(qint32(children.size())).Int(qint32(children.size()));
    for (const auto &[className, block] : children)
      Str(className).Block(block);
    return Int(1).Int(1); // module block version, IndexDisabled
  }
  const QByteArray &Bytes() const { return bytes_; }

private:
  // Copies the object's bytes in memory order, which after qToLittleEndian are little-endian.
  template <class T> TBlock &Raw(T value) {
    bytes_.append(reinterpret_cast<const char *>(&value), sizeof value);
    return *this;
  }
  QByteArray bytes_;
};

// A link block of the given version, without children.
TBlock LinkBlock(qint32 version, const QString &url, const QString &directUrl, qint32 connect,
                 double download, qint32 itemId) {
  TBlock block;
  block.Int(version).Str(url).Str(directUrl).Int(connect);
  // Only link version 2 and later stores the download speed, as a double; version 1 goes straight
  // from the connect speed to the children.
  if (version >= 2)
    block.Double(download);
  return block.Children({}, itemId);
}

// A version-6 record block with these links and child records.
TBlock RecordBlock(const QString &title, const std::vector<std::pair<QString, TBlock>> &links,
                   const std::vector<std::pair<QString, TBlock>> &records, qint32 itemId = 0) {
  // The version-6 field order is title, artist, album, connect state, 64-bit size, song type, link
  // list block (version 2, two empty strings, 0, 0.0, links), keyword, download speed, media type
  // and source type, then children.
  return TBlock()
      .Int(6)
      .Str(title)
      .Str("")
      .Str("")
      .Int(lcsSuccess)
      .Int64(0)
      .Int(mafMP3)
      .Block(TBlock().Int(2).Str("").Str("").Int(0).Double(0).Children(links))
      .Str("")
      .Double(0)
      .Int(mctAudio)
      .Int(osiftNone)
      .Children(records, itemId);
}

class VynOnlineSongItemsTest : public ::testing::Test {
protected:
  // The item classes are registered once for the suite, before stored blocks naming them are read.
  static void SetUpTestSuite() { RegisterOnlineClasses(); }

  // Loads a stored record from bytes, as a file holds it.
  void Load(const QByteArray &bytes, TVynOnlineSongLinkDataItem &record) {
    ASSERT_TRUE(WriteAll(dir_.File("record.dat"), bytes));
    ASSERT_TRUE(record.LoadFromFile(dir_.File("record.dat")));
  }
  TempDir dir_;
};

TEST_F(VynOnlineSongItemsTest, SavesVersionSixBlockByteForByte) {
  TVynOnlineSongLinkDataItem record;
  record.SongTitle = "Song";
  record.ArtistTitle = "歌手";
  record.AlbumTitle = "Album";
  record.ConnectState = lcsSuccess;
  record.SongFileSize = FiveGiB;
  // The arguments after the two URLs are the download speed (0 here) and the connect speed (300).
  record.AddUrl("http://music.example/a.mp3", "http://cdn.example/a.mp3", 0, 300);
  record.SongUrls()->GetItem(0)->DownloadSpeed = 1.5f;
  record.SearchKeyText = "key";
  record.DownloadSpeed = 2.5f;
  record.MediaType = mctVideo;
  record.ItemFromType = osiftWeb;
  ASSERT_TRUE(record.SaveToFile(dir_.File("out.dat")));

  // The first link added gets item id 1, and its float speed of 1.5 is written as a double.
  const TBlock links = TBlock().Int(2).Str("").Str("").Int(0).Double(0).Children(
      {{"TVynOnlineSongMultiUrlItem",
        LinkBlock(2, "http://music.example/a.mp3", "http://cdn.example/a.mp3", 300, 1.5, 1)}});
  // The record's own ConnectSpeed has no place in the block, so it is not saved.
  const TBlock expected = TBlock()
                              .Int(6)
                              .Str("Song")
                              .Str("歌手")
                              .Str("Album")
                              .Int(lcsSuccess)
                              .Int64(FiveGiB)
                              .Int(mafMP3)
                              .Block(links)
                              .Str("key")
                              .Double(2.5)
                              .Int(mctVideo)
                              .Int(osiftWeb)
                              .Children({});
  // Compared as spaced hex so a mismatch shows the byte that differs.
  EXPECT_EQ(ReadAll(dir_.File("out.dat")).toHex(' '), expected.Bytes().toHex(' '));
}

TEST_F(VynOnlineSongItemsTest, VersionSixRoundTripKeepsWhatIsStored) {
  TVynOnlineSongLinkDataItem list;
  // A child record made by the list and added to it; saving the list saves the child inside its
  // block.
  std::unique_ptr<TVynOnlineSongLinkDataItem> record = list.CreateItem();
  record->SongTitle = "Song";
  record->ArtistTitle = "Artist";
  record->AlbumTitle = "Album";
  record->ConnectState = lcsDownloaded;
  record->SongFileSize = FiveGiB;
  const QString longUrl = "http://music.example/" + QString(5000, u'x') + ".mp3";
  record->AddUrl(longUrl, "http://cdn.example/a.mp3", 0, 900);
  record->AddUrl("http://mirror.example/a.mp3", "", 0, 500);
  record->SongUrls()->GetItem(1)->DownloadSpeed = 4096.5f;
  record->SongType = mafAPE;
  record->SearchKeyText = "keyword";
  record->DownloadSpeed = 65536.25f;
  record->MediaType = mctAccompaniment;
  record->ItemFromType = osiftP2P;
  // Two AddUrl calls with connect speeds 900 then 500 leave 500, the smaller, on the record.
  ASSERT_EQ(record->ConnectSpeed, 500);
  record->SearchSources = "Engine A, Engine B";
  list.AddItem(record);
  ASSERT_TRUE(list.SaveToFile(dir_.File("list.dat")));

  TVynOnlineSongLinkDataItem loaded;
  ASSERT_TRUE(loaded.LoadFromFile(dir_.File("list.dat")));
  ASSERT_EQ(loaded.Count(), 1);
  const TVynOnlineSongLinkDataItem *back = loaded.GetItem(0);
  EXPECT_EQ(back->SongTitle, "Song");
  EXPECT_EQ(back->ArtistTitle, "Artist");
  EXPECT_EQ(back->AlbumTitle, "Album");
  EXPECT_EQ(back->ConnectState, lcsDownloaded);
  EXPECT_EQ(back->SongFileSize, FiveGiB);
  EXPECT_EQ(back->SongType, mafAPE);
  EXPECT_EQ(back->SearchKeyText, "keyword");
  EXPECT_EQ(back->DownloadSpeed, 65536.25f);
  EXPECT_EQ(back->MediaType, mctAccompaniment);
  EXPECT_EQ(back->ItemFromType, osiftP2P);
  ASSERT_EQ(back->SongUrls()->Count(), 2);
  // A URL of over 5,000 characters comes back whole, with no length cap on stored strings.
  EXPECT_EQ(back->SongUrls()->GetItem(0)->Url, longUrl); // 5,000 bytes, whole
  EXPECT_EQ(back->SongUrls()->GetItem(0)->DirectUrl, "http://cdn.example/a.mp3");
  EXPECT_EQ(back->SongUrls()->GetItem(0)->ConnectSpeed, 900);
  EXPECT_EQ(back->SongUrls()->GetItem(1)->Url, "http://mirror.example/a.mp3");
  EXPECT_EQ(back->SongUrls()->GetItem(1)->ConnectSpeed, 500);
  EXPECT_EQ(back->SongUrls()->GetItem(1)->DownloadSpeed, 4096.5f);
  // Not stored: back at their defaults.
  EXPECT_EQ(back->ConnectSpeed, 0);
  EXPECT_EQ(back->SearchSources, "");
}

TEST_F(VynOnlineSongItemsTest, ReadsVersionTwo) {
  // Version 2 ends after the keyword; a version-1 link has no download speed. The child
  // record after it shows the block was read to its exact end.
  const TBlock child = TBlock()
                           .Int(2)
                           .Str("Child")
                           .Str("")
                           .Str("")
                           .Int(lcsFailed)
                           .Int(0)
                           .Int(mafMP3)
                           .Block(TBlock().Int(1).Str("").Str("").Int(0).Children({}))
                           .Str("")
                           .Children({}, 1);
  // Version 2 stores the size as a 32-bit integer and ends after the keyword.
  const TBlock stored = TBlock()
                            .Int(2)
                            .Str("Old song")
                            .Str("Old artist")
                            .Str("Old album")
                            .Int(lcsSuccess)
                            .Int(3000000)
                            .Int(mafWMA)
                            .Block(TBlock().Int(1).Str("").Str("").Int(0).Children(
                                {{"TVynOnlineSongMultiUrlItem",
                                  LinkBlock(1, "http://old.example/a.wma", "", 700, 0, 1)}}))
                            .Str("old key")
                            .Children({{"TVynOnlineSongLinkDataItem", child}});
  TVynOnlineSongLinkDataItem record;
  Load(stored.Bytes(), record);
  EXPECT_EQ(record.SongTitle, "Old song");
  EXPECT_EQ(record.ArtistTitle, "Old artist");
  EXPECT_EQ(record.AlbumTitle, "Old album");
  EXPECT_EQ(record.ConnectState, lcsSuccess);
  EXPECT_EQ(record.SongFileSize, 3000000);
  EXPECT_EQ(record.SongType, mafWMA);
  EXPECT_EQ(record.SearchKeyText, "old key");
  // Fields that version 2 lacks take their defaults: speed 0, audio, and no source.
  EXPECT_EQ(record.DownloadSpeed, 0);
  EXPECT_EQ(record.MediaType, mctAudio);
  EXPECT_EQ(record.ItemFromType, osiftNone);
  ASSERT_EQ(record.SongUrls()->Count(), 1);
  EXPECT_EQ(record.SongUrls()->GetItem(0)->Url, "http://old.example/a.wma");
  EXPECT_EQ(record.SongUrls()->GetItem(0)->ConnectSpeed, 700);
  EXPECT_EQ(record.SongUrls()->GetItem(0)->DownloadSpeed, 0);
  ASSERT_EQ(record.Count(), 1);
  EXPECT_EQ(record.GetItem(0)->SongTitle, "Child");
  EXPECT_EQ(record.GetItem(0)->ConnectState, lcsFailed);
}

TEST_F(VynOnlineSongItemsTest, ReadsVersionFive) {
  // Version 5 has the version-6 fields but keeps the size in 32 bits, so 2000000000 fits.
  const TBlock stored = TBlock()
                            .Int(5)
                            .Str("Song")
                            .Str("Artist")
                            .Str("Album")
                            .Int(lcsTryPlaying)
                            .Int(2000000000)
                            .Int(mafRMVB)
                            .Block(TBlock().Int(2).Str("").Str("").Int(0).Double(0).Children(
                                {{"TVynOnlineSongMultiUrlItem",
                                  LinkBlock(2, "http://a.example/a.rmvb", "http://b.example/a.rmvb",
                                            250, 512.0, 1)}}))
                            .Str("key")
                            .Double(1024.0)
                            .Int(mctVideo)
                            .Int(osiftWeb)
                            .Children({});
  TVynOnlineSongLinkDataItem record;
  Load(stored.Bytes(), record);
  EXPECT_EQ(record.SongTitle, "Song");
  EXPECT_EQ(record.ConnectState, lcsTryPlaying);
  EXPECT_EQ(record.SongFileSize, 2000000000);
  EXPECT_EQ(record.SongType, mafRMVB);
  EXPECT_EQ(record.SearchKeyText, "key");
  EXPECT_EQ(record.DownloadSpeed, 1024.0f);
  EXPECT_EQ(record.MediaType, mctVideo);
  EXPECT_EQ(record.ItemFromType, osiftWeb);
  ASSERT_EQ(record.SongUrls()->Count(), 1);
  EXPECT_EQ(record.SongUrls()->GetItem(0)->DirectUrl, "http://b.example/a.rmvb");
  EXPECT_EQ(record.SongUrls()->GetItem(0)->ConnectSpeed, 250);
  EXPECT_EQ(record.SongUrls()->GetItem(0)->DownloadSpeed, 512.0f);
  // A clean load leaves the damage flag off.
  EXPECT_FALSE(record.LoadDamaged());
}

TEST_F(VynOnlineSongItemsTest, ChildOfAnotherClassIsDamage) {
  const TBlock link = LinkBlock(2, "http://a.example/a.mp3", "", 100, 0, 1);
  struct {
    const char *Name;
    TBlock Stored;
  } cases[] = {
      {"RecordAmongLinks",
       RecordBlock("Song",
                   {{"TVynOnlineSongMultiUrlItem", link},
                    {"TVynOnlineSongLinkDataItem", RecordBlock("X", {}, {}, 2)}},
                   {})},
      {"LinkAmongRecords",
       RecordBlock("List", {},
                   {{"TVynOnlineSongLinkDataItem", RecordBlock("Child", {}, {}, 1)},
                    {"TVynOnlineSongMultiUrlItem", link}})},
  };
  for (const auto &c : cases) {
    ASSERT_TRUE(WriteAll(dir_.File("record.dat"), c.Stored.Bytes()));
    TVynOnlineSongLinkDataItem loaded;
    EXPECT_FALSE(loaded.LoadFromFile(dir_.File("record.dat"))) << c.Name;
    EXPECT_TRUE(loaded.LoadDamaged()) << c.Name;
    // The one child read before the wrong-class child is kept: a link in the first case and a
    // record in the second.
    EXPECT_EQ(loaded.SongUrls()->Count() + loaded.Count(), 1) << c.Name; // what came before
    // The damaged file is removed so the second case starts without one.
    EXPECT_TRUE(QFile::exists(dir_.File("record.dat.damaged"))) << c.Name;
    QFile::remove(dir_.File("record.dat.damaged"));
  }
}

TEST_F(VynOnlineSongItemsTest, LinkListPutsTheLargerConnectSpeedFirstAndTakesOneOfEach) {
  TVynOnlineSongLinkDataItem record;
  record.AddUrl("http://a.example/500.mp3", "", 0, 500);
  record.AddUrl("http://a.example/900.mp3", "", 0, 900);
  record.AddUrl("http://a.example/500-again.mp3", "", 0, 500);
  QStringList urls;
  for (int i = 0; i < record.SongUrls()->Count(); ++i)
    urls << record.SongUrls()->GetItem(i)->Url;
  // Links are ordered by connect speed, larger first, and a second link with a connect speed
  // already present is not added.
  EXPECT_EQ(urls, (QStringList{"http://a.example/900.mp3", "http://a.example/500.mp3"}));
}

// Trace through the steps: 300 is taken, then 200 replaces it as smaller. 400 is not smaller, so
// the download speed 64000 is taken instead. 0 and 0 change nothing. -1 does not replace 200, so
// the download speed 1000 is taken.
TEST_F(VynOnlineSongItemsTest, AddUrlKeepsTheSmallestConnectSpeedElseTakesTheDownloadSpeed) {
  struct {
    float DownloadSpeed;
    qint32 ConnectSpeed;
    qint32 RecordConnect;
    float RecordDownload;
  } steps[] = {
      {0, 300, 300, 0},         // the first measure
      {5000, 200, 200, 0},      // a faster connection replaces it; the speed is not taken
      {64000, 400, 200, 64000}, // slower: the download speed is taken instead
      {0, 0, 200, 64000},       // nothing measured: nothing changes
      {1000, -1, 200, 1000},
  };
  TVynOnlineSongLinkDataItem record;
  int step = 0;
  for (const auto &s : steps) {
    record.AddUrl(QStringLiteral("http://a.example/%1.mp3").arg(step++), "", s.DownloadSpeed,
                  s.ConnectSpeed);
    EXPECT_EQ(record.ConnectSpeed, s.RecordConnect) << "step " << step;
    EXPECT_EQ(record.DownloadSpeed, s.RecordDownload) << "step " << step;
  }
  // The link list's first link is the 400 one, and its own download speed stays 0 whatever was
  // passed.
  EXPECT_EQ(record.SongUrls()->GetItem(0)->DownloadSpeed, 0); // links never take it
}

TEST_F(VynOnlineSongItemsTest, FirstLinkGivesTheSongTypeThroughTheMediaFormatsModule) {
  struct {
    const char *First;
    const char *Second;
    bool WithModule;
    TVynSongType Expected;
  } cases[] = {
      {"http://a.example/music/SONG.WMA", "", true, mafWMA},
      {"http://a.example/music/SONG.WMA", "", false, mafMP3},
      {"http://a.example/a.rmvb?from=page.html", "", true, mafRMVB},
      {"http://a.example/get.asp?file=a.wma", "", true, mafMP3},
      {"http://a.example/dir.wma/song", "", true, mafMP3},
      {"", "http://a.example/b.wma", true, mafMP3},
      {"http://a.example/a.ape", "http://a.example/b.wma", true, mafAPE}, // only the first
  };
  // The cases show that only the first link counts and that the type comes from the extension of
  // the path's last segment. A query string is ignored, so ".rmvb?from=page.html" gives RMVB.
  // Without the module, an empty first URL, or an extension only in a query or a folder name, the
  // type becomes mafMP3 and the preset mafSWF is replaced.
  RegisterMediaFormatsModule();
  std::shared_ptr<IVynFormats> module = Platform::CreateModuleAs<IVynFormats>(VynFormatsProgId);
  ASSERT_TRUE(module);
  for (const auto &c : cases) {
    // The global module is switched per case and cleared at the end so later tests do not see it.
    VynMediaFormats = c.WithModule ? module : nullptr;
    TVynOnlineSongLinkDataItem record;
    record.SongType = mafSWF;
    record.AddUrl(c.First, "", 0, 100);
    if (*c.Second)
      record.AddUrl(c.Second, "", 0, 200);
    EXPECT_EQ(record.SongType, c.Expected) << c.First << (c.WithModule ? "" : " without module");
  }
  // Cleared after the loop so no later test sees the module.
  VynMediaFormats = nullptr;
}

TEST_F(VynOnlineSongItemsTest, CompareOrdersByTheRecordsCheckMode) {
  struct TSide {
    TVynLinkConnectState State;
    float Download;
    qint32 Connect;
  };
  struct {
    const char *Name;
    TVynSongLinkCheckMode Mode;
    TSide This, Other;
    qint32 Expected;
  } cases[] = {
      {"SlowerAfterFaster", slcmDownload, {lcsSuccess, 1e6f, 0}, {lcsSuccess, 3e7f, 0}, 1},
      {"FasterBeforeSlower", slcmDownload, {lcsSuccess, 3e7f, 0}, {lcsSuccess, 1e6f, 0}, -1},
      {"SmallDifference", slcmDownload, {lcsSuccess, 100.001f, 0}, {lcsSuccess, 100.0f, 0}, -1},
      {"SameSpeed", slcmDownload, {lcsSuccess, 2e5f, 0}, {lcsDownloaded, 2e5f, 0}, 0},
      {"UnmeasuredAfter", slcmDownload, {lcsSuccess, 0, 0}, {lcsSuccess, 10, 0}, 1},
      {"MeasuredBefore", slcmDownload, {lcsSuccess, 10, 0}, {lcsSuccess, 0, 0}, -1},
      {"BothUnmeasured", slcmDownload, {lcsSuccess, 0, 0}, {lcsSuccess, 0, 0}, MinInt},
      {"ShorterConnectFirst", slcmConnect, {lcsSuccess, 0, 300}, {lcsSuccess, 0, 1200}, -1},
      {"LongerConnectAfter", slcmConnect, {lcsSuccess, 9e9f, 1200}, {lcsSuccess, 0, 300}, 1},
      {"NoConnectAfter", slcmConnect, {lcsSuccess, 0, 0}, {lcsSuccess, 0, 300}, 1},
      {"BothNoConnect", slcmConnect, {lcsSuccess, 0, 0}, {lcsSuccess, 0, 0}, MinInt},
      {"FailedAfterValid", slcmDownload, {lcsFailed, 9e9f, 0}, {lcsSuccess, 0, 0}, 1},
      {"ValidBeforeConnecting", slcmConnect, {lcsTryPlaying, 0, 0}, {lcsConnecting, 0, 1}, -1},
      {"BothInvalid", slcmDownload, {lcsFailed, 1, 0}, {lcsConnecting, 5, 0}, 0},
  };
  // Only the calling record's mode counts, so the other record is given the opposite mode. -1 puts
  // self first. In download mode the higher speed comes first, even by 0.001, and a speed of 0
  // comes after any measured one. In connect mode the shorter time comes first and 0 comes last. A
  // failed or connecting record goes after a valid one. Two unmeasured records give MinInt, and
  // two invalid ones or equal speeds give 0.
  for (const auto &c : cases) {
    TVynOnlineSongLinkDataItem self, other;
    self.SongLinkCheckMode = c.Mode;
    other.SongLinkCheckMode = c.Mode == slcmConnect ? slcmDownload : slcmConnect; // not asked
    for (auto [record, side] : {std::pair{&self, c.This}, std::pair{&other, c.Other}}) {
      record->ConnectState = side.State;
      record->DownloadSpeed = side.Download;
      record->ConnectSpeed = side.Connect;
    }
    EXPECT_EQ(self.Compare(&other), c.Expected) << c.Name;
  }
}

TEST_F(VynOnlineSongItemsTest, SortedResultsPutFastestFirstAndFailedLast) {
  TVynOnlineSongLinkDataItem list;
  for (auto [title, state, speed] :
       {std::tuple{"failed", lcsFailed, 9e9f}, std::tuple{"1 MB/s", lcsSuccess, 1e6f},
        std::tuple{"30 MB/s", lcsSuccess, 3e7f}, std::tuple{"unmeasured", lcsSuccess, 0.0f},
        std::tuple{"5 MB/s", lcsDownloaded, 5e6f}}) {
    std::unique_ptr<TVynOnlineSongLinkDataItem> record = list.CreateItem();
    record->SongTitle = title;
    record->ConnectState = state;
    record->DownloadSpeed = speed;
    list.AddItem(record);
  }
  // lcsDownloaded counts as valid, so 5 MB/s sits between 30 and 1, while the failed record goes
  // last despite its 9e9 speed.
  list.Sort();
  QStringList order;
  for (int i = 0; i < list.Count(); ++i)
    order << list.GetItem(i)->SongTitle;
  EXPECT_EQ(order, (QStringList{"30 MB/s", "5 MB/s", "1 MB/s", "unmeasured", "failed"}));
}

TEST_F(VynOnlineSongItemsTest, AssignCopiesTheWholeRecordButNotItsP2PRecords) {
  TVynOnlineSongLinkDataItem source;
  source.SongTitle = "Song";
  source.ArtistTitle = "Artist";
  source.AlbumTitle = "Album";
  source.ConnectState = lcsSuccess;
  source.SongFileSize = FiveGiB;
  source.ConnectSpeed = 120;
  source.SongType = mafOgg;
  source.SearchSources = "A, B";
  source.SearchKeyText = "key";
  source.KeyVerifyId = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5));
  source.DownloadSpeed = 77.5f;
  source.SongLinkCheckMode = slcmConnect;
  source.SongLinkChecked = false;
  source.AloneThreadDownloadLimited = true;
  source.DeleteUsed = false;
  source.FilterUsed = false;
  source.ItemFromType = osiftWeb;
  source.AddP2PChildRecord();
  // Links of equal ConnectSpeed, as a song page or a stored file gives them, all stay.
  source.SongUrls()->SetSorted(false);
  for (const char *url : {"http://a.example/1.ogg", "http://b.example/2.ogg"}) {
    std::unique_ptr<TVynOnlineSongMultiUrlItem> link = source.SongUrls()->CreateItem();
    link->Url = url;
    link->Referer = "http://page.example/";
    source.SongUrls()->AddItem(link);
  }
  source.SongUrls()->SetSorted(true);

  TVynOnlineSongLinkDataItem copy;
  // The copy's earlier link is replaced by the source's two rather than kept beside them.
  copy.AddUrl("http://old.example/x.mp3", "", 0, 5);
  copy.Assign(source);
  EXPECT_EQ(copy.SongTitle, "Song");
  EXPECT_EQ(copy.ArtistTitle, "Artist");
  EXPECT_EQ(copy.AlbumTitle, "Album");
  EXPECT_EQ(copy.ConnectState, lcsSuccess);
  EXPECT_EQ(copy.SongFileSize, FiveGiB);
  EXPECT_EQ(copy.ConnectSpeed, 120);
  EXPECT_EQ(copy.SongType, mafOgg);
  EXPECT_EQ(copy.SearchSources, "A, B");
  EXPECT_EQ(copy.SearchKeyText, "key");
  EXPECT_EQ(copy.KeyVerifyId, source.KeyVerifyId);
  EXPECT_EQ(copy.DownloadSpeed, 77.5f);
  EXPECT_EQ(copy.SongLinkCheckMode, slcmConnect);
  EXPECT_FALSE(copy.SongLinkChecked);
  EXPECT_TRUE(copy.AloneThreadDownloadLimited);
  EXPECT_FALSE(copy.DeleteUsed);
  EXPECT_FALSE(copy.FilterUsed);
  EXPECT_EQ(copy.ItemFromType, osiftWeb);
  // The copy gets no P2P child records even though the source has one.
  EXPECT_EQ(copy.P2PChildRecordCount(), 0);
  ASSERT_EQ(copy.SongUrls()->Count(), 2);
  EXPECT_EQ(copy.SongUrls()->GetItem(0)->Url, "http://a.example/1.ogg");
  EXPECT_EQ(copy.SongUrls()->GetItem(1)->Url, "http://b.example/2.ogg");
  EXPECT_EQ(copy.SongUrls()->GetItem(1)->Referer, "http://page.example/");
  EXPECT_TRUE(copy.SongUrls()->Sorted());
  // The source still has its two links after Assign.
  EXPECT_EQ(source.SongUrls()->Count(), 2);
}

TEST_F(VynOnlineSongItemsTest, P2PRecordMakesAConnectedP2PResultAndResetFreesTheRecords) {
  TVynOnlineSongLinkDataItem record;
  // A new child record starts empty: no title and a size of 0.
  TP2pSearchResultRecord *child = record.AddP2PChildRecord();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->SongTitle, "");
  EXPECT_EQ(child->FileSize, 0);
  EXPECT_EQ(record.P2PChildRecordCount(), 1);
  EXPECT_EQ(record.GetP2PChildRecord(0), child);
  EXPECT_EQ(record.GetP2PChildRecord(1), nullptr);

  TP2pSearchResultRecord found;
  found.SongTitle = "P2P song";
  found.ArtistTitle = "P2P artist";
  found.AlbumTitle = "P2P album";
  found.FileSize = 4000000;
  // Takes the titles and file size from the P2P result and marks the record as a P2P source whose
  // link counts as valid.
  record.AssignP2PRecord(found);
  EXPECT_EQ(record.SongTitle, "P2P song");
  EXPECT_EQ(record.ArtistTitle, "P2P artist");
  EXPECT_EQ(record.AlbumTitle, "P2P album");
  EXPECT_EQ(record.SongFileSize, 4000000);
  EXPECT_EQ(record.ItemFromType, osiftP2P);
  EXPECT_TRUE(record.IsLinkValid());

  // Frees the child records and returns the fields to their defaults, with state lcsConnecting,
  // which is not a valid link.
  record.ResetData();
  EXPECT_EQ(record.P2PChildRecordCount(), 0);
  EXPECT_EQ(record.SongTitle, "");
  EXPECT_EQ(record.ConnectState, lcsConnecting);
  EXPECT_FALSE(record.IsLinkValid());
}

} // namespace
