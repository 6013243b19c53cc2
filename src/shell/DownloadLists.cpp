/*
 * Turns download jobs into the cell texts of two lists and builds the download centre page that
 * shows them. The free functions format progress, size, speed, remaining time and state keys;
 * DownloadingCellText and DownloadedCellText pick one text per column and share media type,
 * keyword, file name and folder through SharedCellText. TfmDownloadCenter builds its page on the
 * first Page() call, wiring actions, two virtual trees and their callbacks. Each tree row keeps a
 * numeric id in its node data rather than a pointer, and JobOf or EntryOf turn that id back into a
 * job or catalog entry when a row is painted or a command runs. Commands gather their rows, act on
 * the ids, then rebuild the lists and save.
 */
#include "shell/DownloadLists.h"

#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "online/UltraMultiDownloadItem.h"
#include "online/VynOnlineSongItems.h"
#include "online/VynSongDownloadItemExData.h"
#include "shell/GlobalResource.h"

#include <QFileInfo>
#include <QLocale>
#include <cmath>

namespace {

// Bytes in one mebibyte (1024 × 1024), the unit behind the "M" and "MB/s" texts.
constexpr double kMiB = 1048576.0;

// Reaches the song record through the job's Data; null when Data is not
// TVynSongDownloadItemExData, and every caller then shows an empty cell.
const TVynOnlineSongLinkDataItem *RecordOf(const TUltraMultiDownloadItem &job) {
  const auto *data = dynamic_cast<const TVynSongDownloadItemExData *>(
      static_cast<const TUltraComponent *>(job.Data));
  return data ? data->SongData() : nullptr;
}

// Empty when there is no record or no global resource to translate the media type.
QString MediaTypeTitle(const TVynOnlineSongLinkDataItem *record) {
  return record && fmGlobalResource ? fmGlobalResource->GetMediaTypeTitle(int(record->MediaType))
                                    : QString();
}

// The cells both lists share: media type, keyword, the final file's name and folder.
enum class TShared { Type, Keyword, Name, Folder };
// Name and Folder split the final file name, so "/music/a.mp3" gives "a.mp3" and "/music"; a job
// with no final name yet gives empty cells for both.
QString SharedCellText(const TUltraMultiDownloadItem &job, TShared which) {
  const TVynOnlineSongLinkDataItem *record = RecordOf(job);
  const QString final = job.GetFinalFileName();
  switch (which) {
  case TShared::Type:
    return MediaTypeTitle(record);
  case TShared::Keyword:
    return record ? record->SearchKeyText : QString();
  case TShared::Name:
    return final.isEmpty() ? QString() : QFileInfo(final).fileName();
  case TShared::Folder:
    return final.isEmpty() ? QString() : QFileInfo(final).path();
  }
  return {};
}

} // namespace

// Percentage with two decimals: 512 of 2048 bytes gives "25.00%"; an unknown or zero size gives
// "0.00%" instead of dividing by zero.
QString DownloadProgressText(qint64 downloaded, qint64 size) {
  const double percent = size > 0 ? double(downloaded) / double(size) * 100.0 : 0.0;
  return QString::asprintf("%.2f%%", percent);
}

// 5242880 bytes gives "5.00M".
QString DownloadSizeText(qint64 size) {
  return QString::asprintf("%.2fM", double(size) / kMiB);
}

// Switches unit at one MiB per second: 2097152 gives "2.00MB/s", 512000 gives "500.00KB/s".
QString DownloadSpeedText(double bytesPerSecond) {
  if (bytesPerSecond >= kMiB)
    return QString::asprintf("%.2fMB/s", bytesPerSecond / kMiB);
  return QString::asprintf("%.2fKB/s", bytesPerSecond / 1024.0);
}

