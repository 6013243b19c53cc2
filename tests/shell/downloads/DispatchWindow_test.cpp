// The dispatch window against the fake client: every "P2PCom_" message with its answer and
// effect, the find rules of search items, a finished download entering the library, the
// handles of records that went, the set-text call, and the client sending from its own
// thread while the user-interface thread starts searches and deletes jobs.

#include "shell/P2PBridgeTestSupport.h"

#include "library/LocalLibraryTest.h"
#include "support/EventLoop.h"
#include "support/FixedClock.h"
#include "support/Watchdog.h"

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using namespace ZydTest;

namespace {

class P2PDispatchTest : public P2PBridgeTest {
protected:
  QString SearchTitle(qintptr handle) {
    TP2pSearchResultRecord record;
    return dispatch->ReadSearchRecord(quint64(handle), record) ? record.SongTitle : "<none>";
  }
  QString ShareKey(qintptr handle) {
    TVynSongExtendedInfo record;
    return dispatch->ReadShareRecord(quint64(handle), record) ? record.TaskKey : "<none>";
  }
};

} // namespace

TEST_F(P2PDispatchTest, EveryMessageAnswersAsItsTableSays) {
  Populate();
  // What a handle answer reads back ("" for a plain number).
  enum TRead { None, Search, Share, Task };
  // Each case sends one message with w and l and checks the answer, either as a plain number or by
  // reading back what its handle names. The order matters. AddSearchChildItem on result 1 comes
  // before the child counts, so result 1's count goes from 0 to 1, and GetSearchChildItems with w
  // 1 and l 0 then reads that new child. The web entries (search index 0, job index 0) and indices
  // past the end, or -1, answer 0.
  struct Case {
    const char *message;
    quintptr w;
    qintptr l;
    qintptr number; // the answer when Read is None
    TRead read;
    const char *reads; // what the handle names
  } cases[] = {
      {"P2PCom_GetLocalLibItemCount", 0, 0, 1, None, ""},
      {"P2PCom_GetLocalLibItems", 0, 0, 0, Share, "shared-task"},
      {"P2PCom_GetLocalLibItems", 0, 1, 0, None, ""},
      {"P2PCom_GetLocalLibItems", 0, -1, 0, None, ""},
      {"P2PCom_GetSearchItemCount", 0, 0, 4, None, ""}, // the web results count
      {"P2PCom_GetSearchItems", 0, 0, 0, None, ""},     // a web result has no record
      {"P2PCom_GetSearchItems", 0, 1, 0, Search, "P2P A"},
      {"P2PCom_GetSearchItems", 0, 3, 0, Search, "P2P B"},
      {"P2PCom_GetSearchItems", 0, 4, 0, None, ""},
      {"P2PCom_GetSearchItemChildCount", 0, 1, 0, None, ""},
      {"P2PCom_AddSearchChildItem", 0, 0, 0, None, ""},
      {"P2PCom_AddSearchChildItem", 0, 1, 0, Search, ""}, // a new empty child record
      {"P2PCom_GetSearchItemChildCount", 0, 1, 1, None, ""},
      {"P2PCom_GetSearchItemChildCount", 0, 2, 0, None, ""},
      {"P2PCom_GetSearchChildItems", 1, 0, 0, Search, ""},
      {"P2PCom_GetSearchChildItems", 1, 1, 0, None, ""},
      {"P2PCom_GetSearchChildItems", 0, 0, 0, None, ""},
      {"P2PCom_GetDownloadingItemCount", 0, 0, 3, None, ""},
      {"P2PCom_GetDownloadingItems", 0, 0, 0, None, ""}, // the web job
      {"P2PCom_GetDownloadingItems", 0, 1, 0, Task, "0"},
      {"P2PCom_GetDownloadingItems", 0, 2, 0, Task, "5"},
      {"P2PCom_GetDownloadingItems", 0, 3, 0, None, ""},
      {"P2PCom_RefreshDownloadingGUI", 0, 0, 0, None, ""},
      {"P2PCom_RefreshSearchingGUI", 0, 0, 0, None, ""},
      {"P2PCom_UpdateSearchItem", 0, 0, 0, None, ""},
      {"P2PCom_AddDownloadingItemWith", 0, 55, 0, None, ""}, // no job has record 55
      {"P2PCom_FindDownloadItem", 0, 0, 0, None, ""},        // no find key yet
      {"P2PCom_Base", 0, 0, 0, None, ""},
  };
  for (const Case &c : cases) {
    // The trace names the message and its two parameters, so a failing row can be told apart from
    // its neighbours.
    SCOPED_TRACE(QString("%1 %2 %3").arg(c.message).arg(c.w).arg(c.l).toStdString());
    const qintptr answer = client->Send(c.message, c.w, c.l);
    switch (c.read) {
    case None:
      EXPECT_EQ(answer, c.number);
      break;
    case Search:
      EXPECT_EQ(SearchTitle(answer), c.reads);
      break;
    case Share:
      EXPECT_EQ(ShareKey(answer), c.reads);
      break;
    case Task: {
      TVynP2PTaskReference reference;
      // A task answer must read back, so a failure stops the test here rather than checking Kind
      // on an empty reference.
      ASSERT_TRUE(dispatch->ReadTaskReference(quint64(answer), reference));
      // Kind is compared as text so one reads column serves every case; the two P2P jobs give 0
      // and 5.
      EXPECT_EQ(QString::number(reference.Kind), c.reads);
      break;
    }
    }
  }
  // AddDownloadingItemWith on the unknown record 55, and every other message in the table, must
  // leave the job list unchanged.
  EXPECT_EQ(JobTitles(), (QStringList{"Web job", "P2P job 0", "P2P job 5"})); // nothing added
  // The search centre's rows follow the refresh.
  EXPECT_EQ(tree->RootNodeCount(), 4);
}

