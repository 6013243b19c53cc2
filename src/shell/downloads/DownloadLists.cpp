/*
 * Turns download jobs and finished entries into the cell texts of the two lists, builds the
 * download centre's page (actions, menus, two virtual trees and a hidden status bar) and runs the
 * list commands. Each row stores only an identity. OnInitNode writes it lazily from the row's
 * index: IdOf for a job, EntryId for a completed-node entry. Every paint and command resolves it
 * again through JobOf or EntryOf. RefreshJobs, AddJobRow, FollowJobs and ShowNode keep the rows in
 * step with the lists, trying FollowOneChange for a single insert or delete before RenewRows
 * rebuilds everything. Start requests queue in starting_ and run in timed slices; Pause and Delete
 * take their jobs out of that queue.
 */
#include "shell/downloads/DownloadLists.h"

#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "app/ZydQueue.h"
#include "app/ZydServices.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongDownloadItemExData.h"
#include "shell/common/GlobalResource.h"

#include <QFileInfo>
#include <QLocale>
#include <cmath>

namespace {

// Bytes per MiB (1024 × 1024), so DownloadSizeText shows 5242880 bytes as "5.00M".
constexpr double kMiB = 1048576.0;

// The job's data is cast to the song extra data; a job whose data is of another kind gives
// nullptr, so every caller must cope with having no record.
const TVynOnlineSongLinkDataItem *RecordOf(const TUltraMultiDownloadItem &job) {
  const auto *data = dynamic_cast<const TVynSongDownloadItemExData *>(
      static_cast<const TUltraComponent *>(job.Data));
  return data ? data->SongData() : nullptr;
}

// Empty without a record or without the global resource; otherwise the title of the record's media
// type.
QString MediaTypeTitle(const TVynOnlineSongLinkDataItem *record) {
  return record && fmGlobalResource ? fmGlobalResource->GetMediaTypeTitle(int(record->MediaType))
                                    : QString();
}

// The cells both lists share: media type, keyword, the final file's name and folder.
enum class TShared { Type, Keyword, Name, Folder };
// The final file name is read once for both file cells. An empty name gives empty Name and Folder
// cells; for example, "C:/Music/a.mp3" gives "a.mp3" and "C:/Music".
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

// A size of zero or less shows "0.00%" instead of dividing by it; 512 of 2048 gives "25.00%".
QString DownloadProgressText(qint64 downloaded, qint64 size) {
  const double percent = size > 0 ? double(downloaded) / double(size) * 100.0 : 0.0;
  return QString::asprintf("%.2f%%", percent);
}

// Two decimals of MiB: 1572864 gives "1.50M".
QString DownloadSizeText(qint64 size) {
  return QString::asprintf("%.2fM", double(size) / kMiB);
}

// Rounds to whole seconds; a result of zero or less (0.4 included) gives an empty cell. Hours do
// not wrap: 3725.4 gives "01:02:05", and 90000 gives "25:00:00".
QString DownloadRemainText(double seconds) {
  const qint64 total = qint64(std::llround(seconds));
  if (total <= 0)
    return {};
  return QString::asprintf("%02lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
}

// Waiting, stopping and unused jobs have no key, so their status cell is empty. Every other
// state's entry in the state name table is used as a text key.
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

// Server answers put FailStatus into the text's first placeholder through arg, for example 404.
// None gives an empty reason, so the status cell then shows the state alone.
QString DownloadFailureText(const TUltraMultiDownloadItem &job, const TUltraTextStore &texts) {
  switch (job.FailReason) {
  case TUltraDownloadFailure::DiskFull:
    return texts.GetText(QStringLiteral("DownloadFailed_DiskFull"));
  case TUltraDownloadFailure::FolderNotWritable:
    return texts.GetText(QStringLiteral("DownloadFailed_FolderNotWritable"));
  case TUltraDownloadFailure::ServerAnswer:
    return texts.GetText(QStringLiteral("DownloadFailed_ServerAnswer")).arg(job.FailStatus);
  case TUltraDownloadFailure::NoAnswer:
    return texts.GetText(QStringLiteral("DownloadFailed_NoAnswer"));
  case TUltraDownloadFailure::None:
    break;
  }
  return {};
}

// One cell of a web job's row in the downloading list. Without a text store the status cell is
// empty.
QString DownloadingCellText(const TUltraMultiDownloadItem &job, int column,
                            const TUltraTextStore *texts) {
  // Speed and remaining time are shown only while the job is actually downloading.
  const bool downloading = job.DownloadState == mldsDownloading;
  switch (column) {
  case dcTitle:
    return job.Title;
  case dcProgress:
    return DownloadProgressText(job.DownloadedSize, job.TargetFileSize);
  case dcFileSize:
    return DownloadSizeText(job.TargetFileSize);
  case dcSpeed:
    // No speed is shown before the first is measured (a few seconds after the start).
    return downloading && job.SpeedMeasured ? TUltraText::SpeedText(job.DownloadSpeed)
                                            : QString();
  case dcThreads:
    // The count of the job's URLs is shown as its thread count.
    return QString::number(job.Urls()->Count());
  case dcStatus: {
    // A new job waits for a list naming it, which cannot be written now.
    if (const auto *man = dynamic_cast<const TUltraMultiDownloadMan *>(job.Man);
        texts && job.DownloadState == mldsWaiting && man && man->HeldByAFailedList(&job))
      return texts->GetText(QStringLiteral("DownloadWaiting_ListNotSaved"));
    // A state with no key, or no text store, leaves the cell empty after the waiting check above.
    const QString key = DownloadStateKey(job.DownloadState);
    if (key.isEmpty() || !texts)
      return {};
    // Only a failed job gets a reason, shown as "<state text>: <reason>".
    const QString reason =
        job.DownloadState == mldsDownloadFailed ? DownloadFailureText(job, *texts) : QString();
    return reason.isEmpty() ? texts->GetText(key) : texts->GetText(key) + QStringLiteral(": ") + reason;
  }
  case dcRemain:
    // The bytes left divided by DownloadSpeed give seconds; for example, 3000 left at 100 per
    // second gives 30, shown as "00:00:30". A speed of zero shows nothing.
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

// One cell of the finished list. Artist and album are empty for a job without a song record.
QString DownloadedCellText(const TUltraMultiDownloadItem &job, int column) {
  // A P2P download shows only its media type: a video.
  if (job.SourceItemType() == dsitP2P)
    return column == fcMediaType && fmGlobalResource
               ? fmGlobalResource->GetMediaTypeTitle(int(mctVideo))
               : QString();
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
    // The default locale's long date and long time, joined by a blank; an invalid time gives an
    // empty cell.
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
#include "Components/EasySystem/Controls/GlyphButtons.h"
#include "Components/EasySystem/Controls/UltraBusyCursor.h"
#include "Components/EasySystem/Controls/UltraFileManager.h"
#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "Components/EasySystem/Controls/UltraSkinTreeAdapter.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "app/ZydSearch.h"
#include "browser/MediaCenterResource.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "online/download/VynLocalDownloadManager.h"
#include "shell/downloads/DownloadCenter.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSet>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One width per column, in column order. MakeTree reads as many entries as the list's column
// count, so these arrays must be at least that long.
const int kDownloadingWidths[] = {160, 80, 80, 80, 60, 100, 100, 100, 200, 160, 200};
const int kDownloadedWidths[] = {200, 150, 200, 100, 200, 200, 160, 200};

// Columns start untitled (ApplyTexts fills them), rows are 24 high with several selectable, and
// icons come from the media format images. The custom context-menu policy lets the panel builders
// pop up their own menus.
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
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  return tree;
}

// A text-only button sharing the action's caption, enabled state and trigger.
QToolButton *ToolButton(QWidget *parent, QAction *action) {
  auto *button = new QToolButton(parent);
  button->setDefaultAction(action);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setAutoRaise(true);
  return button;
}

// The identity a row holds. A row the viewport never painted is initialised first, so a
// command reaches every selected row (select-all on a long list).
quint64 RowId(TUltraVirtualTree *tree, TUltraNodeId node) {
  // Zero stands for no row; no identity handed out here is zero. InitNode makes OnInitNode write
  // the identity of a row the viewport never painted, from its current index.
  if (!tree || !node)
    return 0;
  tree->Model()->InitNode(node);
  return quint64(tree->GetNodeData(node));
}

// Plain text, so a file or song name is never read as markup.
QLabel *Label(QWidget *parent, const char *name) {
  auto *label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setTextFormat(Qt::PlainText); // a prompt may name a song or a file, as it stands
  return label;
}

QFrame *Divider(QWidget *parent) {
  auto *line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// A list's panel: a column with a tool strip (the buttons of Actions, then a divider) that
// the caller completes, the list going below it.
struct TListPanel {
  // Panel holds the widgets and Column is its layout. Bar is not in Column yet; the caller adds it
  // with addLayout after appending its own widgets.
  QWidget *Panel;
  QVBoxLayout *Column;
  QHBoxLayout *Bar;
};
// The action buttons come in the given order, then a divider, so anything the caller adds to Bar
// comes after the divider.
TListPanel ListPanel(QWidget *parent, std::initializer_list<QAction *> actions) {
  auto *panel = new QWidget(parent);
  auto *column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  auto *bar = new QHBoxLayout();
  for (QAction *a : actions)
    bar->addWidget(ToolButton(panel, a));
  bar->addWidget(Divider(panel));
  return {panel, column, bar};
}

QAction *Separator(QObject *parent) {
  auto *action = new QAction(parent);
  action->setSeparator(true);
  return action;
}

} // namespace

// Built on the first call. page_ is a QPointer, so if the page is deleted the next call builds a
// new one.
QWidget *TfmDownloadCenter::Page() {
  if (!page_)
    BuildPage();
  return page_;
}

// page_ is set before anything else, so ApplyTexts, called at the end, finds the page's actions.
void TfmDownloadCenter::BuildPage() {
  auto *page = new QWidget();
  page->setObjectName(QStringLiteral("fmDownloadCenterPage"));
  page_ = page;
  // Each action is a child of the page and is named, so that ApplyTexts finds its caption under
  // "<name>.Caption". Handlers are connected with the centre as context.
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
  // Both delete actions use Del. Each is added only to its own tree, with a widget-with-children
  // context, so the key deletes in whichever list has the focus and the two shortcuts never clash.
  actDeleteDownloadingSong->setShortcut(QKeySequence::Delete);
  actDeleteDownloadingSong->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  actDeleteDownloadedItem->setShortcut(QKeySequence::Delete);
  actDeleteDownloadedItem->setShortcutContext(Qt::WidgetWithChildrenShortcut);

  pmDownloaded = new QMenu(page);
  pmDownloaded->setObjectName(QStringLiteral("pmDownloaded"));
  pmDownloaded->addActions({actPlayDownloadSongs, Separator(page), actReSearchDownloadedItem,
                            actCreateMySong, Separator(page), actSelectAllDownloaded,
                            actLocateDownloadedDisk, Separator(page), actDeleteDownloadedItem});
  // Hides "create my song" unless the focused finished row is an accompaniment.
  connect(pmDownloaded, &QMenu::aboutToShow, this, [this] { DownloadedMenuPopup(); });
  // The tool strip's button of the same action works whatever row the menu was shown for.
  connect(pmDownloaded, &QMenu::aboutToHide, this, [this] { actCreateMySong->setVisible(true); });
  pmDownloading = new QMenu(page);
  pmDownloading->setObjectName(QStringLiteral("pmDownloading"));
  pmDownloading->addActions({actResumeDownloadingSong, actPauseDownloadingSong, Separator(page),
                             actSelectAllDownloading, Separator(page), actDeleteDownloadingSong});

  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  // The finished list sits above the downloading list, and the hidden status bar goes below both.
  auto *splitter = new QSplitter(Qt::Vertical, page);
  splitter->addWidget(BuildFinishedPanel(splitter));
  splitter->addWidget(BuildDownloadingPanel(splitter));
  layout->addWidget(splitter);
  layout->addWidget(BuildStatusBar(page));

  // HookLists needs the trees and menus, and ApplyTexts the actions and labels. RefreshJobs then
  // gives the downloading list its rows; the finished list gets rows only when ShowNode runs.
  HookLists();
  ApplyTexts();
  RefreshJobs();
}

QWidget *TfmDownloadCenter::BuildFinishedPanel(QWidget *parent) {
  // Open folder, delete and play come first on the strip; the menu button and "create my song"
  // follow the divider.
  const auto [panel, column, bar] =
      ListPanel(parent, {actOpenTargetFolder, actDeleteDownloadedItem, actPlayDownloadSongs});
  btnDownloadedFunctions = new TUltraTransButton(panel);
  btnDownloadedFunctions->setObjectName(QStringLiteral("btnDownloadedFunctions"));
  QImage strip;
  // When the strip cannot be loaded, the button keeps its default look.
  if (TUltraGraphicUtils::LoadPicture(
          ImagesPath + QStringLiteral("Glyphs/TfmDownloadCenter_btnDownloadedFunctions.png"), strip))
    btnDownloadedFunctions->SetGlyph(strip);
  // The layout keeps the size the glyph gave (one frame of the strip).
  btnDownloadedFunctions->setFixedSize(btnDownloadedFunctions->size());
  // The menu opens under the button, at its bottom-left corner in screen coordinates.
  btnDownloadedFunctions->OnClick = [this](TUltraTransButton *sender) {
    pmDownloaded->popup(sender->mapToGlobal(sender->rect().bottomLeft()));
  };
  bar->addWidget(btnDownloadedFunctions);
  bar->addWidget(ToolButton(panel, actCreateMySong));
  bar->addStretch();
  lbDownloadedTitle = Label(panel, "lbDownloadedTitle");
  bar->addWidget(lbDownloadedTitle);
  lbDownloadedCount = Label(panel, "lbDownloadedCount");
  bar->addWidget(lbDownloadedCount);
  column->addLayout(bar);
  treeDownloaded = MakeTree(panel, "treeDownloaded", kDownloadedWidths, fcDownloadedColumnCount);
  // Adding the action to the tree scopes its Del shortcut to this list.
  treeDownloaded->addAction(actDeleteDownloadedItem);
  // A drag of finished rows carries songs: the drop target collects them
  // (CollectSelectedSongs).
  treeDownloaded->SetDragSourceKind(dskCompletedDownloads);
  // Registers the tree with the global resource as the control of the completed-downloads song
  // source.
  if (fmGlobalResource)
    fmGlobalResource->SetSongSourceControl(TVynSongSource::CompletedDownloads, treeDownloaded);
  // The click position is in viewport coordinates and is mapped from there to the screen.
  connect(treeDownloaded, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
    pmDownloaded->popup(treeDownloaded->viewport()->mapToGlobal(pos));
  });
  column->addWidget(treeDownloaded);
  return panel;
}

QWidget *TfmDownloadCenter::BuildDownloadingPanel(QWidget *parent) {
  const auto [panel, column, bar] = ListPanel(
      parent, {actResumeDownloadingSong, actPauseDownloadingSong, actDeleteDownloadingSong});
  lbDownloadingTitle = Label(panel, "lbDownloadingTitle");
  bar->addWidget(lbDownloadingTitle);
  bar->addStretch();
  column->addLayout(bar);
  treeDownloading =
      MakeTree(panel, "treeDownloading", kDownloadingWidths, dcDownloadingColumnCount);
  // Del in the list deletes its rows.
  treeDownloading->addAction(actDeleteDownloadingSong);
  connect(treeDownloading, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
    pmDownloading->popup(treeDownloading->viewport()->mapToGlobal(pos));
  });
  column->addWidget(treeDownloading);
  return panel;
}

// Labels are made even though the bar stays hidden, because ShowPrompt and ShowValidCount write
// into them and the main window writes the speed.
QWidget *TfmDownloadCenter::BuildStatusBar(QWidget *parent) {
  pnlStatusBar = new QWidget(parent);
  pnlStatusBar->setObjectName(QStringLiteral("pnlStatusBar"));
  auto *bar = new QHBoxLayout(pnlStatusBar);
  bar->setContentsMargins(0, 0, 0, 0);
  lbAllDownloadSpeedTitle = Label(pnlStatusBar, "lbAllDownloadSpeedTitle");
  lbAllDownloadSpeed = Label(pnlStatusBar, "lbAllDownloadSpeed");
  lbValidSongLinkCount = Label(pnlStatusBar, "lbValidSongLinkCount");
  lbPrompt = Label(pnlStatusBar, "lbPrompt");
  for (QLabel *label : {lbAllDownloadSpeedTitle, lbAllDownloadSpeed, lbValidSongLinkCount})
    bar->addWidget(label);
  // The prompt takes the spare width.
  bar->addWidget(lbPrompt, 1);
  // Texts the search centre wrote before the page was made.
  ShowPrompt(PromptText);
  ShowValidCount(ValidCountText);
  pnlStatusBar->hide();
  return pnlStatusBar;
}

// Chosen rows must take their identities before anything else reacts to the choice, so
// KeepChosenIdentities is connected first.
void TfmDownloadCenter::HookLists() {
  KeepChosenIdentities(treeDownloading);
  KeepChosenIdentities(treeDownloaded);
  // Any change of selection or focus, any removed row or any reset re-evaluates which commands are
  // enabled.
  for (TUltraVirtualTree *tree : {treeDownloading.data(), treeDownloaded.data()}) {
    const auto update = [this] { UpdateListCommands(); };
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this, update);
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, update);
    connect(tree->model(), &QAbstractItemModel::rowsRemoved, this, update);
    connect(tree->model(), &QAbstractItemModel::modelReset, this, update);
  }
  for (QMenu *menu : {pmDownloading.data(), pmDownloaded.data()})
    connect(menu, &QMenu::aboutToShow, this, [this] { UpdateListCommands(); });
  UpdateListCommands();
  // A row takes the identity of the job at its own index in the item list at the moment it is
  // first initialised.
  treeDownloading->OnInitNode = [this](TUltraVirtualTree *tree, TUltraNodeId, TUltraNodeId node) {
    tree->SetNodeData(node, qint64(downloads_.IdOf(downloads_.DownloadMan()->ItemList()->GetItem(tree->GetIndex(node)))));
  };
  // P2P jobs take their cells from the P2P code; a job that has gone leaves its row empty.
  treeDownloading->OnGetText = [this](TUltraVirtualTree *tree, TUltraNodeId node, int column) {
    const TUltraMultiDownloadItem *job = downloads_.JobOf(quint64(tree->GetNodeData(node)));
    if (job && job->SourceItemType() == dsitP2P)
      return P2PJobCellText(*job, column);
    return job ? DownloadingCellText(*job, column, Lang()) : QString();
  };
  // Only the title column has an icon, chosen by the type of the final file.
  treeDownloading->OnGetImageIndex = [this](TUltraVirtualTree *tree, TUltraNodeId node,
                                            int column) {
    const TUltraMultiDownloadItem *job = downloads_.JobOf(quint64(tree->GetNodeData(node)));
    // A P2P row without a filled task reference is empty, its icon too.
    if (job && job->SourceItemType() == dsitP2P && !P2PTaskOf(*job))
      return -1;
    return job && column == dcTitle
               ? MediaCenterResource().GetFileImageIndex(job->GetFinalFileName())
               : -1;
  };
  connect(treeDownloading, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
    DownloadingDoubleClicked(treeDownloading->NodeOf(index));
  });

  // A row past the completed node's count, or with no node at all, gets identity 0, which EntryOf
  // resolves to nothing.
  treeDownloaded->OnInitNode = [this](TUltraVirtualTree *tree, TUltraNodeId, TUltraNodeId node) {
    const TVynLocalDownItemObject *done = downloads_.DownloadCatalog()->CompleteNode;
    const int index = tree->GetIndex(node);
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
  // The double click plays the selected rows, not just the clicked row
  // (actPlayDownloadSongsExecute works from the selection).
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
    // Each sort pass starts at position 0. The visitors then put each shown item at the next
    // position, so a list sorted as C, A, B gets C at 0, A at 1 and B at 2; rows whose item is
    // gone are skipped, keeping positions contiguous.
    const auto reset = [this](TUltraSkinTreeAdapter *) { sortPosition_ = 0; };
    fmGlobalResource->CreateTreeAdapter(
        treeDownloading, nullptr, reset, nullptr,
        [this](TUltraSkinTreeAdapter *adapter, TUltraNodeId node) {
          if (TUltraMultiDownloadItem *job = downloads_.JobOf(RowId(adapter->Tree(), node)))
            downloads_.DownloadMan()->ItemList()->PutItem(sortPosition_++, job);
        });
    fmGlobalResource->CreateTreeAdapter(
        treeDownloaded, nullptr, reset, nullptr,
        [this](TUltraSkinTreeAdapter *adapter, TUltraNodeId node) {
          if (TVynLocalDownItemObject *entry = EntryOf(RowId(adapter->Tree(), node)))
            downloads_.DownloadCatalog()->CompleteNode->PutItem(sortPosition_++, entry);
        });
  }
}