// Rounds to whole seconds and prints hours, minutes and seconds: 3725.4 gives "01:02:05". Anything
// that rounds to zero or below gives an empty text.
QString DownloadRemainText(double seconds) {
  const qint64 total = qint64(std::llround(seconds));
  if (total <= 0)
    return {};
  return QString::asprintf("%02lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
}

// Waiting, stopping and unused jobs show no status; every other state uses its entry in
// TUltraMultiDownloadStateNames as a language key.
QString DownloadStateKey(TUltraMultiDownloadState state) {
  switch (state) {
  case mldsWaiting:
  case mldsStopping:
  case mldsUnused:
    return {};
  default:
    return QString::fromLatin1(TUltraMultiDownloadStateNames[state]);
  }
}

// texts may be null, in which case the status column stays empty.
QString DownloadingCellText(const TUltraMultiDownloadItem &job, int column,
                            const TUltraTextStore *texts) {
  // Speed and remaining time are shown only for a job that is actively downloading.
  const bool downloading = job.DownloadState == mldsDownloading;
  switch (column) {
  case dcTitle:
    return job.Title;
  case dcProgress:
    return DownloadProgressText(job.DownloadedSize, job.TargetFileSize);
  case dcFileSize:
    return DownloadSizeText(job.TargetFileSize);
  case dcSpeed:
    return downloading ? DownloadSpeedText(job.DownloadSpeed) : QString();
  case dcThreads:
    // The threads column counts the job's URLs.
    return QString::number(job.Urls()->Count());
  case dcStatus: {
    const QString key = DownloadStateKey(job.DownloadState);
    return key.isEmpty() || !texts ? QString() : texts->GetText(key);
  }
  case dcRemain:
    // Remaining bytes over the current speed: 3 MiB left at 1 MiB/s gives 3 seconds, shown as
    // "00:00:03". A zero speed leaves the cell empty.
    return downloading && job.DownloadSpeed > 0
               ? DownloadRemainText(double(job.TargetFileSize - job.DownloadedSize) /
                                    double(job.DownloadSpeed))
               : QString();
  case dcMediaType:
    return SharedCellText(job, TShared::Type);
  case dcKeyword:
    return SharedCellText(job, TShared::Keyword);
  case dcFileName:
    return SharedCellText(job, TShared::Name);
  case dcFolder:
    return SharedCellText(job, TShared::Folder);
  default:
    return {};
  }
}

// Artist and album come from the song record and are empty when the job carries none.
QString DownloadedCellText(const TUltraMultiDownloadItem &job, int column) {
  const TVynOnlineSongLinkDataItem *record = RecordOf(job);
  switch (column) {
  case fcTitle:
    return job.Title;
  case fcArtist:
    return record ? record->ArtistTitle : QString();
  case fcAlbum:
    return record ? record->AlbumTitle : QString();
  case fcMediaType:
    return SharedCellText(job, TShared::Type);
  case fcKeyword:
    return SharedCellText(job, TShared::Keyword);
  case fcFolder:
    return SharedCellText(job, TShared::Folder);
  case fcFileName:
    return SharedCellText(job, TShared::Name);
  case fcTime: {
    // The time column joins the date and time in the user's locale long formats, and stays empty
    // when no valid time was stored.
    const QLocale locale;
    return job.DownloadedTime.isValid()
               ? locale.toString(job.DownloadedTime.date(), QLocale::LongFormat) + u' ' +
                     locale.toString(job.DownloadedTime.time(), QLocale::LongFormat)
               : QString();
  }
  default:
    return {};
  }
}

// ---- the page of the download centre ----------------------------------------------------

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/UltraSkinTreeAdapter.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraShell.h"
#include "browser/MediaCenterResource.h"
#include "online/UltraMultiDownloadMan.h"
#include "online/VynLocalDownloadManager.h"
#include "shell/DownloadCenter.h"
#include "shell/SearchCenter.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Column widths in column order; the count MakeTree receives must not exceed an array's length, 11
// here and 8 below.
const int kDownloadingWidths[] = {160, 80, 80, 80, 60, 100, 100, 100, 200, 160, 200};
const int kDownloadedWidths[] = {200, 150, 200, 100, 200, 200, 160, 200};

// The hourglass while a command walks several rows.
class TBusyCursor {
public:
  // Sets the wait cursor only when busy, and the destructor restores only in that case, so set and
  // restore always pair; copying is deleted so one object never restores twice.
  explicit TBusyCursor(bool busy) : busy_(busy) {
    if (busy_)
      QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TBusyCursor() {
    if (busy_)
      QApplication::restoreOverrideCursor();
  }
  TBusyCursor(const TBusyCursor &) = delete;
  TBusyCursor &operator=(const TBusyCursor &) = delete;

private:
  bool busy_;
};

// Column titles start empty and are filled by ApplyTexts. The image list is the media-format icon
// set, whose indexes GetFileImageIndex returns to the image callbacks. The context menu is built
// from the actions later added to the tree.
TUltraVirtualTree *MakeTree(QWidget *parent, const char *name, const int *widths, int count) {
  auto *tree = new TUltraVirtualTree(parent);
  tree->setObjectName(QLatin1String(name));
  QList<TUltraTreeColumn> columns;
  for (int i = 0; i < count; ++i)
    columns.append({QString(), widths[i], Qt::AlignLeft | Qt::AlignVCenter});
  tree->SetColumns(columns);
  tree->SetDefaultNodeHeight(24);
  tree->SetMultiSelect(true);
  const TImageList &icons = MediaCenterResource().ilMediaFormats;
  QList<QPixmap> images;
  for (int i = 0; i < icons.Count(); ++i)
    images << QPixmap::fromImage(icons.Image(i));
  tree->SetImages(images);
  tree->setContextMenuPolicy(Qt::ActionsContextMenu);
  return tree;
}

QToolButton *ToolButton(QWidget *parent, QAction *action) {
  auto *button = new QToolButton(parent);
  button->setDefaultAction(action);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setAutoRaise(true);
  return button;
}

QAction *Separator(QObject *parent) {
  auto *action = new QAction(parent);
  action->setSeparator(true);
  return action;
}

} // namespace

// The page and everything on it are created once, on first request.
QWidget *TfmDownloadCenter::Page() {
  if (!page_)
    BuildPage();
  return page_;
}

void TfmDownloadCenter::BuildPage() {
  auto *page = new QWidget();
  page->setObjectName(QStringLiteral("fmDownloadCenterPage"));
  page_ = page;
  // The object name given here is also the language key ApplyTexts uses for the caption.
  const auto action = [&](QAction *&field, const char *name, auto handler) {
    field = new QAction(page);
    field->setObjectName(QLatin1String(name));
    connect(field, &QAction::triggered, this, handler);
  };
  action(actResumeDownloadingSong, "actResumeDownloadingSong",
         [this] { actResumeDownloadingSongExecute(); });
  action(actPauseDownloadingSong, "actPauseDownloadingSong",
         [this] { actPauseDownloadingSongExecute(); });
  action(actDeleteDownloadingSong, "actDeleteDownloadingSong",
         [this] { actDeleteDownloadingSongExecute(); });
  action(actSelectAllDownloading, "actSelectAllDownloading", [this] {
    if (treeDownloading)
      treeDownloading->selectAll();
  });
  action(actPlayDownloadSongs, "actPlayDownloadSongs", [this] { actPlayDownloadSongsExecute(); });
  action(actDeleteDownloadedItem, "actDeleteDownloadedItem",
         [this] { actDeleteDownloadedItemExecute(); });
  action(actReSearchDownloadedItem, "actReSearchDownloadedItem",
         [this] { actReSearchDownloadedItemExecute(); });
  action(actCreateMySong, "actCreateMySong", [this] { actCreateMySongExecute(); });
  action(actSelectAllDownloaded, "actSelectAllDownloaded", [this] {
    if (treeDownloaded)
      treeDownloaded->selectAll();
  });
  action(actLocateDownloadedDisk, "actLocateDownloadedDisk",
         [this] { actLocateDownloadedDiskExecute(); });
  action(actOpenTargetFolder, "actOpenTargetFolder", [this] { actOpenTargetFolderExecute(); });

  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  // The finished list is added first, so it sits above the running list in the splitter.
  auto *splitter = new QSplitter(Qt::Vertical, page);
  layout->addWidget(splitter);

  auto *finished = new QWidget(splitter);
  auto *finishedLayout = new QVBoxLayout(finished);
  finishedLayout->setContentsMargins(0, 0, 0, 0);
  auto *finishedBar = new QHBoxLayout();
  for (QAction *a : {actOpenTargetFolder, actDeleteDownloadedItem, actPlayDownloadSongs,
                     actCreateMySong})
    finishedBar->addWidget(ToolButton(finished, a));
  finishedBar->addStretch();
  lbDownloadedCount = new QLabel(finished);
  lbDownloadedCount->setObjectName(QStringLiteral("lbDownloadedCount"));
  finishedBar->addWidget(lbDownloadedCount);
  finishedLayout->addLayout(finishedBar);
  treeDownloaded = MakeTree(finished, "treeDownloaded", kDownloadedWidths, fcDownloadedColumnCount);
  // Separators get no object name, so ApplyTexts skips them.
  treeDownloaded->addActions({actPlayDownloadSongs, Separator(page), actReSearchDownloadedItem,
                              actCreateMySong, Separator(page), actSelectAllDownloaded,
                              actLocateDownloadedDisk, Separator(page), actDeleteDownloadedItem});
  finishedLayout->addWidget(treeDownloaded);

  auto *running = new QWidget(splitter);
  auto *runningLayout = new QVBoxLayout(running);
  runningLayout->setContentsMargins(0, 0, 0, 0);
  auto *runningBar = new QHBoxLayout();
  for (QAction *a : {actResumeDownloadingSong, actPauseDownloadingSong, actDeleteDownloadingSong})
    runningBar->addWidget(ToolButton(running, a));
  runningBar->addStretch();
  runningLayout->addLayout(runningBar);
  treeDownloading =
      MakeTree(running, "treeDownloading", kDownloadingWidths, dcDownloadingColumnCount);
  treeDownloading->addActions({actResumeDownloadingSong, actPauseDownloadingSong, Separator(page),
                               actSelectAllDownloading, Separator(page), actDeleteDownloadingSong});
  runningLayout->addWidget(treeDownloading);

  // Both delete commands use the Delete key; the widget-with-children context makes each fire only
  // while focus is inside a widget that carries it, which keeps the two lists apart.
  actDeleteDownloadingSong->setShortcut(QKeySequence::Delete);
  actDeleteDownloadingSong->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  actDeleteDownloadedItem->setShortcut(QKeySequence::Delete);
  actDeleteDownloadedItem->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // Callbacks are hooked before RefreshJobs creates rows, because row creation needs OnInitNode to
  // store each row's id.
  HookLists();
  ApplyTexts();
  RefreshJobs();
}

void TfmDownloadCenter::HookLists() {
  treeDownloading->OnInitNode = [this](TUltraVirtualTree *tree, TUltraNodeId, TUltraNodeId node) {
    // A new row stores the id of the job at its position in the download manager's list.
    tree->SetNodeData(node, qint64(IdOf(DownloadMan()->ItemList()->GetItem(tree->GetIndex(node)))));
  };
  treeDownloading->OnGetText = [this](TUltraVirtualTree *tree, TUltraNodeId node, int column) {
    const TUltraMultiDownloadItem *job = JobOf(quint64(tree->GetNodeData(node)));
    return job ? DownloadingCellText(*job, column, Lang()) : QString();
  };
  treeDownloading->OnGetImageIndex = [this](TUltraVirtualTree *tree, TUltraNodeId node,
                                            int column) {
    const TUltraMultiDownloadItem *job = JobOf(quint64(tree->GetNodeData(node)));
    return job && column == dcTitle
               ? MediaCenterResource().GetFileImageIndex(job->GetFinalFileName())
               : -1;
  };
  connect(treeDownloading, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
    DownloadingDoubleClicked(treeDownloading->NodeOf(index));
  });

  treeDownloaded->OnInitNode = [this](TUltraVirtualTree *tree, TUltraNodeId, TUltraNodeId node) {
    const TVynLocalDownItemObject *done = DownloadCatalog()->CompleteNode;
    const int index = tree->GetIndex(node);
    // 0 when the catalog has no completed list or no entry at this index.
    tree->SetNodeData(node, done && index < done->Count() ? qint64(EntryId(done->GetItem(index))) : 0);
  };
  treeDownloaded->OnGetText = [this](TUltraVirtualTree *tree, TUltraNodeId node, int column) {
    const TVynLocalDownItemObject *entry = EntryOf(quint64(tree->GetNodeData(node)));
    return entry ? DownloadedCellText(*entry->DownloadItem(), column) : QString();
  };
  treeDownloaded->OnGetImageIndex = [this](TUltraVirtualTree *tree, TUltraNodeId node,
                                           int column) {
    const TVynLocalDownItemObject *entry = EntryOf(quint64(tree->GetNodeData(node)));
    return entry && column == fcTitle
               ? MediaCenterResource().GetFileImageIndex(entry->DownloadItem()->GetFinalFileName())
               : -1;
  };
  // Double-clicking a finished row plays the current selection, not only the clicked row.
  connect(treeDownloaded, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex &) { actPlayDownloadSongsExecute(); });
  // The focused and selected rows keep the normal text colour.
  const auto normalColour = [](TUltraVirtualTree *tree, TUltraNodeId, int, QFont &, QColor &color) {
    color = tree->palette().color(QPalette::Text);
  };
  treeDownloading->OnPaintText = normalColour;
  treeDownloaded->OnPaintText = normalColour;

  // Sorting writes the displayed order into the lists, so the next save keeps it.
  if (fmGlobalResource) {
    // Zeroes the write position so each sort pass stores rows from index 0 in displayed order.
    const auto reset = [this](TUltraSkinTreeAdapter *) { sortPosition_ = 0; };
    fmGlobalResource->CreateTreeAdapter(
        treeDownloading, nullptr, reset, nullptr,
        [this](TUltraSkinTreeAdapter *adapter, TUltraNodeId node) {
          if (TUltraMultiDownloadItem *job = JobOf(quint64(adapter->Tree()->GetNodeData(node))))
            DownloadMan()->ItemList()->PutItem(sortPosition_++, job);
        });
    fmGlobalResource->CreateTreeAdapter(
        treeDownloaded, nullptr, reset, nullptr,
        [this](TUltraSkinTreeAdapter *adapter, TUltraNodeId node) {
          if (TVynLocalDownItemObject *entry = EntryOf(quint64(adapter->Tree()->GetNodeData(node))))
            DownloadCatalog()->CompleteNode->PutItem(sortPosition_++, entry);
        });
  }
}

