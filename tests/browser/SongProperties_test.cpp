// The song properties dialog over the fixture library and its real media files: what the
// boxes and the list show, what an apply writes into the library and into the files' tags
// (read back from the files), the close question and the setting.

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "SongPropertiesTestSupport.h"
#include "library/model/VynGenres.h"
#include "library/model/VynMediaGroups.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <functional>

using namespace ZydTest;

namespace {

// The dialog's caption; a pending edit adds " *" to it, as the five-field test checks.
const QString kTitle = "Track Properties & Track Editor";

// Collects titles in the order given, so a check sees each song's title and also that no title
// moved to another song.
QStringList TitlesOf(const std::vector<TVynSongItem *> &songs) {
  QStringList titles;
  for (TVynSongItem *song : songs)
    titles << song->Title;
  return titles;
}

// Runs twice over the same song, first with the frame flag on and then off, so the channel box
// must follow it. A length of 185000 ms shows as "03:05" (185 s is 3 min 5 s). The size box shows
// the file's byte count over 1048576, with two decimals and "MB".
TEST_F(SongPropertiesTest, SingleModeFillsEveryBoxFromTheSongAndItsFile) {
  struct Case {
    bool Stereo;
    QString Channels;
  };
  for (const Case &c : {Case{true, "Stereo"}, Case{false, "Mono"}}) {
    TVynSongItem *six = Song("Six");
    six->FrameData = TVynSongFrameData();
    six->FrameData.BitRate = 128;
    six->FrameData.SampleRate = 44100;
    // Flag true is expected to show "Stereo", false "Mono".
    six->FrameData.Flag = c.Stereo;
    six->SongLength = 185000;
    OpenOne(six);
    EXPECT_EQ(Dialog->Mode(), 0);
    EXPECT_FALSE(Dialog->treeSongs->isVisible());
    // One song hides the list and gives the dialog its short height; the multi-song tests expect
    // 663×472 with the list shown.
    EXPECT_EQ(Dialog->size(), QSize(663, 285));
    EXPECT_EQ(Dialog->windowTitle(), kTitle);
    EXPECT_EQ(Dialog->edFileName->text(), Tree("C/six.mp3"));
    EXPECT_EQ(Dialog->edSongName->text(), "Six");
    EXPECT_EQ(Dialog->edArtistName->currentText(), "C");
    EXPECT_EQ(Dialog->edAlbumName->currentText(), "W");
    EXPECT_EQ(Dialog->edGenre->currentText(), "Jazz");
    EXPECT_EQ(Dialog->edReleaseDate->text(), "2001/01/01");
    EXPECT_EQ(Dialog->edTrackLength->text(), "03:05");
    EXPECT_EQ(Dialog->edFileSize->text(),
              QString::asprintf("%.2fMB", QFile(Tree("C/six.mp3")).size() / 1048576.0));
    EXPECT_EQ(Dialog->edBitrate->text(), "128 Kbps");
    EXPECT_EQ(Dialog->edFrequency->text(), "44100 Hz");
    EXPECT_EQ(Dialog->edStereo->text(), c.Channels);
    // Hidden before the next case, since OpenOne shows the same dialog object again.
    Dialog->hide();
  }
}

// A song with id 0 is not used as it is: the dialog fills its boxes from the library song that
// owns the same file id, Four's here, and applies to that song. The stray copy keeps its empty
// genre.
TEST_F(SongPropertiesTest, ASongWithoutIdTakesTheLibrarySongOfItsFile) {
  TVynSongItem stray;
  stray.SongId = 0;
  stray.Title = "stray";
  stray.SetFileId(Song("Four")->FileId());
  OpenOne(&stray);
  EXPECT_EQ(Dialog->edFileName->text(), Tree("A/four.mp3"));
  EXPECT_EQ(Dialog->edSongName->text(), "Four");
  EXPECT_EQ(Dialog->edAlbumName->currentText(), "Y");
  Dialog->edGenre->setEditText("Blues");
  Dialog->Apply();
  EXPECT_EQ(Song("Four")->Genres, "Blues");
  EXPECT_EQ(stray.Genres, "");
}

// Emptying the title and pressing Apply names the song after its file's base name, "one". The song
// is looked up under that new title, and the box and the file's tag get the same name. An apply
// with a real change closes the dialog.
TEST_F(SongPropertiesTest, AnEmptiedTitleGivesTheFileNameInTheSongTheBoxAndTheTag) {
  OpenOne(Song("One"));
  ASSERT_TRUE(Dialog->cbAutoUpdateTag->isChecked());
  Dialog->edSongName->clear();
  Dialog->btnApply->click();
  EXPECT_FALSE(Dialog->isVisible());
  // Song("one") is null if the rename did not happen; the guard turns that case into a failed
  // comparison rather than a null dereference.
  EXPECT_EQ(Song("one") ? Song("one")->GetFileName() : QString(), Tree("A/one.mp3"));
  EXPECT_EQ(Dialog->edSongName->text(), "one");
  EXPECT_EQ(TagsOf("A/one.mp3").Title, "one");
  EXPECT_TRUE(Songs->DataModified());
}

// Each of the five boxes is edited once. The apply must reach the library objects (song title,
// artist, album and its date, genre) and the tag read back from disk, where only the date's year
// is kept.
TEST_F(SongPropertiesTest, SingleModeWritesAllFiveFieldsIntoTheLibraryAndTheTag) {
  TVynSongItem *two = Song("Two");
  OpenOne(two);
  Dialog->edSongName->setText("Deux");
  Dialog->edArtistName->setEditText("New Artist");
  Dialog->edAlbumName->setEditText("New Album");
  Dialog->edGenre->setEditText("Blues");
  Dialog->edReleaseDate->setDate(QDate(1999, 5, 6));
  // The star in the caption marks the pending edit before anything is applied.
  EXPECT_EQ(Dialog->windowTitle(), kTitle + " *");
  Dialog->Apply();
  EXPECT_EQ(two->Title, "Deux");
  EXPECT_EQ(two->GetArtistName(), "New Artist");
  EXPECT_EQ(two->GetAlbumName(), "New Album");
  EXPECT_EQ(two->GetAlbumItem()->ReleaseDate, QDate(1999, 5, 6));
  EXPECT_EQ(two->Genres, "Blues");
  const TVynFileTags tags = TagsOf("A/two.mp3");
  EXPECT_EQ(tags.Title, "Deux");
  EXPECT_EQ(tags.Artist, "New Artist");
  EXPECT_EQ(tags.Album, "New Album");
  EXPECT_EQ(tags.Genre, "Blues");
  EXPECT_EQ(tags.Year, "1999");
  // The song moved to a new artist and a new album, so the whole library is checked for
  // consistency afterwards.
  ExpectConsistent();
}

// The date box holds no date for a song without an album and for an album without a date
// (1900): neither reaches the album or the year tag when only the title changes.
TEST_F(SongPropertiesTest, ATitleEditWritesNoInventedDate) {
  struct Case {
    const char *Title;
    const char *File;
    bool DropAlbum;
  };
  // Six loses its album and so has none; One keeps an album without a date. In both cases the
  // file's year tag must stay as it was read before the edit.
  for (const Case &c : {Case{"Six", "C/six.mp3", true}, Case{"One", "A/one.mp3", false}}) {
    TVynSongItem *song = Song(c.Title);
    const QString yearBefore = TagsOf(c.File).Year;
    if (c.DropAlbum)
      song->SetAlbumId(0);
    OpenOne(song);
    Dialog->edSongName->setText(QString(c.Title) + " edited");
    Dialog->Apply();
    EXPECT_EQ(TagsOf(c.File).Title, QString(c.Title) + " edited") << c.Title;
    EXPECT_EQ(TagsOf(c.File).Year, yearBefore) << c.Title;
    // After the apply, the song's album still holds the no-date year 1900 and no date taken from
    // the box.
    ASSERT_NE(song->GetAlbumItem(), nullptr) << c.Title;
    EXPECT_EQ(song->GetAlbumItem()->ReleaseDate.year(), 1900) << c.Title;
  }
}

// A file with no date and no genre, its title alone retyped: the dialog shows no date, and
// the apply writes the title alone; the file's other tags read back as they were and no
// ID3v1 tag appears at its end.
TEST_F(SongPropertiesTest, ATitleEditWritesOnlyTheTitleIntoTheFile) {
  // A fresh file made by ffmpeg: one second of a 440 Hz tone, mono at 8000 Hz, tagged with a
  // title, an artist and an album only, so genre and year start empty.
  const QString path = Tree("D/plain.mp3");
  ASSERT_TRUE(RunFfmpeg({"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                         "sine=frequency=440:duration=1", "-ac", "1", "-ar", "8000", "-b:a",
                         "24k", "-metadata", "title=Plain", "-metadata", "artist=Dee",
                         "-metadata", "album=Dawn"},
                        path));
  // An ID3v1 tag occupies the file's last 128 bytes and begins with "TAG".
  const auto hasId3v1 = [&path] {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.seek(file.size() - 128) &&
           file.read(3) == "TAG";
  };
  ASSERT_FALSE(hasId3v1());
  // The song added for the new file; its file item is then pointed back at this song, so the
  // dialog resolves the file to it.
  TVynSongItem *song = AddSongOf("D/plain.mp3");
  ASSERT_NE(song, nullptr);
  song->GetFileItem()->SongId = song->SongId;
  const TVynFileTags before = TagsOf("D/plain.mp3");
  ASSERT_EQ(before.Genre, "");
  ASSERT_EQ(before.Year, "");

  OpenOne(song);
  ASSERT_TRUE(Dialog->cbAutoUpdateTag->isChecked());
  // A file without a date gives an empty date box and no default date.
  EXPECT_EQ(Dialog->edReleaseDate->text().trimmed(), "");
  // Typing through key events goes through the box's edit handling as a user would; End comes
  // first so the text is appended to "Plain".
  Dialog->edSongName->setFocus();
  QTest::keyClick(Dialog->edSongName, Qt::Key_End);
  QTest::keyClicks(Dialog->edSongName, " edited");
  // A real mouse click on Apply; since the title changed, the dialog closes.
  QTest::mouseClick(Dialog->btnApply, Qt::LeftButton);
  EXPECT_FALSE(Dialog->isVisible());
  const TVynFileTags after = TagsOf("D/plain.mp3");
  EXPECT_EQ(after.Title, "Plain edited");
  EXPECT_EQ(after.Artist, before.Artist);
  EXPECT_EQ(after.Album, before.Album);
  EXPECT_EQ(after.Genre, "");
  EXPECT_EQ(after.Year, "");
  // Writing the title must not add an ID3v1 tag at the end of the file.
  EXPECT_FALSE(hasId3v1());

  // Many songs without a date: no date shown, in the box or in the list.
  OpenMany({Song("One"), Song("Two")}, {0, 1});
  // One and Two agree on having no date, so the box is empty but not grey; grey marks only songs
  // that disagree.
  EXPECT_EQ(Dialog->edReleaseDate->text().trimmed(), "");
  EXPECT_FALSE(Grey(Dialog->edReleaseDate));
  EXPECT_EQ(Dialog->CellText(Song("One"), TfmSongProperties::colReleaseDate), "");
  // Six is in the list but not in the selection; its row still shows its own date, formatted as
  // the list formats dates.
  EXPECT_EQ(Dialog->CellText(Song("Six"), TfmSongProperties::colReleaseDate),
            TUltraText::FormatDate(QDate(2001, 1, 1), false));
}

// With nothing edited, Apply neither closes the dialog nor marks the library modified.
TEST_F(SongPropertiesTest, ApplyingWithoutAnEditKeepsTheDialogOpen) {
  OpenOne(Song("One"));
  Dialog->btnApply->click();
  EXPECT_TRUE(Dialog->isVisible());
  EXPECT_FALSE(Songs->DataModified());
  Dialog->hide();
}

// A genre change takes the song out of the old genre's group and into the new one; IndexOfSongId
// answers -1 once the song is gone from a group.
TEST_F(SongPropertiesTest, AChangedGenreMovesTheSongToTheNewGenreGroup) {
  TVynSongItem *one = Song("One");
  ASSERT_GE(Genre("Rock")->IndexOfSongId(one->SongId), 0);
  OpenOne(one);
  Dialog->edGenre->setEditText("Blues");
  Dialog->Apply();
  EXPECT_EQ(Genre("Rock")->IndexOfSongId(one->SongId), -1);
  ASSERT_NE(Genre("Blues"), nullptr);
  EXPECT_GE(Genre("Blues")->IndexOfSongId(one->SongId), 0);
  EXPECT_EQ(TagsOf("A/one.mp3").Genre, "Blues");
}

// With the options file removed, a new dialog falls back to the default, checked. Each click on
// the box writes the setting at once, under section TrackEditor, key AutoUpdateTag.
TEST_F(SongPropertiesTest, TheAutoUpdateSettingStartsCheckedAndAClickWritesIt) {
  QFile::remove(OptionsIniName);
  TfmSongProperties fresh;
  EXPECT_TRUE(fresh.cbAutoUpdateTag->isChecked());
  OpenOne(Song("One"));
  Dialog->cbAutoUpdateTag->click();
  TUltraRegIniFile file;
  file.SetPath(OptionsIniName);
  file.SetSection("TrackEditor");
  // Read with a default of true, so a false answer shows the click wrote the value; the later read
  // uses a default of false for the same reason.
  EXPECT_FALSE(file.ReadBoolValue("AutoUpdateTag", true));
  // Without the tag update only the library changes.
  Dialog->edSongName->setText("Uno");
  Dialog->Apply();
  // With the setting off, the library takes the new title while the file's tag keeps "One".
  EXPECT_EQ(Song("Uno") != nullptr, true);
  EXPECT_EQ(TagsOf("A/one.mp3").Title, "One");
  Dialog->cbAutoUpdateTag->click();
  EXPECT_TRUE(file.ReadBoolValue("AutoUpdateTag", false));
}

// ---- multi mode ----

struct AgreementCase {
  // Labels each case in failure messages.
  const char *Name;
  const char *TwoTitle, *TwoGenre; // song Two's title and genre made so first; nullptr: kept
  QStringList Songs;
  QStringList Boxes; // title, artist, album, genre; "~" marks a grey, empty box
};

TEST_F(SongPropertiesTest, TheBoxesShowWhatTheSelectedSongsShare) {
  // In "an empty genre", Two's empty genre does not count as a difference, so Rock shows and is
  // not grey. In "titles differing in case", One and ONE count as equal, so the box shows the
  // first song's spelling and is not grey.
  const std::vector<AgreementCase> cases = {
      {"same album", nullptr, nullptr, {"One", "Two", "Three"}, {"~", "A", "X", "Rock"}},
      {"other artist", nullptr, nullptr, {"One", "Five"}, {"~", "~", "X", "~"}},
      {"an empty genre", nullptr, "", {"One", "Two"}, {"~", "A", "X", "Rock"}},
      {"titles differing in case", "ONE", nullptr, {"One", "ONE"}, {"One", "A", "X", "Rock"}},
  };
  // The cases run in order over the same library and nothing is reset between them, so Two's genre
  // emptied in the third case is still empty in the fourth.
  for (const AgreementCase &c : cases) {
    // Falls back to the name "ONE", the title the last case gives Two.
    TVynSongItem *two = Song("Two") ? Song("Two") : Song("ONE");
    if (c.TwoTitle)
      two->Title = c.TwoTitle;
    if (c.TwoGenre)
      two->Genres = c.TwoGenre;
    std::vector<TVynSongItem *> songs;
    std::vector<int> rows;
    for (const QString &title : c.Songs) {
      songs.push_back(Song(title));
      // Every listed song is selected: rows 0, 1, 2 and so on, in the order they were added.
      rows.push_back(int(rows.size()));
    }
    OpenMany(songs, rows);
    // With several songs the list is shown, so the dialog is taller than the one-song 663×285.
    EXPECT_EQ(Dialog->size(), QSize(663, 472)) << c.Name;
    QStringList shown;
    for (QWidget *box : std::initializer_list<QWidget *>{Dialog->edSongName, Dialog->edArtistName,
                                                         Dialog->edAlbumName, Dialog->edGenre}) {
      const QString text = qobject_cast<QLineEdit *>(box)
                               ? qobject_cast<QLineEdit *>(box)->text()
                               : qobject_cast<QComboBox *>(box)->currentText();
      shown << (Grey(box) ? "~" + text : text);
    }
    EXPECT_EQ(shown, c.Boxes) << c.Name;
    // With several songs selected, the file name box stays empty.
    EXPECT_EQ(Dialog->edFileName->text(), "") << c.Name;
    Dialog->hide();
  }
}

// One's album has no date (1900) and Six's has 2001, so they disagree: DateEmpty is true and the
// box is grey and blank. An apply of another field then leaves both albums' dates and Six's year
// tag as they were.
TEST_F(SongPropertiesTest, TheMultiEditDateIsTheDateTheSongsWithAnAlbumShare) {
  TVynSongItem *one = Song("One"), *six = Song("Six"), *five = Song("Five");
  OpenMany({one, six}, {0, 1});
  EXPECT_TRUE(Dialog->DateEmpty());
  EXPECT_TRUE(Grey(Dialog->edReleaseDate));
  EXPECT_EQ(Dialog->edReleaseDate->text().trimmed(), "");
  // An empty date box writes nothing.
  Dialog->edGenre->setEditText("Soul");
  Dialog->Apply();
  EXPECT_EQ(one->GetAlbumItem()->ReleaseDate.year(), 1900);
  EXPECT_EQ(six->GetAlbumItem()->ReleaseDate, QDate(2001, 1, 1));
  EXPECT_EQ(TagsOf("C/six.mp3").Year, "2001");

  // Five no longer has an album, so it takes no part in the date agreement and Six's 2001 shows
  // without grey. The new date goes into Six's album and into both files' year tags, Five's as
  // well.
  five->SetAlbumId(0);
  OpenMany({six, five}, {0, 1});
  EXPECT_FALSE(Grey(Dialog->edReleaseDate));
  EXPECT_EQ(Dialog->edReleaseDate->text(), "2001/01/01");
  Dialog->edReleaseDate->setDate(QDate(2003, 3, 3));
  Dialog->Apply();
  EXPECT_EQ(six->GetAlbumItem()->ReleaseDate, QDate(2003, 3, 3));
  EXPECT_EQ(TagsOf("C/six.mp3").Year, "2003");
  EXPECT_EQ(TagsOf("B/five.mp3").Year, "2003");
}

// Each kind of apply marks what it touched: the automatic save after it writes the bytes of
// a plain save (a child whose mark is missing keeps its old bytes there).
TEST_F(SongPropertiesTest, AutomaticSavesAfterEachKindOfApplyWriteTheBytesOfAPlainSave) {
  FixedClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4)), 100000);
  // The library is marked modified and the test waits for any running save to finish, so the first
  // due save writes the starting state.
  Songs->SetDataModified(true);
  ASSERT_TRUE(SpinUntil([&] { return !Songs->AutoSaveRunning(); }));
  ASSERT_TRUE(RunDueAutomaticSave(*Songs, clock)); // the groups' kept records made
  // The cases run in order over one library: "Three" becomes "Trois" in the first case and is
  // looked up under that name in the last.
  const struct {
    const char *Apply;
    std::function<void()> Edit;
  } cases[] = {
      {"a title", [&] {
         OpenOne(Song("Three"));
         Dialog->edSongName->setText("Trois");
       }},
      {"a genre", [&] {
         OpenOne(Song("One"));
         Dialog->edGenre->setEditText("Blues");
       }},
      {"a release date", [&] {
         OpenOne(Song("Six"));
         Dialog->edReleaseDate->setDate(QDate(2003, 3, 3));
       }},
      {"every field of one song", [&] {
         OpenOne(Song("Two"));
         Dialog->edSongName->setText("Deux");
         Dialog->edArtistName->setEditText("New Artist");
         Dialog->edAlbumName->setEditText("New Album");
         Dialog->edGenre->setEditText("Soul");
         Dialog->edReleaseDate->setDate(QDate(1999, 5, 6));
       }},
      {"the album of several songs", [&] {
         OpenMany({Song("Trois"), Song("Four"), Song("Five")}, {0, 1, 2});
         Dialog->edAlbumName->setEditText("Zed");
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Apply);
    // After each edit is applied, the due automatic save must clear the modified mark and leave
    // the group files on disk equal to the groups in memory.
    c.Edit();
    Dialog->Apply();
    ASSERT_TRUE(Songs->DataModified());
    ASSERT_TRUE(RunDueAutomaticSave(*Songs, clock));
    EXPECT_FALSE(Songs->DataModified());
    EXPECT_TRUE(GroupFiles() == GroupsInMemory());
  }
}

