#include "library/LibraryTestSupport.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "library/model/VynMediaGroups.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace ZydTest;

namespace {

using VynMediaGroupsTest = LibraryTest;

struct PathFile {
  QString Path;
  qint32 DirId;
};

struct IndexOfFileNameCase {
  const char *Name;
  std::vector<PathFile> Files; // added in this order
  std::function<void(TVynAllFileLinks &)> Then;
  QString Query;
  std::vector<qint32> FoundIn; // the folders the answer may lie in; empty: not found
};

// Deletes the file of that path and folder.
void DeleteFile(TVynAllFileLinks &files, const QString &path, qint32 dirId) {
  for (int i = 0; i < files.GetFileCount(); ++i)
    if (files.GetFileItem(i)->FileName() == path && files.GetFileItem(i)->DirId == dirId)
      return files.Delete(i);
  FAIL() << "no file " << path.toStdString();
}

void Reload(TVynAllFileLinks &files) {
  TempDir dir;
  ASSERT_TRUE(files.SaveToFile(dir.File("AllFileLinks.dat")));
  files.Clear();
  ASSERT_TRUE(files.LoadFromFile(dir.File("AllFileLinks.dat")));
}

class VynIndexOfFileNameTest : public LibraryTest,
                               public ::testing::WithParamInterface<IndexOfFileNameCase> {};

TEST_P(VynIndexOfFileNameTest, FindsExactlyThePathsThatAreThere) {
  const IndexOfFileNameCase &c = GetParam();
  TVynAllFileLinks &files = *Manager.GetFiles();
  for (const PathFile &f : c.Files)
    ASSERT_NE(AddFileItem(files, f.Path, f.DirId), nullptr) << f.Path.toStdString();
  if (c.Then)
    c.Then(files);

  const int index = files.IndexOfFileName(c.Query);
  if (c.FoundIn.empty()) {
    EXPECT_EQ(index, -1);
    return;
  }
  ASSERT_GE(index, 0);
  TVynFileItem *file = files.GetFileItem(index);
  EXPECT_EQ(file->FileName(), c.Query);
  EXPECT_NE(std::find(c.FoundIn.begin(), c.FoundIn.end(), file->DirId), c.FoundIn.end());
}

// "/m/a.mp3" sorts after "/m/a.mp3 (2).mp3" by name key (the blank comes before the
// folder's padded digits) but before it as a bare path.
const QString A = "/m/a.mp3", A2 = "/m/a.mp3 (2).mp3";

INSTANTIATE_TEST_SUITE_P(
    Cases, VynIndexOfFileNameTest,
    ::testing::Values(
        IndexOfFileNameCase{"PrefixPairPathFirst", {{A, 1}, {A2, 1}}, nullptr, A, {1}},
        IndexOfFileNameCase{"PrefixPairPathSecond", {{A2, 1}, {A, 1}}, nullptr, A, {1}},
        IndexOfFileNameCase{"PrefixPairLongerPath", {{A, 1}, {A2, 1}}, nullptr, A2, {1}},
        IndexOfFileNameCase{"PrefixPairManyFolders",
                            {{A2, 1}, {A, 3}, {A2, 2}, {"/m/a.mp3 (3).mp3", 1}, {A2, 3}},
                            nullptr,
                            A,
                            {3}},
        IndexOfFileNameCase{"OtherLetterCase", {{A, 1}}, nullptr, "/M/A.MP3", {}},
        IndexOfFileNameCase{
            "BothCasesAreTwoFiles", {{A, 1}, {"/m/A.mp3", 1}}, nullptr, "/m/A.mp3", {1}},
        IndexOfFileNameCase{"OnePathInTwoFolders", {{A, 1}, {A, 2}}, nullptr, A, {1, 2}},
        IndexOfFileNameCase{"AfterDelete",
                            {{A, 1}, {A2, 1}},
                            [](TVynAllFileLinks &f) { DeleteFile(f, A, 1); },
                            A,
                            {}},
        IndexOfFileNameCase{"AfterDeleteOfOneOfTwoFolders",
                            {{A, 1}, {A, 2}},
                            [](TVynAllFileLinks &f) { DeleteFile(f, A, 1); },
                            A,
                            {2}},
        IndexOfFileNameCase{
            "AfterLaterAdd", {{A2, 1}}, [](TVynAllFileLinks &f) { AddFileItem(f, A, 1); }, A, {1}},
        IndexOfFileNameCase{
            "AfterClear", {{A, 1}, {A2, 1}}, [](TVynAllFileLinks &f) { f.Clear(); }, A, {}},
        IndexOfFileNameCase{"AfterReload", {{A2, 1}, {A, 1}, {A, 2}}, Reload, A, {1, 2}},
        IndexOfFileNameCase{"UnderANewPathGivenInPlace",
                            {{"/m/old.mp3", 1}, {A2, 1}},
                            [](TVynAllFileLinks &f) {
                              f.GetFileItem(f.IndexOfFileName("/m/old.mp3"))->SetFileName(A);
                            },
                            A,
                            {1}},
        IndexOfFileNameCase{"RenamedThenDeleted",
                            {{"/m/old.mp3", 1}, {A2, 1}},
                            [](TVynAllFileLinks &f) {
                              f.GetFileItem(f.IndexOfFileName("/m/old.mp3"))->SetFileName(A);
                              DeleteFile(f, A, 1);
                            },
                            A,
                            {}},
        IndexOfFileNameCase{"NotUnderTheOldPath",
                            {{"/m/old.mp3", 1}},
                            [](TVynAllFileLinks &f) { f.GetFileItem(0)->SetFileName(A); },
                            "/m/old.mp3",
                            {}},
        IndexOfFileNameCase{"AfterSortingByIdentifier",
                            {{"/m/z.mp3", 1}, {A2, 1}, {A, 1}},
                            [](TVynAllFileLinks &f) {
                              f.SetTag(0);
                              f.Sort();
                              f.SetTag(1);
                            },
                            A,
                            {1}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(VynMediaGroupsTest, FilesGroupBlockHoldsVersion2AndTheTotalSize) {
  TVynAllFileLinks &files = *Manager.GetFiles();
  TVynFileItem *file = AddFileItem(files, "/m/a.mp3", 3);
  ASSERT_NE(file, nullptr);
  files.TotalSize = 5LL << 30;

  const QByteArray expected =
      QByteArray::fromHex("02000000 00000040 01000000") + // version 2, Int64 5 GiB
      I32(1) + I32(0) + I32(1) + I32(1) +                 // container: ids, one child
      Str("TVynFileItem") + QByteArray::fromHex("02000000 01000000 03000000") +
      Str("/m/a.mp3") + // the file
      QByteArray::fromHex("00000000 00000000 00000000 00000000 00000000") +
      EmptyItemBlock(true, 1) + I32(1) + I32(0); // the group's module block: index on
  const QByteArray saved = SavedBytes(files);
  ASSERT_EQ(saved.toHex(' '), expected.toHex(' '));

  TVynMediaManager other;
  TVynAllFileLinks &back = *other.GetFiles();
  ASSERT_TRUE(LoadBytes(back, saved));
  EXPECT_EQ(back.TotalSize, 5LL << 30);
  EXPECT_EQ(back.GetFileCount(), 1);
}

TEST_F(VynMediaGroupsTest, FilesGroupOfAnotherVersionKeepsNoTotal) {
  TVynAllFileLinks &files = *Manager.GetFiles();
  ASSERT_TRUE(LoadBytes(files, I32(1) + EmptyItemBlock(false)));
  EXPECT_EQ(files.TotalSize, 0);
}

TEST_F(VynMediaGroupsTest, LoadedGroupsFindByPathAndIdentifierWithoutAnyAdd) {
  TempDir dir;
  {
    TVynMediaManager source;
    TVynAllDirectoryLinks &folders = *source.GetDirectories();
    for (const char *path : {"/u/Music", "/u/music", "/v/Music"}) {
      std::unique_ptr<TVynDirectoryItem> folder = source.NewDirectoryItem();
      folder->SetDirTitle("Music");
      folder->SetDirectory(path);
      ASSERT_GE(folders.AddDirectory(folder), 0);
      ASSERT_EQ(folder, nullptr);
    }
    for (const char *path : {"/u/Music/b.mp3", "/u/Music/a.mp3"})
      AddFileItem(*source.GetFiles(), path, 1);
    ASSERT_TRUE(folders.SaveToFile(dir.File("AllDirectoryLinks.dat")));
    ASSERT_TRUE(source.GetFiles()->SaveToFile(dir.File("AllFileLinks.dat")));
  }

  TVynAllDirectoryLinks &folders = *Manager.GetDirectories();
  ASSERT_TRUE(folders.LoadFromFile(dir.File("AllDirectoryLinks.dat")));
  ASSERT_EQ(folders.GetDirectoryCount(), 3);
  for (const char *path : {"/u/Music", "/u/music", "/v/Music"}) {
    TVynDirectoryItem *folder = folders.FindByPath(path);
    ASSERT_NE(folder, nullptr) << path;
    EXPECT_EQ(folder->Directory(), path);
    EXPECT_EQ(folders.FindById(folder->DirId), folder);
  }
  EXPECT_EQ(folders.FindByPath("/U/MUSIC"), nullptr);
  EXPECT_EQ(folders.IndexOfDirectory("Music", "/u/music"),
            folders.IndexOf(folders.FindByPath("/u/music")));
  EXPECT_EQ(folders.IndexOfDirectory("Music", "/U/music"), -1);

  TVynAllFileLinks &files = *Manager.GetFiles();
  ASSERT_TRUE(files.LoadFromFile(dir.File("AllFileLinks.dat")));
  TVynFileItem *b = files.FindById(1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->FileName(), "/u/Music/b.mp3");
  EXPECT_EQ(files.GetFileItem(files.IndexOfFileName("/u/Music/b.mp3")), b);
  EXPECT_EQ(files.FindById(3), nullptr);
  EXPECT_EQ(b->GetDirectoryItem(), folders.FindById(1));
}

// A song's identifier is a plain field: one changed in place still leaves the index when
// the song is deleted, and the others stay found.
TEST_F(VynMediaGroupsTest, SongWhoseIdChangedInPlaceIsNotFoundAfterItsDelete) {
  TVynAllSongLinks &songs = *Manager.GetSongs();
  for (qint32 id : {1, 2, 3})
    ASSERT_NE(AddSongItem(songs, id, QString("Song %1").arg(id)), nullptr);
  songs.FindById(2)->SongId = 7;

  songs.Delete(songs.IndexOf(songs.FindById(2)));
  EXPECT_EQ(songs.GetSongCount(), 2);
  EXPECT_EQ(songs.FindById(2), nullptr);
  EXPECT_EQ(songs.FindById(7), nullptr);
  EXPECT_EQ(songs.FindById(1)->Title, "Song 1");
  EXPECT_EQ(songs.FindById(3)->Title, "Song 3");
}

TEST_F(VynMediaGroupsTest, EmptyGroupCountsNoSizeAndStaysUncounted) {
  TVynAllFileLinks &files = *Manager.GetFiles();
  int changed = 0;
  files.OnTotalSizeChanged = [&](TVynAllFileLinks *) { ++changed; };
  EXPECT_EQ(files.GetTotalSize(), 0);
  EXPECT_EQ(files.TotalSize, 0);
  EXPECT_EQ(changed, 0);
}

class VynTotalSizeTest : public LibraryTest {
protected:
  QString MakeFile(const QString &name, int size) {
    const QString path = dir_.File(name);
    EXPECT_TRUE(WriteAll(path, QByteArray(size, 'x')));
    return path;
  }

  TempDir dir_;
};

TEST_F(VynTotalSizeTest, AddedFileIsCountedOnceAndADeleteTakesItsSizeOut) {
  TVynAllFileLinks &files = *Manager.GetFiles();
  int changed = 0;
  files.OnTotalSizeChanged = [&](TVynAllFileLinks *) { ++changed; };

  const QString big = MakeFile("big.mp3", 1000);
  ASSERT_NE(AddFileItem(files, big, 1), nullptr);
  EXPECT_EQ(files.TotalSize, 1000);
  EXPECT_EQ(changed, 1);

  // An equal file is not taken, and its size is not counted again.
  EXPECT_EQ(AddFileItem(files, big, 1), nullptr);
  EXPECT_EQ(files.GetTotalSize(), 1000);

  ASSERT_NE(AddFileItem(files, MakeFile("small.mp3", 500), 1), nullptr);
  EXPECT_EQ(files.GetTotalSize(), 1500);
  EXPECT_EQ(changed, 2);

  files.Delete(files.IndexOfFileName(big));
  EXPECT_EQ(files.GetTotalSize(), 500);
  EXPECT_EQ(changed, 3);
}

TEST_F(VynTotalSizeTest, FileMissingOnDiskChangesNothing) {
  TVynAllFileLinks &files = *Manager.GetFiles();
  ASSERT_NE(AddFileItem(files, MakeFile("a.mp3", 1000), 1), nullptr);
  int changed = 0;
  files.OnTotalSizeChanged = [&](TVynAllFileLinks *) { ++changed; };

  ASSERT_NE(AddFileItem(files, dir_.File("gone.mp3"), 1), nullptr);
  EXPECT_EQ(files.GetTotalSize(), 1000);
  const QString vanishing = MakeFile("vanishing.mp3", 300);
  ASSERT_NE(AddFileItem(files, vanishing, 1), nullptr);
  EXPECT_EQ(files.GetTotalSize(), 1300);
  ASSERT_TRUE(QFile::remove(vanishing));

  files.Delete(files.IndexOfFileName(dir_.File("gone.mp3")));
  files.Delete(files.IndexOfFileName(vanishing));
  EXPECT_EQ(files.GetTotalSize(), 1300);
  EXPECT_EQ(changed, 1);
}

TEST_F(VynTotalSizeTest, UncountedTotalIsCountedFromTheFilesOnDisk) {
  TVynAllFileLinks &files = *Manager.GetFiles();
  for (auto [name, size] : {std::pair{"a.mp3", 100}, {"b.mp3", 0}, {"c.mp3", 20}}) {
    auto file = files.NewFileItem();
    file->SetFileName(size > 0 ? MakeFile(name, size) : dir_.File(name));
    file->DirId = 1;
    files.Add(file); // a plain add leaves the total alone
  }
  EXPECT_EQ(files.TotalSize, 0);
  EXPECT_EQ(files.GetTotalSize(), 120);
  // Counted again from the disk: a file gone since then counts no more.
  ASSERT_TRUE(QFile::remove(dir_.File("a.mp3")));
  files.TotalSize = 0;
  EXPECT_EQ(files.GetTotalSize(), 20);
}

// A growth of the files group's hashes moves their entries a run at a time, over several
// calls; every file is found by path and identifier throughout, and so are the files added,
// renamed and deleted while the entries move.
TEST_F(VynMediaGroupsTest, HashesGrownInStepsFindEveryFileThroughout) {
  TVynAllFileLinks &files = *Manager.GetFiles();
  TVynMediaItemObject &list = files; // as the adding of found files grows it
  const auto path = [](int i) { return QString("/m/%1.mp3").arg(i); };
  std::vector<TVynFileItem *> held;
  for (int i = 0; i < 9000; ++i)
    held.push_back(AddFileItem(files, path(i), 1));
  const qsizetype target = 4 * files.Count();
  ASSERT_FALSE(list.ChildIndexesFit(target));
  std::vector<std::pair<QString, TVynFileItem *>> expected;
  for (int i = 0; i < int(held.size()); ++i)
    expected.emplace_back(path(i), held[size_t(i)]);
  int steps = 0;
  while (!list.ChildIndexesFit(target) && steps < 100) {
    list.GrowChildIndexFor(target);
    if (++steps == 2) {
      // Before most entries have moved (the first step makes room in the list itself): one
      // file comes, one goes, one is renamed.
      expected.emplace_back("/m/new.mp3", AddFileItem(files, "/m/new.mp3", 1));
      files.Delete(files.IndexOfFileName(path(7)));
      expected.erase(expected.begin() + 7);
      held[8000]->SetFileName("/m/renamed.mp3");
      expected[7999].first = "/m/renamed.mp3";
      EXPECT_EQ(files.IndexOfFileName(path(8000)), -1);
    }
    for (const auto &[name, file] : expected) {
      const int index = files.IndexOfFileName(name);
      ASSERT_GE(index, 0) << name.toStdString() << " after step " << steps;
      ASSERT_EQ(files.GetFileItem(index), file);
      ASSERT_EQ(files.FindById(file->FileId), file);
    }
  }
  EXPECT_GT(steps, 2);
  EXPECT_TRUE(list.ChildIndexesFit(target));
  EXPECT_EQ(files.IndexOfFileName(path(7)), -1);
}

TEST_F(VynMediaGroupsTest, SetTitleSortsTheHoldingListOnlyWhenTheTitleChanges) {
  TVynAllDirectoryLinks &folders = *Manager.GetDirectories();
  for (const char *title : {"B", "A"}) {
    std::unique_ptr<TVynDirectoryItem> folder = Manager.NewDirectoryItem();
    folder->SetDirTitle(title);
    folders.AddDirectory(folder);
  }
  TVynDirectoryItem *a = folders.GetDirectoryItem(0), *b = folders.GetDirectoryItem(1);
  ASSERT_EQ(a->DirTitle(), "A");
  ASSERT_TRUE(folders.PutItem(0, b)); // now B, A: out of order
  ASSERT_EQ(folders.GetDirectoryItem(0), b);

  b->SetTitle("B");
  EXPECT_EQ(folders.GetDirectoryItem(0), b);
  b->SetTitle("b");
  EXPECT_EQ(folders.GetDirectoryItem(0), a);
}

TEST_F(VynMediaGroupsTest, RenamedFolderMovesToItsPlace) {
  TVynAllDirectoryLinks &folders = *Manager.GetDirectories();
  for (const char *title : {"A", "B", "C"}) {
    std::unique_ptr<TVynDirectoryItem> folder = Manager.NewDirectoryItem();
    folder->SetDirTitle(title);
    folder->SetDirectory(QString("/") + title);
    folders.AddDirectory(folder);
  }
  TVynDirectoryItem *a = folders.GetDirectoryItem(0);
  a->Rename("D");
  EXPECT_EQ(folders.GetDirectoryItem(2), a);
  EXPECT_EQ(a->Title(), "D");
  EXPECT_EQ(folders.FindByPath("/A"), a);
}

} // namespace

namespace {

// A key of a text and identifiers, built both as parts and as the joined text.
struct KeyOf {
  QString Text;
  std::vector<qint64> Ids;
  QString Tail; // a last text part after the identifiers
};

void Fill(TVynKeyText &key, const KeyOf &of) {
  key.Add(of.Text);
  for (qint64 id : of.Ids)
    key.AddPadded(id);
  if (!of.Tail.isNull())
    key.Add(of.Tail);
}

QString Joined(const KeyOf &of) {
  QString text = of.Text;
  for (qint64 id : of.Ids)
    text += TUltraSysUtils::ZeroPad(id);
  return text + of.Tail;
}

} // namespace

TEST(VynKeyText, ComparesAsTheJoinedTextsDo) {
  const std::vector<KeyOf> keys = {
      {"", {}, {}},
      {"", {0}, {}},
      {"Song", {1, 2}, {}},
      {"song", {1, 2}, {}},
      {"Song0", {1, 2}, {}},
      {"Song", {12345678, 2}, {}},
      {"Song", {123456789, 2}, {}},
      {"Song", {-5, 2}, {}},
      {"Song", {std::numeric_limits<qint64>::min(), 0}, {}},
      {"Song", {std::numeric_limits<qint64>::max(), 0}, {}},
      {"Song00000001", {}, {}},
      {"Song000000010000000", {2}, {}},
      {QString::fromUtf8("Lied \xc3\xa4"), {3, 4}, {}},
      {QString::fromUtf8("Lied \xc3\x84"), {3, 4}, {}},
      {"Folder", {}, " /music/"},
      {"folder", {}, " /Music/"},
      {"Folder ", {}, "/music/"},
      {"Folder", {}, " /music/a"},
      {"Z", {}, {}},
      {"[", {}, {}},
      {"_", {}, {}},
  };
  for (const KeyOf &a : keys) {
    TVynKeyText keyA;
    Fill(keyA, a);
    EXPECT_EQ(keyA.Text(), Joined(a));
    for (const KeyOf &b : keys) {
      TVynKeyText keyB;
      Fill(keyB, b);
      EXPECT_EQ(VynCompareKeysNoCase(keyA, keyB), UltraCompareTextNoCase(Joined(a), Joined(b)))
          << qPrintable(Joined(a)) << " / " << qPrintable(Joined(b));
      EXPECT_EQ(VynComparePathKeys(keyA, keyB), VynComparePathKeys(Joined(a), Joined(b)))
          << qPrintable(Joined(a)) << " / " << qPrintable(Joined(b));
    }
  }
}

// The path index holds a child under its path's hash, which two paths may share: a find
// answers the child the test accepts among those of the key, whatever their order.
TEST(VynChildIndex, FindWhereAnswersTheMatchingChildOfASharedKey) {
  TVynFileItem a, b, c;
  a.SetFileName("/m/a.mp3");
  b.SetFileName("/m/b.mp3");
  c.SetFileName("/m/c.mp3");
  TVynChildIndex<size_t, TVynFileItem> index;
  for (TVynFileItem *file : {&a, &b, &c})
    index.Add(7, file);
  const auto named = [&](const char *path) {
    return index.FindWhere(7, [&](const TVynFileItem *file) { return file->FileName() == path; });
  };
  EXPECT_EQ(named("/m/a.mp3"), &a);
  EXPECT_EQ(named("/m/b.mp3"), &b);
  EXPECT_EQ(named("/m/c.mp3"), &c);
  EXPECT_EQ(named("/m/d.mp3"), nullptr);
  index.Remove(&a, size_t(7));
  EXPECT_EQ(named("/m/a.mp3"), nullptr);
  EXPECT_EQ(named("/m/c.mp3"), &c);
  EXPECT_EQ(index.FindWhere(8, [](const TVynFileItem *) { return true; }), nullptr);
}

// The identifier index keeps most children in an array by identifier and the rest (below 1,
// far beyond the others, a second child of one identifier) beside it: each is found, and
// one that leaves, under its identifier or one changed since, is no longer answered.
TEST(VynIdIndex, FindsEveryChildWhereverItStandsAndForgetsThoseThatLeave) {
  std::array<TUltraItemObject, 6> items;
  TVynIdIndex<TUltraItemObject> index;
  const std::vector<std::pair<qint32, TUltraItemObject *>> held = {
      {1, &items[0]}, {2, &items[1]}, {0, &items[2]}, {-5, &items[3]}, {1'000'000, &items[4]}};
  for (const auto &[id, item] : held)
    index.Add(id, item);
  index.Add(2, &items[5]); // a second child of identifier 2
  for (const auto &[id, item] : held)
    EXPECT_EQ(index.Find(id), item) << "identifier " << id;
  EXPECT_EQ(index.Find(3), nullptr);

  index.Remove(&items[1], 2); // the other child of 2 takes its place
  EXPECT_EQ(index.Find(2), &items[5]);
  index.Remove(&items[5], 7); // held under 2, named under an identifier it no longer has
  EXPECT_EQ(index.Find(2), nullptr);
  index.Remove(&items[4], std::nullopt);
  EXPECT_EQ(index.Find(1'000'000), nullptr);
  for (auto *item : {&items[0], &items[2], &items[3]})
    index.Remove(item, std::nullopt);
  EXPECT_TRUE(index.Empty());
}

// Past its first block the array stands in blocks made as identifiers need them: children
// counted up past several blocks, and one far ahead of a load's reserved room, are found;
// those that leave, named by identifier or not, are no longer answered.
TEST(VynIdIndex, KeepsChildrenAcrossItsBlocks) {
  constexpr qint32 count = 3 * TVynIdIndex<TUltraItemObject>::BlockSize + 7;
  std::vector<TUltraItemObject> items(size_t(count) + 1);
  TVynIdIndex<TUltraItemObject> index;
  index.Reserve(count, count / 2);
  for (qint32 id = 1; id <= count; ++id)
    index.Add(id, &items[size_t(id)]);
  for (const qint32 id : {1, 4095, 4096, 4097, 8192, 12000, count})
    EXPECT_EQ(index.Find(id), &items[size_t(id)]) << "identifier " << id;
  EXPECT_EQ(index.Find(count + 1), nullptr);
  EXPECT_EQ(index.Find(1'000'000), nullptr);
  index.Remove(&items[8192], 8192);
  index.Remove(&items[12000], std::nullopt);
  index.Remove(&items[4096], 3); // named under another identifier
  for (const qint32 id : {4096, 8192, 12000})
    EXPECT_EQ(index.Find(id), nullptr) << "identifier " << id;
  EXPECT_EQ(index.Find(8193), &items[8193]);
  for (qint32 id = 1; id <= count; ++id)
    index.Remove(&items[size_t(id)], id);
  EXPECT_TRUE(index.Empty());
}
