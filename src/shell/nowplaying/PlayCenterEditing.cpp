// The now-playing window's editing of the play queue: every way a song enters it (library
// songs, files, folders, keywords, online results, finished downloads, drops) and every
// edit (delete, move, drag, sort, rate, properties, save as a playlist, buffer again,
// search again).
//
// Rows are resolved by identity: a command that asks first remembers the selected rows'
// serials and finds each entry again afterwards, so an entry that left the queue while the
// question was open is passed over.
//
// Buffer again and search again delete only the program's own files: a completed
// download's file together with its catalog entry, or the file or partial files of the
// entry's name inside the cache folder (".." resolved, a link removed, never followed).
// Any other file stays on disk and the entry becomes an online entry for the keyword, so
// the song is still buffered anew.

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/UltraBusyCursor.h"
#include "Components/EasySystem/Controls/UltraNotifier.h"
#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraDirectory.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Components/Graphic32/PaintBox32.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "app/ZydDownloads.h"
#include "app/ZydQueue.h"
#include "app/ZydServices.h"
#include "browser/LocalManLoader.h"
#include "browser/LocalManager.h"
#include "browser/VynSongDragData.h"
#include "browser/VynSongPropertiesIntf.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynSongItem.h"
#include "library/VynSongsManager.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "online/download/VynLocalDownloadManager.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongDownloadItemExData.h"
#include "online/search/VynSongSearchCaches.h"
#include "online/search/VynSongSearchSongLinksGroupItem.h"
#include "playback/VynSimplePlaylistManager.h"
#include "shell/dialogs/AskProblem.h"
#include "shell/common/GlobalResource.h"
#include "shell/nowplaying/PlayCenter.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>
#include <optional>

// ---- Actions, buttons and the list's drops ----------------------------------------------

void TfmPlayCenter::BuildEditing() {
  auto make = [this](QAction *&action, const char *name, void (TfmPlayCenter::*handler)()) {
    action = new QAction(this);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  };
  make(actAddLocalSongs, "actAddLocalSongs", &TfmPlayCenter::actAddLocalSongsExecute);
  make(actAddLocalFolderSongs, "actAddLocalFolderSongs", &TfmPlayCenter::actAddLocalFolderSongsExecute);
  make(actAddAllDownloaded, "actAddAllDownloaded", &TfmPlayCenter::actAddAllDownloadedExecute);
  make(actDeleteSong, "actDeleteSong", &TfmPlayCenter::actDeleteSongExecute);
  make(actDeleteSongFile, "actDeleteSongFile", &TfmPlayCenter::actDeleteSongFileExecute);
  make(actDeletePlaylistOnlineSongs, "actDeletePlaylistOnlineSongs",
       &TfmPlayCenter::actDeletePlaylistOnlineSongsExecute);
  make(actClearPlaylist, "actClearPlaylist", &TfmPlayCenter::actClearPlaylistExecute);
  make(actMoveUp, "actMoveUp", &TfmPlayCenter::actMoveUpExecute);
  make(actMoveDown, "actMoveDown", &TfmPlayCenter::actMoveDownExecute);
  make(actShowProperties, "actShowProperties", &TfmPlayCenter::actShowPropertiesExecute);
  make(actSaveNowPlayingsAsNewPlaylist, "actSaveNowPlayingsAsNewPlaylist",
       &TfmPlayCenter::actSaveNowPlayingsAsNewPlaylistExecute);
  make(actReCacheSong, "actReCacheSong", &TfmPlayCenter::actReCacheSongExecute);
  make(actReSearchSong, "actReSearchSong", &TfmPlayCenter::actReSearchSongExecute);
  // The keys work while the list has the focus.
  actDeleteSong->setShortcut(QKeySequence(Qt::Key_Delete));
  actShowProperties->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Return));
  for (QAction *action : {actDeleteSong, actShowProperties}) {
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    treePlaylist->addAction(action);
  }

  // The toolbar: add songs | move up, move down | save as playlist | delete.
  auto *bar = static_cast<QHBoxLayout *>(sLabel1->parentWidget()->layout());
  int at = bar->indexOf(sLabel1) + 1;
  auto button = [&](QToolButton *&to, const char *name, QAction *action, bool divider) {
    if (divider) {
      auto *line = new QFrame(sLabel1->parentWidget());
      line->setFrameShape(QFrame::VLine);
      line->setFrameShadow(QFrame::Sunken);
      bar->insertWidget(at++, line);
    }
    to = new QToolButton(sLabel1->parentWidget());
    to->setObjectName(QString::fromLatin1(name));
    to->setDefaultAction(action);
    bar->insertWidget(at++, to);
  };
  button(btnAddLocalSongs, "btnAddLocalSongs", actAddLocalSongs, true);
  button(btnMoveUp, "btnMoveUp", actMoveUp, true);
  button(btnMoveDown, "btnMoveDown", actMoveDown, false);
  button(btnSaveAsPlaylist, "btnSaveAsPlaylist", actSaveNowPlayingsAsNewPlaylist, true);
  button(btnDelete, "btnDelete", actDeleteSong, true);

  treePlaylist->OnDragOver = [this](TUltraVirtualTree *, const TUltraDropInfo &info) {
    return ListDragOver(info);
  };
  treePlaylist->OnDragDrop = [this](TUltraVirtualTree *, const TUltraDropInfo &info) {
    ListDragDrop(info);
  };
}