// Only the album box is edited, so ChangedFields is cfAlbum alone. Each song then gets an album
// named Zed under its own artist: One and Four under A, Five under B. Titles and genres stay
// unchanged.
TEST_F(SongPropertiesTest, EditingOnlyTheAlbumMovesEachSongUnderItsOwnArtist) {
  TVynSongItem *one = Song("One"), *four = Song("Four"), *five = Song("Five");
  OpenMany({one, four, five}, {0, 1, 2});
  Dialog->edAlbumName->setEditText("Zed");
  EXPECT_EQ(Dialog->ChangedFields(), TfmSongProperties::cfAlbum);
  Dialog->Apply();
  EXPECT_EQ(one->GetArtistName() + "/" + one->GetAlbumName(), "A/Zed");
  EXPECT_EQ(four->GetArtistName() + "/" + four->GetAlbumName(), "A/Zed");
  EXPECT_EQ(five->GetArtistName() + "/" + five->GetAlbumName(), "B/Zed");
  EXPECT_EQ(TitlesOf({one, four, five}), QStringList({"One", "Four", "Five"}));
  // The genres joined in song order: One's Rock, Four's Pop, Five's Pop.
  EXPECT_EQ(one->Genres + four->Genres + five->Genres, "RockPopPop");
  const TVynFileTags tags = TagsOf("B/five.mp3");
  EXPECT_EQ(tags.Album, "Zed");
  EXPECT_EQ(tags.Title, "Five");
  EXPECT_EQ(tags.Artist, "B");
  ExpectConsistent();
}

