/*
 * Tests the song item, building records from byte helpers of the test support header and loading
 * them with LoadBytes. A song record of each known version is loaded inside a media item list
 * ahead of a file reference, and the reference must still read, which checks that the record took
 * exactly its own bytes. Further tests cover save round trips, when the online record and the
 * extended record are held and copied, comparison by the song list's sort mode, and how the song
 * list adds songs. The rest cover the fixed transmit buffer, the plain and folded search texts,
 * and copying into song data.
 */
#include "library/LibraryTestSupport.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynRefItems.h"
#include "library/model/VynSongData.h"
#include "library/model/VynSongItem.h"
#include "library/model/VynSongSearcher.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>

using namespace ZydTest;

namespace {

using VynSongItemTest = LibraryTest;

// A flag takes a whole 32-bit word, 1 for true and 0 for false.
QByteArray Bool(bool value) {
  return I32(value ? 1 : 0);
}

// The fields every song record version has: SongId 5, FileId 6, ArtistId 7, AlbumId 8,
// "Title", length 200, mafWMA, kind 1, rate 9, "Rock", a CUE track 10 to 20, the online
// data, 3 plays, two times, two reserved texts and the frame data. HighBytes is added to
// the words of the type, the kind and the download mode.
QByteArray SongFieldsOfVersion1(qint32 highBytes = 0) {
  // highBytes is added to the type, kind and download mode words, so with 0x700 the type word
  // becomes 0x701, and the test still expects mafWMA and kind 1.
  return I32(5) + I32(6) + I32(7) + I32(8) + Str("Title") + I32(200) + I32(highBytes + 1) +
         I32(highBytes + 1) + I32(9) + Str("Rock") + Bool(true) + I32(10) + I32(20) +
         // online data: downloaded, two addresses, the download time, odsmDownload
         Bool(true) + Str("http://t/") + Str("http://d/") + Str("2020-01-02 03:04:05.006") +
         I32(highBytes + 1) + EmptyItemBlock() + I32(3) + Str("2021-02-03 04:05:06.007") +
         Str("2019-01-01 00:00:00.000") + Str("r1") + Str("r2") +
         // frame data
         I32(1) + I32(128) + I32(48000) + Bool(false);
}

// A list holding the song record and after it a file reference (FileId 42, reserved 7).
QByteArray SongThenReference(const QByteArray &songRecord) {
  // The list's leading words and the two item blocks frame the song and the reference. The 42 and
  // 7 among the reference's words are what the tests read back, so a record that reads too many or
  // too few bytes shows up as a wrong reference.
  return I32(1) + I32(0) + I32(2) + I32(2) + Str("TVynSongItem") + songRecord +
         EmptyItemBlock(true, 1) + Str("TVynRefFileItem") + EmptyItemBlock(true, 2) + I32(1) +
         I32(42) + I32(7) + I32(1) + I32(1);
}

// Record starts with its version word; MediaType is what that version must load.
struct SongVersionCase {
  const char *Name;
  QByteArray Record;
  TVynMediaClassifiedType MediaType;
};

class VynSongVersionTest : public LibraryTest,
                           public ::testing::WithParamInterface<SongVersionCase> {};

TEST_P(VynSongVersionTest, LoadsWithTheDefaultsOfItsVersionAndLeavesTheNextObjectWhole) {
  TVynMediaItemObject list;
  // The record is wrapped by SongThenReference, so a load that ran past or short of the song's
  // bytes would break the reference read at Items(1).
  ASSERT_TRUE(LoadBytes(list, SongThenReference(GetParam().Record)));
  ASSERT_EQ(list.GetCount(), 2);
  auto *song = dynamic_cast<TVynSongItem *>(list.Items(0));
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->SongId, 5);
  EXPECT_EQ(song->FileId(), 6);
  EXPECT_EQ(song->ArtistId(), 7);
  EXPECT_EQ(song->AlbumId(), 8);
  EXPECT_EQ(song->Title, "Title");
  EXPECT_EQ(song->SongType, mafWMA);
  EXPECT_EQ(song->SongKind, 1);
  EXPECT_EQ(song->Rate, 9);
  EXPECT_TRUE(song->CueTrack);
  EXPECT_EQ(song->CueEnd, 20);
  EXPECT_TRUE(song->OnlineData->Downloaded);
  EXPECT_EQ(song->OnlineData->DownloadUrl, "http://d/");
  EXPECT_EQ(song->OnlineData->DownloadMode, odsmDownload);
  EXPECT_EQ(song->PlayCount, 3);
  EXPECT_EQ(song->LastPlayedTime, QDateTime(QDate(2021, 2, 3), QTime(4, 5, 6, 7)));
  EXPECT_EQ(song->Reserved2, "r2");
  EXPECT_EQ(song->FrameData.SampleRate, 48000);
  EXPECT_FALSE(song->FrameData.Flag);
  // Version 1 has no media word and gives mctAudio. Version 2 adds one word, which reads as
  // mctAccompaniment when it is 3. Version 3 adds a media type word and the extended flag.
  EXPECT_EQ(song->MediaType, GetParam().MediaType);
  // None of these records sets the extended flag, so no extended record is made.
  EXPECT_FALSE(song->HasExtendedInfo);
  EXPECT_EQ(song->GetExtendedInfo(), nullptr);

