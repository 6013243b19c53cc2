// The tag reader over real media files made for each test: the record each tagged format
// gives, the defaults of an untagged file, the track number taken from a file name, and
// the linking of a record to the library's artists and albums.

#include "Components/EasySystem/Core/Text/UltraDate.h"
#include "LocalLibraryTest.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynGenres.h"
#include "library/model/VynMediaGroups.h"
#include "library/VynSongGetter.h"

#include <cstdlib>

namespace ZydTest {
namespace {

class SongGetterTest : public LocalLibraryTest {
protected:
  // Reads a file of the tree into the getter's record.
  TVynSongData &Read(const QString &relative) {
    // Data() returns the same record on every read, so a reference to it sees later reads and
    // ApplyDefaults.
    Getter.SetFileName(Tree(relative));
    return Getter.Data();
  }

  TVynSongGetter Getter;
};

// One tagged format: the file to make, the generator kind, the expected song type and the length
// in seconds.
struct TaggedCase {
  const char *Name;
  MediaKind Kind;
  TVynSongType Type;
  int Seconds;
};

TEST_F(SongGetterTest, TaggedFilesGiveTheirTagsLengthAndFormat) {
  const TaggedCase cases[] = {{"song.mp3", MediaKind::Mp3, mafMP3, 1},
                              {"song.wma", MediaKind::Wma, mafWMA, 2},
                              {"song.ogg", MediaKind::Ogg, mafOgg, 1},
                              {"song.wav", MediaKind::Wav, mafWAV, 2}};
  // All cases write into one tree root, so files from earlier cases remain beside the later ones.
  for (const TaggedCase &c : cases) {
    ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(), {{.Path = c.Name,
                                                 .Kind = c.Kind,
                                                 .Title = "Blue Train",
                                                 .Artist = "John Coltrane",
                                                 .Album = "Blue Train Sessions",
                                                 .Genre = "Jazz",
                                                 .Year = 1957,
                                                 .Seconds = c.Seconds}}));
    const TVynSongData &data = Read(c.Name);
    EXPECT_EQ(Getter.FileName(), Tree(c.Name)) << c.Name;
    EXPECT_EQ(data.SongName, "Blue Train") << c.Name;
    EXPECT_EQ(data.ArtistName, "John Coltrane") << c.Name;
    EXPECT_EQ(data.AlbumName, "Blue Train Sessions") << c.Name;
    EXPECT_EQ(data.ReleaseDate, "1957") << c.Name;
    EXPECT_EQ(data.SongType, c.Type) << c.Name;
    // Encoders pad the last frame: an MP3 of 8 kHz runs up to 150 ms long.
    EXPECT_LT(std::abs(int(data.SongLength) - c.Seconds * 1000), 250)
        << c.Name << " lasts " << data.SongLength << " ms";
    EXPECT_EQ(data.Genres, "Jazz") << c.Name;
  }
}

TEST_F(SongGetterTest, UntaggedFileGetsTheDefaultNames) {
  ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(), {{.Path = "Live at (the) Club-2.mp3"}}));
  const TVynSongData &data = Read("Live at (the) Club-2.mp3");
  EXPECT_EQ(data.SongName, "");
  EXPECT_EQ(data.ArtistName, "");
  EXPECT_EQ(data.AlbumName, "");
  EXPECT_EQ(data.ReleaseDate, "");
  // Without tags, the type still comes from the MP3 file.
  EXPECT_EQ(data.SongType, mafMP3);

  // Names come from the file name when tags lack them. The extension is dropped, "(", ")" and "-"
  // each become a space, and runs of spaces are not collapsed: "Live at (the) Club-2" becomes
  // "Live at  the  Club 2".
  Getter.ApplyDefaults();
  EXPECT_EQ(data.ArtistName, "Untitled Artist");
  EXPECT_EQ(data.AlbumName, "Untitled Album");
  EXPECT_EQ(data.SongName, "Live at  the  Club 2");
}

