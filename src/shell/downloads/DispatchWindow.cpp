/*
 * Answers the P2P client's registered messages: the constructor fills a table from message number
 * to handler, and HandleMessage looks each incoming message up there and stores the handler's
 * answer as its Result. Program objects the client may touch later are given numbered handles.
 * Each handle keeps its kind and the objects it points into, and Resolve checks on every use that
 * the object is still reachable from the current search, the download centre or the my-videos
 * group. Ids are reused per address and dead ones pruned as the table grows. Results the client
 * makes before they join a list live in pending_, tied to the manager current then.
 */
#include "shell/downloads/DispatchWindow.h"

#include "Components/Platform/Messages.h"
#include "app/ZydSearch.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynAlbumItems.h"
#include "library/VynLocalManager.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynMediaStandardItem.h"
#include "library/model/VynSongItem.h"
#include "library/model/VynSongRecords.h"
#include "library/VynSongsManager.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongSearchManager.h"
#include "shell/downloads/DownloadCenter.h"

#include <QFileInfo>

namespace {

// Reads a provider such as DownloadCenter or SongsManager; an unset std::function gives nullptr
// instead of throwing bad_function_call.
template <class T> T *Call(const std::function<T *()> &getter) {
  return getter ? getter() : nullptr;
}

// Fills an empty field of the result's record with the candidate's.
template <class T> void FillEmpty(T &field, const T &candidate) {
  // A field equal to its default-constructed value counts as empty and takes the candidate's
  // value; any other value is kept.
  if (field == T())
    field = candidate;
}

// Copies From over To when both stand; false when either handle did not resolve.
template <class T> bool CopyRecord(const T *from, T *to) {
  // The handle lookups give nullptr for a stale handle, so a stale handle turns into false here
  // and nothing is copied.
  if (!from || !to)
    return false;
  *to = *from;
  return true;
}

} // namespace

