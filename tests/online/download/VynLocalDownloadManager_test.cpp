/*
 * Tests the local download catalog, a tree of TVynLocalDownItemObject nodes under a root in which
 * InitCatalog places two fixed nodes (CompleteNode and TrashNode) titled from a language text
 * store. Each entry holds a TUltraMultiDownloadItem job whose Data may carry a
 * TVynSongDownloadItemExData record. The two handlers bound by BindCentreHandlers write and
 * rebuild that record whenever the catalog streams a job. Outline flattens a tree into text lines,
 * so a whole tree can be compared before and after a save and load. The tests cover titles per
 * language, file round trips and damaged files, lookups and removal, the record's own block, and a
 * save made in steps that must give the same bytes as a whole save.
 */
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/UltraWebProxy.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "online/OnlineClasses.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "online/download/VynLocalDownloadManager.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongDownloadItemExData.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using ZydTest::TempDir;

namespace {

// The download centre's two user-data handlers: the record block, bound to its job and to
// its catalog node.
void BindCentreHandlers(TVynLocalDownloadManager &catalog) {
  // Called with the job as sender; the record is reached back through the job's Data with the same
  // two casts that AddEntry and the load handler use to store it.
  catalog.OnSaveUserData = [](TUltraComponent *sender, TUltraStream &stream) {
    auto *job = static_cast<TUltraMultiDownloadItem *>(sender);
    static_cast<TVynSongDownloadItemExData *>(static_cast<TUltraComponent *>(job->Data))
        ->SaveToStream(stream);
  };
  // Captures the catalog by reference, so these handlers belong to that catalog alone. Each loaded
  // job gets a fresh record, linked both ways (job->Data and data->DownloadItem) before its block
  // is read.
  catalog.OnLoadUserData = [&catalog](TUltraComponent *sender, TUltraStream &stream) {
    auto *job = static_cast<TUltraMultiDownloadItem *>(sender);
    auto *data = new TVynSongDownloadItemExData;
    job->Data = static_cast<TUltraComponent *>(data);
    data->DownloadItem = job;
    data->LoadFromStream(stream);
    // The node is looked up by the stored name at the moment the entry is read, so it binds only
    // to nodes already loaded; an empty name binds none.
    data->SetCatalogItem(
        data->CatalogName.isEmpty() ? nullptr : catalog.FindCatalogByTitle(data->CatalogName));
  };
}

// Does no check: the caller must know the entry's job has a record.
TVynSongDownloadItemExData *ExData(TVynLocalDownItemObject *entry) {
  return static_cast<TVynSongDownloadItemExData *>(
      static_cast<TUltraComponent *>(entry->DownloadItem()->Data));
}

// An entry whose job fetched Path from one mirror, with the centre's record filed under
// Node (none: no record).
TVynLocalDownItemObject *AddEntry(TVynLocalDownItemObject *parent,
                                  std::unique_ptr<TVynLocalDownItemObject> entry,
                                  const QString &path, TVynLocalDownItemObject *node) {
  // The job gets one mirror URL, so Outline shows a URL count of 1 for every entry made here.
  TUltraMultiDownloadItem *job = entry->DownloadItem();
  job->AddUrl(QStringLiteral("http://mirror.example/") + QFileInfo(path).fileName());
  job->SetTargetPath(path);
  // The size comes from the parent's child count before the add, so siblings differ: the first
  // entry under a node gets 4096 and the second 4097.
  job->TargetFileSize = 4096 + parent->Count();
  // With no node the job's Data stays unset, and Outline then prints no record part for it.
  if (node) {
    auto *data = new TVynSongDownloadItemExData;
    data->SongData()->SongTitle = QFileInfo(path).baseName();
    data->SongData()->AddUrl(QStringLiteral("http://a/") + QFileInfo(path).fileName(), QString(),
                             100, 5);
    // Two notice items; item 1's Value of 7 lets the round trip show that Value is not stored,
    // since it comes back as 0.
    data->SetUrlItemCount(2);
    data->GetItem(1)->Value = 7;
    data->DownloadItem = job;
    // SetCatalogItem also fills CatalogName from the node's title, as the lookup test shows with
    // "Mine".
    data->SetCatalogItem(node);
    job->Data = static_cast<TUltraComponent *>(data);
  }
  // The raw pointer is read before Add is handed the owning pointer; the tree then owns the entry.
  TVynLocalDownItemObject *raw = entry.get();
  parent->Add(entry);
  return raw;
}

// What a user sees of a tree: one line per node, depth first.
QStringList Outline(const TVynLocalDownItemObject *node, const QString &indent = QString()) {
  QStringList lines;
  for (int i = 0; i < node->Count(); ++i) {
    const TVynLocalDownItemObject *child = node->GetItem(i);
    const TUltraMultiDownloadItem *job = child->DownloadItem();
    // Each line shows indent, class name, Kind, Title, target path, size and URL count, so any
    // field lost in a round trip changes the text.
    QString line = QStringLiteral("%1%2 %3 [%4] %5 %6 %7")
                       .arg(indent, child->ClassName())
                       .arg(child->Kind)
                       .arg(child->Title, job->TargetPath())
                       .arg(job->TargetFileSize)
                       .arg(job->Urls()->Count());
    // Appends the song title, catalog name, notice count and 1 when the record points back to this
    // job. For a.mp3 bound to Live this gives " {a Live 2 1}".
    if (job->Data) {
      auto *data =
          static_cast<TVynSongDownloadItemExData *>(static_cast<TUltraComponent *>(job->Data));
      // (The node is bound only when it was read before the entry; its name always stays.)
      line += QStringLiteral(" {%1 %2 %3 %4}")
                  .arg(data->SongData()->SongTitle, data->CatalogName)
                  .arg(data->Count())
                  .arg(data->DownloadItem == job);
    }
    // The node's own line comes first, then its children one indent deeper: a depth-first outline.
    lines << line << Outline(child, indent + QStringLiteral("  "));
  }
  return lines;
}

// The download centre's store, reading the shipped texts beside the program.
struct TLanguage {
  // The paths are set up before the store member reads its texts, and English is made active as
  // the starting language.
  TLanguage() {
    InitGlobalPaths();
    dispatcher.SetActiveLanguage(TUltraLangDispatcher::kEnglish);
  }
  TUltraLangDispatcher dispatcher;
  // Declared after the dispatcher, so member initialisation builds the dispatcher before the store
  // is given its address.
  TUltraTextStore store{QStringLiteral("fmDownloadCenter"), &dispatcher};
};

} // namespace

