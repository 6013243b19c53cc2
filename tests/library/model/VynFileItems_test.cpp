/*
 * Checks how file and folder records of the media library are written, read back and ordered. Byte
 * images are built by hand from the fixture's I32, I64, Str and EmptyItemBlock helpers and
 * compared in hex with what SavedBytes produces, so a changed field order or width shows up as a
 * readable diff. Folders are loaded into objects bound to the manager's directory group, and their
 * file references are later resolved against the manager's file group. The compare tests set the
 * owning list's Tag first, because Compare takes its sort mode from that list.
 */
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "library/LibraryTestSupport.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynRefItems.h"

#include <gtest/gtest.h>

using namespace ZydTest;

namespace {

using VynFileItemsTest = LibraryTest;

// FileId 7, DirId 3, "/m/a.mp3", the type (mafWMA), SongId 9, the size, SongLength 240.
QByteArray FileRecord(qint32 version, const QByteArray &size, qint32 type = mafWMA) {
  // Only the version, the size bytes and the type vary between tests; the fixed fields around them
  // show whether the size field's width keeps SongLength and the trailing item block aligned.
  return I32(version) + QByteArray::fromHex("07000000 03000000 08000000") + "/m/a.mp3" + I32(type) +
         QByteArray::fromHex("09000000") + size + QByteArray::fromHex("f0000000") +
         EmptyItemBlock();
}

TEST_F(VynFileItemsTest, FileRecordIsWrittenAsVersion2WithA64BitSize) {
  TVynFileItem file;
  file.FileId = 7;
  file.DirId = 3;
  file.SetFileName("/m/a.mp3");
  file.FileType = mafWMA;
  file.SongId = 9;
  // 3 << 30 is 3221225472, which is 0xC0000000 and needs more than 31 bits; written little-endian
  // in eight bytes it is 00 00 00 c0 00 00 00 00, the image expected below.
  file.FileSize = 3LL << 30; // 3 GiB
  file.SongLength = 240;

  // Saving writes version 2 here, so the expected image carries the eight-byte size form.
  const QByteArray expected = FileRecord(2, QByteArray::fromHex("000000c0 00000000"));
  ASSERT_EQ(SavedBytes(file).toHex(' '), expected.toHex(' '));

  TVynFileItem back;
  // Loading the very bytes that were compared checks the reader against the same layout the writer
  // produced.
  ASSERT_TRUE(LoadBytes(back, expected));
  EXPECT_EQ(back.FileId, 7);
  EXPECT_EQ(back.DirId, 3);
  EXPECT_EQ(back.FileName(), "/m/a.mp3");
  EXPECT_EQ(back.FileType, mafWMA);
  EXPECT_EQ(back.SongId, 9);
  EXPECT_EQ(back.FileSize, 3LL << 30);
  EXPECT_EQ(back.SongLength, 240);
}

TEST_F(VynFileItemsTest, Version1RecordWithA32BitSizeIsRead) {
  TVynFileItem file;
  // In version 1 the size takes four bytes: e8 03 00 00 is 0x3e8, which is 1000. SongLength still
  // reads 240, so the reader moved past exactly four bytes.
  ASSERT_TRUE(LoadBytes(file, FileRecord(1, QByteArray::fromHex("e8030000"))));
  EXPECT_EQ(file.FileId, 7);
  EXPECT_EQ(file.FileName(), "/m/a.mp3");
  EXPECT_EQ(file.FileType, mafWMA);
  EXPECT_EQ(file.SongId, 9);
  EXPECT_EQ(file.FileSize, 1000);
  EXPECT_EQ(file.SongLength, 240);
}

TEST_F(VynFileItemsTest, StoredTypeKeepsOnlyItsLowByte) {
  TVynFileItem file;
  // The type field is still four bytes wide. SongId reading 9 after it shows no bytes were
  // skipped, while the 0x7f00 above the low byte is dropped.
  ASSERT_TRUE(LoadBytes(file, FileRecord(2, I64(1000), 0x7f00 | mafWMA)));
  EXPECT_EQ(file.FileType, mafWMA);
  EXPECT_EQ(file.SongId, 9);
}

TEST_F(VynFileItemsTest, RecordOfAnUnknownVersionHasNoFields) {
  TVynFileItem file;
  // Version 3 is not rejected: the load still succeeds, but every field keeps its default.
  ASSERT_TRUE(LoadBytes(file, I32(3) + EmptyItemBlock()));
  EXPECT_EQ(file.FileId, 0);
  EXPECT_TRUE(file.FileName().isEmpty());
}

// DirId 4, DirTitle "Music", Directory "/u/Music"; then the catalogue block with Title;
// then the item block holding one reference to file 12 (reserved 5), text index on.
QByteArray FolderRecord(const QByteArray &catalogueTitle) {
  const QByteArray ref = Str("TVynRefFileItem") + EmptyItemBlock(true, 1) +
                         QByteArray::fromHex("01000000 0c000000 05000000");
  // The catalogue title is a parameter so one test can show that the value read there is ignored
  // and that the value written back comes from DirTitle.
  return QByteArray::fromHex("01000000 04000000") + Str("Music") + Str("/u/Music") + I32(1) +
         Str(catalogueTitle) + I32(1) + I32(0) + I32(1) + I32(1) + ref + I32(1) + I32(0);
}

TEST_F(VynFileItemsTest, LoadedFolderShowsItsDirTitleWhateverTheCatalogueBlockHeld) {
  TVynDirectoryItem folder(Manager.GetDirectories());
  // "Old name" is read from the catalogue block, yet Title() below answers "Music", the folder's
  // DirTitle.
  ASSERT_TRUE(LoadBytes(folder, FolderRecord("Old name")));
  EXPECT_EQ(folder.DirId, 4);
  EXPECT_EQ(folder.DirTitle(), "Music");
  EXPECT_EQ(folder.Title(), "Music");
  EXPECT_EQ(folder.Directory(), "/u/Music");
  ASSERT_EQ(folder.GetFileCount(), 1);
  // 12 is the file id and 5 the Reserved value stored in the reference bytes of FolderRecord.
  TVynRefFileItem *ref = folder.FindFileRef(12);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->Reserved, 5);
  EXPECT_EQ(folder.FindFileRef(13), nullptr);