  auto *ref = dynamic_cast<TVynRefFileItem *>(list.Items(1));
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->FileId(), 42);
  EXPECT_EQ(ref->Reserved, 7);
}

// The last case sets 0x500 above mctVideo and 0x700 above the other enumeration words, and it
// still expects the plain values.
INSTANTIATE_TEST_SUITE_P(
    Versions, VynSongVersionTest,
    ::testing::Values(
        SongVersionCase{"Version1", I32(1) + SongFieldsOfVersion1(), mctAudio},
        SongVersionCase{"Version2", I32(2) + SongFieldsOfVersion1() + I32(3), mctAccompaniment},
        SongVersionCase{"Version3", I32(3) + SongFieldsOfVersion1() + I32(2) + Bool(false),
                        mctVideo},
        SongVersionCase{"HighBytesOfEnumerationsAndKindAreDropped",
                        I32(3) + SongFieldsOfVersion1(0x700) + I32(0x500 + mctVideo) + Bool(false),
                        mctVideo}),
    [](const auto &info) { return std::string(info.param.Name); });

// A block of a version this code does not know holds no song field: the song keeps a new
// song's values, and its item block and the next object read as they stand.
TEST_F(VynSongItemTest, RecordOfAnUnknownVersionLeavesANewSong) {
  // Versions 0 and 4 lie on either side of the known 1 to 3; the record is only the version word.
  for (qint32 version : {0, 4}) {
    SCOPED_TRACE(version);
    TVynMediaItemObject list;
    ASSERT_TRUE(LoadBytes(list, SongThenReference(I32(version))));
    auto *song = dynamic_cast<TVynSongItem *>(list.Items(0));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->SongId, 0);
    EXPECT_EQ(song->FileId(), 0);
    EXPECT_EQ(song->Title, "");
    EXPECT_EQ(song->SongType, mafMP3);
    // A new song's defaults: rate 6, mafMP3, mctAudio, bit rate 64 and no online record.
    EXPECT_EQ(song->Rate, 6);
    EXPECT_EQ(song->MediaType, mctAudio);
    EXPECT_FALSE(song->OnlineData.IsMade());
    EXPECT_EQ(song->FrameData.BitRate, 64);
    EXPECT_EQ(song->AddedTime, VynNoDateTime());
    // ItemId 1 is the value given to the song's EmptyItemBlock in SongThenReference, so that block
    // was still read after the lone version word.
    EXPECT_EQ(song->ItemId, 1);
    EXPECT_EQ(dynamic_cast<TVynRefFileItem *>(list.Items(1))->FileId(), 42);
  }
}