// Does nothing before the page exists. Separators are unnamed and keep no caption.
void TfmDownloadCenter::ApplyTexts() {
  if (!page_)
    return;
  for (QAction *a : page_->findChildren<QAction *>())
    if (!a->objectName().isEmpty())
      a->setText(Text(a->objectName() + QStringLiteral(".Caption")));
  for (QLabel *label : {lbDownloadedTitle.data(), lbDownloadingTitle.data(),
                        lbAllDownloadSpeedTitle.data()})
    label->setText(Text(label->objectName() + QStringLiteral(".Caption")));
  // Column titles come as one newline-separated text, one line per column in column order.
  if (fmGlobalResource) {
    fmGlobalResource->SetTreeColumnTitles(
        treeDownloading, Text(QStringLiteral("mmoDownloadingHeader")).split(u'\n'));
    fmGlobalResource->SetTreeColumnTitles(
        treeDownloaded, Text(QStringLiteral("mmoDownloadedHeader")).split(u'\n'));
  }
}

// Chosen rows are found again by the job pointer their identity resolves to.
void TfmDownloadCenter::RefreshJobs() {
  if (!treeDownloading)
    return;
  const TUltraMultiDownloadItem *jobs = downloads_.DownloadMan()->ItemList();
  RenewRows(
      treeDownloading, jobs->Count(),
      [this](quint64 id) -> const void * { return downloads_.JobOf(id); },
      [jobs](int row) -> const void * { return jobs->GetItem(row); });
}