TEST_F(SongGetterTest, TitleArrivesTrimmedAndWithoutNul) {
  ASSERT_TRUE(MakeMediaTree(
      TreeRoot.Path(),
      {{.Path = "nul.ogg", .Kind = MediaKind::Ogg, .Title = "Na" + QString(QChar(u'\0')) + "me"},
       {.Path = "blanks.mp3", .Title = "  Naima \t"}}));
  // The NUL is dropped while the text before it is kept.
  EXPECT_FALSE(Read("nul.ogg").SongName.contains(QChar(u'\0')));
  EXPECT_TRUE(Read("nul.ogg").SongName.startsWith("Na"));
  // Leading blanks and a trailing tab are trimmed.
  EXPECT_EQ(Read("blanks.mp3").SongName, "Naima");
}

// The module as it is, but its tag fields carry NUL characters among blanks, as a module
// reading fixed-size slots may hand them over.
class NulFieldsFormats : public TVynFormats {
public:
  // Returns the module's tag with its fields overwritten, with NULs placed among outer and inner
  // blanks.
  std::shared_ptr<IVynFormatTag> GetTag() override {
    std::shared_ptr<IVynFormatTag> tag = TVynFormats::GetTag();
    if (tag) {
      const QString nul(QChar(u'\0'));
      const std::shared_ptr<IVynTagInfo> info = tag->GetInfo();
      info->SetTitle(" Na" + nul + "ima" + nul + nul);
      info->SetArtist(nul + "John" + nul + " Coltrane ");
      info->SetAlbum("\tGiant" + nul + " Steps");
      info->SetYear("19" + nul + "59 ");
    }
    return tag;
  }
};

TEST_F(SongGetterTest, NulCharactersInTagFieldsAreDropped) {
  ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(), {{.Path = "song.mp3", .Title = "Naima"}}));
  const std::shared_ptr<IVynFormats> connected = VynMediaFormats;
  // The global module is replaced only for this read and restored before the checks.
  VynMediaFormats = std::make_shared<NulFieldsFormats>();
  const TVynSongData &data = Read("song.mp3");
  VynMediaFormats = connected;
  // NULs are removed, outer blanks are trimmed and inner blanks are kept: "\0John\0 Coltrane "
  // gives "John Coltrane", and "19\059 " gives "1959".
  EXPECT_EQ(data.SongName, "Naima");
  EXPECT_EQ(data.ArtistName, "John Coltrane");
  EXPECT_EQ(data.AlbumName, "Giant Steps");
  EXPECT_EQ(data.ReleaseDate, "1959");
}

TEST_F(SongGetterTest, FileThatCannotBeOpenedKeepsTheRecord) {
  ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(), {{.Path = "song.mp3", .Title = "Giant Steps"}}));
  Read("song.mp3");
  // Neither a missing file nor a folder can be opened: each empties FileName but leaves the
  // previous read's record in place.
  Getter.SetFileName(Tree("missing.mp3"));
  EXPECT_EQ(Getter.FileName(), "");
  EXPECT_EQ(Getter.Data().SongName, "Giant Steps");
  Getter.SetFileName(TreeRoot.Path());
  EXPECT_EQ(Getter.FileName(), "");
  EXPECT_EQ(Getter.Data().SongName, "Giant Steps");
}

TEST_F(SongGetterTest, FileWithoutTagsLeavesTheRecordCleared) {
  ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(),
                            {{.Path = "song.mp3", .Title = "Giant Steps", .Artist = "Coltrane"},
                             MediaTreeEntry::TextFile("damaged.mp3", "no frames in here")}));
  // Setting a track index here shows that the failed read below resets the record as well.
  Read("song.mp3").TrackIndex = 7;
  const TVynSongData &data = Read("damaged.mp3");
  // A file that opens but has no frames is still taken as the current file, with a cleared record
  // and TrackIndex -1.
  EXPECT_EQ(Getter.FileName(), Tree("damaged.mp3"));
  EXPECT_EQ(data.SongName, "");
  EXPECT_EQ(data.ArtistName, "");
  EXPECT_EQ(data.SongLength, 0u);
  EXPECT_EQ(data.TrackIndex, -1);
}