  // Written back, the catalogue block holds the title it shows.
  EXPECT_EQ(SavedBytes(folder).toHex(' '), FolderRecord("Music").toHex(' '));
}

// A folder block of another version than 1 reads none of the folder's own fields; the
// catalogue block after it still is, and Title is the DirTitle kept.
class VynFolderVersionTest : public LibraryTest, public ::testing::WithParamInterface<qint32> {};

TEST_P(VynFolderVersionTest, ReadsNoFieldOfItsOwn) {
  TVynDirectoryItem folder(Manager.GetDirectories());
  folder.DirId = 4;
  folder.SetDirTitle("Kept");
  folder.SetDirectory("/kept");
  // The bytes after the version form a catalogue block titled "From file". Title() stays "Kept",
  // so a title read there never replaces the folder's own.
  ASSERT_TRUE(LoadBytes(folder, I32(GetParam()) + I32(1) + Str("From file") + EmptyItemBlock()));
  EXPECT_EQ(folder.DirId, 4);
  EXPECT_EQ(folder.DirTitle(), "Kept");
  EXPECT_EQ(folder.Title(), "Kept");
  EXPECT_EQ(folder.Directory(), "/kept");
}

// Versions 0 and 2 lie on either side of version 1, the only one whose folder fields are read.
INSTANTIATE_TEST_SUITE_P(Versions, VynFolderVersionTest, ::testing::Values(0, 2),
                         [](const auto &info) { return "Version" + std::to_string(info.param); });