void TfmDownloadCenter::FollowJobs() {
  if (!treeDownloading)
    return;
  const TUltraMultiDownloadItem *jobs = downloads_.DownloadMan()->ItemList();
  // A row shows its job when JobOf of its identity is the job at that index. An identity is gone
  // when JobOf finds nothing.
  if (!FollowOneChange(
          treeDownloading, jobs->Count(),
          [this, jobs](quint64 id, int index) { return downloads_.JobOf(id) == jobs->GetItem(index); },
          [this](quint64 id) { return !downloads_.JobOf(id); }))
    RefreshJobs();
}

// Fast path: with 10 rows and 11 jobs, where job 11 is this identity's, only the row count grows.
// The new row takes its identity when first initialised.
void TfmDownloadCenter::AddJobRow(quint64 id) {
  if (!treeDownloading)
    return;
  const TUltraMultiDownloadItem *jobs = downloads_.DownloadMan()->ItemList();
  const int count = jobs->Count();
  // The rows before it show the jobs they showed: renewing them all would cost the whole
  // list at every add.
  if (count > 0 && treeDownloading->RootNodeCount() == count - 1 &&
      jobs->GetItem(count - 1) == downloads_.JobOf(id))
    treeDownloading->SetRootNodeCount(count);
  else
    FollowJobs();
}