// The first part of the name made only of digits gives the track index, whatever its length:
// "2004" gives 2004, "Artist, 12, 7" gives 12, and a name with no such part gives -1.
TEST_F(SongGetterTest, TrackIndexComesFromTheFirstAllDigitPartOfTheName) {
  const struct {
    const char *Name;
    qint32 TrackIndex;
  } cases[] = {{"03 - Artist - Title.mp3", 3},
               {"Artist - 2004 - Title.mp3", 2004},
               {"Artist, 12, 7.mp3", 12},
               {"a--b.mp3", -1},
               {"Artist - Title.mp3", -1}};
  Getter.FileNameDetected = true;
  for (const auto &c : cases) {
    // All cases write into the same tree, and each file carries a title but no artist.
    ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(), {{.Path = c.Name, .Title = "Tagged"}}));
    const TVynSongData &data = Read(c.Name);
    EXPECT_EQ(data.TrackIndex, c.TrackIndex) << c.Name;
    // The names stay the tag's.
    EXPECT_EQ(data.SongName, "Tagged") << c.Name;
    EXPECT_EQ(data.ArtistName, "") << c.Name;
  }
  // With detection off, even a leading "03" leaves the index at -1.
  Getter.FileNameDetected = false;
  EXPECT_EQ(Read("03 - Artist - Title.mp3").TrackIndex, -1);
}

class LinkArtistAlbumTest : public SongGetterTest {
protected:
  void SetUp() override {
    SongGetterTest::SetUp();
    // Linking needs the media centre, which LocalLibraryTest provides.
    Getter.SetMediaCenter(&Center);
  }
  // The record of a file that names the artist and album.
  void Record(const QString &artist, const QString &album, const QString &releaseDate = {}) {
    // Cleared first, so identifiers from an earlier link do not carry into the next.
    Getter.Data().Clear();
    Getter.Data().ArtistName = artist;
    Getter.Data().AlbumName = album;
    Getter.Data().ReleaseDate = releaseDate;
  }
  TVynAllArtistLinks &Artists() { return *Library().GetArtists(); }
  TVynAllAlbumLinks &Albums() { return *Library().GetAlbums(); }
};

TEST_F(LinkArtistAlbumTest, MakesTheArtistAndAlbumOnceAndFindsThemAfterwards) {
  Record("Miles Davis", "Kind of Blue");
  // With -1 for both identifiers, new ones are chosen. The result is the artist's index in the
  // artist list, and the new artist is local.
  const int index = Getter.LinkArtistAlbum(-1, -1);
  ASSERT_GE(index, 0);
  EXPECT_TRUE(Getter.ArtistAdded);
  ASSERT_NE(Getter.ArtistItem, nullptr);
  ASSERT_NE(Getter.AlbumItem, nullptr);
  EXPECT_EQ(Artists().GetArtistItem(index), Getter.ArtistItem);
  EXPECT_EQ(Getter.ArtistItem->ArtistType, aitLocalFile);
  EXPECT_EQ(Getter.Data().ArtistId, Getter.ArtistItem->ArtistId);
  EXPECT_EQ(Getter.Data().AlbumId, Getter.AlbumItem->AlbumId);
  EXPECT_EQ(Getter.ArtistItem->FindAlbum(Getter.AlbumItem->AlbumId), Getter.AlbumItem);

  // The same names (album in another case) find them again.
  TVynArtistItem *artist = Getter.ArtistItem;
  TVynAlbumItem *album = Getter.AlbumItem;
  // Album names are matched without regard to case, so one artist and one album remain.
  Record("Miles Davis", "KIND OF BLUE");
  EXPECT_EQ(Getter.LinkArtistAlbum(-1, -1), index);
  EXPECT_FALSE(Getter.ArtistAdded);
  EXPECT_EQ(Getter.ArtistItem, artist);
  EXPECT_EQ(Getter.AlbumItem, album);
  EXPECT_EQ(Artists().GetArtistCount(), 1);
  EXPECT_EQ(Albums().GetAlbumCount(), 1);
}

TEST_F(LinkArtistAlbumTest, NameHeldUnderAnotherArtistTypeMakesASecondArtist) {
  Record("Nina Simone", "");
  // An internet artist with the same name is not reused, so linking adds a second, local artist.
  const int online = Local().AddArtist(Getter.Data(), aitInternet, -1);
  Record("Nina Simone", "Pastel Blues");
  const int index = Getter.LinkArtistAlbum(-1, -1);
  EXPECT_TRUE(Getter.ArtistAdded);
  EXPECT_EQ(Artists().GetArtistCount(), 2);
  EXPECT_NE(Getter.ArtistItem, Artists().GetArtistItem(online));
  EXPECT_EQ(Artists().GetArtistItem(index)->ArtistType, aitLocalFile);
  EXPECT_EQ(Getter.ArtistItem->ArtistName(), "Nina Simone");
}