TEST_F(VynSongItemTest, ExtendedBlockOfAnotherVersionLeavesANewRecord) {
  TVynMediaItemObject list;
  // Media word 2 and flag true are followed by an extended block whose version word is 2; the full
  // block in the round-trip test starts with 1.
  const QByteArray record = I32(3) + SongFieldsOfVersion1() + I32(2) + Bool(true) + I32(2);
  ASSERT_TRUE(LoadBytes(list, SongThenReference(record)));
  auto *song = dynamic_cast<TVynSongItem *>(list.Items(0));
  ASSERT_NE(song, nullptr);
  EXPECT_TRUE(song->HasExtendedInfo);
  ASSERT_NE(song->GetExtendedInfo(), nullptr);
  // The flag makes a record, but one of an unread version holds only a default record's values.
  EXPECT_EQ(*song->GetExtendedInfo(), TVynSongExtendedInfo());
  EXPECT_EQ(dynamic_cast<TVynRefFileItem *>(list.Items(1))->FileId(), 42);
}

// Every field gets a value other than its default, including non-ASCII texts and a value above 32
// bits, so a field that is skipped or written wrongly changes the saved bytes.
TVynSongExtendedInfo FullExtendedInfo() {
  TVynSongExtendedInfo info;
  info.Flags0 = {true, false, true};
  info.TaskKey = "task";
  info.Text7 = "seven";
  info.Value11 = -11;
  info.Text13 = "thirteen";
  info.Time17 = QDateTime(QDate(2008, 7, 6), QTime(5, 4, 3, 2));
  info.SongTitle = "歌";
  info.AlbumTitle = "Album";
  info.ArtistTitle = "Artist";
  info.Texts37 = {"a", "b", "c", "d", "e"};
  info.LocalFileName = "/home/u/歌.mp3";
  info.Texts61 = {"f", "g", "h"};
  info.Values73 = {73, -77, 81};
  info.Value85 = 85;
  info.Value87 = 1LL << 40;
  info.Value95 = 95;
  info.Value99 = 199;
  info.Flags100 = {false, true, true, false};
  info.Value104 = 104;
  return info;
}

TEST_F(VynSongItemTest, SongWithEveryFieldSetRoundTripsByteForByte) {
  TVynSongItem song;
  // Loaded with media word 4, the flag false and no extended block; the flag and record are then
  // set in code.
  ASSERT_TRUE(
      LoadBytes(song, I32(3) + SongFieldsOfVersion1() + I32(4) + Bool(false) + EmptyItemBlock()));
  song.HasExtendedInfo = true;
  const TVynSongExtendedInfo info = FullExtendedInfo();
  ASSERT_TRUE(song.SetExtendedInfo(&info));
  const QByteArray saved = SavedBytes(song);
  // The extended block as saved: version word 1, then every field in order, with times as text to
  // the millisecond; Value87 is the only field written as 64 bits.
  const QByteArray extended =
      I32(1) + Bool(true) + Bool(false) + Bool(true) + Str("task") + Str("seven") + I32(-11) +
      Str("thirteen") + Str("2008-07-06 05:04:03.002") + Str("歌") + Str("Album") + Str("Artist") +
      Str("a") + Str("b") + Str("c") + Str("d") + Str("e") + Str("/home/u/歌.mp3") + Str("f") +
      Str("g") + Str("h") + I32(73) + I32(-77) + I32(81) + I32(85) + I64(1LL << 40) + I32(95) +
      I32(199) + Bool(false) + Bool(true) + Bool(true) + Bool(false) + I32(104);
  // Compared as hex text so a failure shows which bytes differ.
  ASSERT_EQ(saved.toHex(' '),
            (I32(3) + SongFieldsOfVersion1() + I32(4) + Bool(true) + extended + EmptyItemBlock())
                .toHex(' '));

  TVynSongItem back;
  ASSERT_TRUE(LoadBytes(back, saved));
  // Media word 4 reads back as mctMyCreatedSongs.
  EXPECT_EQ(back.MediaType, mctMyCreatedSongs);
  ASSERT_NE(back.GetExtendedInfo(), nullptr);
  EXPECT_EQ(*back.GetExtendedInfo(), info);
  // A second save of the loaded song must give the same bytes as the first.
  EXPECT_EQ(SavedBytes(back).toHex(' '), saved.toHex(' '));
}