// Also refreshes the count label each time it runs.
void TfmDownloadCenter::ShowNode() {
  if (!treeDownloaded)
    return;
  const TVynLocalDownItemObject *done = downloads_.DownloadCatalog()->CompleteNode;
  const int count = done ? done->Count() : 0;
  // Without a completed node the count is 0 and RenewRows clears every row.
  if (!done ||
      !FollowOneChange(
          treeDownloaded, count,
          [this, done](quint64 id, int index) { return EntryOf(id) == done->GetItem(index); },
          [this](quint64 id) { return !EntryOf(id); }))
    RenewRows(
        treeDownloaded, count, [this](quint64 id) -> const void * { return EntryOf(id); },
        [done](int row) -> const void * { return done ? done->GetItem(row) : nullptr; });
  if (lbDownloadedCount)
    lbDownloadedCount->setText(QString::number(count));
}

void TfmDownloadCenter::RenewRows(TUltraVirtualTree *tree, int count,
                                  const std::function<const void *(quint64)> &itemOf,
                                  const std::function<const void *(int)> &itemAt) {
  // The items the rows showed that are still listed; one walk of the list finds their new
  // rows.
  const quint64 focusedId = RowId(tree, tree->FocusedNode());
  // Identities whose item has gone resolve to nothing here, so they are neither selected nor
  // focused again.
  const void *focused = focusedId ? itemOf(focusedId) : nullptr;
  QSet<const void *> selected;
  for (TUltraNodeId node : tree->GetSelectedNodes())
    if (const void *item = itemOf(RowId(tree, node)))
      selected.insert(item);
  // Going through 0 drops every existing row, so no row keeps an identity from before, even when
  // the count is unchanged.
  tree->SetRootNodeCount(0);
  tree->SetRootNodeCount(count);
  // With nothing to choose again, the rows stay as they are.
  if (selected.isEmpty() && !focused)
    return;
  QList<TUltraNodeId> nodes;
  TUltraNodeId focusedNode = 0;
  // A single walk with set lookups. For example, if jobs B and D were selected and the list is now
  // A, B, C, D, rows 1 and 3 are selected again.
  for (int row = 0; row < count; ++row) {
    const void *item = itemAt(row);
    if (selected.contains(item))
      nodes << tree->GetNode(0, row);
    if (focused && item == focused)
      focusedNode = tree->GetNode(0, row);
  }
  if (!nodes.isEmpty())
    tree->SetSelectedNodes(nodes);
  // A focused row that went hands the focus to a row still chosen, so that the keys go on
  // from a row the list shows as chosen.
  if (focusedNode)
    tree->SetFocusedNode(focusedNode);
  else if (!nodes.isEmpty())
    tree->SetFocusedNode(nodes.last());
}