TEST_F(P2PDispatchTest, NewSearchItemsAttachedJobsAndUpdatesChangeWhatTheySay) {
  Populate();
  // A new empty result is not listed; the client fills it and adds a copy.
  const qintptr item = client->Send("P2PCom_AddNewSearchItem");
  // A non-zero handle names the new pending record. The count stays 4 because a pending record is
  // not listed until it is added.
  ASSERT_NE(item, 0);
  EXPECT_EQ(client->Send("P2PCom_GetSearchItemCount"), 4);
  TP2pSearchResultRecord filled = P2PRecord("Filled", 900, 3);
  filled.Texts14[2] = "copied";
  // The client fills the pending record through its handle. AddNewSearch with that handle as l
  // then copies it into a new listed result and answers 1.
  ASSERT_TRUE(dispatch->WriteSearchRecord(quint64(item), filled));
  EXPECT_EQ(client->Send("P2PCom_AddNewSearch", 0, item), 1);
  ASSERT_EQ(ResultTitles().last(), "Filled");
  // Index 4 is the fifth result: the four listed before, plus the copy.
  TVynOnlineSongLinkDataItem *added = Manager()->Accepted()->GetItem(4);
  EXPECT_EQ(added->ItemFromType, osiftP2P);
  EXPECT_EQ(added->ConnectState, lcsSuccess);
  EXPECT_EQ(added->ArtistTitle, "Filled Artist");
  EXPECT_EQ(added->SongFileSize, 900);
  EXPECT_EQ(added->P2PRecord.Texts14[2], "copied");
  EXPECT_EQ(added->P2PRecord.Flag100, 0); // the copy's own flag starts at 0
  // Flag100 is the one field the copy does not take, so it is zeroed in the expected record before
  // the whole-record compare.
  filled.Flag100 = 0;
  EXPECT_EQ(added->P2PRecord, filled);

  // A record written into the result's own is taken by the update.
  const qintptr own = client->Send("P2PCom_GetSearchItems", 0, 1);
  TP2pSearchResultRecord renamed = P2PRecord("P2P A renamed", 701, 1);
  ASSERT_TRUE(dispatch->WriteSearchRecord(quint64(own), renamed));
  EXPECT_EQ(ResultTitles()[1], "P2P A");
  EXPECT_EQ(client->Send("P2PCom_UpdateSearchItem", 0, 1), 0);
  EXPECT_EQ(ResultTitles()[1], "P2P A renamed");
  EXPECT_EQ(Manager()->Accepted()->GetItem(1)->SongFileSize, 701);

  // A job with an attached record takes related jobs as children, without rows.
  EXPECT_EQ(client->Send("P2PCom_AttachDownloadingItem", job0, 55), 0);
  const qintptr child = client->Send("P2PCom_AddDownloadingItemWith", 0, 55);
  ASSERT_NE(child, 0);
  EXPECT_EQ(client->Send("P2PCom_GetDownloadingItemCount"), 3);
  EXPECT_EQ(Downloads().DownloadMan()->ItemList()->GetItem(1)->Count(), 1);
  // The child's handle goes as w, with a download-info payload. The job title becomes the first
  // two texts joined by a space, the third text becomes the P2P target name, and the number
  // becomes the target size.
  client->Send("P2PCom_CopyDownloadingItemInfo", quintptr(child), 0,
               Platform::MessagePayload::Of(TVynP2PDownloadInfo{"Part", "two", "/p/part.avi.down", 77}));
  const TUltraMultiDownloadItem *part = Downloads().DownloadMan()->ItemList()->GetItem(1)->GetItem(0);
  EXPECT_EQ(part->Title, "Part two");
  EXPECT_EQ(part->P2P_TargetFileName(), "/p/part.avi.down");
  EXPECT_EQ(part->TargetFileSize, 77);
}