TEST(DownloadCatalog, InitCatalogGivesTheTwoFixedNodesInTheActiveLanguage) {
  RegisterOnlineClasses();
  TLanguage language;
  // Language numbers 1, 2 and 3, paired with the titles each one must give the two fixed nodes.
  const struct {
    int language;
    QString complete, deleted;
  } cases[] = {{1, "Downloaded", "Deleted"},
               {2, QStringLiteral("下载完成"), QStringLiteral("已删除")},
               {3, QStringLiteral("下載完成"), QStringLiteral("已刪除")}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.language);
    language.dispatcher.SetActiveLanguage(c.language);
    TVynLocalDownloadManager catalog;
    catalog.slMain = &language.store;
    EXPECT_EQ(catalog.RootNode()->Count(), 0);
    // A node already under the root before InitCatalog; the count of exactly two afterwards shows
    // InitCatalog leaves only the fixed nodes rather than adding them to what is there.
    auto plain = std::make_unique<TVynLocalDownItemObject>(catalog.RootNode());
    catalog.RootNode()->Add(plain); // a loaded tree
    catalog.InitCatalog();
    ASSERT_EQ(catalog.RootNode()->Count(), 2);
    EXPECT_EQ(catalog.CompleteNode, catalog.RootNode()->GetItem(0));
    EXPECT_EQ(catalog.TrashNode, catalog.RootNode()->GetItem(1));
    EXPECT_EQ(catalog.CompleteNode->Kind, 1);
    EXPECT_EQ(catalog.TrashNode->Kind, 3);
    EXPECT_EQ(catalog.CompleteNode->Title, c.complete);
    EXPECT_EQ(catalog.TrashNode->Title, c.deleted);
    EXPECT_EQ(catalog.CompleteNode->Count() + catalog.TrashNode->Count(), 0);
    // The fixed node is tied to the catalog that made it.
    EXPECT_EQ(catalog.CompleteNode->Manager, &catalog);
  }
  // Checked once after all three languages, so every text looked up in every language was found.
  EXPECT_TRUE(language.store.Misses().isEmpty());
}