// Each on() registers the message name with the platform and keys its handler by the number that
// comes back, which is the Msg that HandleMessage later looks up.
TfmDispatchWindow::TfmDispatchWindow(QObject *parent)
    : QObject(parent), windowText_(QString::fromLatin1(kInitialText)) {
  setObjectName(QStringLiteral("fmDispatchWindow"));
  const auto on = [this](const char *name, std::function<qintptr(Platform::Message &)> handler) {
    handlers_.insert(Platform::RegisterWindowMessage(QString::fromLatin1(name)), std::move(handler));
  };
  // Registered with the others; it has no handler.
  Platform::RegisterWindowMessage(QStringLiteral("P2PCom_Base"));
  // Answers the number of entries in the my-videos group, 0 without a library.
  on("P2PCom_GetLocalLibItemCount", [this](Platform::Message &) -> qintptr {
    const TVynMediaStandardItem *group = MyVideos();
    return group ? group->Count() : 0;
  });
  // LParam is a zero-based entry index. Out of range, an entry with no song, or a song without
  // extended info answers 0. The song is passed as both address and Song so a share handle can be
  // resolved through Song.
  on("P2PCom_GetLocalLibItems", [this](Platform::Message &m) -> qintptr {
    const TVynMediaStandardItem *group = MyVideos();
    const TVynMediaStandardItem *entry =
        group && m.LParam >= 0 && m.LParam < group->Count() ? group->GetEntry(int(m.LParam)) : nullptr;
    TVynSongItem *song = entry ? const_cast<TVynMediaStandardItem *>(entry)->GetSongItem() : nullptr;
    return song && song->HasExtendedInfo
               ? qintptr(HandleOf(THandleKind::ShareRecord, nullptr, song, song))
               : 0;
  });
  // Without a TVynSongExtendedInfo payload the pointer is null and AddLocalLibItem answers 0.
  on("P2PCom_AddLocalLibItem", [this](Platform::Message &m) {
    return AddLocalLibItem(m.Payload.Get<TVynSongExtendedInfo>());
  });
  on("P2PCom_RefreshDownloadingGUI", [this](Platform::Message &) -> qintptr {
    if (TfmDownloadCenter *centre = Call(DownloadCenter))
      centre->RefreshP2PJobs(false);
    return 0;
  });
  on("P2PCom_AddNewSearch", [this](Platform::Message &m) { return AddNewSearch(m); });
  on("P2PCom_RefreshSearchingGUI", [this](Platform::Message &) -> qintptr {
    if (Search)
      Search->ResultsAdded();
    return 0;
  });
  on("P2PCom_FindDownloadItem", [this](Platform::Message &) { return FindDownloadItem(); });
  // Counts every job in the centre's list, not only P2P ones; the index of
  // P2PCom_GetDownloadingItems runs over this same list.
  on("P2PCom_GetDownloadingItemCount", [this](Platform::Message &) -> qintptr {
    const TfmDownloadCenter *centre = Call(DownloadCenter);
    return centre ? centre->Downloads().DownloadMan()->ItemList()->Count() : 0;
  });
  // A job that is not P2P, or has no task, answers 0 at its index, so some indices below the count
  // can answer nothing.
  on("P2PCom_GetDownloadingItems", [this](Platform::Message &m) -> qintptr {
    const TfmDownloadCenter *centre = Call(DownloadCenter);
    const TUltraMultiDownloadItem *list = centre ? centre->Downloads().DownloadMan()->ItemList() : nullptr;
    const TUltraMultiDownloadItem *job =
        list && m.LParam >= 0 && m.LParam < list->Count() ? list->GetItem(int(m.LParam)) : nullptr;
    return job && job->SourceItemType() == dsitP2P && job->P2PTask
               ? qintptr(HandleOf(THandleKind::TaskReference, nullptr, job->P2PTask))
               : 0;
  });
  on("P2PCom_AddNewSearchItem", [this](Platform::Message &) { return NewSearchItem(); });
  // Counts every accepted result, P2P or not; the index handlers below answer 0 for the non-P2P
  // ones.
  on("P2PCom_GetSearchItemCount", [this](Platform::Message &) -> qintptr {
    const TVynOnlineSongLinkDataItem *results = Results();
    return results ? results->Count() : 0;
  });
  on("P2PCom_GetSearchItems", [this](Platform::Message &m) -> qintptr {
    TVynOnlineSongLinkDataItem *result = P2PResult(m.LParam);
    return result ? qintptr(HandleOf(THandleKind::SearchRecord, result, result)) : 0;
  });
  on("P2PCom_GetSearchItemChildCount", [this](Platform::Message &m) -> qintptr {
    const TVynOnlineSongLinkDataItem *result = P2PResult(m.LParam);
    return result ? result->P2PChildRecordCount() : 0;
  });
  // WParam is the parent result's index and LParam the child's; each is bounded by INT_MAX before
  // being cast to int.
  on("P2PCom_GetSearchChildItems", [this](Platform::Message &m) -> qintptr {
    TVynOnlineSongLinkDataItem *result =
        m.WParam <= quintptr(INT_MAX) ? P2PResult(qintptr(m.WParam)) : nullptr;
    const TP2pSearchResultRecord *child =
        result && m.LParam <= INT_MAX ? result->GetP2PChildRecord(int(m.LParam)) : nullptr;
    return child ? qintptr(HandleOf(THandleKind::ChildRecord, result, child)) : 0;
  });
  on("P2PCom_FindSearchItem", [this](Platform::Message &m) { return FindSearchItem(m); });
  // Adds a child record to the P2P result at index LParam and answers a child handle to it,
  // through which the client can fill it with WriteSearchRecord.
  on("P2PCom_AddSearchChildItem", [this](Platform::Message &m) -> qintptr {
    TVynOnlineSongLinkDataItem *result = P2PResult(m.LParam);
    return result ? qintptr(HandleOf(THandleKind::ChildRecord, result, result->AddP2PChildRecord()))
                  : 0;
  });
  // Reapplies the result's own P2PRecord, so what AssignP2PRecord takes from it follows a record
  // the client changed through WriteSearchRecord.
  on("P2PCom_UpdateSearchItem", [this](Platform::Message &m) -> qintptr {
    if (TVynOnlineSongLinkDataItem *result = P2PResult(m.LParam))
      result->AssignP2PRecord(result->P2PRecord);
    return 0;
  });
  // Has the centre add a new P2P job and answers a handle to its task reference; 0 without a
  // centre or when no job is made.
  on("P2PCom_AddDownloadingItem", [this](Platform::Message &) -> qintptr {
    TfmDownloadCenter *centre = Call(DownloadCenter);
    TUltraMultiDownloadItem *job = centre ? centre->AddP2PJob() : nullptr;
    return job ? qintptr(HandleOf(THandleKind::TaskReference, nullptr, job->P2PTask)) : 0;
  });
  // LParam is the client's 64-bit identity for its own record; zero answers 0 without adding a
  // job.
  on("P2PCom_AddDownloadingItemWith", [this](Platform::Message &m) -> qintptr {
    TfmDownloadCenter *centre = Call(DownloadCenter);
    TUltraMultiDownloadItem *job = centre && m.LParam ? centre->AddP2PJob(quint64(m.LParam)) : nullptr;
    return job ? qintptr(HandleOf(THandleKind::TaskReference, nullptr, job->P2PTask)) : 0;
  });
  // WParam is a task-reference handle and LParam the identity to attach; a stale handle or no
  // centre does nothing, and the answer is 0 in every case.
  on("P2PCom_AttachDownloadingItem", [this](Platform::Message &m) -> qintptr {
    TfmDownloadCenter *centre = Call(DownloadCenter);
    if (const TVynP2PTaskReference *reference = TaskReferenceOf(quint64(m.WParam)); reference && centre)
      centre->AttachP2PTask(reference, quint64(m.LParam));
    return 0;
  });
  // Copies the payload's download info into the job of the task reference named by WParam; nothing
  // happens unless payload, reference and centre are all present.
  on("P2PCom_CopyDownloadingItemInfo", [this](Platform::Message &m) -> qintptr {
    TfmDownloadCenter *centre = Call(DownloadCenter);
    const TVynP2PTaskReference *reference = TaskReferenceOf(quint64(m.WParam));
    if (const auto *info = m.Payload.Get<TVynP2PDownloadInfo>(); info && reference && centre)
      centre->CopyP2PTaskInfo(reference, *info);
    return 0;
  });

  // Made only after the handler table is full; the callback sends every message through
  // HandleMessage and drops its bool result.
  target_ = std::make_unique<Platform::MessageTarget>([this](Platform::Message &m) {
    HandleMessage(m);
  });
}