// Handles only a difference of exactly one between rows and items.
bool TfmDownloadCenter::FollowOneChange(TUltraVirtualTree *tree, int count,
                                        const std::function<bool(quint64, int)> &shows,
                                        const std::function<bool(quint64)> &gone) {
  const int rows = tree->RootNodeCount();
  // For example, 5 rows and 7 items is not a single change, so the caller renews all rows.
  if (rows != count - 1 && rows != count + 1)
    return false;
  const TUltraTreeModel *model = tree->Model();
  const auto initialised = [&](int row) { return model->IsInitialized(tree->GetNode(0, row)); };
  const auto idAt = [&](int row) { return quint64(tree->GetNodeData(tree->GetNode(0, row))); };
  // The index is range-checked here, so shows is never asked about a place outside the list.
  const auto at = [&](quint64 id, int index) { return index >= 0 && index < count && shows(id, index); };
  // A row never initialised stands for whatever item is at its place (it is neither chosen
  // nor focused: those take their identities), so the change lies at the first initialised
  // row that shows another item, or among the uninitialised rows just above it.
  int row = 0;
  // Skips rows that are uninitialised or still show their item at the same index. The first row
  // that fails is where the change lies.
  while (row < rows && (!initialised(row) || at(idAt(row), row)))
    ++row;
  // Insert case. Rows A, B, C against list A, X, B, C stop at row 1, whose B is at index 2, so a
  // row is inserted at 1. When every row matched, the new row goes at the end.
  if (rows == count - 1) {
    // One item more: the rows from the change down show the items one place lower.
    if (row < rows && !at(idAt(row), row + 1))
      return false;
    tree->InsertNode(0, row);
    return true;
  }
  // One item fewer: the rows below the change show the items one place higher.
  TUltraNodeId goneNode = 0;
  // Remove case, in three ways. Every row matched, so the last uninitialised row goes. Or the row
  // just above the change is uninitialised and this row's item moved up one, so that row goes. Or
  // this row's item is gone and the next row's item moved up, so this row goes: with rows A, B, C,
  // D and B removed, row 1 is deleted.
  if (row == rows)
    goneNode = tree->GetNode(0, rows - 1); // uninitialised: an initialised last row has no item
  else if (row > 0 && !initialised(row - 1) && at(idAt(row), row - 1))
    goneNode = tree->GetNode(0, row - 1);
  else if (gone(idAt(row)) && (row + 1 == rows || !initialised(row + 1) || at(idAt(row + 1), row)))
    goneNode = tree->GetNode(0, row);
  else
    return false;
  // The focus is checked before the delete, because afterwards the node no longer exists.
  const bool wasFocused = tree->FocusedNode() == goneNode;
  tree->DeleteNode(goneNode);
  // Its row is chosen no more, and no other row in its stead: the focus goes to the last row
  // still selected, or nowhere.
  if (wasFocused) {
    // After the delete, the highest selected top-level row takes the focus; with no selection the
    // focus is cleared.
    int last = -1;
    for (const QItemSelectionRange &range : tree->selectionModel()->selection())
      if (!range.parent().isValid())
        last = std::max(last, range.bottom());
    tree->SetFocusedNode(last >= 0 ? tree->GetNode(0, last) : 0);
  }
  return true;
}