TEST(DownloadCatalog, SavedAndLoadedKeepsTheTreeAndTitlesFollowTheLanguage) {
  RegisterOnlineClasses();
  TempDir folder;
  TLanguage language;
  TUltraWebProxy proxy;
  // A proxy password is set before saving so the check after the save can show the catalog file
  // does not carry it.
  proxy.ProxyPassword = QStringLiteral("proxy-secret-42");
  SetGlobalWebProxy(&proxy);
  for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
    ZydTest::WriteAll(folder.File(name), "x");

  TVynLocalDownloadManager catalog;
  catalog.slMain = &language.store;
  BindCentreHandlers(catalog);
  catalog.InitCatalog();
  auto own = std::make_unique<TVynLocalDownItemObject>(catalog.RootNode());
  own->Title = QStringLiteral("My songs");
  own->Reserved = QStringLiteral("kept");
  TVynLocalDownItemObject *mine = own.get();
  catalog.RootNode()->Add(own);
  auto sub = std::make_unique<TVynLocalDownItemObject>(mine);
  sub->Title = QStringLiteral("Live");
  TVynLocalDownItemObject *live = sub.get();
  mine->Add(sub);
  // The entries are a.mp3 bound to Live, b.mp3 with no record, c.mp3 under Live bound to the
  // complete node, and gone.mp3 in the trash bound to the trash node.
  AddEntry(catalog.CompleteNode, catalog.CreateCompleteNode(), folder.File("a.mp3"), live);
  AddEntry(catalog.CompleteNode, catalog.CreateCompleteNode(), folder.File("b.mp3"), nullptr);
  AddEntry(live, catalog.CreateCompleteNode(), folder.File("c.mp3"), catalog.CompleteNode);
  AddEntry(catalog.TrashNode, catalog.CreateTrashNode(), folder.File("gone.mp3"),
           catalog.TrashNode);
  const QStringList before = Outline(catalog.RootNode());
  // Eight lines: the complete node, a, b, the trash node, gone, My songs, Live and c.
  ASSERT_EQ(before.size(), 8);
  EXPECT_TRUE(before[1].contains(u" {a Live 2 1}")) << before[1].toStdString();

  const QString file = folder.File("LocalDownMan.dat");
  ASSERT_TRUE(catalog.SaveToFile(file));
  // The proxy is cleared so later loads run without it.
  SetGlobalWebProxy(nullptr);
  EXPECT_FALSE(ZydTest::ReadAll(file).contains("proxy-secret-42"));

  TVynLocalDownloadManager loaded;
  loaded.slMain = &language.store;
  BindCentreHandlers(loaded);
  // A fresh catalog with the same handlers; an identical outline shows that structure, fields and
  // record parts all survive.
  ASSERT_TRUE(loaded.LoadFromFile(file));
  EXPECT_EQ(Outline(loaded.RootNode()).join(u'\n').toStdString(), before.join(u'\n').toStdString());
  EXPECT_EQ(loaded.CompleteNode, loaded.RootNode()->GetItem(0));
  EXPECT_EQ(loaded.TrashNode, loaded.RootNode()->GetItem(1));
  // Reserved is kept even though Outline does not show it.
  EXPECT_EQ(loaded.RootNode()->GetItem(2)->Reserved, "kept");
  // c's record is bound to the loaded complete node because that node is read before the Live
  // subtree. a's record names Live, which comes later in the file, so a keeps only the name.
  EXPECT_EQ(ExData(loaded.RootNode()->GetItem(2)->GetItem(0)->GetItem(0))->CatalogItem(),
            loaded.CompleteNode);
  EXPECT_EQ(ExData(loaded.CompleteNode->GetItem(0))->GetItem(1)->Value, 0); // not stored

  // The language changes before the next load: the fixed nodes take titles from the active
  // language, while user nodes keep their stored titles.
  language.dispatcher.SetActiveLanguage(3);
  TVynLocalDownloadManager chinese;
  chinese.slMain = &language.store;
  BindCentreHandlers(chinese);
  ASSERT_TRUE(chinese.LoadFromFile(file));
  EXPECT_EQ(chinese.CompleteNode->Title, QStringLiteral("下載完成"));
  EXPECT_EQ(chinese.TrashNode->Title, QStringLiteral("已刪除"));
  EXPECT_EQ(chinese.RootNode()->GetItem(2)->Title, "My songs");

  // A copy of an entry carries its own record, bound to the copy's job.
  TVynLocalDownItemObject copy;
  // Assign gives the copy a record of its own, separate from the source's and pointing back to the
  // copy's job, so the two can be freed or changed apart.
  copy.Assign(*loaded.CompleteNode->GetItem(0));
  ASSERT_NE(copy.DownloadItem()->Data, nullptr);
  EXPECT_NE(copy.DownloadItem()->Data, loaded.CompleteNode->GetItem(0)->DownloadItem()->Data);
  EXPECT_EQ(ExData(&copy)->DownloadItem, copy.DownloadItem());
  EXPECT_EQ(ExData(&copy)->SongData()->SongTitle, "a");
  EXPECT_EQ(copy.DownloadItem()->TargetPath(), folder.File("a.mp3"));

  // A damaged catalog is kept aside, not overwritten by the next save.
  QByteArray bytes = ZydTest::ReadAll(file);
  // The first half of the file, cut mid-stream.
  ZydTest::WriteAll(file, bytes.left(bytes.size() / 2));
  TVynLocalDownloadManager damaged;
  // No text store is set; the load fails before titles would matter.
  BindCentreHandlers(damaged);
  // The failed load reports damage and leaves the file beside it with a ".damaged" suffix.
  EXPECT_FALSE(damaged.LoadFromFile(file));
  EXPECT_TRUE(damaged.LoadDamaged());
  EXPECT_TRUE(QFile::exists(file + ".damaged"));
}