// ---- Where new entries go -----------------------------------------------------------------

void TfmPlayCenter::ScrollToRow(int row) {
  if (const TUltraNodeId node = treePlaylist->GetNode(0, row))
    treePlaylist->ScrollIntoView(node, false);
}

// ---- Adding -------------------------------------------------------------------------------

void TfmPlayCenter::AddFiles(const QStringList &names) {
  TUltraBusyCursor hourglass;
  for (const QString &name : names) {
    if (!TUltraSysUtils::FileExists(name))
      continue;
    TVynSimplePlaylistItem *entry = queue_->Items()->AddNewItem();
    entry->Kind = TVynSimplePlaylistItem::LocalKind;
    TZydServices::ReadEntryTags(*entry, name);
    host_->AddFileToLibrary(name, int(mctAudio));
  }
}

bool TfmPlayCenter::AddLocalSongsDialog() {
  if (!VynMediaFormats)
    return false;
  TOpenFilesOptions options;
  options.Title = fmGlobalResource ? fmGlobalResource->slMain->GetText(QStringLiteral("ImportFiles"))
                                   : QString();
  options.Filter = VynMediaFormats->GetFilter();
  options.MultiSelect = true;
  options.MustExist = true;
  const QStringList files = TDialogService::Instance().OpenFiles(options);
  if (files.isEmpty())
    return false;
  AddFiles(files);
  RefreshList();
  services_.SaveQueue();
  ScrollToRow(queue_->Items()->Count() - 1);
  return true;
}

void TfmPlayCenter::actAddLocalSongsExecute() {
  AddLocalSongsDialog();
}

void TfmPlayCenter::actAddLocalFolderSongsExecute() {
  const QString folder = TDialogService::Instance().SelectFolder(
      fmGlobalResource ? fmGlobalResource->slMain->GetText(QStringLiteral("ImportFiles")) : QString(),
      QString());
  if (folder.isEmpty() || !VynMediaFormats)
    return;
  {
    TUltraBusyCursor hourglass;
    TUltraDirectory scan;
    scan.SetExtFilter(VynMediaFormats->GetFolderFilter());
    scan.SetDirectory(folder);
    AddFiles(scan.Files);
  }
  RefreshList();
  services_.SaveQueue();
}

void TfmPlayCenter::actAddAllDownloadedExecute() {
  {
    TUltraBusyCursor hourglass;
    if (const TVynLocalDownloadManager *catalog = services_.Downloads().DownloadCatalog())
      for (int i = 0; i < catalog->CompleteNode->Count(); ++i)
        services_.QueueCommands().AddDownloadedItem(catalog->CompleteNode->GetItem(i)->DownloadItem());
  }
  RefreshList();
  services_.SaveQueue();
}

// ---- Lookups ------------------------------------------------------------------------------

bool TfmPlayCenter::GetSelectedLibrarySongs(std::vector<TVynSongItem *> &songs) const {
  bool added = false;
  for (const quint64 serial : SelectedSerials())
    if (TVynSimplePlaylistItem *entry = EntryOfSerial(serial))
      if (TVynSongItem *song = entry->GetLibrarySong();
          song && std::find(songs.begin(), songs.end(), song) == songs.end()) {
        songs.push_back(song);
        added = true;
      }
  return added;
}

QList<quint64> TfmPlayCenter::SelectedSerials() const {
  QList<int> rows;
  for (const TUltraNodeId node : treePlaylist->GetSelectedNodes())
    rows << treePlaylist->GetIndex(node);
  std::sort(rows.begin(), rows.end());
  QList<quint64> serials;
  for (const int row : rows)
    if (const TVynSimplePlaylistItem *entry = EntryOfRow(row))
      serials << entry->Serial();
  return serials;
}