// Does nothing before the page exists. Each named action gets the text of "<name>.Caption", and
// each header text is split on newlines, one line per column, so "A\nB" titles two columns.
void TfmDownloadCenter::ApplyTexts() {
  if (!page_)
    return;
  for (QAction *a : page_->findChildren<QAction *>())
    if (!a->objectName().isEmpty())
      a->setText(Text(a->objectName() + QStringLiteral(".Caption")));
  if (fmGlobalResource) {
    fmGlobalResource->SetTreeColumnTitles(
        treeDownloading, Text(QStringLiteral("mmoDownloadingHeader")).split(u'\n'));
    fmGlobalResource->SetTreeColumnTitles(
        treeDownloaded, Text(QStringLiteral("mmoDownloadedHeader")).split(u'\n'));
  }
}

// Dropping to zero rows first discards every existing row, so the new count is initialised afresh
// from the download manager's current list.
void TfmDownloadCenter::RefreshJobs() {
  if (!treeDownloading)
    return;
  treeDownloading->SetRootNodeCount(0);
  treeDownloading->SetRootNodeCount(DownloadMan()->ItemList()->Count());
}

// Rebuilds the finished list from the completed catalog node the same way and shows its count, 0
// when there is no such node.
void TfmDownloadCenter::ShowNode() {
  if (!treeDownloaded)
    return;
  const int count = DownloadCatalog()->CompleteNode ? DownloadCatalog()->CompleteNode->Count() : 0;
  treeDownloaded->SetRootNodeCount(0);
  treeDownloaded->SetRootNodeCount(count);
  if (lbDownloadedCount)
    lbDownloadedCount->setText(QString::number(count));
}