TEST(DownloadCatalog, LookupsAndRemovalOnASmallTree) {
  RegisterOnlineClasses();
  TempDir folder;
  TLanguage language;
  for (const char *name : {"Song.mp3", "other.mp3"})
    ZydTest::WriteAll(folder.File(name), "x");
  TVynLocalDownloadManager catalog;
  catalog.slMain = &language.store;
  catalog.InitCatalog();
  auto own = std::make_unique<TVynLocalDownItemObject>(catalog.RootNode());
  own->Title = QStringLiteral("Mine");
  TVynLocalDownItemObject *mine = own.get();
  catalog.RootNode()->Add(own);
  // Made before Song.mp3, so it sits at index 0 and song at index 1 under the complete node.
  TVynLocalDownItemObject *other = AddEntry(catalog.CompleteNode, catalog.CreateCompleteNode(),
                                            folder.File("other.mp3"), nullptr);
  TVynLocalDownItemObject *song = AddEntry(catalog.CompleteNode, catalog.CreateCompleteNode(),
                                           folder.File("Song.mp3"), nullptr);
  TVynLocalDownItemObject *nested =
      AddEntry(mine, catalog.CreateCompleteNode(), folder.File("n.mp3"), nullptr);

  // An empty title never matches, not even a node whose title is empty.
  EXPECT_EQ(catalog.FindCatalogByTitle(QString()), nullptr);
  // Title matching ignores case: "downloaded" finds "Downloaded" and "MINE" finds "Mine".
  EXPECT_EQ(catalog.FindCatalogByTitle(QStringLiteral("downloaded")), catalog.CompleteNode);
  EXPECT_EQ(catalog.FindCatalogByTitle(QStringLiteral("MINE")), mine);
  EXPECT_EQ(catalog.FindCatalogByTitle(QStringLiteral("nowhere")), nullptr);
  EXPECT_EQ(catalog.FindNodeByKind(3), catalog.TrashNode);
  // The search runs depth first through the root's children in order, so an entry under the
  // complete node is found before the one under Mine.
  EXPECT_EQ(catalog.FindNodeByKind(2), other); // depth first: inside the first node
  // Kind 0 yields Mine and not the root, so the search skips the root itself.
  EXPECT_EQ(catalog.FindNodeByKind(0), mine);
  EXPECT_EQ(catalog.FindNodeByKind(4), nullptr);

  // The path match is case-sensitive and covers only the complete node's direct children, as the
  // next two lines show.
  EXPECT_EQ(catalog.IndexOfCompletedFile(folder.File("Song.mp3")), 1);
  EXPECT_EQ(catalog.IndexOfCompletedFile(folder.File("song.mp3")), -1);
  EXPECT_EQ(catalog.IndexOfCompletedFile(folder.File("n.mp3")), -1); // not under the node

  TVynLocalDownItemObject *parent = nullptr;
  int index = -1;
  // Reports the direct parent and the index within it, here Mine at 0.
  ASSERT_TRUE(catalog.FindDownloadItem(nested->DownloadItem(), parent, index));
  EXPECT_EQ(parent, mine);
  EXPECT_EQ(index, 0);
  TUltraMultiDownloadItem stranger;
  // A job that is in no entry gives false.
  EXPECT_FALSE(catalog.FindDownloadItem(&stranger, parent, index));

  // Removing an entry shifts the later siblings down: Song.mp3 moves from index 1 to 0.
  catalog.RemoveDownloadItem(other->DownloadItem());
  EXPECT_EQ(catalog.CompleteNode->Count(), 1);
  EXPECT_EQ(catalog.CompleteNode->GetItem(0), song);
  EXPECT_EQ(catalog.IndexOfCompletedFile(folder.File("Song.mp3")), 0);
  // An unknown job removes nothing: two entries are left, one under each node.
  catalog.RemoveDownloadItem(&stranger); // nothing
  EXPECT_EQ(catalog.CompleteNode->Count() + mine->Count(), 2);

  TVynSongDownloadItemExData data;
  data.SetCatalogItem(mine);
  EXPECT_EQ(data.CatalogName, "Mine");
  // Passing no node clears both the binding and the stored name.
  data.SetCatalogItem(nullptr);
  EXPECT_EQ(data.CatalogItem(), nullptr);
  EXPECT_EQ(data.CatalogName, "");
}