int TfmPlayCenter::RowOfSerial(quint64 serial) const {
  const TVynSimplePlaylistItem *entry = EntryOfSerial(serial);
  return entry ? queue_->Items()->IndexOf(entry) : -1;
}

// ---- Removing -----------------------------------------------------------------------------

void TfmPlayCenter::RemoveEntry(int row) {
  TVynSimplePlaylistItem *entry = EntryOfRow(row);
  if (!entry)
    return;
  queue_->ReleaseCaches(entry);
  queue_->Items()->Delete(row);
}

void TfmPlayCenter::actClearPlaylistExecute() {
  services_.QueueCommands().Clear();
}

void TfmPlayCenter::actDeleteSongExecute() {
  const QList<quint64> serials = SelectedSerials();
  if (serials.isEmpty())
    return;
  if (TVynMediaSettings *settings = MediaSettings(); settings && settings->GeneralSet->MsgPrompts->DeletePlaylist) {
    bool askAgain = true;
    if (TfmAskProblem::Ask(Text(QStringLiteral("PromptDeleteSongsInNowPlayings")), askAgain,
                           TfmAskProblem::abYes | TfmAskProblem::abNo) != mrYes)
      return;
    settings->GeneralSet->MsgPrompts->DeletePlaylist = askAgain;
  }
  // The rows as they stand after the question, from the last to the first.
  QList<int> rows;
  for (const quint64 serial : serials)
    if (const int row = RowOfSerial(serial); row >= 0)
      rows << row;
  std::sort(rows.begin(), rows.end(), std::greater<int>());
  bool stopped = false;
  for (const int row : rows) {
    if (!stopped && queue_->Playing() && row == queue_->PlayingIndex()) {
      queue_->Stop();
      stopped = true;
    }
    RemoveEntry(row);
    if (row < queue_->PlayingIndex())
      queue_->SetPlayingIndex(queue_->PlayingIndex() - 1);
  }
  if (stopped && queue_->PlayingItem())
    PlayIndex(queue_->PlayingIndex());
  else if (stopped)
    PlayingEntryGone();
  FollowQueueState();
  treePlaylist->clearSelection();
  RefreshList();
  services_.SaveQueue();
}

// The playing entry left the queue with none in its place: nothing plays, and the play strip
// and the window's title no longer name it.
void TfmPlayCenter::PlayingEntryGone() {
  queue_->SetPlayingIndex(-1);
  ClearPlayingSong();
  host_->UpdateTitle();
}

QString TfmPlayCenter::DeleteSongFileQuestion(const QList<quint64> &serials) const {
  // Only a completed download's file goes: the question names those files, and the songs
  // whose file stays.
  const TVynLocalDownloadManager *catalog = services_.Downloads().DownloadCatalog();
  QList<const TVynSimplePlaylistItem *> going, staying;
  for (const quint64 serial : serials)
    if (const TVynSimplePlaylistItem *entry = EntryOfSerial(serial))
      (catalog && !entry->FileName.isEmpty() && catalog->IndexOfCompletedFile(entry->FileName) >= 0
           ? going
           : staying)
          << entry;
  // One song is named, several are counted.
  const auto fill = [](const QString &text, const QList<const TVynSimplePlaylistItem *> &entries) {
    return TUltraText::FillText(text, {entries.size() == 1 ? EntryName(*entries.front())
                                                           : QString::number(entries.size())});
  };
  // What stays is said first; the question is last. With nothing to leave the disk, it is
  // the list's own.
  QStringList parts;
  if (!staying.isEmpty())
    parts << fill(lang_->GetCountText(QStringLiteral("PromptDeleteSongFilesKept"), staying.size()),
                  staying);
  parts << (going.isEmpty()
                ? Text(QStringLiteral("PromptDeleteSongsInNowPlayings"))
                : fill(lang_->GetCountText(QStringLiteral("PromptDeleteSongFiles"), going.size()),
                       going));
  return parts.join(QStringLiteral("\n\n"));
}

QString TfmPlayCenter::EntryName(const TVynSimplePlaylistItem &entry) {
  if (!entry.Title.isEmpty())
    return entry.Title;
  return entry.FileName.section(QLatin1Char('/'), -1);
}