// A linear search keeps one id per entry, so the same entry always maps to the same id; an unseen
// entry gets the next value of nextId_.
quint64 TfmDownloadCenter::EntryId(TVynLocalDownItemObject *entry) {
  if (!entry)
    return 0;
  for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
    if (it.value().Get() == entry)
      return it.key();
  const quint64 id = nextId_++;
  entries_[id] = entry;
  return id;
}

// An id resolves only while its entry is still in the completed list, so a row whose entry was
// removed reads as null and shows empty cells.
TVynLocalDownItemObject *TfmDownloadCenter::EntryOf(quint64 id) const {
  const auto it = entries_.constFind(id);
  TVynLocalDownItemObject *entry = it == entries_.cend() ? nullptr : it.value().Get();
  const TVynLocalDownItemObject *done = DownloadCatalog()->CompleteNode;
  return entry && done && done->IndexOf(entry) >= 0 ? entry : nullptr;
}

// Two or more selected rows act together; otherwise only the focused row is used, even if a
// different single row is selected, and no focus gives an empty list.
QList<TUltraNodeId> TfmDownloadCenter::CommandRows(TUltraVirtualTree *tree) const {
  if (!tree)
    return {};
  if (tree->SelectedCount() >= 2)
    return tree->GetSelectedNodes();
  const TUltraNodeId focused = tree->FocusedNode();
  return focused ? QList<TUltraNodeId>{focused} : QList<TUltraNodeId>{};
}