TEST(DownloadCatalog, ARecordRoundTripsWithItsNoticeEntries) {
  RegisterOnlineClasses();
  TVynSongDownloadItemExData data;
  data.SongData()->SongTitle = QStringLiteral("Title");
  data.SongData()->ArtistTitle = QStringLiteral("Artist");
  // Five billion does not fit in 32 bits, so the round trip shows the size is stored in 64 bits.
  data.SongData()->SongFileSize = 5000000000;
  data.SongData()->AddUrl(QStringLiteral("http://a/song.mp3"), QString(), 10, 3);
  data.CatalogName = QStringLiteral("Live");
  data.SetUrlItemCount(3);
  ASSERT_NE(data.GetItem(2), nullptr);
  // Indexes past the notice count give null rather than failing.
  EXPECT_EQ(data.GetItem(3), nullptr);
  EXPECT_TRUE(data.GetItem(0)->Notice()->Time.isValid());

  TempDir folder;
  const QString file = folder.File("record.dat");
  {
    TUltraStream out;
    ASSERT_TRUE(out.OpenForWrite(file));
    data.SaveToStream(out);
    // The integer after the block shows LoadFromStream reads exactly the block's bytes and no
    // more.
    out.WriteInteger(12345); // what follows the block
    ASSERT_TRUE(out.Commit());
  }
  TUltraStream in;
  ASSERT_TRUE(in.OpenForRead(file));
  TVynSongDownloadItemExData back;
  // A count of 5 before loading becomes 3, so loading replaces the notice items rather than adding
  // to them.
  back.SetUrlItemCount(5);
  back.LoadFromStream(in);
  EXPECT_EQ(in.ReadInteger(), 12345);
  EXPECT_EQ(back.SongData()->SongTitle, "Title");
  EXPECT_EQ(back.SongData()->ArtistTitle, "Artist");
  EXPECT_EQ(back.SongData()->SongFileSize, 5000000000);
  EXPECT_EQ(back.SongData()->SongUrls()->Count(), 1);
  EXPECT_EQ(back.CatalogName, "Live");
  EXPECT_EQ(back.Count(), 3);
  EXPECT_NE(back.GetItem(2), nullptr);

  // Another version reads nothing more, not even the entries.
  QByteArray other = ZydTest::ReadAll(file);
  // Changing the first byte alters the leading version integer. With a version it does not know,
  // the reader takes only those four bytes, leaves every field at its default and leaves the rest
  // of the stream unread.
  other[0] = 2;
  ZydTest::WriteAll(file, other);
  TUltraStream in2;
  ASSERT_TRUE(in2.OpenForRead(file));
  TVynSongDownloadItemExData unknown;
  unknown.LoadFromStream(in2);
  EXPECT_EQ(unknown.CatalogName, "");
  EXPECT_EQ(in2.BytesLeft(), other.size() - 4);
}