// Each song takes its own file's name, not the first song's.
TEST_F(SongPropertiesTest, AMultiEditWithAnEmptiedTitleGivesEachSongItsOwnName) {
  // The titles differ, so the box opens empty. Typing and then clearing leaves it empty but
  // edited, and the apply gives each song the base name of its own file.
  TVynSongItem *one = Song("One"), *two = Song("Two"), *five = Song("Five");
  OpenMany({one, two, five}, {0, 1, 2});
  Dialog->edSongName->setText("x");
  Dialog->edSongName->clear();
  Dialog->Apply();
  EXPECT_EQ(TitlesOf({one, two, five}), QStringList({"one", "two", "five"}));
  // The box stays empty after the apply, because the songs' new titles still differ.
  EXPECT_EQ(Dialog->edSongName->text(), "");
  EXPECT_EQ(TagsOf("A/two.mp3").Title, "two");
  EXPECT_EQ(TagsOf("B/five.mp3").Title, "five");
}

// Only selected rows are applied. Rows 0 and 2 hold One and Three, so the handler fires twice and
// the unselected Two keeps Rock.
TEST_F(SongPropertiesTest, OnSongChangedFiresOncePerAppliedSong) {
  QStringList changed;
  Dialog->OnSongChanged = [&](TVynSongItem *song) { changed << song->Title; };
  OpenMany({Song("One"), Song("Two"), Song("Three")}, {0, 2});
  Dialog->edGenre->setEditText("Soul");
  Dialog->Apply();
  EXPECT_EQ(changed, QStringList({"One", "Three"}));
  EXPECT_EQ(Song("Two")->Genres, "Rock");
  // Cleared because the handler captures the local list, which ends with the test.
  Dialog->OnSongChanged = nullptr;
}