TEST_F(P2PDispatchTest, FindSearchItemMatchesAndMergesByItsRules) {
  Populate();
  TVynOnlineSongLinkDataItem *a = Manager()->Accepted()->GetItem(1);
  TVynOnlineSongLinkDataItem *b = Manager()->Accepted()->GetItem(3);
  a->P2PRecord.Texts14[0] = "kept";
  b->AddP2PChildRecord(); // B has a child record
  // A candidate like A or B with its own fields filled.
  const auto candidate = [](const TP2pSearchResultRecord &base, qint32 sourceKey) {
    TP2pSearchResultRecord c = base;
    c.SourceKey = sourceKey;
    c.AlbumTitle = "Merged Album";
    c.ArtistTitle = "Other Artist";
    c.Texts14 = {"t14", "t18", "t22", "t26", "t30", "t34", "t38", "t42"};
    c.Values64 = {64, 68, 72, 76};
    return c;
  };
  // Copies are taken before any case runs, so every candidate is built from the untouched records
  // and not from ones an earlier merging case changed.
  const TP2pSearchResultRecord aBase = a->P2PRecord, bBase = b->P2PRecord;
  // The first four candidates each differ from A in one compared field and find nothing (-1). The
  // rest match A (index 1, no children) or B (index 3, one child). A's own source key, or for B
  // the source key of another result, leaves the record as it was. A source key that no result has
  // merges the candidate in.
  struct Case {
    const char *name;
    TP2pSearchResultRecord record;
    qintptr index;
    bool merged; // into the matching result
  } cases[] = {
      {"another size", [&] { auto c = candidate(aBase, 9); c.FileSize = 1; return c; }(), -1, false},
      {"another 60", [&] { auto c = candidate(aBase, 9); c.Value60 = 1; return c; }(), -1, false},
      {"another 54", [&] { auto c = candidate(aBase, 9); c.Value54 = 1; return c; }(), -1, false},
      {"another name", [&] { auto c = candidate(aBase, 9); c.FileName = "P2P A.AVI"; return c; }(), -1, false},
      {"no children, same source", candidate(aBase, 1), 1, false},
      {"children, source of another result", candidate(bBase, 1), 3, false},
      {"children, new source", candidate(bBase, 7), 3, true},
      {"no children, another source", candidate(aBase, 9), 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // before is the matched result's record ahead of the call. For a miss it is an empty record
    // and is not used.
    const TP2pSearchResultRecord before =
        c.index == 1 ? a->P2PRecord : (c.index == 3 ? b->P2PRecord : TP2pSearchResultRecord());
    // The candidate goes as the payload, with w and l both 0.
    EXPECT_EQ(client->Send("P2PCom_FindSearchItem", 0, 0, Platform::MessagePayload::Of(c.record)),
              c.index);
    if (c.index < 0)
      continue;
    const TP2pSearchResultRecord &after = c.index == 1 ? a->P2PRecord : b->P2PRecord;
    if (!c.merged) {
      EXPECT_EQ(after, before);
      continue;
    }
    // Empty fields filled, set ones kept, the others never touched.
    EXPECT_EQ(after.AlbumTitle, "Merged Album");
    // The candidate's other artist does not replace the one already set.
    EXPECT_EQ(after.ArtistTitle, before.ArtistTitle);
    EXPECT_EQ(after.SongTitle, before.SongTitle);
    // Texts14[0] stays "kept" in A because a set field is kept, while B's empty one takes "t14".
    // Texts14[1] and Values64[0] stay empty or 0 even though the candidate fills them, so those
    // slots are never merged.
    const std::array<QByteArray, 8> texts{c.index == 1 ? "kept" : "t14", "", "t22", "t26",
                                          "t30", "t34", "t38", "t42"};
    EXPECT_EQ(after.Texts14, texts);
    EXPECT_EQ(after.Values64, (std::array<qint32, 4>{0, 68, 72, 76}));
    // The result keeps its own source key rather than taking the candidate's.
    EXPECT_EQ(after.SourceKey, before.SourceKey);
  }
}

TEST_F(P2PDispatchTest, AFinishedDownloadEntersTheLibraryAndItsJobLeaves) {
  Populate();
  // Without a payload there is no record, so the answer is 0 and the library keeps its one video.
  EXPECT_EQ(client->Send("P2PCom_AddLocalLibItem"), 0); // no record
  EXPECT_EQ(MyVideos()->Count(), 1);

  // A file that no longer exists: the job of that task name still goes.
  TVynSongExtendedInfo missing;
  // This task key matches P2P job 0's task. That job leaves even though the file is missing, the
  // answer is 0 and nothing enters the library.
  missing.TaskKey = "01234567890123456789";
  missing.LocalFileName = Data.File("gone.avi");
  EXPECT_EQ(client->Send("P2PCom_AddLocalLibItem", 0, 0, Platform::MessagePayload::Of(missing)), 0);
  EXPECT_EQ(JobTitles(), (QStringList{"Web job", "P2P job 5"}));
  EXPECT_EQ(MyVideos()->Count(), 1);

  TVynSongExtendedInfo done;
  // This task key belongs to P2P job 5, which leaves once its file enters the library.
  done.TaskKey = "five-task";
  done.SongTitle = "Moon Video";
  done.ArtistTitle = "Moon Artist";
  done.AlbumTitle = "Moon Album";
  done.LocalFileName = Data.File("moon.avi");
  done.Value87 = 1234;
  // The file must exist as a media file for the library to take it; the answer is then 1.
  ASSERT_TRUE(MakeMediaFile(done.LocalFileName, MediaKind::Avi, 1, true));
  EXPECT_EQ(client->Send("P2PCom_AddLocalLibItem", 0, 0, Platform::MessagePayload::Of(done)), 1);
  EXPECT_EQ(JobTitles(), (QStringList{"Web job"}));
  ASSERT_EQ(MyVideos()->Count(), 2);
  // Entry 1 is the new video, after the one that Populate put there.
  TVynSongItem *song = MyVideos()->GetEntry(1)->GetSongItem();
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->GetFileName(), done.LocalFileName);
  EXPECT_EQ(song->Title, "Moon Video");
  EXPECT_EQ(song->GetArtistName(), "Moon Artist");
  EXPECT_EQ(song->GetAlbumName(), "Moon Album");
  EXPECT_TRUE(song->HasExtendedInfo);
  EXPECT_EQ(*song->GetExtendedInfo(), done);
  // The client finds it among the shared videos.
  EXPECT_EQ(client->Send("P2PCom_GetLocalLibItemCount"), 2);
  // Share index 1 names the new song's record, identified here by its task key.
  EXPECT_EQ(ShareKey(client->Send("P2PCom_GetLocalLibItems", 0, 1)), "five-task");

  // The library keeps it: after a save and a new load the shared video is there.
  loader->CloseLibrary();
  loader = std::make_unique<TfmLocalManLoader>();
  loader->LoadLibrary();
  ASSERT_EQ(MyVideos()->Count(), 2);
  TVynSongItem *loaded = MyVideos()->GetEntry(1)->GetSongItem();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Title, "Moon Video");
  EXPECT_EQ(loaded->GetArtistName(), "Moon Artist");
  EXPECT_EQ(*loaded->GetExtendedInfo(), done);
}