// A save made in steps (MakeSaveAhead, then TakeSaveBytes) reuses the bytes of the entries
// that did not change: after each kind of change the bytes are those of a whole save, with
// few entries (saved whole) and with many (each kept apart).
TEST(DownloadCatalog, ASaveInStepsGivesTheBytesOfAWholeSaveAfterEveryChange) {
  // The loop runs once with 12 entries and once with 600, the few and many cases named above.
  for (const int many : {12, 600}) {
    SCOPED_TRACE(many);
    TVynLocalDownloadManager catalog;
    BindCentreHandlers(catalog);
    catalog.InitCatalog();
    TVynLocalDownItemObject *done = catalog.CompleteNode;
    // Each added entry's record is bound to the complete node itself.
    const auto add = [&](int n) {
      return AddEntry(done, catalog.CreateCompleteNode(),
                      QStringLiteral("/music/Song %1.mp3").arg(n), done);
    };
    for (int n = 0; n < many; ++n)
      add(n);
    int next = many;
    const auto insertFirst = [&] {
      // Entries inserted first carry no record, and their paths take the number after the last one
      // used.
      std::unique_ptr<TVynLocalDownCompleteItem> entry = catalog.CreateCompleteNode();
      entry->DownloadItem()->SetTargetPath(QStringLiteral("/music/New %1.mp3").arg(next++));
      done->Insert(0, entry);
    };
    const struct {
      const char *name;
      std::function<void()> change;
    } changes[] = {
        {"nothing", [] {}},
        {"an entry inserted first", insertFirst},
        {"three inserted first", [&] { insertFirst(), insertFirst(), insertFirst(); }},
        {"an entry added last", [&] { add(next++); }},
        {"one deleted in the middle", [&] { done->Delete(done->Count() / 2); }},
        {"the first deleted, one inserted (its address may come again)",
         [&] {
           // The new entry may reuse the deleted one's address, so the test passes only if the
           // save does not reuse the deleted entry's bytes for it.
           done->Delete(0);
           insertFirst();
         }},
        {"two swapped (a sort)", [&] { done->PutItem(1, done->GetItem(done->Count() - 2)); }},
        {"an entry's own field, marked",
         [&] {
           done->GetItem(3)->DownloadItem()->TargetFileSize = 77;
           // The change is made straight to a field and the catalog is then told of it with
           // MarkChanged.
           catalog.MarkChanged(done->GetItem(3));
         }},
        {"a fixed node's title", [&] { done->Title = QStringLiteral("Finished"); catalog.MarkChanged(done); }},
        {"a deleted entry", [&] { AddEntry(catalog.TrashNode, catalog.CreateTrashNode(), "/gone.mp3", nullptr); }},
        {"an entry's own field, everything marked",
         [&] {
           done->GetItem(done->Count() - 1)->Title = QStringLiteral("renamed");
           // A single field change followed by marking everything.
           catalog.MarkAllChanged();
         }},
        {"the deleted node emptied", [&] { catalog.TrashNode->Clear(); }},
    };
    for (const auto &[name, change] : changes) {
      SCOPED_TRACE(name);
      change();
      // The steps run out of time at once: each makes a little and the last one ends.
      while (!catalog.MakeSaveAhead(0)) {
      }
      // After every change, in either case, the joined step bytes must equal a whole save to
      // memory.
      EXPECT_EQ(catalog.TakeSaveBytes().Joined(), catalog.SaveToMemory());
    }
  }
}