// One song fills a single row. Its file item's size is zeroed, so the dialog reads the size from
// disk and stores it back into the file item. A length of 65000 ms shows as "01:05".
TEST_F(SongPropertiesTest, TheListShowsNineColumnsAndAFileSizeFromTheDisk) {
  TVynSongItem *six = Song("Six");
  six->SongLength = 65000;
  six->GetFileItem()->FileSize = 0;
  OpenMany({six}, {0});
  QStringList texts;
  for (int column = 0; column < TfmSongProperties::colCount; ++column)
    texts << Dialog->treeSongs->GetText(Dialog->treeSongs->GetNode(0, 0), column);
  const qint64 size = QFile(Tree("C/six.mp3")).size();
  EXPECT_EQ(texts, QStringList({"Six", "C", "W", "Jazz",
                                TUltraText::FormatDate(QDate(2001, 1, 1), false), "01:05",
                                QString::asprintf("%.2fMB", size / 1048576.0), "six.mp3",
                                Tree("C") + "/"}));
  EXPECT_EQ(six->GetFileItem()->FileSize, size);
  EXPECT_EQ(Dialog->treeSongs->ColumnText(0), "Title");
  EXPECT_EQ(Dialog->treeSongs->ColumnText(8), "Folder");
  // One selected row shows its song in full.
  EXPECT_EQ(Dialog->edFileName->text(), Tree("C/six.mp3"));
}