// target_ is declared first and would otherwise be destroyed last, after the handlers and handles
// its callback reaches; resetting it here ends delivery first.
TfmDispatchWindow::~TfmDispatchWindow() {
  target_.reset();
}

quint64 TfmDispatchWindow::Target() const {
  return target_->Id();
}

// Text is cut at its first zero byte, else taken whole: for "abc\0def" the stored value is "abc".
// With param 100 the bytes become the find key as they are; any other param decodes them as UTF-8
// into the window text.
void TfmDispatchWindow::SetText(int param, const QByteArray &text) {
  const qsizetype end = text.indexOf('\0');
  const QByteArray upToZero = end < 0 ? text : text.left(end);
  if (param == kFindKeyParam)
    findKey_ = upToZero;
  else
    windowText_ = QString::fromUtf8(upToZero);
}

// A message with no handler leaves Result untouched and returns false; a found handler's return
// value becomes Result.
bool TfmDispatchWindow::HandleMessage(Platform::Message &m) {
  const auto it = handlers_.constFind(m.Msg);
  if (it == handlers_.cend())
    return false;
  m.Result = it.value()(m);
  return true;
}

// ---- the library -------------------------------------------------------------------------

TVynMediaStandardItem *TfmDispatchWindow::MyVideos() const {
  // Walks songs manager, local manager and media manager; a null at any step gives nullptr.
  TVynSongsManager *songs = Call(SongsManager);
  TVynLocalManager *local = songs ? songs->LocalMan() : nullptr;
  TVynMediaManager *media = local ? local->MediaManager() : nullptr;
  return media ? media->FindMediaGroup(emgMyVideos) : nullptr;
}

// With a missing file or a throwing AddFile the song stays null, yet the centre still removes the
// P2P job named by the record's TaskKey before 0 is answered. Only with both a song and the group
// are the record's titles written into the library and 1 answered.
qintptr TfmDispatchWindow::AddLocalLibItem(const TVynSongExtendedInfo *record) {
  if (!record)
    return 0;
  TVynSongItem *song = nullptr;
  TVynSongsManager *songs = Call(SongsManager);
  if (songs && QFileInfo::exists(record->LocalFileName)) {
    try {
      TVynFileItem *file = songs->AddFile(record->LocalFileName, mctVideo, true);
      song = file ? file->GetSongItem() : nullptr;
    } catch (...) {
      song = nullptr; // a failed adding leaves the library as it is
    }
  }
  if (TfmDownloadCenter *centre = Call(DownloadCenter))
    centre->RemoveP2PJobByName(record->TaskKey.toUtf8());
  TVynMediaStandardItem *group = MyVideos();
  if (!song || !group)
    return 0;
  // The song, its artist, its album and the group change: each is marked, and the library
  // is saved as after its own edits.
  TVynMediaManager &library = *songs->LocalMan()->MediaManager();
  // Resolve of a share handle requires HasExtendedInfo, so it is set together with the record.
  song->HasExtendedInfo = true;
  song->SetExtendedInfo(record);
  song->Title = record->SongTitle;
  library.MarkObjectChanged(song);
  if (TVynArtistItem *artist = song->GetArtistItem()) {
    artist->SetArtistName(record->ArtistTitle);
    library.MarkObjectChanged(artist);
  }
  if (TVynAlbumItem *album = song->GetAlbumItem()) {
    album->SetAlbumName(record->AlbumTitle);
    library.MarkObjectChanged(album);
  }
  // Adding a video may have filed it in the group already; it is listed once.
  if (group->IndexOfSong(song) < 0)
    group->AddNewEntry()->SetSongItem(song);
  library.MarkObjectChanged(group);
  songs->SetGroupsModified(0);
  return 1;
}