// A finished download marks what it touched in the library: the automatic save after it
// writes the bytes of a plain save (a child whose mark is missing keeps its old bytes).
TEST_F(P2PDispatchTest, AutomaticSavesAfterFinishedDownloadsWriteTheBytesOfAPlainSave) {
  Populate();
  // The fixed clock lets RunDueAutomaticSave treat a save as due without real waiting.
  FixedClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4)), 100000);
  TVynSongsManager &songs = *loader->SongsManager();
  TVynMediaManager &library = *songs.LocalMan()->MediaManager();
  // Marking the data modified, waiting out any running save and then running one due save writes
  // the library once, so the compares below start from files that match memory.
  songs.SetDataModified(true);
  ASSERT_TRUE(SpinUntil([&] { return !songs.AutoSaveRunning(); }));
  ASSERT_TRUE(LocalLibraryTest::RunDueAutomaticSave(songs, clock)); // the kept records made
  const QString file = Data.File("moon.avi");
  ASSERT_TRUE(MakeMediaFile(file, MediaKind::Avi, 1, true));
  const struct {
    const char *Download;
    const char *Title;
  } cases[] = {
      {"a new video", "Moon Video"},
      {"the same file again, under other names", "Moon Video, Again"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Download);
    TVynSongExtendedInfo done;
    done.TaskKey = "moon-task";
    done.SongTitle = c.Title;
    done.ArtistTitle = QString(c.Title) + " Artist";
    done.AlbumTitle = QString(c.Title) + " Album";
    done.LocalFileName = file;
    // Each finished download marks the data modified. The due save must clear the mark and leave
    // the group files equal to what memory holds.
    EXPECT_EQ(client->Send("P2PCom_AddLocalLibItem", 0, 0, Platform::MessagePayload::Of(done)), 1);
    ASSERT_TRUE(songs.DataModified());
    ASSERT_TRUE(LocalLibraryTest::RunDueAutomaticSave(songs, clock));
    EXPECT_FALSE(songs.DataModified());
    EXPECT_TRUE(LocalLibraryTest::GroupFiles(library) == LocalLibraryTest::GroupsInMemory(library));
  }
  // After the second download of the same file, the last video carries the second title.
  EXPECT_EQ(MyVideos()->GetEntry(MyVideos()->Count() - 1)->GetSongItem()->Title,
            "Moon Video, Again");
}