// Lengths and sizes are set so each of these columns gives a distinct order. The loose song has
// neither album nor file, so those columns have nothing for it.
TEST_F(SongPropertiesTest, EachColumnSortsBothWaysWithMissingPartsLastWhenAscending) {
  TVynSongItem *one = Song("One"), *four = Song("Four"), *six = Song("Six");
  // A song with neither album nor file.
  std::unique_ptr<TVynSongItem> owned = Library().GetSongs()->NewSongItem(0);
  owned->Title = "Loose";
  TVynSongItem *loose = owned.get();
  Library().GetSongs()->AddSong(owned);
  const std::pair<TVynSongItem *, int> lengths[] = {{one, 3000}, {four, 1000}, {six, 2000},
                                                    {loose, 500}};
  for (const auto &[song, length] : lengths)
    song->SongLength = length;
  one->GetFileItem()->FileSize = 300;
  four->GetFileItem()->FileSize = 100;
  six->GetFileItem()->FileSize = 200;
  // Only the first row is selected; the sorting is checked over the whole list.
  OpenMany({one, four, six, loose}, {0});
  struct Case {
    int Column;
    QString Ascending, Descending;
  };
  const Case cases[] = {
      {TfmSongProperties::colTitle, "Four Loose One Six", "Six One Loose Four"},
      {TfmSongProperties::colArtist, "Loose Four One Six", "Six Four One Loose"},
      {TfmSongProperties::colAlbum, "Loose Six One Four", "Four One Six Loose"},
      {TfmSongProperties::colGenre, "Loose Six Four One", "One Four Six Loose"},
      {TfmSongProperties::colReleaseDate, "Four One Six Loose", "Loose Six Four One"},
      {TfmSongProperties::colLength, "Loose Four Six One", "One Six Four Loose"},
      {TfmSongProperties::colFileSize, "Four Six One Loose", "Loose One Six Four"},
      {TfmSongProperties::colFileName, "Four One Six Loose", "Loose Six One Four"},
      {TfmSongProperties::colFolder, "Four One Six Loose", "Loose Six Four One"},
  };
  // Reads the list from top to bottom through SongOfNode and joins the titles with spaces.
  const auto order = [this] {
    QStringList titles;
    TUltraVirtualTree *tree = Dialog->treeSongs;
    for (TUltraNodeId node = tree->GetFirst(); node; node = tree->GetNext(node))
      titles << Dialog->SongOfNode(node)->Title;
    return titles.join(' ');
  };
  // The titles sort first (Four Loose One Six), so each sort starts from that order and
  // keeps it among equals.
  for (const Case &c : cases) {
    // A second SortByColumn on the same column reverses it, so a second call is made when the
    // title sort came out descending.
    Dialog->SortByColumn(TfmSongProperties::colTitle);
    if (Dialog->treeSongs->SortDirection() != TUltraSortDirection::sdAscending)
      Dialog->SortByColumn(TfmSongProperties::colTitle);
    // A click on a new column sorts it ascending. For the title column itself, artist is sorted
    // first, so the following title click is a change of column and also starts ascending.
    Dialog->SortByColumn(c.Column == TfmSongProperties::colTitle ? TfmSongProperties::colArtist
                                                                  : c.Column);
    if (c.Column == TfmSongProperties::colTitle)
      Dialog->SortByColumn(TfmSongProperties::colTitle);
    EXPECT_EQ(order(), c.Ascending) << c.Column;
    // Sorting the same column again gives the descending order. The expected strings keep ties in
    // title order both ways, for example Four before One under artist A.
    Dialog->SortByColumn(c.Column);
    EXPECT_EQ(order(), c.Descending) << c.Column;
  }
}