// A copy goes through the setters: the title becomes the catalogue Title and the group finds
// the folder under its new path only.
TEST_F(VynFileItemsTest, FolderCopiedIntoAGroupIsFoundUnderItsNewPath) {
  std::unique_ptr<TVynDirectoryItem> held = Manager.GetDirectories()->NewDirectoryItem();
  held->DirId = 1;
  held->SetDirectory("/old");
  TVynDirectoryItem *raw = held.get();
  // AddDirectory takes the unique_ptr, so the raw pointer kept above is how the test reaches the
  // folder once the group owns it.
  Manager.GetDirectories()->AddDirectory(held);

  TVynDirectoryItem source;
  source.DirId = 1;
  source.SetDirTitle("New");
  source.SetDirectory("/new");
  // Assign goes through SetDirectory, which lets the group move the folder's path entry; the
  // lookups below show "/old" is gone and "/new" is found.
  raw->Assign(source);
  EXPECT_EQ(raw->Title(), "New");
  EXPECT_EQ(Manager.GetDirectories()->FindByPath("/new"), raw);
  EXPECT_EQ(Manager.GetDirectories()->FindByPath("/old"), nullptr);
}

TEST_F(VynFileItemsTest, FolderLoadResolvesNoFileUntilOneIsAskedFor) {
  TVynDirectoryItem folder(Manager.GetDirectories());
  ASSERT_TRUE(LoadBytes(folder, FolderRecord("Music"))); // file 12 does not exist yet
  // The reference to file 12 was read, but file 12 is not in the manager's files, so asking for it
  // throws rather than answering nullptr.
  EXPECT_THROW(folder.GetFileItem(0), EUltraException);

  std::unique_ptr<TVynFileItem> file = std::make_unique<TVynFileItem>(Manager.GetFiles());
  file->FileId = 12;
  TVynFileItem *raw = file.get();
  Manager.GetFiles()->AddFile(file);
  // The same reference now resolves, so the file is looked up when asked for, not at load.
  EXPECT_EQ(folder.GetFileItem(0), raw);
  // An index past the references answers nullptr, unlike a reference whose file is missing, which
  // throws.
  EXPECT_EQ(folder.GetFileItem(1), nullptr); // out of range
}

TEST_F(VynFileItemsTest, FolderFindsAFileByItsExactName) {
  TVynAllFileLinks &files = *Manager.GetFiles();
  std::unique_ptr<TVynDirectoryItem> folder = Manager.NewDirectoryItem();
  for (const char *path : {"/u/Music/Song.mp3", "/u/Music/song.mp3", "/u/Music/b/Song.ogg"}) {
    std::unique_ptr<TVynRefFileItem> ref = folder->NewFileRef();
    ref->SetFileId(AddFileItem(files, path, folder->DirId)->FileId);
    folder->AddFileRef(ref);
  }
  // Matching uses the name after the last slash and is case-sensitive. "Song.mp3" and "song.mp3"
  // are told apart, and "SONG.MP3" matches neither. A name with a folder part such as "b/Song.ogg"
  // is not found, even though the third file lies in subfolder b.
  EXPECT_EQ(folder->IndexOfFileName("Song.mp3"), 0);
  EXPECT_EQ(folder->IndexOfFileName("song.mp3"), 1);
  EXPECT_EQ(folder->IndexOfFileName("Song.ogg"), 2);
  EXPECT_EQ(folder->IndexOfFileName("SONG.MP3"), -1);
  EXPECT_EQ(folder->IndexOfFileName("b/Song.ogg"), -1);
}