TEST_F(P2PDispatchTest, HandlesOfRecordsThatWentAnswerNothing) {
  Populate();
  const qintptr result = client->Send("P2PCom_GetSearchItems", 0, 1);
  const qintptr child = client->Send("P2PCom_AddSearchChildItem", 0, 3);
  const qintptr pending = client->Send("P2PCom_AddNewSearchItem");
  const qintptr share = client->Send("P2PCom_GetLocalLibItems", 0, 0);
  // All six handles must be non-zero before anything goes, so each later failure comes from the
  // removal and not from a bad handle.
  ASSERT_TRUE(result && child && pending && share && job0 && job5);

  // A deleted job.
  centre->DeleteJob(Downloads().IdOf(Downloads().DownloadMan()->ItemList()->GetItem(1)));
  TVynP2PTaskReference reference;
  EXPECT_FALSE(dispatch->ReadTaskReference(job0, reference));
  EXPECT_FALSE(dispatch->WriteTaskReference(job0, {0, 99}));
  EXPECT_EQ(client->Send("P2PCom_AttachDownloadingItem", job0, 66), 0);
  EXPECT_EQ(client->Send("P2PCom_AddDownloadingItemWith", 0, 66), 0);
  client->Send("P2PCom_CopyDownloadingItemInfo", job0, 0,
               Platform::MessagePayload::Of(TVynP2PDownloadInfo{"X", "", "", 1}));
  EXPECT_EQ(JobTitles(), (QStringList{"Web job", "P2P job 5"}));
  EXPECT_TRUE(dispatch->ReadTaskReference(job5, reference));

  // A removed song.
  ASSERT_TRUE(MyVideos()->RemoveSong(shared));
  TVynSongExtendedInfo info;
  EXPECT_FALSE(dispatch->ReadShareRecord(quint64(share), info));

  // A new search.
  search->StartSearch("another");
  TP2pSearchResultRecord record;
  for (qintptr handle : {result, child, pending}) {
    EXPECT_FALSE(dispatch->ReadSearchRecord(quint64(handle), record));
    EXPECT_FALSE(dispatch->WriteSearchRecord(quint64(handle), record));
    EXPECT_EQ(client->Send("P2PCom_AddNewSearch", 0, handle), 0);
    EXPECT_EQ(client->Send("P2PCom_FindSearchItem", 0, handle), -1);
  }
  EXPECT_EQ(client->Send("P2PCom_GetSearchItemCount"), 0);
  // Handles are never numbers of the client's records: 0 and a made-up one name nothing.
  for (quint64 handle : {quint64(0), quint64(123456789)}) {
    EXPECT_FALSE(dispatch->ReadSearchRecord(handle, record));
    EXPECT_FALSE(dispatch->ReadTaskReference(handle, reference));
  }
}