// ---- downloading list commands -------------------------------------------------------------

void TfmDownloadCenter::actResumeDownloadingSongExecute() {
  // The busy cursor is shown only when more than one row is processed.
  const QList<TUltraNodeId> rows = CommandRows(treeDownloading);
  TBusyCursor busy(rows.size() > 1);
  for (TUltraNodeId node : rows)
    ResumeJob(quint64(treeDownloading->GetNodeData(node)));
}

void TfmDownloadCenter::actPauseDownloadingSongExecute() {
  const QList<TUltraNodeId> rows = CommandRows(treeDownloading);
  TBusyCursor busy(rows.size() > 1);
  for (TUltraNodeId node : rows)
    PauseJob(quint64(treeDownloading->GetNodeData(node)));
}

// Ids are taken before the question is asked, so closing the dialog cannot change which jobs are
// meant.
void TfmDownloadCenter::actDeleteDownloadingSongExecute() {
  const QList<TUltraNodeId> rows = CommandRows(treeDownloading);
  if (rows.isEmpty())
    return;
  QList<quint64> ids;
  for (TUltraNodeId node : rows)
    ids << quint64(treeDownloading->GetNodeData(node));
  QString question;
  if (ids.size() == 1) {
    const TUltraMultiDownloadItem *job = JobOf(ids.first());
    question = Text(QStringLiteral("PromptDeleteDirectlyDownloadingSong"))
                   .replace(QStringLiteral("%s"), job ? job->Title : QString());
  } else {
    question = Text(QStringLiteral("PromptDeleteSongDownloadingSongsDirectly"));
  }
  if (TDialogService::Instance().MessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
    return;
  // The question may have been open for a while: every job is looked up again, and one
  // that finished or was removed meanwhile is skipped.
  TBusyCursor busy(ids.size() > 1);
  // Jobs are deleted from the last collected id back to the first.
  for (qsizetype i = ids.size() - 1; i >= 0; --i)
    DeleteJob(ids[i]);
  if (treeDownloading)
    treeDownloading->clearSelection();
  RefreshJobs();
  SaveAll();
}

// Active jobs (requiring, downloading or paused) go to the delete prompt; any other state is
// resumed.
void TfmDownloadCenter::DownloadingDoubleClicked(TUltraNodeId node) {
  const TUltraMultiDownloadItem *job =
      treeDownloading ? JobOf(quint64(treeDownloading->GetNodeData(node))) : nullptr;
  if (!job)
    return;
  // Focusing the row first makes CommandRows pick it when fewer than two rows are selected.
  treeDownloading->SetFocusedNode(node);
  switch (job->DownloadState) {
  case mldsRequiring:
  case mldsDownloading:
  case mldsDownloadPause:
    actDeleteDownloadingSongExecute();
    break;
  default:
    actResumeDownloadingSongExecute();
  }
}

// ---- finished list commands ----------------------------------------------------------------

void TfmDownloadCenter::actPlayDownloadSongsExecute() {
  // Plays from the selection only, and needs a play queue to add to.
  if (!treeDownloaded || treeDownloaded->SelectedCount() == 0 || !PlayQueue)
    return;
  TBusyCursor busy(true);
  int first = -1;
  for (TUltraNodeId node : treeDownloaded->GetSelectedNodes())
    if (const TVynLocalDownItemObject *entry = EntryOf(quint64(treeDownloaded->GetNodeData(node)))) {
      const int index = PlayQueue->AddDownloadedItem(entry->DownloadItem()->GetFinalFileName(),
                                                     entry->DownloadItem()->Title);
      // Remembers the first queue index that was really added, so playback starts at the first
      // selected song.
      if (first < 0 && index >= 0)
        first = index;
    }
  // The playlist is saved even when no entry was added.
  PlayQueue->SavePlaylist();
  if (first >= 0)
    PlayQueue->PlayIndex(first);
}

// Ids are read before the confirmation, and each one is resolved again afterwards through EntryOf.
void TfmDownloadCenter::actDeleteDownloadedItemExecute() {
  if (!treeDownloaded || treeDownloaded->SelectedCount() == 0)
    return;
  QList<quint64> ids;
  for (TUltraNodeId node : treeDownloaded->GetSelectedNodes())
    ids << quint64(treeDownloaded->GetNodeData(node));
  if (TDialogService::Instance().MessageDlg(Text(QStringLiteral("PromptDeleteDirectlyDownloadedSongs")),
                                            TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes) {
    for (qsizetype i = ids.size() - 1; i >= 0; --i)
      if (TVynLocalDownItemObject *entry = EntryOf(ids[i])) {
        TUltraMultiDownloadItem *job = entry->DownloadItem();
        const QString file = job->GetFinalFileName();
        // A file that cannot go to the trash stays, and so does its entry.
        if (QFileInfo::exists(file) && !TUltraShell::DeleteToRecycleBin(nullptr, file, 1 | 2 | 4))
          continue;
        // A missing file does not block removal, so entries whose file is already gone are still
        // dropped.
        DownloadCatalog()->RemoveDownloadItem(job);
      }
  }
  // Selection is cleared, the list rebuilt and the catalog saved whether or not the deletion was
  // confirmed.
  treeDownloaded->clearSelection();
  ShowNode();
  SaveCatalog();
}

// Starts a new search for the focused entry's stored keyword; an entry without one does nothing.
void TfmDownloadCenter::actReSearchDownloadedItemExecute() {
  TVynLocalDownItemObject *entry =
      treeDownloaded ? EntryOf(quint64(treeDownloaded->GetNodeData(treeDownloaded->FocusedNode())))
                     : nullptr;
  const TVynSongDownloadItemExData *data = entry ? ExDataOf(entry->DownloadItem()) : nullptr;
  if (!data || data->SongData()->SearchKeyText.isEmpty())
    return;
  if (SearchCenter) {
    SearchCenter->SetKeyword(data->SongData()->SearchKeyText);
    SearchCenter->actSearchExecute();
  }
  const TVynMediaSettings *settings = Settings();
  // The file and entry are removed only when the settings ask for deleting before downloading
  // again.
  if (settings && !settings->DownloadSet->DeleteSongWhenReDownload)
    return;
  TUltraMultiDownloadItem *job = entry->DownloadItem();
  const QString file = job->GetFinalFileName();
  if (QFileInfo::exists(file)) {
    // The file leaves the play queue before it is deleted from disk.
    if (PlayQueue)
      PlayQueue->RemoveByFileName(file);
    QFile::remove(file);
  }
  TVynLocalDownItemObject *parent = nullptr;
  int index = -1;
  // The entry is removed through its parent node at the index FindDownloadItem reports.
  if (DownloadCatalog()->FindDownloadItem(job, parent, index) && parent)
    parent->Delete(index);
  ShowNode();
}

// Shows the focused entry's file; with no focused entry the configured download folder is opened
// instead.
void TfmDownloadCenter::actOpenTargetFolderExecute() {
  const TVynLocalDownItemObject *entry =
      treeDownloaded ? EntryOf(quint64(treeDownloaded->GetNodeData(treeDownloaded->FocusedNode())))
                     : nullptr;
  if (entry) {
    TUltraShell::ShowInExplorer(entry->DownloadItem()->GetFinalFileName());
    return;
  }
  if (const TVynMediaSettings *settings = Settings())
    TUltraShell::ExploreFolder(settings->DownloadSet->DownloadTargetFolder);
}

void TfmDownloadCenter::actLocateDownloadedDiskExecute() {
  const TVynLocalDownItemObject *entry =
      treeDownloaded ? EntryOf(quint64(treeDownloaded->GetNodeData(treeDownloaded->FocusedNode())))
                     : nullptr;
  // Acts only when the file is still on disk.
  if (entry && QFileInfo::exists(entry->DownloadItem()->GetFinalFileName()))
    TUltraShell::ShowInExplorer(entry->DownloadItem()->GetFinalFileName());
}

void TfmDownloadCenter::actCreateMySongExecute() {
  TVynLocalDownItemObject *entry =
      treeDownloaded ? EntryOf(quint64(treeDownloaded->GetNodeData(treeDownloaded->FocusedNode())))
                     : nullptr;
  if (!entry)
    return;
  TUltraMultiDownloadItem *job = entry->DownloadItem();
  // The library item is created once and kept on the job, so later calls reuse it; a file missing
  // from disk gets none.
  if (!job->MediaItem && QFileInfo::exists(job->GetFinalFileName()))
    job->MediaItem = AddToLibrary(job);
  if (job->MediaItem && Host)
    Host->SendToRecorder(job->MediaItem);
}