// Each newly selected or focused row is initialised at once, so OnInitNode records the identity of
// the item at its index now. Select All over thousands of unpainted rows initialises every one of
// them here.
void TfmDownloadCenter::KeepChosenIdentities(TUltraVirtualTree *tree) {
  const auto take = [tree](const QModelIndex &index) {
    if (const TUltraNodeId node = tree->NodeOf(index))
      tree->Model()->InitNode(node);
  };
  connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, tree,
          [tree, take](const QItemSelection &chosen) {
            for (const QItemSelectionRange &range : chosen)
              for (int row = range.top(); row <= range.bottom(); ++row)
                take(tree->model()->index(row, 0, range.parent()));
          });
  connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, tree,
          [take](const QModelIndex &current) { take(current); });
}

// Zero for no entry. New identities count up from nextId_ and are never handed out again.
quint64 TfmDownloadCenter::EntryId(TVynLocalDownItemObject *entry) {
  if (!entry)
    return 0;
  // An address may come again for another entry once the first has gone: an identity
  // holds only while its entry is the one it names.
  if (const quint64 id = entryIds_.value(entry); id && entries_.value(id).Get() == entry)
    return id;
  const quint64 id = nextId_++;
  // Both maps are updated, so the address maps to its latest identity and the identity maps back
  // to the address.
  entries_[id] = entry;
  entryIds_[entry] = id;
  return id;
}

// An entry counts only while its parent is the current completed node, so an entry moved
// elsewhere, or one in a replaced node, resolves to nothing.
TVynLocalDownItemObject *TfmDownloadCenter::EntryOf(quint64 id) const {
  const auto it = entries_.constFind(id);
  TVynLocalDownItemObject *entry = it == entries_.cend() ? nullptr : it.value().Get();
  const TVynLocalDownItemObject *done = downloads_.DownloadCatalog()->CompleteNode;
  return entry && done && entry->Parent == done ? entry : nullptr;
}

// Only the focused row counts, whatever else is selected.
TVynLocalDownItemObject *TfmDownloadCenter::FocusedEntry() const {
  return treeDownloaded ? EntryOf(RowId(treeDownloaded, treeDownloaded->FocusedNode()))
                        : nullptr;
}

QList<TUltraNodeId> TfmDownloadCenter::CommandRows(TUltraVirtualTree *tree) const {
  if (!tree)
    return {};
  // The rows shown as chosen; the focused row only when none is.
  if (tree->SelectedCount() >= 1)
    return tree->GetSelectedNodes();
  const TUltraNodeId focused = tree->FocusedNode();
  return focused ? QList<TUltraNodeId>{focused} : QList<TUltraNodeId>{};
}

// ---- downloading list commands -------------------------------------------------------------

void TfmDownloadCenter::actResumeDownloadingSongExecute() {
  // Rows already waiting are skipped through the set. The first slice runs at once unless the
  // slice timer is already running.
  for (TUltraNodeId node : CommandRows(treeDownloading))
    if (const quint64 id = RowId(treeDownloading, node); id && !startingSet_.contains(id)) {
      starting_.push_back(id);
      startingSet_.insert(id);
    }
  if (!starting_.empty() && !startSlice_.isActive())
    StartSlice();
}