// ---- tags that cannot be written ----

// The module as it is, but it refuses to write the tags of one file.
class RefusingFormats : public TVynFormats {
public:
  // Keeps the one path whose tag writes are refused.
  explicit RefusingFormats(QString refused) : refused_(std::move(refused)) {}
  // Throws for that path only; every other file goes to the module's own writer.
  void WriteFileTags(const QString &fileName, const TVynTagChanges &changes) override {
    if (fileName == refused_)
      throw EUltraException("refused");
    TVynFormats::WriteFileTags(fileName, changes);
  }

private:
  QString refused_;
};

TEST_F(SongPropertiesTest, AFileThatRefusesItsTagsIsNamedAndTheOthersAreWritten) {
  // The connected module is kept and put back right after the apply, so the later tag reads use
  // it.
  const std::shared_ptr<IVynFormats> connected = VynMediaFormats;
  VynMediaFormats = std::make_shared<RefusingFormats>(Tree("A/two.mp3"));
  OpenMany({Song("One"), Song("Two"), Song("Three")}, {0, 1, 2});
  Dialog->edArtistName->setEditText("Duo");
  // Scripts the answer to the one message the apply raises for the refused file.
  Dialogs.AnswerMessage(mrOk);
  Dialog->Apply();
  VynMediaFormats = connected;
  EXPECT_EQ(TagsOf("A/one.mp3").Artist, "Duo");
  EXPECT_EQ(TagsOf("A/two.mp3").Artist, "A");
  EXPECT_EQ(TagsOf("A/three.mp3").Artist, "Duo");
  // The library takes the new artist for Two even though its file refused the tag.
  EXPECT_EQ(Song("Two")->GetArtistName(), "Duo");
  EXPECT_TRUE(Songs->DataModified());
  // Exactly one message, naming the refused file and not the files that were written; the dialog
  // still closes.
  ASSERT_EQ(Dialogs.Transcript().size(), 1);
  EXPECT_TRUE(Dialogs.Transcript()[0].Text.contains(Tree("A/two.mp3")));
  EXPECT_FALSE(Dialogs.Transcript()[0].Text.contains(Tree("A/one.mp3")));
  EXPECT_FALSE(Dialog->isVisible());
}