// A folder of seven files, added out of order, finds each reference by its file, none for
// a file it does not hold, and still one whose FileId was changed in place (out of order).
TEST_F(VynFileItemsTest, FolderFindsTheReferenceOfEachOfItsFiles) {
  TVynAllFileLinks &files = *Manager.GetFiles();
  std::unique_ptr<TVynDirectoryItem> folder = Manager.NewDirectoryItem();
  std::vector<qint32> ids;
  for (int i = 0; i < 9; ++i)
    ids.push_back(AddFileItem(files, QString("/u/Music/%1.mp3").arg(i), folder->DirId)->FileId);
  // Seven of the nine files are added, in mixed order; files 3 and 7 stay out of the folder so
  // they can be asked for as absent.
  for (const int i : {4, 0, 6, 2, 8, 1, 5}) {
    std::unique_ptr<TVynRefFileItem> ref = folder->NewFileRef();
    ref->SetFileId(ids[size_t(i)]);
    folder->AddFileRef(ref);
  }
  for (const int i : {0, 1, 2, 4, 5, 6, 8}) {
    TVynRefFileItem *ref = folder->FindFileRef(ids[size_t(i)]);
    ASSERT_NE(ref, nullptr) << i;
    EXPECT_EQ(ref->FileId(), ids[size_t(i)]);
  }
  // 0 and -1 are ids no file gets here, and ids[8] + 1 lies past the largest id made.
  for (const qint32 absent : {ids[3], ids[7], 0, -1, ids[8] + 1})
    EXPECT_EQ(folder->FindFileRef(absent), nullptr) << absent;

  // Items(0) held the reference to ids[0], because after the change below ids[0] is no longer
  // found. References are therefore kept in file-id order rather than in the order they were
  // added.
  auto *first = dynamic_cast<TVynRefFileItem *>(folder->Items(0));
  // Changing the id in place breaks that order; the lookup must still find ids[7] at position 0
  // and still find ids[8] at the end.
  first->SetFileId(ids[7]);
  EXPECT_EQ(folder->FindFileRef(ids[7]), first);
  EXPECT_EQ(folder->FindFileRef(ids[0]), nullptr);
  EXPECT_NE(folder->FindFileRef(ids[8]), nullptr);
}

struct FileCompareCase {
  const char *Name;
  qint32 Tag; // of the list that owns both files
  const char *PathA;
  qint32 DirA, IdA;
  const char *PathB;
  qint32 DirB, IdB;
  qint32 Expected;
};

class VynFileCompareTest : public LibraryTest,
                           public ::testing::WithParamInterface<FileCompareCase> {};