TEST_F(VynSongItemTest, SongWithoutDownloadTimeKeepsTheNoTime) {
  TVynSongItem song;
  song.Title = "New";
  TVynSongItem back;
  ASSERT_TRUE(LoadBytes(back, SavedBytes(song)));
  // Times never set save and load as 1900-01-01 00:00.
  EXPECT_EQ(back.OnlineData->DownloadTime, QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
  EXPECT_EQ(back.AddedTime, QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
  EXPECT_EQ(back.Rate, 6);
  EXPECT_EQ(back.FrameData.BitRate, 64);
  // Saving the loaded song again gives the bytes of the first save.
  EXPECT_EQ(SavedBytes(back), SavedBytes(song));
}

// A song's online record is held only when it differs from a new one; either way the song
// saves the bytes it was loaded from, and a record written through -> is made and kept.
TEST_F(VynSongItemTest, OnlineRecordIsHeldOnlyWhenItDiffersFromANewOne) {
  // Change edits one field of the online record; Held says whether a loaded song holds a record;
  // Copied false means the copy saves like a song with only the title set.
  struct Case {
    const char *Name;
    std::function<void(TVynSongOnlineData &)> Change;
    bool Held;
    bool Copied = true; // by Assign (the core's assign leaves the index setting alone)
  };
  // Only "new" leaves every field as in a new record. "index on" differs only in the index
  // setting, which Assign does not copy.
  const Case cases[] = {
      {"new", [](TVynSongOnlineData &) {}, false},
      {"downloaded", [](TVynSongOnlineData &d) { d.Downloaded = true; }, true},
      {"try-play address", [](TVynSongOnlineData &d) { d.TryPlayUrl = "http://t/"; }, true},
      {"download address", [](TVynSongOnlineData &d) { d.DownloadUrl = "http://d/"; }, true},
      {"download time",
       [](TVynSongOnlineData &d) { d.DownloadTime = QDateTime(QDate(2020, 1, 2), QTime(3, 4)); },
       true},
      {"download mode", [](TVynSongOnlineData &d) { d.DownloadMode = odsmDownload; }, true},
      {"item id", [](TVynSongOnlineData &d) { d.ItemId = 3; }, true},
      {"last id", [](TVynSongOnlineData &d) { d.SetLastId(4); }, true},
      {"index on", [](TVynSongOnlineData &d) { d.SetIndexDisabled(false); }, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    TVynSongItem song;
    song.Title = "Song";
    // Writing through -> makes the record, so it is made even for "new", where no field changes.
    c.Change(*song.OnlineData);
    EXPECT_TRUE(song.OnlineData.IsMade());
    const QByteArray bytes = SavedBytes(song);

    TVynSongItem back;
    ASSERT_TRUE(LoadBytes(back, bytes));
    // After a load, the record is held only when some field differs from a new one.
    EXPECT_EQ(back.OnlineData.IsMade(), c.Held);
    // Held or not, the loaded song saves the bytes it was loaded from.
    EXPECT_EQ(SavedBytes(back).toHex(' '), bytes.toHex(' '));
    TVynSongItem copy, plain;
    copy.Assign(back);
    // plain carries only the title; it is what the copy must save when Copied is false.
    plain.Title = song.Title;
    EXPECT_EQ(copy.OnlineData.IsMade(), c.Held);
    EXPECT_EQ(SavedBytes(copy).toHex(' '), (c.Copied ? bytes : SavedBytes(plain)).toHex(' '));
  }
  TVynSongItem fresh; // a new song holds none and saves a new record's bytes
  EXPECT_FALSE(fresh.OnlineData.IsMade());
  TVynSongItem made;
  // A record made through -> but left like a new one saves the same bytes as having no record.
  made.OnlineData->Downloaded = false;
  EXPECT_EQ(SavedBytes(fresh).toHex(' '), SavedBytes(made).toHex(' '));
}

// Assign copies the extended record only when the source's flag is set, and copies the album id,
// online record and frame data too.
TEST_F(VynSongItemTest, AssignCopiesTheExtendedRecordOnlyWithItsFlag) {
  TVynSongItem with, without, dest;
  with.HasExtendedInfo = true;
  const TVynSongExtendedInfo info = FullExtendedInfo();
  with.SetExtendedInfo(&info);
  with.SetAlbumId(4);
  with.OnlineData->TryPlayUrl = "http://t/";
  with.FrameData.BitRate = 320;

  dest.Assign(with);
  EXPECT_TRUE(dest.HasExtendedInfo);
  ASSERT_NE(dest.GetExtendedInfo(), nullptr);
  // The pointers differ, so dest owns its own copy of the record.
  EXPECT_NE(dest.GetExtendedInfo(), with.GetExtendedInfo()); // its own copy
  EXPECT_EQ(*dest.GetExtendedInfo(), info);
  EXPECT_EQ(dest.AlbumId(), 4);
  EXPECT_EQ(dest.OnlineData->TryPlayUrl, "http://t/");
  EXPECT_EQ(dest.FrameData.BitRate, 320);

  // Assigning from a song without the flag drops dest's record.
  dest.Assign(without);
  EXPECT_FALSE(dest.HasExtendedInfo);
  EXPECT_EQ(dest.GetExtendedInfo(), nullptr);

  TVynSongItem flagged; // the flag without a record gives a new record
  flagged.HasExtendedInfo = true;
  dest.Assign(flagged);
  ASSERT_NE(dest.GetExtendedInfo(), nullptr);
  EXPECT_EQ(*dest.GetExtendedInfo(), TVynSongExtendedInfo());
}

TEST_F(VynSongItemTest, SetExtendedInfoRefusesNothing) {
  TVynSongItem song;
  // A null record is refused with false and leaves the song without one.
  EXPECT_FALSE(song.SetExtendedInfo(nullptr));
  EXPECT_EQ(song.GetExtendedInfo(), nullptr);
}

// Tag is the song list's sort mode; each side has a title, artist, album and song id; Expected is
// Compare's result.
struct SongCompareCase {
  const char *Name;
  qint32 Tag;
  const char *TitleA;
  qint32 ArtistA, AlbumA, IdA;
  const char *TitleB;
  qint32 ArtistB, AlbumB, IdB;
  qint32 Expected;
};

class VynSongCompareTest : public LibraryTest,
                           public ::testing::WithParamInterface<SongCompareCase> {};

TEST_P(VynSongCompareTest, ComparesByTheSortModeOfItsList) {
  const SongCompareCase &c = GetParam();
  TVynAllSongLinks &songs = *Manager.GetSongs();
  songs.SetTag(c.Tag);
  // Both songs are made with the list, so Compare reads the tag set just above.
  TVynSongItem a(&songs), b(&songs);
  a.Title = c.TitleA;
  a.SetArtistId(c.ArtistA);
  a.SetAlbumId(c.AlbumA);
  a.SongId = c.IdA;
  b.Title = c.TitleB;
  b.SetArtistId(c.ArtistB);
  b.SetAlbumId(c.AlbumB);
  b.SongId = c.IdB;
  EXPECT_EQ(a.Compare(&b), c.Expected);
}

// Mode 0 gives the id difference, 9 - 4 = 5. Mode 1 compares titles without case, then artist,
// then album, then song id. With no artist, it compares titles then song id and skips the album,
// so 3 vs 2 gives 1 even though album 3 < 4. Mode 2 gives MinInt.
INSTANTIATE_TEST_SUITE_P(
    Modes, VynSongCompareTest,
    ::testing::Values(
        SongCompareCase{"ByIdentifier", 0, "b", 1, 1, 9, "a", 1, 1, 4, 5},
        SongCompareCase{"SameTitleArtistAlbumThenSongId", 1, "Song", 2, 3, 1, "SONG", 2, 3, 2, -1},
        SongCompareCase{"SameSong", 1, "Song", 2, 3, 4, "SONG", 2, 3, 4, 0},
        SongCompareCase{"OtherArtist", 1, "Song", 2, 3, 1, "Song", 1, 3, 2, 1},
        SongCompareCase{"OtherAlbum", 1, "Song", 2, 3, 1, "Song", 2, 4, 2, -1},
        SongCompareCase{"NoArtistComparesTitlesThenSongId", 1, "Song", 0, 3, 3, "song", 5, 4, 2, 1},
        SongCompareCase{"TitlesFirst", 1, "a", 9, 9, 1, "B", 1, 1, 2, -1},
        SongCompareCase{"ModeTwoCannotOrder", 2, "a", 1, 1, 1, "b", 1, 1, 2, MinInt}),
    [](const auto &info) { return std::string(info.param.Name); });

// Two tracks of one title on one album (two discs' "Intro") are two songs; one song is
// listed once.
TEST_F(VynSongItemTest, SongsOfTheSameTitleArtistAndAlbumAreEachAddedOnce) {
  TVynAllSongLinks &songs = *Manager.GetSongs();
  // With 0, NewSongItem hands out the next free ids 1 and 2; a nonzero argument is taken as the
  // id.
  std::unique_ptr<TVynSongItem> first = songs.NewSongItem(0), second = songs.NewSongItem(0);
  EXPECT_EQ(first->SongId, 1);
  EXPECT_EQ(second->SongId, 2);
  EXPECT_EQ(songs.NewSongItem(7)->SongId, 7);
  for (auto *song : {first.get(), second.get()}) {
    song->Title = "Song";
    song->SetArtistId(1);
    song->SetAlbumId(1);
  }
  TVynSongItem *kept = first.get();
  songs.AddSong(first);
  // A song with the same title, artist and album but a new id is still added; AddSong gives index
  // 1 and takes the pointer.
  EXPECT_EQ(songs.AddSong(second), 1);
  EXPECT_EQ(second, nullptr);
  std::unique_ptr<TVynSongItem> again = std::make_unique<TVynSongItem>(&songs);
  again->SongId = 1;
  again->Title = "SONG";
  again->SetArtistId(1);
  again->SetAlbumId(1);
  // Same id with a title equal in all but case finds the existing song at index 0; the pointer is
  // not taken.
  EXPECT_EQ(songs.AddSong(again), 0);
  EXPECT_NE(again, nullptr);
  EXPECT_EQ(songs.GetSongCount(), 2);
  EXPECT_EQ(songs.GetSongItem(0), kept);
}

// Slot I of a companion block: its length byte and its text.
QByteArray Slot(const QByteArray &text) {
  // The length byte is the text's size as a char, which only fits sizes up to 255.
  return char(text.size()) + text;
}

// The 1024-byte buffer is four 256-byte slots: title, artist, album and file path. Bytes past each
// text are left as they were, which the 0xAA fill shows.
TEST_F(VynSongItemTest, TransmitInfoCutsEachTextTo255BytesOnACharacterBoundary) {
  TVynAllFileLinks &files = *Manager.GetFiles();
  TVynFileItem *file = AddFileItem(files, "/home/u/song.mp3", 1);
  auto album = std::make_unique<TVynAlbumItem>(Manager.GetAlbums());
  album->AlbumId = 3;
  album->SetAlbumName("Album");
  Manager.GetAlbums()->AddAlbum(album);

  TVynSongItem song;
  // 300 ASCII bytes are cut to 255, the most a length byte can hold.
  song.Title = QString(300, 'T');
  song.SetFileId(file->FileId);
  song.SetAlbumId(3);
  QByteArray buffer(1024, '\xAA');
  ASSERT_TRUE(song.GetTransmitInfo(std::span<char, 1024>(buffer.data(), 1024)));
  QByteArray expected(1024, '\xAA');
  expected.replace(0, 256, Slot(QByteArray(255, 'T')));
  expected.replace(256, 1, Slot("")); // no artist
  expected.replace(512, 6, Slot("Album"));
  expected.replace(768, 17, Slot("/home/u/song.mp3"));
  EXPECT_EQ(buffer.toHex(' '), expected.toHex(' '));

  // A shorter text over the same buffer leaves the rest of the slot as it was.
  song.Title = "a" + QString(86, QChar(0x4E2D)); // 259 bytes: 'a' and 86 three-byte hanzi
  song.SetFileId(0);
  ASSERT_TRUE(song.GetTransmitInfo(std::span<char, 1024>(buffer.data(), 1024)));
  // After the 'a', 84 hanzi take 253 bytes; an 85th would end at byte 256, past 255, so the cut
  // falls back to 253.
  const QByteArray cut = ("a" + QString(84, QChar(0x4E2D))).toUtf8();
  ASSERT_EQ(cut.size(), 253);
  expected.replace(0, 254, Slot(cut)); // bytes 254 and 255 stay 'T'
  // With FileId 0 there is no file, so the path slot holds only a zero length byte.
  expected.replace(768, 1, Slot(""));  // no file: the path slot is empty
  EXPECT_EQ(buffer.toHex(' '), expected.toHex(' '));
}

TEST_F(VynSongItemTest, SearchTextEndsAfterTheAlbumNameWithoutAnAlbum) {
  TVynSongItem song;
  song.Title = "Song";
  // Without an artist or album the text is the title and two spaces. With both, it is title,
  // artist, album, genres and the release date with a 00-00-00 time, each separated by a space.
  EXPECT_EQ(song.GetSearchText(), "Song  ");

  auto artist = Manager.NewArtistItem(0);
  artist->SetArtistName("Artist");
  song.SetArtistId(artist->ArtistId);
  Manager.GetArtists()->AddArtist(artist);
  auto album = Manager.GetAlbums()->NewAlbumItem(0);
  album->SetAlbumName("Album");
  album->Genres = "Rock";
  album->ReleaseDate = QDate(2007, 5, 6);
  song.SetAlbumId(album->AlbumId);
  Manager.GetAlbums()->AddAlbum(album);
  EXPECT_EQ(song.GetSearchText(), "Song Artist Album Rock 2007-05-06 00-00-00");
}

// One song with its artist, album and file in the manager, for the edits of the folded
// search text; Number keeps the names apart from those of the other songs.
struct SearchTextSong {
  TVynSongItem Song;
  TVynArtistItem *Artist = nullptr;
  TVynAlbumItem *Album = nullptr;
  TVynFileItem *File = nullptr;

  // Each raw pointer is taken before its add call, which is given the unique_ptr itself.
  SearchTextSong(TVynMediaManager &manager, int number) {
    const QString n = QString::number(number);
    Song.Title = "Song";
    auto artist = manager.NewArtistItem(0);
    artist->SetArtistName("Artist" + n);
    Song.SetArtistId(artist->ArtistId);
    Artist = artist.get();
    manager.GetArtists()->AddArtist(artist);
    auto album = manager.GetAlbums()->NewAlbumItem(0);
    album->SetAlbumName("Album" + n);
    album->Genres = "Rock";
    album->ReleaseDate = QDate(2007, 5, 6);
    Song.SetAlbumId(album->AlbumId);
    Album = album.get();
    manager.GetAlbums()->AddAlbum(album);
    auto file = manager.GetFiles()->NewFileItem();
    file->SetFileName("/music/old" + n + ".mp3");
    Song.SetFileId(file->FileId);
    File = file.get();
    manager.GetFiles()->AddFile(file);
  }
};

// Edit changes one thing about the song; FoundKind is the match kind expected for Found.
struct SearchTextEdit {
  const char *Name;
  std::function<void(SearchTextSong &, TVynMediaManager &)> Edit;
  const char *Gone;  // a keyword that matched before and no longer does
  const char *Found; // a keyword that matches now
  int FoundKind;
};

TEST_F(VynSongItemTest, FoldedSearchTextFollowsEachKindOfEdit) {
  // The file rename is the only case whose Found text gives kind 2. In "artist deleted", "SONG
  // ALBUM" keeps the empty artist place between two spaces.
  const SearchTextEdit edits[] = {
      {"title assigned", [](auto &s, auto &) { s.Song.Title = "Tune"; }, "SONG", "TUNE", 1},
      {"title changed in place",
       [](auto &s, auto &) { s.Song.Title.replace("Song", "Tune"); }, "SONG", "TUNE", 1},
      {"artist renamed", [](auto &s, auto &) { s.Artist->SetArtistName("Singer"); }, "ARTIST",
       "SINGER", 1},
      {"album renamed", [](auto &s, auto &) { s.Album->SetAlbumName("Record"); }, "ALBUM",
       "RECORD", 1},
      {"album genres", [](auto &s, auto &) { s.Album->Genres = "Jazz"; }, "ROCK", "JAZZ", 1},
      {"album genres changed in place",
       [](auto &s, auto &) { s.Album->Genres.append(" Blues"); }, "ROCK 2007", "BLUES", 1},
      {"release date", [](auto &s, auto &) { s.Album->ReleaseDate = QDate(2010, 1, 2); },
       "2007-05-06", "2010-01-02 00-00-00", 1},
      {"file renamed", [](auto &s, auto &) { s.File->SetFileName("/music/new.mp3"); },
       "/MUSIC/OLD", "NEW.MP3", 2},
      {"song moved to another album",
       [](auto &s, auto &m) {
         auto other = m.GetAlbums()->NewAlbumItem(0);
         other->SetAlbumName("Other");
         s.Song.SetAlbumId(other->AlbumId);
         m.GetAlbums()->AddAlbum(other);
       },
       "ALBUM", "OTHER", 1},
      {"album deleted",
       [](auto &s, auto &m) { m.GetAlbums()->Delete(m.GetAlbums()->IndexOf(s.Album)); }, "ROCK",
       "SONG ARTIST", 1},
      {"artist deleted",
       [](auto &s, auto &m) { m.GetArtists()->Delete(m.GetArtists()->IndexOf(s.Artist)); },
       "ARTIST", "SONG  ALBUM", 1},
      {"file deleted",
       [](auto &s, auto &m) { m.GetFiles()->Delete(m.GetFiles()->IndexOf(s.File)); }, "OLD",
       "SONG", 1},
  };
  int number = 0;
  for (const SearchTextEdit &edit : edits) {
    SCOPED_TRACE(edit.Name);
    // Each case builds its own song, artist, album and file, so no edit carries over to the next
    // case.
    SearchTextSong s(Manager, ++number);
    // Gone must match before the edit, so the check after it proves the folded text was rebuilt.
    ASSERT_NE(VynSongMatchKind(s.Song, edit.Gone), 0);
    edit.Edit(s, Manager);
    EXPECT_EQ(VynSongMatchKind(s.Song, edit.Gone), 0);
    EXPECT_EQ(VynSongMatchKind(s.Song, edit.Found), edit.FoundKind);
    // The ready text is the search text and the path as they are made now.
    EXPECT_EQ(s.Song.FoldedSearchText().Text,
              VynUpperAscii(s.Song.GetSearchText() + s.Song.GetFileName()));
  }
}

// AssignToSongData writes the song's texts and numbers into data and leaves Id alone; AlbumName
// becomes empty because the song has no album.
TEST_F(VynSongItemTest, SongDataTakesTheSongsTextsAndNumbers) {
  TVynSongItem song;
  song.Title = "Song";
  song.SongType = mafOgg;
  song.SongLength = 1234;
  song.Rate = 8;
  song.Genres = "Jazz";
  TVynSongData data;
  data.Id = 77;
  data.AlbumName = "old";
  song.AssignToSongData(data);
  EXPECT_EQ(data.SongName, "Song");
  EXPECT_EQ(data.AlbumName, "");
  EXPECT_EQ(data.SongType, mafOgg);
  EXPECT_EQ(data.SongLength, 1234u);
  EXPECT_EQ(data.Rate, 8);
  EXPECT_EQ(data.Genres, "Jazz");
  EXPECT_EQ(data.Id, 77);

  TVynSongData copy;
  copy.Rate = 2;
  // Assign between song data copies the texts but not Rate or Id.
  copy.Assign(data);
  EXPECT_EQ(copy.SongName, "Song");
  EXPECT_EQ(copy.Rate, 2); // not copied
  EXPECT_EQ(copy.Id, 0);   // not copied
  // Clear gives TrackIndex -1 and Rate 6 rather than zeros.
  copy.Clear();
  EXPECT_EQ(copy.TrackIndex, -1);
  EXPECT_EQ(copy.Rate, 6);
}

} // namespace