// ---- closing ----

TEST_F(SongPropertiesTest, ClosingWithChangesAsksAndYesAppliesNoDropsCancelStays) {
  struct Case {
    // Answer to the close question, whether the dialog should still be shown, and the genre the
    // song should then have.
    int Answer;
    bool Visible;
    QString Genre;
  };
  // Cancel keeps the dialog open and the edit unapplied; No closes without applying; Yes applies
  // and closes.
  for (const Case &c : {Case{mrCancel, true, "Rock"}, Case{mrNo, false, "Rock"},
                        Case{mrYes, false, "Soul"}}) {
    // Reset before each case, because the Yes case applies Soul.
    Song("One")->Genres = "Rock";
    OpenOne(Song("One"));
    Dialog->edGenre->setEditText("Soul");
    Dialogs.AnswerMessage(c.Answer);
    Dialog->btnClose->click();
    EXPECT_EQ(Dialog->isVisible(), c.Visible) << c.Answer;
    EXPECT_EQ(Song("One")->Genres, c.Genre) << c.Answer;
    EXPECT_EQ(Dialogs.Transcript().last().Text, "Some song information modified, are you save it now?");
    EXPECT_EQ(Dialogs.Transcript().last().Buttons, "Yes No Cancel");
    // Hides the dialog that Cancel left open before the next OpenOne.
    Dialog->hide();
  }
  // Without changes it closes at once.
  OpenOne(Song("Two"));
  Dialog->btnClose->click();
  EXPECT_FALSE(Dialog->isVisible());
  // Three questions come from the three cases, and none from the close without changes.
  EXPECT_EQ(Dialogs.Transcript().size(), 3);
}