// ---- the search ----------------------------------------------------------------------------

TVynSongSearchManager *TfmDispatchWindow::Manager() const {
  // Any exception from GetSearchManager gives nullptr, so the handlers that use it answer 0.
  try {
    return Search ? Search->GetSearchManager() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

// Reads the active manager and does not create one, so counts and indices refer to that manager's
// accepted list, or to nothing.
TVynOnlineSongLinkDataItem *TfmDispatchWindow::Results() const {
  const TVynSongSearchManager *manager = Search ? Search->ActiveManager() : nullptr;
  return manager ? manager->Accepted() : nullptr;
}

// Index runs over all accepted results; a result not of P2P origin answers nullptr just as an
// out-of-range index does.
TVynOnlineSongLinkDataItem *TfmDispatchWindow::P2PResult(qintptr index) const {
  const TVynOnlineSongLinkDataItem *results = Results();
  TVynOnlineSongLinkDataItem *result =
      results && index >= 0 && index < results->Count() ? results->GetItem(int(index)) : nullptr;
  return result && result->ItemFromType == osiftP2P ? result : nullptr;
}

// The payload wins: with a TP2pSearchResultRecord payload, LParam is not read as a handle.
bool TfmDispatchWindow::MessageRecord(const Platform::Message &m,
                                      TP2pSearchResultRecord &record) const {
  if (const auto *payload = m.Payload.Get<TP2pSearchResultRecord>()) {
    record = *payload;
    return true;
  }
  return ReadSearchRecord(quint64(m.LParam), record);
}

bool TfmDispatchWindow::IsPending(const TVynOnlineSongLinkDataItem *result) const {
  for (const auto &item : pending_)
    if (item.get() == result)
      return true;
  return false;
}

// False without a recorded manager, without a search, or once the search's active manager is
// another one.
bool TfmDispatchWindow::PendingCurrent() const {
  return pendingManager_.Get() && Search && Search->ActiveManager() == pendingManager_.Get();
}

// A manager change first empties pending_, destroying the results made for the earlier search. The
// new result is owned here and never added to the manager's list; its handle uses it as both
// Result and Address.
qintptr TfmDispatchWindow::NewSearchItem() {
  TVynSongSearchManager *manager = Manager();
  if (!manager)
    return 0;
  if (!PendingCurrent()) {
    pending_.clear();
    pendingManager_ = manager;
  }
  auto item = std::make_unique<TVynOnlineSongLinkDataItem>();
  item->ItemFromType = osiftP2P;
  TVynOnlineSongLinkDataItem *result = item.get();
  pending_.push_back(std::move(item));
  return qintptr(HandleOf(THandleKind::SearchRecord, result, result));
}

// The candidate, from the payload or a search-record handle, is copied into a new result with
// Flag100 cleared and the manager's media type, then added to the accepted results. Answers 1 once
// added, 0 with no record or no manager.
qintptr TfmDispatchWindow::AddNewSearch(const Platform::Message &m) {
  TP2pSearchResultRecord record;
  if (!MessageRecord(m, record))
    return 0;
  TVynSongSearchManager *manager = Manager();
  if (!manager)
    return 0;
  TVynOnlineSongLinkDataItem *results = manager->Accepted();
  std::unique_ptr<TVynOnlineSongLinkDataItem> result = results->CreateItem();
  result->P2PRecord = record;
  result->P2PRecord.Flag100 = 0;
  result->AssignP2PRecord(result->P2PRecord);
  result->MediaType = manager->MediaType;
  results->AddItem(result);
  return 1;
}

// Answers the index of the first P2P result whose Value60, FileSize, Value54 and FileName all
// equal the candidate's, or -1. The match's empty fields are filled from the candidate only when
// its SourceKey is new: for a match with child records, no P2P result in the list may hold it;
// without children, it need only differ from the match's own.
qintptr TfmDispatchWindow::FindSearchItem(const Platform::Message &m) {
  TP2pSearchResultRecord candidate;
  TVynOnlineSongLinkDataItem *results = Results();
  if (!results || !MessageRecord(m, candidate))
    return -1;
  for (int i = 0; i < results->Count(); ++i) {
    TVynOnlineSongLinkDataItem *result = results->GetItem(i);
    if (result->ItemFromType != osiftP2P)
      continue;
    TP2pSearchResultRecord &own = result->P2PRecord;
    if (own.Value60 != candidate.Value60 || own.FileSize != candidate.FileSize ||
        own.Value54 != candidate.Value54 || own.FileName != candidate.FileName)
      continue;
    bool merge;
    if (result->P2PChildRecordCount() > 0) {
      merge = true;
      for (int j = 0; j < results->Count() && merge; ++j) {
        const TVynOnlineSongLinkDataItem *other = results->GetItem(j);
        merge = !(other->ItemFromType == osiftP2P &&
                  other->P2PRecord.SourceKey == candidate.SourceKey);
      }
    } else {
      // Example: a match without children holding SourceKey A and a candidate with B merge, so an
      // empty album title takes the candidate's; a candidate with A fills nothing, yet the index
      // is still answered.
      merge = candidate.SourceKey != own.SourceKey;
    }
    if (merge) {
      // Only indices 1 to 3 of Values64 and the listed Texts14 entries are filled; the others keep
      // the match's values.
      for (int k : {1, 2, 3})
        FillEmpty(own.Values64[k], candidate.Values64[k]);
      for (int k : {3, 0, 5, 7, 6, 4, 2})
        FillEmpty(own.Texts14[k], candidate.Texts14[k]);
      FillEmpty(own.AlbumTitle, candidate.AlbumTitle);
      FillEmpty(own.ArtistTitle, candidate.ArtistTitle);
    }
    return i;
  }
  return -1;
}

// ---- the downloads -------------------------------------------------------------------------

qintptr TfmDispatchWindow::FindDownloadItem() const {
  // Needs a find key of at least 20 bytes, set through SetText with param 100; only its first 20
  // bytes are compared. Answers 1 when a task of Kind 0 whose FirstValue is not -1 carries that
  // name, else 0.
  const TfmDownloadCenter *centre = Call(DownloadCenter);
  if (!centre || findKey_.size() < kFindKeyLength)
    return 0;
  const QByteArray key = findKey_.left(kFindKeyLength);
  const TUltraMultiDownloadItem *list = centre->Downloads().DownloadMan()->ItemList();
  for (int i = 0; i < list->Count(); ++i) {
    const TUltraMultiDownloadItem *job = list->GetItem(i);
    const std::shared_ptr<TVynP2PTask> task = TfmDownloadCenter::P2PTaskOf(*job);
    if (!task || task->Kind != 0)
      continue;
    const TVynP2PTaskFields fields = task->Read();
    if (fields.FirstValue != -1 && fields.Name == key)
      return 1;
  }
  return 0;
}

// ---- handles -------------------------------------------------------------------------------

quint64 TfmDispatchWindow::HandleOf(THandleKind kind, TVynOnlineSongLinkDataItem *result,
                                    const void *address, TVynSongItem *song) {
  const auto known = handleOfAddress_.constFind(address);
  if (known != handleOfAddress_.cend()) {
    const auto it = handles_.constFind(known.value());
    if (it != handles_.cend() && it->Kind == kind && Resolve(*it) == address)
      return known.value();
  }
  if (handles_.size() >= pruneAt_)
    DropDeadHandles();
  THandle handle;
  handle.Kind = kind;
  handle.Result = result;
  handle.Address = address;
  handle.Song = song;
  const quint64 id = nextHandle_++;
  handles_.insert(id, handle);
  handleOfAddress_.insert(address, id);
  return id;
}

// Every check is made against the live objects at the time of use; nothing about a handle's
// validity is remembered.
const void *TfmDispatchWindow::Resolve(const THandle &handle) const {
  switch (handle.Kind) {
  case THandleKind::SearchRecord: {
    const TVynOnlineSongLinkDataItem *result = handle.Result.Get();
    // A result made for a search that is no longer the current one went with it.
    return result && IsPending(result) && !PendingCurrent() ? nullptr : result;
  }
  // Resolves only while the address is still one of the result's child records, found by a linear
  // scan.
  case THandleKind::ChildRecord: {
    const TVynOnlineSongLinkDataItem *result = handle.Result.Get();
    for (int i = 0; result && i < result->P2PChildRecordCount(); ++i)
      if (result->GetP2PChildRecord(i) == handle.Address)
        return handle.Address;
    return nullptr;
  }
  case THandleKind::TaskReference: {
    // The reference lives with the centre; it counts while a job holds it.
    const TfmDownloadCenter *centre = Call(DownloadCenter);
    const auto *reference = static_cast<const TVynP2PTaskReference *>(handle.Address);
    return centre && centre->JobOfP2PTask(reference) ? handle.Address : nullptr;
  }
  case THandleKind::ShareRecord: {
    // Needs the song to still carry extended info and to be listed in the my-videos group.
    TVynSongItem *song = handle.Song.Get();
    const TVynMediaStandardItem *group = MyVideos();
    return song && song->HasExtendedInfo && group && group->IndexOfSong(song) >= 0 ? song
                                                                                   : nullptr;
  }
  }
  return nullptr;
}

void TfmDispatchWindow::DropDeadHandles() {
  for (auto it = handles_.begin(); it != handles_.end();) {
    if (Resolve(*it)) {
      ++it;
      continue;
    }
    // The address map entry is removed only when it still points to this handle; one that a newer
    // handle for the same address took over is kept.
    if (handleOfAddress_.value(it->Address) == it.key())
      handleOfAddress_.remove(it->Address);
    it = handles_.erase(it);
  }
  // Example: at 1024 handles with 300 still resolving, 300 remain and the next prune comes at
  // max(1024, 600) = 1024; with 700 remaining it comes at 1400.
  pruneAt_ = std::max<qsizetype>(1024, handles_.size() * 2);
}

// A search handle yields the result's own P2PRecord and a child handle the child record itself;
// task and share handles, or stale ones, give nullptr.
TP2pSearchResultRecord *TfmDispatchWindow::SearchRecordOf(quint64 handle) const {
  const auto it = handles_.constFind(handle);
  if (it == handles_.cend() || !Resolve(*it))
    return nullptr;
  if (it->Kind == THandleKind::SearchRecord)
    return &it->Result.Get()->P2PRecord;
  if (it->Kind == THandleKind::ChildRecord)
    return const_cast<TP2pSearchResultRecord *>(static_cast<const TP2pSearchResultRecord *>(it->Address));
  return nullptr;
}

// Only a task-reference handle that still resolves gives a pointer.
TVynP2PTaskReference *TfmDispatchWindow::TaskReferenceOf(quint64 handle) const {
  const auto it = handles_.constFind(handle);
  if (it == handles_.cend() || it->Kind != THandleKind::TaskReference || !Resolve(*it))
    return nullptr;
  return const_cast<TVynP2PTaskReference *>(static_cast<const TVynP2PTaskReference *>(it->Address));
}

// Only a share handle that still resolves gives its song.
TVynSongItem *TfmDispatchWindow::SharedSongOf(quint64 handle) const {
  const auto it = handles_.constFind(handle);
  if (it == handles_.cend() || it->Kind != THandleKind::ShareRecord || !Resolve(*it))
    return nullptr;
  return it->Song.Get();
}

bool TfmDispatchWindow::ReadSearchRecord(quint64 handle, TP2pSearchResultRecord &record) const {
  return CopyRecord(SearchRecordOf(handle), &record);
}

// Writing through a search handle changes only P2PRecord; P2PCom_UpdateSearchItem reapplies it to
// the result.
bool TfmDispatchWindow::WriteSearchRecord(quint64 handle, const TP2pSearchResultRecord &record) {
  return CopyRecord(&record, SearchRecordOf(handle));
}

bool TfmDispatchWindow::ReadTaskReference(quint64 handle, TVynP2PTaskReference &reference) const {
  return CopyRecord(TaskReferenceOf(handle), &reference);
}

bool TfmDispatchWindow::WriteTaskReference(quint64 handle, const TVynP2PTaskReference &reference) {
  return CopyRecord(&reference, TaskReferenceOf(handle));
}

bool TfmDispatchWindow::ReadShareRecord(quint64 handle, TVynSongExtendedInfo &record) const {
  TVynSongItem *song = SharedSongOf(handle);
  // No song, or a song without extended info, gives false.
  return CopyRecord<TVynSongExtendedInfo>(song ? song->GetExtendedInfo() : nullptr, &record);
}