TEST_P(VynFileCompareTest, ComparesByTheSortModeOfItsList) {
  const FileCompareCase &c = GetParam();
  TVynAllFileLinks &files = *Manager.GetFiles();
  // Only the low byte of Tag picks the sort mode: 0 compares ids, 1 compares names, and the other
  // modes tried answer MinInt.
  files.SetTag(c.Tag);
  TVynFileItem a(&files), b(&files);
  a.SetFileName(c.PathA);
  a.DirId = c.DirA;
  a.FileId = c.IdA;
  b.SetFileName(c.PathB);
  b.DirId = c.DirB;
  b.FileId = c.IdB;
  EXPECT_EQ(a.Compare(&b), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, VynFileCompareTest,
    ::testing::Values(
        FileCompareCase{"ByIdentifier", 0, "/m/b.mp3", 1, 3, "/m/a.mp3", 1, 10, -7},
        FileCompareCase{"ByNameFoldedCase", 1, "/m/b.mp3", 1, 1, "/m/C.mp3", 1, 2, -1},
        FileCompareCase{"SameNameTwoFolders", 1, "/m/a.mp3", 2, 1, "/m/a.mp3", 1, 2, 1},
        FileCompareCase{"SameNameSameFolder", 1, "/m/a.mp3", 2, 1, "/m/a.mp3", 2, 2, 0},
        FileCompareCase{"NoFolderComparesBareNames", 1, "/m/a.mp3", 0, 1, "/m/a.mp3", 5, 2, 0},
        FileCompareCase{"NamesDifferingInCaseOnly", 1, "/m/A.mp3", 1, 1, "/m/a.mp3", 1, 2, -1},
        FileCompareCase{"NamesDifferingInCaseOnlyNoFolder", 1, "/m/a.mp3", 0, 1, "/m/A.mp3", 0, 2,
                        1},
        FileCompareCase{"PrefixPairByKey", 1, "/m/a.mp3", 1, 1, "/m/a.mp3 (2).mp3", 1, 2, 1},
        FileCompareCase{"OnlyTheLowByteOfTagCounts", 0x101, "/m/b.mp3", 1, 1, "/m/C.mp3", 1, 2, -1},
        FileCompareCase{"ModeTwoCannotOrder", 2, "/m/a.mp3", 1, 1, "/m/b.mp3", 1, 2, MinInt},
        FileCompareCase{"ModeNineCannotOrder", 9, "/m/a.mp3", 1, 1, "/m/b.mp3", 1, 2, MinInt}),
    [](const auto &info) { return std::string(info.param.Name); });

struct FolderCompareCase {
  const char *Name;
  qint32 Tag;
  const char *TitleA, *PathA;
  qint32 IdA;
  const char *TitleB, *PathB;
  qint32 IdB;
  qint32 Expected;
};

class VynFolderCompareTest : public LibraryTest,
                             public ::testing::WithParamInterface<FolderCompareCase> {};

TEST_P(VynFolderCompareTest, ComparesByTheSortModeOfItsList) {
  const FolderCompareCase &c = GetParam();
  TVynAllDirectoryLinks &folders = *Manager.GetDirectories();
  // As for files, the owning list's Tag sets the mode: 0 compares ids, 1 compares titles and
  // paths, and 3 cannot order.
  folders.SetTag(c.Tag);
  TVynDirectoryItem a(&folders), b(&folders);
  a.SetDirTitle(c.TitleA);
  a.SetDirectory(c.PathA);
  a.DirId = c.IdA;
  b.SetDirTitle(c.TitleB);
  b.SetDirectory(c.PathB);
  b.DirId = c.IdB;
  EXPECT_EQ(a.Compare(&b), c.Expected);
}

// Mode 0 gives 8 - 3 = 5. In mode 1 the title decides first, with case folded, so "Alpha" comes
// before "beta" even though "/z" comes after "/a". Equal titles fall to the path. "a" comes before
// "a b" with the same path. Texts equal once case is folded fall back to exact case, where the
// capital sorts first: "/u/music" after "/u/Music" gives 1, and "MUSIC" before "music" gives -1.
INSTANTIATE_TEST_SUITE_P(
    Modes, VynFolderCompareTest,
    ::testing::Values(
        FolderCompareCase{"ByIdentifier", 0, "b", "/b", 8, "a", "/a", 3, 5},
        FolderCompareCase{"ByTitleFirst", 1, "Alpha", "/z", 1, "beta", "/a", 2, -1},
        FolderCompareCase{"SameTitleByPath", 1, "Music", "/u/Music", 1, "Music", "/v/Music", 2, -1},
        FolderCompareCase{"TitleAndPathEqual", 1, "Music", "/u/Music", 1, "Music", "/u/Music", 2,
                          0},
        FolderCompareCase{"BlankSeparatesTitleFromPath", 1, "a", "/x", 1, "a b", "/x", 2, -1},
        FolderCompareCase{"PathsDifferingInCaseOnly", 1, "Music", "/u/music", 1, "Music",
                          "/u/Music", 2, 1},
        FolderCompareCase{"TitlesDifferingInCaseOnly", 1, "MUSIC", "/u/Music", 1, "music",
                          "/u/Music", 2, -1},
        FolderCompareCase{"ModeThreeCannotOrder", 3, "a", "/a", 1, "b", "/b", 2, MinInt}),
    [](const auto &info) { return std::string(info.param.Name); });

} // namespace