// ---- the library window's command and the languages ----

TEST_F(SongPropertiesTest, TheWindowsCommandOpensTheDialogForTheFocusedSong) {
  // Shows the folders catalogue with one folder row holding One and Five, with the selection on
  // Five.
  Window->ShowCatalogKind(lstFolders);
  FolderRows({"Fixture"}, {Song("One"), Song("Five")});
  Window->ListShow()->SelectItem(1, 0, 1);
  QString shown;
  // The command runs the dialog modally, so trigger does not return until the dialog closes. A
  // zero timer fires inside that loop, records what the dialog shows and clicks Close to end it.
  QTimer::singleShot(0, [&] {
    shown = Dialog->isVisible() ? Dialog->edSongName->text() : "<not shown>";
    Dialog->btnClose->click();
  });
  Window->Action("actShowSongProperties")->trigger();
  EXPECT_EQ(shown, "Five");
  EXPECT_FALSE(Dialog->isVisible());
}

// Each of languages 1 to 3 in turn. Six's frame data is cleared so the channel box shows its text
// for missing frame facts, and that text must still exist.
TEST_F(SongPropertiesTest, EveryLanguageHasEveryText) {
  for (int language = 1; language <= 3; ++language) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    Song("Six")->FrameData = TVynSongFrameData();
    OpenOne(Song("Six"));
    EXPECT_FALSE(Dialog->edStereo->text().isEmpty());
    Dialog->hide();
    OpenMany({Song("One"), Song("Two")}, {0, 1});
    EXPECT_FALSE(Dialog->treeSongs->ColumnText(4).isEmpty());
    Dialog->hide();
  }
  // The active language is global, so it is set back to 1 for the tests that follow.
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
  // Any text or object a language lacks is recorded by the text store; both lists must stay empty.
  EXPECT_EQ(TUltraTextStore::AllMisses(), QStringList());
  EXPECT_EQ(TUltraTextStore::AllMissingObjects(), QStringList());
}

} // namespace