TEST_F(LinkArtistAlbumTest, ImposedIdentifiersAreKept) {
  Record("Sonny Rollins", "Saxophone Colossus");
  // A new artist and album take the given identifiers, and the album records its artist's
  // identifier.
  ASSERT_GE(Getter.LinkArtistAlbum(40, 70), 0);
  EXPECT_EQ(Getter.Data().ArtistId, 40);
  EXPECT_EQ(Getter.Data().AlbumId, 70);
  EXPECT_EQ(Artists().FindById(40), Getter.ArtistItem);
  EXPECT_EQ(Albums().FindById(70), Getter.AlbumItem);
  EXPECT_EQ(Getter.AlbumItem->ArtistId, 40);

  // An artist and album the library holds keep theirs: their other entries name them by
  // those identifiers.
  Record("Sonny Rollins", "Saxophone Colossus");
  // Both already exist, so the offered 41 and 71 are ignored and the record takes 40 and 70.
  ASSERT_GE(Getter.LinkArtistAlbum(41, 71), 0);
  EXPECT_FALSE(Getter.ArtistAdded);
  EXPECT_EQ(Getter.Data().ArtistId, 40);
  EXPECT_EQ(Getter.Data().AlbumId, 70);
  EXPECT_EQ(Artists().FindById(40), Getter.ArtistItem);
  EXPECT_EQ(Albums().FindById(70)->GetArtistItem(), Getter.ArtistItem);
  EXPECT_EQ(Artists().GetArtistCount(), 1);
}

TEST_F(LinkArtistAlbumTest, FoundAlbumTakesTheParsedReleaseDate) {
  // The hook makes "5/6/2007" read day first, which gives 5 June 2007. The ISO date does not
  // depend on it.
  SetUltraDateOrderHook([](const QString &) { return TUltraDateOrder::DayFirst; });
  const struct {
    const char *Text;
    QDate Date;
  } cases[] = {{"2004-05-06", QDate(2004, 5, 6)}, {"5/6/2007", QDate(2007, 6, 5)}};
  Record("Bill Evans", "Portrait in Jazz");
  Getter.LinkArtistAlbum(-1, -1);
  TVynAlbumItem *album = Getter.AlbumItem;
  for (const auto &c : cases) {
    Record("Bill Evans", "Portrait in Jazz", c.Text);
    Getter.LinkArtistAlbum(-1, -1);
    EXPECT_EQ(Getter.AlbumItem, album) << c.Text;
    EXPECT_EQ(album->ReleaseDate, c.Date) << c.Text;
  }
  // A record without a date leaves the album's.
  Record("Bill Evans", "Portrait in Jazz");
  Getter.LinkArtistAlbum(-1, -1);
  // An empty date leaves the album's date from the last case.
  EXPECT_EQ(album->ReleaseDate, QDate(2007, 6, 5));
  // The hook is global, so it is reset for the tests after this one.
  SetUltraDateOrderHook(nullptr);
}

TEST_F(LinkArtistAlbumTest, NoArtistNameAndUnknownArtistMakesNoAlbum) {
  Record("", "Lost Album");
  // Artist 555 is not in the library and the name is empty, so no artist can be found or made.
  Getter.Data().ArtistId = 555;
  Getter.Data().AlbumId = 9;
  // The failure returns -1, leaves the record's identifiers as they were, and creates neither an
  // album nor a combined album.
  EXPECT_EQ(Getter.LinkArtistAlbum(-1, -1), -1);
  EXPECT_EQ(Getter.ArtistItem, nullptr);
  EXPECT_EQ(Getter.AlbumItem, nullptr);
  EXPECT_EQ(Getter.Data().ArtistId, 555);
  EXPECT_EQ(Getter.Data().AlbumId, 9);
  EXPECT_EQ(Albums().GetAlbumCount(), 0);
  EXPECT_EQ(Library().GetCombineAlbums()->GetCombineAlbumCount(), 0);
}

} // namespace
} // namespace ZydTest