// Every job is looked up again: one that went meanwhile is skipped.
void TfmDownloadCenter::StartSlice() {
  // Jobs are taken from the front while less than StartSliceMs has passed. The first check sees 0
  // elapsed, so each slice starts at least one job; at 1 ms per job, about 8 start per slice.
  const qint64 start = UltraTickCount();
  while (!starting_.empty() && UltraTickCount() - start < StartSliceMs) {
    const quint64 id = starting_.front();
    starting_.pop_front();
    // Leaving the set before ResumeJob lets a Start issued meanwhile queue the same job again.
    startingSet_.remove(id);
    ResumeJob(id);
  }
  // The timer is restarted while jobs still wait; the list is repainted after every slice either
  // way.
  if (!starting_.empty())
    startSlice_.start();
  RepaintJobs();
}

// The set is cleared first, then the deque drops every identity the set no longer holds; the deque
// is only walked when one of these jobs was waiting.
void TfmDownloadCenter::StopStarting(const QList<quint64> &jobs) {
  if (starting_.empty())
    return;
  bool any = false;
  for (const quint64 id : jobs)
    any |= startingSet_.remove(id);
  if (any)
    std::erase_if(starting_, [this](quint64 id) { return !startingSet_.contains(id); });
  // Once nothing waits, no further slice is due.
  if (starting_.empty())
    startSlice_.stop();
}

void TfmDownloadCenter::actPauseDownloadingSongExecute() {
  const QList<TUltraNodeId> rows = CommandRows(treeDownloading);
  // The busy cursor shows only when more than one row is acted on.
  TUltraBusyCursor busy(rows.size() > 1);
  QList<quint64> ids;
  for (TUltraNodeId node : rows)
    ids << RowId(treeDownloading, node);
  // Waiting Starts of these jobs are dropped first, so a later slice cannot resume a job that has
  // just been paused.
  StopStarting(ids);
  for (const quint64 id : ids)
    PauseJob(id);
}