TEST_F(P2PDispatchTest, SetTextChangesTheTitleOrOnlyTheFindKey) {
  Populate();
  // The window text starts as this fixed string.
  EXPECT_EQ(dispatch->WindowText(), "{9082C110-ADEA-49CB-BF22-236047FA33DC}");
  // Param 100 sets only the find key, cut at its first zero byte; param 0 sets the window title
  // and leaves the key alone. FindDownloadItem answers 1, which is P2P job 0, when the key's first
  // 20 bytes match that job's task key, and 0 otherwise. So a key shorter than 20 bytes, or one
  // differing in its first byte, matches nothing, while extra bytes after the 20th still match.
  struct Case {
    int param;
    QByteArray text;
    const char *title, *key;
    qintptr found;
  } cases[] = {
      {100, QByteArray("01234567890123456789\0tail", 25), "{9082C110-ADEA-49CB-BF22-236047FA33DC}",
       "01234567890123456789", 1},
      {100, "0123456789012345678", "{9082C110-ADEA-49CB-BF22-236047FA33DC}",
       "0123456789012345678", 0}, // shorter than 20 bytes matches nothing
      {100, "01234567890123456789 and more", "{9082C110-ADEA-49CB-BF22-236047FA33DC}",
       "01234567890123456789 and more", 1},
      {0, "New title", "New title", "01234567890123456789 and more", 1},
      {100, "x1234567890123456789", "New title", "x1234567890123456789", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    dispatch->SetText(c.param, c.text);
    EXPECT_EQ(dispatch->WindowText(), c.title);
    EXPECT_EQ(dispatch->FindKey(), c.key);
    EXPECT_EQ(client->Send("P2PCom_FindDownloadItem"), c.found);
  }
  // A task whose first value is -1 is never found.
  client->Task(Downloads().DownloadMan()->ItemList()->GetItem(1)->P2PTask->Task)->Update(
      [](TVynP2PTaskFields &f) { f.FirstValue = -1; });
  // The key matches job0's task again, yet the answer is 0 once that task's first value is -1.
  dispatch->SetText(100, "01234567890123456789");
  EXPECT_EQ(client->Send("P2PCom_FindDownloadItem"), 0);
}

TEST_F(P2PDispatchTest, TheClientsThreadSendsWhileSearchesStartAndJobsGo) {
  Watchdog watchdog(60s);
  Populate();
  std::atomic<bool> done{false};
  // The sender thread plays the client for 300 rounds. Indices are taken modulo count + 1, which
  // avoids dividing by zero on an empty list and also tries one index past the end. Handles from
  // earlier rounds may already name records that went.
  std::thread sender([&] {
    for (int i = 0; i < 300; ++i) {
      const qintptr count = client->Send("P2PCom_GetSearchItemCount");
      const qintptr record = client->Send("P2PCom_GetSearchItems", 0, i % (count + 1));
      client->Send("P2PCom_AddSearchChildItem", 0, i % (count + 1));
      client->Send("P2PCom_GetSearchChildItems", 1, 0);
      client->Send("P2PCom_FindSearchItem", 0, record);
      client->Send("P2PCom_AddNewSearch", 0, 0,
                   Platform::MessagePayload::Of(P2PRecord("Thread", 100 + i, i)));
      const qintptr jobs = client->Send("P2PCom_GetDownloadingItemCount");
      const qintptr task = client->Send("P2PCom_GetDownloadingItems", 0, i % (jobs + 1));
      client->Send("P2PCom_AttachDownloadingItem", quintptr(task), i + 1);
      client->Send("P2PCom_AddDownloadingItemWith", 0, i);
      if (i % 3 == 0)
        client->Send("P2PCom_AddDownloadingItem");
      // Reads and writes through dispatch are handed to the user-interface thread with OnUi rather
      // than made from the sender thread.
      client->OnUi([&] {
        TP2pSearchResultRecord r;
        if (dispatch->ReadSearchRecord(quint64(record), r))
          dispatch->WriteSearchRecord(quint64(record), r);
        TVynP2PTaskReference ref;
        dispatch->ReadTaskReference(quint64(task), ref);
      });
      client->SetTaskReference(quint64(task), 0, 1);
      client->Send("P2PCom_RefreshSearchingGUI");
      client->Send("P2PCom_RefreshDownloadingGUI");
    }
    // done is atomic because the user-interface thread polls it inside SpinUntil.
    done = true;
  });
  int round = 0;
  // The user-interface thread starts searches and deletes jobs meanwhile.
  SpinUntil(
      [&] {
        // Every 7th round starts a new search, which drops search records the sender may still
        // hold.
        if (++round % 7 == 0)
          search->StartSearch(QStringLiteral("round %1").arg(round));
        TUltraMultiDownloadItem *list = Downloads().DownloadMan()->ItemList();
        // Every 5th round deletes the last job, but only while one exists.
        if (round % 5 == 0 && list->Count() > 0)
          centre->DeleteJob(Downloads().IdOf(list->GetItem(list->Count() - 1)));
        centre->RefreshJobs();
        return done.load();
      },
      50000);
  // Joined before done is checked, so the thread has ended even if SpinUntil returned before done
  // was set.
  sender.join();
  EXPECT_TRUE(done);
}