void TfmPlayCenter::actDeleteSongFileExecute() {
  const QList<quint64> serials = SelectedSerials();
  if (serials.isEmpty())
    return;
  if (TDialogService::Instance().MessageDlg(DeleteSongFileQuestion(serials),
                                            TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
    return;
  QList<int> rows;
  for (const quint64 serial : serials)
    if (const int row = RowOfSerial(serial); row >= 0)
      rows << row;
  std::sort(rows.begin(), rows.end(), std::greater<int>());
  QStringList files;
  for (const int row : rows) {
    if (row == queue_->PlayingIndex()) {
      queue_->Stop();
      PlayingEntryGone();
    }
    files << EntryOfRow(row)->FileName;
    RemoveEntry(row);
    if (row < queue_->PlayingIndex())
      queue_->SetPlayingIndex(queue_->PlayingIndex() - 1);
  }
  // Only a completed download's file goes (to the trash), with the other queue entries of it;
  // any other file stays.
  services_.Downloads().DeleteCompletedFiles(files);
  FollowQueueState();
  RefreshList();
  services_.SaveQueue();
}

void TfmPlayCenter::actDeletePlaylistOnlineSongsExecute() {
  for (int row = queue_->Items()->Count() - 1; row >= 0; --row) {
    if (EntryOfRow(row)->Kind != TVynSimplePlaylistItem::OnlineKind)
      continue;
    // The playing entry does not stay playing once it has gone.
    if (row == queue_->PlayingIndex()) {
      queue_->Stop();
      PlayingEntryGone();
    }
    queue_->Items()->Delete(row);
    if (row < queue_->PlayingIndex())
      queue_->SetPlayingIndex(queue_->PlayingIndex() - 1);
  }
  FollowQueueState();
  RefreshList();
  services_.SaveQueue();
}

// ---- Moving -------------------------------------------------------------------------------

void TfmPlayCenter::MoveSelected(int step) {
  const QList<quint64> serials = SelectedSerials();
  if (serials.isEmpty())
    return;
  TVynSimplePlaylistItem &items = *queue_->Items();
  const int count = items.Count();
  QList<bool> selected(count, false);
  for (const quint64 serial : serials)
    if (const int row = RowOfSerial(serial); row >= 0)
      selected[row] = true;
  // Up walks from the first row, down from the last; a selected row trades with its
  // neighbour unless that neighbour is a selected row that could not move, so a selected
  // block at the edge stays.
  QList<bool> stuck(count, false);
  int lastMoved = -1;
  treePlaylist->setUpdatesEnabled(false);
  for (int i = 0; i < count; ++i) {
    const int row = step < 0 ? i : count - 1 - i;
    if (!selected[row])
      continue;
    const int other = row + step;
    if (other < 0 || other >= count || (selected[other] && stuck[other])) {
      stuck[row] = true;
      continue;
    }
    TVynSimplePlaylistItem *moving = items.GetItem(row);
    items.PutItem(other, moving); // swaps the two
    const int playing = queue_->PlayingIndex();
    if (playing == row)
      queue_->SetPlayingIndex(other);
    else if (playing == other)
      queue_->SetPlayingIndex(row);
    std::swap(selected[row], selected[other]);
    std::swap(stuck[row], stuck[other]);
    lastMoved = other;
  }
  treePlaylist->setUpdatesEnabled(true);
  services_.SaveQueue();
  RefreshList();
  // The selection follows the moved rows.
  treePlaylist->clearSelection();
  for (const quint64 serial : serials)
    if (const TUltraNodeId node = treePlaylist->GetNode(0, RowOfSerial(serial)))
      treePlaylist->SetSelected(node, true);
  if (lastMoved >= 0)
    ScrollToRow(lastMoved);
}

void TfmPlayCenter::actMoveUpExecute() {
  MoveSelected(-1);
}

void TfmPlayCenter::actMoveDownExecute() {
  MoveSelected(1);
}

void TfmPlayCenter::MoveEntriesTo(const QList<quint64> &serials, int dropRow, bool below) {
  TVynSimplePlaylistItem &items = *queue_->Items();
  const TVynSimplePlaylistItem *target = items.GetItem(dropRow);
  if (!target)
    return;
  const quint64 targetSerial = target->Serial();
  // Each entry is taken out and put in again next to the drop row's entry as it stands
  // after the removal, so the queue ends in the order the rows showed. A dragged drop row
  // keeps its own place among the others.
  std::optional<quint64> previous; // the entry the next one follows
  for (const quint64 serial : serials) {
    const int from = RowOfSerial(serial);
    if (from < 0)
      continue;
    std::unique_ptr<TUltraLinkObject> taken = items.Extract(from);
    int to;
    if (previous) {
      to = RowOfSerial(*previous) + 1;
    } else if (serial == targetSerial) {
      to = from;
    } else {
      const int anchor = RowOfSerial(targetSerial);
      to = below ? anchor + 1 : anchor;
    }
    items.Insert(to, taken);
    previous = serial;
  }
}

// ---- Drops --------------------------------------------------------------------------------

bool TfmPlayCenter::ListDragOver(const TUltraDropInfo &) const {
  return true;
}

void TfmPlayCenter::ListDragDrop(const TUltraDropInfo &info) {
  const int row = info.Node ? treePlaylist->GetIndex(info.Node) : -1;
  if (info.Payload) {
    if (info.Payload->SourceKind != dskPlayQueue || row < 0 || info.Mode == TUltraDropMode::dmNowhere)
      return; // the finished downloads' rows are taken, and nothing happens
    QList<quint64> serials;
    for (const TUltraNodeId node : info.Payload->Nodes)
      if (const TVynSimplePlaylistItem *entry = EntryOfRow(treePlaylist->GetIndex(node)))
        serials << entry->Serial();
    MoveEntriesTo(serials, row, info.Mode == TUltraDropMode::dmBelow);
    RefreshList();
    treePlaylist->clearSelection();
    services_.SaveQueue();
    return;
  }
  if (!info.Data)
    return;
  if (info.Data->hasFormat(QString::fromLatin1(kLayerDragMimeType))) {
    DropLibrarySongs(SongsOfDragData(info.Data->data(QString::fromLatin1(kLayerDragMimeType)),
                                     queue_->MediaManager.Get()),
                     row);
    return;
  }
  if (info.Data->hasUrls()) {
    QStringList files;
    for (const QUrl &url : info.Data->urls())
      if (url.isLocalFile())
        files << url.toLocalFile();
    DropFiles(files, row);
  }
}

void TfmPlayCenter::DropLibrarySongs(const std::vector<TVynSongItem *> &songs, int row) {
  // Each song after the one before, so the queue keeps the drag's order.
  for (TVynSongItem *song : songs) {
    const int at = services_.QueueCommands().InsertLibrarySong(row, song);
    if (row >= 0 && at >= 0)
      row = at + 1;
  }
  Notice(Text(QStringLiteral("Prompt_DropSongsToPlaylist")));
}

void TfmPlayCenter::DropFiles(const QStringList &files, int row) {
  std::vector<TVynSongItem *> songs;
  for (const QString &file : files)
    if (TUltraSysUtils::FileExists(file))
      if (TVynSongItem *song = host_->AddFileToLibrary(file, int(mctAudio)))
        songs.push_back(song);
  DropLibrarySongs(songs, row);
}

// ---- Rating, properties, playlists --------------------------------------------------------

void TfmPlayCenter::actShowPropertiesExecute() {
  TVynSongsManager *songs = LibrarySongs();
  if (!songs || SelectedSerials().isEmpty())
    return;
  songs->FaceMan()->CreateSongProperties();
  auto *dialog = dynamic_cast<IVynSongPropertiesDialog *>(songs->FaceMan()->SongProperties());
  if (!dialog)
    return;
  dialog->ClearSongs();
  std::vector<TVynSongItem *> list;
  {
    TUltraBusyCursor hourglass;
    GetSelectedLibrarySongs(list);
    for (TVynSongItem *song : list)
      dialog->AddSong(song);
  }
  if (list.empty())
    return;
  TVynSongItem *one = SelectedSerials().size() == 1 ? list.front() : nullptr;
  songs->PauseAllThreads();
  dialog->OnSongChanged = [this](TVynSongItem *song) {
    queue_->UpdateFromLibrarySong(song);
    RefreshList();
  };
  struct TRestore {
    IVynSongPropertiesDialog *Dialog;
    TVynSongsManager *Songs;
    ~TRestore() {
      Dialog->OnSongChanged = nullptr;
      Songs->ResumeAllThreads();
    }
  } restore{dialog, songs};
  dialog->Execute(one);
}

void TfmPlayCenter::actSaveNowPlayingsAsNewPlaylistExecute() {
  TVynSongsManager *songs = LibrarySongs();
  if (!songs || queue_->Items()->Count() == 0)
    return;
  const QLocale locale;
  const QDateTime now = UltraNow();
  QString title = TUltraText::FillText(Text(QStringLiteral("DefaultPlaylistTitle")),
                                       {locale.toString(now.date(), QLocale::LongFormat) +
                                        QLatin1Char(' ') +
                                        locale.toString(now.time(), QLocale::LongFormat)});
  if (!TDialogService::Instance().InputQuery(ApplicationTitle,
                                             Text(QStringLiteral("PromptNewPlaylistTitle")), title))
    return;
  const int index = songs->AddNewPlaylist(title);
  TVynMediaManager *library = library_->MediaManager();
  TVynPlaylistItems *playlist = index >= 0 ? library->GetPlaylists()->GetPlaylist(index) : nullptr;
  if (!playlist)
    return;
  std::vector<TVynSongItem *> list;
  for (int row = 0; row < queue_->Items()->Count(); ++row)
    if (TVynSongItem *song = EntryOfRow(row)->GetLibrarySong())
      list.push_back(song);
  songs->AddSongsToPlaylist(list, playlist);
  songs->DoRefreshMediaBrowser();
}

// ---- Buffer again, search again -----------------------------------------------------------

bool TfmPlayCenter::AskKeyword(const QString &promptKey, QString &keyword) {
  return TDialogService::Instance().InputQuery(ApplicationTitle, Text(promptKey), keyword) &&
         !keyword.isEmpty();
}

bool TfmPlayCenter::DeleteOwnFile(const QString &fileName) {
  if (fileName.isEmpty())
    return false;
  TZydDownloads &downloads = services_.Downloads();
  if (downloads.DownloadCatalog()->IndexOfCompletedFile(fileName) >= 0) {
    downloads.DeleteCompletedFile(fileName);
    return true;
  }
  if (queue_->InCacheFolder(fileName)) {
    queue_->DeleteCacheFile(fileName, true);
    return true;
  }
  return false;
}

TVynSimplePlaylistItem *TfmPlayCenter::AskFocusedEntryKeyword(const QString &promptKey,
                                                              QString &keyword, int &row) {
  const TVynSimplePlaylistItem *focused = EntryOfRow(FocusedRow());
  if (!focused)
    return nullptr;
  const quint64 serial = focused->Serial();
  keyword = GetEntryKeyword(*focused);
  if (!AskKeyword(promptKey, keyword))
    return nullptr;
  // The entry again, after the question.
  TVynSimplePlaylistItem *entry = EntryOfSerial(serial);
  if (entry)
    row = RowOfSerial(serial);
  return entry;
}

void TfmPlayCenter::actReCacheSongExecute() {
  QString keyword;
  int row = -1;
  TVynSimplePlaylistItem *entry =
      AskFocusedEntryKeyword(QStringLiteral("Prompt_CachePlayReinputKeyword"), keyword, row);
  if (!entry)
    return;
  bool play = !queue_->Playing();
  if (queue_->Playing() && row == queue_->PlayingIndex()) {
    queue_->Stop();
    play = true;
  }
  queue_->ReleaseCaches(entry);
  const QString file = std::exchange(entry->FileName, QString());
  // Whatever stayed on disk is no longer the entry's: it is searched anew as an online
  // entry for the keyword.
  entry->Kind = TVynSimplePlaylistItem::OnlineKind;
  entry->LinkGroups()->Clear();
  entry->SelectedGroup = -1;
  entry->Title = keyword;
  entry->Keyword = keyword;
  // The file's other entries leave the queue with it: the row is found again.
  const quint64 serial = entry->Serial();
  DeleteOwnFile(file);
  row = RowOfSerial(serial);
  if (play)
    PlayIndex(row);
  else
    queue_->SearchItemLinks(entry);
  RefreshList();
}

void TfmPlayCenter::actReSearchSongExecute() {
  QString keyword;
  int row = -1;
  TVynSimplePlaylistItem *entry =
      AskFocusedEntryKeyword(QStringLiteral("Prompt_SearchReinputKeyword"), keyword, row);
  if (!entry)
    return;
  if (TVynSongSearchSongLinksGroupItem *group = entry->LinkGroups()->GetItem(0))
    group->LinkData()->SearchKeyText = keyword;
  else
    entry->Title = keyword;
  if (queue_->Playing() && row == queue_->PlayingIndex())
    queue_->Stop();
  const QString file = entry->FileName;
  RemoveEntry(row);
  if (row < queue_->PlayingIndex())
    queue_->SetPlayingIndex(queue_->PlayingIndex() - 1);
  DeleteOwnFile(file);
  FollowQueueState();
  RefreshList();
  services_.SaveQueue();
  host_->SearchKeyword(keyword);
}