void TfmDownloadCenter::actDeleteDownloadingSongExecute() {
  const QList<TUltraNodeId> rows = CommandRows(treeDownloading);
  if (rows.isEmpty())
    return;
  // Identities are read before the question, because the rows can change while it is open.
  QList<quint64> ids;
  for (TUltraNodeId node : rows)
    ids << RowId(treeDownloading, node);
  QString question;
  if (ids.size() == 1) {
    const TUltraMultiDownloadItem *job = downloads_.JobOf(ids.first());
    // A single job's title replaces "%s" in the question; a job that has already gone gives an
    // empty title.
    question = Text(QStringLiteral("PromptDeleteDirectlyDownloadingSong"))
                   .replace(QStringLiteral("%s"), job ? job->Title : QString());
  } else {
    question = Text(QStringLiteral("PromptDeleteSongDownloadingSongsDirectly"));
  }
  if (TDialogService::Instance().MessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
    return;
  // The question may have been open for a while: every job is looked up again, and one
  // that finished or was removed meanwhile is skipped.
  TUltraBusyCursor busy(ids.size() > 1);
  // Waiting Starts are dropped so that no slice touches a job being deleted.
  StopStarting(ids);
  for (qsizetype i = ids.size() - 1; i >= 0; --i)
    DeleteJob(ids[i]);
  // The selection is cleared and the rows renewed, so that no deleted job's row stays chosen.
  if (treeDownloading)
    treeDownloading->clearSelection();
  RefreshJobs();
  // A delete changes the job list only; it is written in the background, as after an add.
  downloads_.SaveJobList();
}

// Does nothing for a row whose job has gone.
void TfmDownloadCenter::DownloadingDoubleClicked(TUltraNodeId node) {
  const TUltraMultiDownloadItem *job =
      treeDownloading ? downloads_.JobOf(RowId(treeDownloading, node)) : nullptr;
  if (!job)
    return;
  // The clicked row becomes the focus, so it is the one acted on when nothing is selected.
  treeDownloading->SetFocusedNode(node);
  // Requiring, downloading and paused jobs lead to the delete question; jobs in any other state
  // are queued for Start.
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
  // Needs a selection; the focused row alone plays nothing.
  if (!treeDownloaded || treeDownloaded->SelectedCount() == 0)
    return;
  TUltraBusyCursor busy(true);
  int first = -1;
  for (TUltraNodeId node : treeDownloaded->GetSelectedNodes())
    if (const TVynLocalDownItemObject *entry = EntryOf(RowId(treeDownloaded, node))) {
      // A negative index means the entry was not added. The first index that is not negative is
      // played once the queue has been saved.
      const int index = services_.QueueCommands().AddDownloadedItem(entry->DownloadItem());
      if (first < 0 && index >= 0)
        first = index;
    }
  services_.SaveQueue();
  if (first >= 0)
    services_.QueueCommands().PlayIndex(first);
}

void TfmDownloadCenter::actDeleteDownloadedItemExecute() {
  if (!treeDownloaded || treeDownloaded->SelectedCount() == 0)
    return;
  // Identities are read before the question, because the rows can change while it is open.
  QList<quint64> ids;
  for (TUltraNodeId node : treeDownloaded->GetSelectedNodes())
    ids << RowId(treeDownloaded, node);
  const bool confirmed =
      TDialogService::Instance().MessageDlg(Text(QStringLiteral("PromptDeleteDirectlyDownloadedSongs")),
                                            TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes;
  // The selection is cleared whatever the answer; on Cancel, ShowNode brings the rows back in
  // step.
  treeDownloaded->clearSelection();
  if (!confirmed) {
    ShowNode();
    return;
  }
  // The question may have been open for a while: every entry is looked up again. The
  // deletes run from the last row up, in slices, and the list shrinks as they go
  // (CatalogChanged); a file that cannot go to the trash stays, and so does its entry.
  QList<TVynLocalDownItemObject *> entries;
  // Collected from the last selected row up. Entries that went meanwhile are skipped, and with
  // none left the rows are simply renewed.
  for (qsizetype i = ids.size() - 1; i >= 0; --i)
    if (TVynLocalDownItemObject *entry = EntryOf(ids[i]))
      entries << entry;
  if (entries.isEmpty())
    ShowNode();
  else
    downloads_.DeleteFinished(entries);
}

void TfmDownloadCenter::actReSearchDownloadedItemExecute() {
  // Needs the focused entry and a record with a search keyword; without them nothing happens.
  TVynLocalDownItemObject *entry = FocusedEntry();
  const TVynSongDownloadItemExData *data = entry ? TZydDownloads::ExDataOf(entry->DownloadItem()) : nullptr;
  if (!data || data->SongData()->SearchKeyText.isEmpty())
    return;
  // The identity is taken before AskSearch, because that call runs other code that may drop the
  // entry.
  const quint64 id = EntryId(entry);
  // The old song goes only once the new search runs, and to the trash: it is the user's.
  if (!search_.AskSearch(data->SongData()->SearchKeyText))
    return;
  // Without settings the old song is deleted too; only a false DeleteSongWhenReDownload keeps it.
  const TVynMediaSettings *settings = Settings();
  if (settings && !settings->DownloadSet->DeleteSongWhenReDownload)
    return;
  // Starting the search ran other code: the entry is looked up again.
  entry = EntryOf(id);
  if (!entry)
    return;
  // The queue's entries of that file are removed only when the file still exists.
  if (QFileInfo::exists(entry->DownloadItem()->GetFinalFileName()))
    services_.QueueCommands().RemoveByFileName(entry->DownloadItem()->GetFinalFileName());
  // As the list's own delete: a file that cannot go to the trash stays, and so does its
  // entry; a kill after it brings nothing of the song back.
  downloads_.DeleteFinished({entry});
}

// Shows the focused entry's file; without one, opens the configured download folder.
void TfmDownloadCenter::actOpenTargetFolderExecute() {
  const TVynLocalDownItemObject *entry = FocusedEntry();
  if (entry) {
    UltraShowInExplorerOrSay(entry->DownloadItem()->GetFinalFileName());
    return;
  }
  if (const TVynMediaSettings *settings = Settings())
    UltraExploreFolderOrSay(settings->DownloadSet->DownloadTargetFolder);
}

// Nothing happens without a focused entry.
void TfmDownloadCenter::actLocateDownloadedDiskExecute() {
  const TVynLocalDownItemObject *entry = FocusedEntry();
  if (entry)
    UltraShowInExplorerOrSay(entry->DownloadItem()->GetFinalFileName());
}

void TfmDownloadCenter::actCreateMySongExecute() {
  // The song is the chosen row's, and its file must be there: else the user is told why
  // nothing is made.
  TVynLocalDownItemObject *entry = FocusedEntry();
  if (!entry) {
    TDialogService::Instance().MessageDlg(Text(QStringLiteral("Prompt_ChooseSongForMySong")),
                                          TMsgDlgType::mtInformation, mbOK);
    return;
  }
  TUltraMultiDownloadItem *job = entry->DownloadItem();
  if (!QFileInfo::exists(job->GetFinalFileName())) {
    UltraSayNotShown(job->GetFinalFileName());
    return;
  }
  // The library song is made once and kept on the job. Without a host nothing reaches the
  // recorder.
  if (!job->MediaItem)
    job->MediaItem = downloads_.AddToLibrary(job);
  if (job->MediaItem && Host)
    Host->SendToRecorder(job->MediaItem);
}

void TfmDownloadCenter::UpdateListCommands() {
  if (!treeDownloading || !treeDownloaded)
    return;
  // Run at every change of a list: whether a row is chosen, not which (a walk of every chosen
  // row would cost a whole list at each finish while every row is chosen).
  const bool jobs = treeDownloading->selectionModel()->hasSelection() ||
                    treeDownloading->FocusedNode() != 0;
  for (QAction *action :
       {actResumeDownloadingSong, actPauseDownloadingSong, actDeleteDownloadingSong})
    action->setEnabled(jobs);
  const bool songs = treeDownloaded->selectionModel()->hasSelection();
  for (QAction *action : {actPlayDownloadSongs, actDeleteDownloadedItem})
    action->setEnabled(songs);
}

void TfmDownloadCenter::DownloadedMenuPopup() {
  const TVynLocalDownItemObject *entry = FocusedEntry();
  const TVynSongDownloadItemExData *data = entry ? TZydDownloads::ExDataOf(entry->DownloadItem()) : nullptr;
  // Only accompaniments offer "create my song"; the menu's aboutToHide shows the action again for
  // the tool strip.
  actCreateMySong->setVisible(data && data->SongData()->MediaType == mctAccompaniment);
}

// The songs of the selected rows come through AddToLibrary; entries that went and files that are
// missing are skipped.
bool TfmDownloadCenter::CollectSelectedSongs(QList<void *> &songs) {
  bool appended = false;
  if (!treeDownloaded)
    return false;
  for (TUltraNodeId node : treeDownloaded->GetSelectedNodes()) {
    TVynLocalDownItemObject *entry = EntryOf(RowId(treeDownloaded, node));
    if (!entry || !QFileInfo::exists(entry->DownloadItem()->GetFinalFileName()))
      continue;
    void *song = downloads_.AddToLibrary(entry->DownloadItem());
    // A song already in the list, from this walk or from before, is not added twice; only new ones
    // make the result true.
    if (song && !songs.contains(song)) {
      songs.append(song);
      appended = true;
    }
  }
  return appended;
}
