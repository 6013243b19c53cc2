/*
 * Shows the play queue as a sortable list with a toolbar above it and a lyric pane beside it, and
 * turns the user's clicks and menu choices into queue and kernel commands. The virtual tree stores
 * no row data. Its callbacks ask CellText, CellImage, CellHint and CellFont by row index into the
 * queue's items, and each node keeps only its entry's serial, which sorting uses to map rows back
 * to entries. Signals from TZydServices drive RefreshList, RepaintList, the Play/Pause buttons and
 * the IVynPlayCenterHost calls for status, position, title and library updates. When no host is
 * given, a TVynPlayCenterHost is owned instead; it keeps only the position text and forwards
 * rating and play statistics to the library. The constructor's build steps must run in their
 * order, because the menus add actions and connect to the tree's selection model, so both must
 * already exist.
 */
#include "shell/nowplaying/PlayCenter.h"

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/ImageList.h"
#include "Components/EasySystem/Controls/UltraFileManager.h"
#include "Components/EasySystem/Controls/UltraNotifier.h"
#include "Components/EasySystem/Controls/UltraSkinTreeAdapter.h"
#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/EasySystem/Controls/UltraWindowTexts.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "app/ZydDownloads.h"
#include "app/ZydQueue.h"
#include "app/ZydServices.h"
#include "browser/LocalGlobalResource.h"
#include "browser/LocalManLoader.h"
#include "browser/LocalManager.h"
#include "browser/MediaCenterResource.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynSongItem.h"
#include "library/VynSongsManager.h"
#include "online/search/VynSongSearchCaches.h"
#include "online/search/VynSongSearchSongLinksGroupItem.h"
#include "playback/UltraDownloadCaches.h"
#include "playback/VynPlayCenter.h"
#include "playback/VynSimplePlaylistManager.h"
#include "shell/common/GlobalResource.h"
#include "shell/common/LibrarySong.h"
#include "shell/common/VynListPictures.h"
#include "shell/common/VynMediaFunctionEx.h"
#include "shell/common/VynWebWindows.h"

#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// Width in pixels and alignment of one playlist column; kColumns holds one per column, indexed by
// column number as passed to SetColumns.
struct TColumnSpec {
  int Width;
  Qt::Alignment Alignment;
};
// Left-aligned and vertically centred, the alignment of every column except index 3, which is
// centred.
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
// Sized by kColumnCount, so an extra initializer fails to compile and a missing one is
// zero-filled: width 0 and no alignment flags.
const TColumnSpec kColumns[TfmPlayCenter::kColumnCount] = {
    {160, kLeft}, {60, kLeft}, {100, kLeft}, {40, Qt::AlignCenter}, {40, kLeft}, {40, kLeft},
    {120, kLeft}, {80, kLeft}, {90, kLeft},  {120, kLeft},          {80, kLeft}, {200, kLeft},
    {200, kLeft}, {80, kLeft}, {200, kLeft}, {200, kLeft},          {500, kLeft}};

// The text colour of rows whose file is missing, set in CellFont.
constexpr QRgb kSilver = qRgb(192, 192, 192);

// Two decimals with no percent sign, for example 37.5 gives "37.50".
QString Percent(double value) {
  return QString::number(value, 'f', 2);
}

// The default locale's long date and long time, joined by one space.
QString LocalDateTime(const QDateTime &value) {
  const QLocale locale;
  return locale.toString(value.date(), QLocale::LongFormat) + QLatin1Char(' ') +
         locale.toString(value.time(), QLocale::LongFormat);
}

// "mm:ss", with "hh:" in front from one hour on; empty when not positive.
QString LengthText(qint64 milliseconds) {
  // Zero and negative durations give an empty cell rather than "00:00".
  if (milliseconds <= 0)
    return {};
  // Rounds to whole seconds first. For example, 3725400 ms becomes 3725 s, which gives minutes 62
  // % 60 = 2 and seconds 5, so "02:05". Because 3725 s is at least 3600, the hours 3725 / 3600 = 1
  // are prefixed, giving "01:02:05". As another case, 59500 ms rounds to 60 s and gives "01:00".
  const qint64 seconds = qRound64(double(milliseconds) / 1000.0);
  const QString minutesSeconds = QStringLiteral("%1:%2")
                                     .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                     .arg(seconds % 60, 2, 10, QLatin1Char('0'));
  if (seconds < 3600)
    return minutesSeconds;
  return QStringLiteral("%1:").arg(seconds / 3600, 2, 10, QLatin1Char('0')) + minutesSeconds;
}

// Divides by 2^20, so 5242880 bytes gives "5.00M". Zero bytes give "0.00M".
QString MegabytesText(qint64 bytes) {
  return QString::number(double(bytes) / 1048576.0, 'f', 2) + QLatin1Char('M');
}

// The type text of a link group's hint line.
QString GroupTypeText(TVynSongType type) {
  // Any other song type gives an empty string, which leaves a blank field in the hint line.
  switch (type) {
  case mafMP3:
    return QStringLiteral("MP3");
  case mafWMA:
    return QStringLiteral("WMA");
  case mafRM:
    return QStringLiteral("RM");
  case mafSWF:
    return QStringLiteral("SWF");
  default:
    return {};
  }
}

// Up to and including 1 MiB the size is shown in K, so 1048576 gives "1024.00K"; one byte more
// gives "1.00M".
QString GroupSizeText(qint64 bytes) {
  if (bytes <= 1048576)
    return QString::number(double(bytes) / 1024.0, 'f', 2) + QLatin1Char('K');
  return MegabytesText(bytes);
}

// Null when the global resource does not exist; every caller checks for that.
TVynLocalSettings *LocalSettings() {
  return fmGlobalResource ? &fmGlobalResource->LocalSettings() : nullptr;
}

} // namespace

// ---- The host without a main window ----------------------------------------------------

TVynPlayCenterHost::TVynPlayCenterHost(TfmLocalManLoader *library) : Library(library) {}
TVynPlayCenterHost::~TVynPlayCenterHost() = default;

// Status text is dropped by this host.
void TVynPlayCenterHost::ShowStatusText(const QString &) {}

// Only pushes the saved play volume to the kernel. A std::exception from that call is traced and
// not passed on, so showing a song never fails on it.
void TVynPlayCenterHost::ShowPlayingSong(TVynSimplePlaylistManager &queue) {
  if (TVynLocalSettings *settings = LocalSettings()) {
    try {
      queue.PlayCore()->DefaultInterface()->SetVolume(settings->PlaySet->PlayVolume);
    } catch (const std::exception &error) {
      DebugTrace(QStringLiteral("now playing: no kernel for the volume: ") +
                 QString::fromUtf8(error.what()));
    }
  }
}

// Stores "position | duration", each part formatted by the queue; ClearPlayingSong empties it
// again.
void TVynPlayCenterHost::ShowPosition(TVynSimplePlaylistManager &queue) {
  TVynPlayCenter &core = *queue.PlayCore();
  PositionText = queue.FormatPlayTime(core.GetPosition()) + QStringLiteral(" | ") +
                 queue.FormatPlayTime(core.GetDuration());
}

void TVynPlayCenterHost::ClearPlayingSong() {
  PositionText.clear();
}

void TVynPlayCenterHost::UpdateTitle() {}
void TVynPlayCenterHost::ShowPlayCenterView() {}
void TVynPlayCenterHost::ShowWebBrowserView() {}
void TVynPlayCenterHost::NotifyLyricViewable() {}

// Created on the first call and kept in webSearch_, so later calls return the same object.
// SearchEntryLyric swaps its OnOpenUrl for one search and puts this browser handler back
// afterwards.
IVynMediaFunctionEx *TVynPlayCenterHost::SongWebSearch() {
  // Its pages open in the browser, when one is installed.
  if (!webSearch_) {
    webSearch_ = std::make_unique<TVynMediaFunctionEx>();
    webSearch_->OnOpenUrl = [](IVynMediaFunctionEx *, const QString &url, const QString &) {
      if (IVynShellWebBrowser *browser = VynShellWebBrowserService())
        browser->VisitNewPage(url, QString());
    };
  }
  return webSearch_.get();
}

void TVynPlayCenterHost::ShowVideo(bool) {}

// Delegates to FindOrAddLibrarySong with this host's library.
TVynSongItem *TVynPlayCenterHost::AddFileToLibrary(const QString &fileName, int mediaKind) {
  return FindOrAddLibrarySong(Library, fileName, mediaKind);
}

void TVynPlayCenterHost::SearchKeyword(const QString &) {}

// Ignored when there is no library or no song.
void TVynPlayCenterHost::RecordSongPlayed(TVynSongItem *song) {
  if (Library && song)
    Library->SongsManager()->RecordSongPlayed(song);
}

// The song is not checked here; both callers in this class pass a library song they have already
// found non-null.
void TVynPlayCenterHost::SetSongRate(TVynSongItem *song, int rate) {
  if (Library)
    Library->SongsManager()->SetSongRate(song, rate);
}

// ---- Creation -----------------------------------------------------------------------------

TfmPlayCenter::TfmPlayCenter(TZydServices &services, TfmLocalManLoader *library,
                             IVynPlayCenterHost *host, QWidget *parent)
    : QWidget(parent), services_(services), library_(library), queue_(&services.Queue()) {
  // The object name is also the key of this widget's text store (lang_).
  setObjectName(QStringLiteral("fmPlayCenter"));
  // Without a host the widget owns a TVynPlayCenterHost on the same library. From here on host_ is
  // never null, and ownHost_ keeps the fallback alive as long as the widget.
  if (!host) {
    ownHost_ = std::make_unique<TVynPlayCenterHost>(library);
    host = ownHost_.get();
  }
  host_ = host;
  // Text() looks every caption and hint key up in this store.
  lang_ = UltraNewTextStore(QStringLiteral("fmPlayCenter"), this);

  // 1. The queue takes its library songs from the loader's library.
  if (library_)
    queue_->MediaManager.Bind(library_->MediaManager());
  // The order matters: BuildMenus adds actions made by the earlier steps and connects to
  // treePlaylist's selection model, so BuildFrame and the action builders must run first.
  BuildFrame();
  BuildActions();
  BuildEditing();
  BuildMenus();
  // 2. The events.
  HookServices();
  // 3. Shuffle off, repeat on.
  actSetShuffle->setChecked(false);
  actSetRepeat->setChecked(true);
  try {
    // The kernel is given the same defaults as the check marks, so the two agree before
    // ApplySettings runs.
    queue_->PlayCore()->DefaultInterface()->SetShuffled(false);
    queue_->PlayCore()->DefaultInterface()->SetRepeated(true);
  } catch (const std::exception &error) {
    // The flags are pushed again by ApplySettings.
    DebugTrace(QStringLiteral("now playing: no kernel for shuffle and repeat: ") +
               QString::fromUtf8(error.what()));
  }
  // 4. The pictures, an empty list, the headers; 5. the sort.
  HookSort();
  // Loads the pictures whose indexes (imSearchLyric, imRating0 and so on) CellImage returns.
  LoadImages();
  // The list starts empty; the first RefreshList sets the real row count from the queue.
  treePlaylist->SetRootNodeCount(0);
  lblCount->clear();
  UpdateCommands();
  // ApplyTexts fills in the column titles and the order menu from this widget's text store.
  UltraBindTexts(lang_, this, [this] { ApplyTexts(); });
  // Registers the tree as the play-queue song source, so shared code can find the control that
  // lists the queue.
  if (fmGlobalResource)
    fmGlobalResource->SetSongSourceControl(TVynSongSource::PlayQueue, treePlaylist);
}

TfmPlayCenter::~TfmPlayCenter() {
  // The tree goes with the widgets; the services' signals disconnect by themselves.
  treePlaylist->OnInitNode = nullptr;
}

QString TfmPlayCenter::Text(const QString &key) const {
  return lang_->GetText(key);
}

void TfmPlayCenter::BuildFrame() {
  // The frame is a toolbar row (title label, stretch, rating and functions buttons, row count)
  // above a splitter that holds the list panel and the lyric panel.
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto *toolbar = new QWidget(this);
  toolbar->setObjectName(QStringLiteral("pnlToolbar"));
  auto *bar = new QHBoxLayout(toolbar);
  bar->setContentsMargins(6, 2, 6, 2);
  sLabel1 = new QLabel(toolbar);
  sLabel1->setObjectName(QStringLiteral("sLabel1"));
  // The title label is bold and grey.
  QFont bold = sLabel1->font();
  bold.setBold(true);
  sLabel1->setFont(bold);
  sLabel1->setStyleSheet(QStringLiteral("color: grey"));
  bar->addWidget(sLabel1);
  bar->addStretch(1);
  lblCount = new QLabel(toolbar);
  lblCount->setObjectName(QStringLiteral("lblCount"));
  btnRating = new QToolButton(toolbar);
  btnRating->setObjectName(QStringLiteral("btnRating"));
  btnFunctions = new QToolButton(toolbar);
  btnFunctions->setObjectName(QStringLiteral("btnFunctions"));
  bar->addWidget(btnRating);
  bar->addWidget(btnFunctions);
  bar->addWidget(lblCount);
  layout->addWidget(toolbar);

  splLyric = new QSplitter(Qt::Horizontal, this);
  splLyric->setObjectName(QStringLiteral("splLyric"));
  pnlList = new QWidget(splLyric);
  pnlList->setObjectName(QStringLiteral("pnlList"));
  auto *listLayout = new QVBoxLayout(pnlList);
  listLayout->setContentsMargins(0, 0, 0, 0);
  treePlaylist = new TUltraVirtualTree(pnlList);
  treePlaylist->setObjectName(QStringLiteral("treePlaylist"));
  listLayout->addWidget(treePlaylist);
  pnlLyric = new QWidget(splLyric);
  pnlLyric->setObjectName(QStringLiteral("pnlLyric"));
  auto *lyricLayout = new QVBoxLayout(pnlLyric);
  lyricLayout->setContentsMargins(0, 0, 0, 0);
  // The header strip: the pane's title and the button that hides the pane.
  auto *lyricStrip = new QWidget(pnlLyric);
  lyricStrip->setObjectName(QStringLiteral("pnlLyricHeader"));
  auto *stripLayout = new QHBoxLayout(lyricStrip);
  stripLayout->setContentsMargins(4, 0, 0, 0);
  auto *lyricHeader = new QLabel(lyricStrip);
  lyricHeader->setObjectName(QStringLiteral("lblLyricHeader"));
  stripLayout->addWidget(lyricHeader, 1);
  btnHideLyricPanel = new QToolButton(lyricStrip);
  btnHideLyricPanel->setObjectName(QStringLiteral("btnHideLyricPanel"));
  btnHideLyricPanel->setAutoRaise(true);
  btnHideLyricPanel->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  // The close button triggers the action, so hiding always goes through actHideLyricPanelExecute:
  // the page stops, the pane hides and the notice shows.
  connect(btnHideLyricPanel, &QToolButton::clicked, this, [this] { actHideLyricPanel->trigger(); });
  stripLayout->addWidget(btnHideLyricPanel);
  lyricLayout->addWidget(lyricStrip);
  lblLyricNote = new QLabel(pnlLyric);
  lblLyricNote->setObjectName(QStringLiteral("lblLyricNote"));
  lblLyricNote->setTextFormat(Qt::PlainText); // a title, a name or an address, as it stands
  lblLyricNote->setWordWrap(true);
  // The note stays hidden until ShowLyricPage needs it for a missing site or a missing web pane.
  lblLyricNote->hide();
  lyricLayout->addWidget(lblLyricNote);
  // The stretch must remain the layout's last item, because ShowLyricPage removes the last item
  // when it first adds the web pane.
  lyricLayout->addStretch(1);
  splLyric->addWidget(pnlList);
  splLyric->addWidget(pnlLyric);
  // Only the list panel grows and shrinks with the splitter; the lyric pane keeps its width.
  splLyric->setStretchFactor(0, 1);
  splLyric->setSizes({600, kLyricPanelWidth});
  layout->addWidget(splLyric, 1);

  // Every column starts with an empty title; ApplyTexts sets the titles from the text store.
  QList<TUltraTreeColumn> columns;
  for (const TColumnSpec &spec : kColumns)
    columns.append({QString(), spec.Width, spec.Alignment});
  treePlaylist->SetColumns(columns);
  treePlaylist->SetMultiSelect(true);
  // These are exactly the columns that CellClicked acts on.
  treePlaylist->SetHandColumns({colLyric, colRing, colPlay, colPlayOther, colRating});
  treePlaylist->SetDragSourceKind(dskPlayQueue);
  // Each tree callback turns the node into its row index and answers from the queue entry at that
  // row, so a row always shows whatever entry now sits at its index.
  treePlaylist->OnGetText = [this](TUltraVirtualTree *tree, TUltraNodeId node, int column) {
    return CellText(tree->GetIndex(node), column);
  };
  treePlaylist->OnGetImageIndex = [this](TUltraVirtualTree *tree, TUltraNodeId node, int column) {
    return CellImage(tree->GetIndex(node), column);
  };
  treePlaylist->OnGetHint = [this](TUltraVirtualTree *tree, TUltraNodeId node, int column) {
    return CellHint(tree->GetIndex(node), column);
  };
  treePlaylist->OnPaintText = [this](TUltraVirtualTree *tree, TUltraNodeId node, int, QFont &font,
                                     QColor &color) {
    CellFont(tree->GetIndex(node), font, color);
  };
  // Each node stores its entry's Serial, or 0 when the row has no entry. Sorting maps nodes back
  // to entries through this value, because row indexes change while a sort runs.
  treePlaylist->OnInitNode = [this](TUltraVirtualTree *tree, TUltraNodeId, TUltraNodeId node) {
    const TVynSimplePlaylistItem *entry = EntryOfRow(tree->GetIndex(node));
    tree->SetNodeData(node, entry ? qint64(entry->Serial()) : 0);
  };
  // A double click stops the queue and plays the focused row.
  connect(treePlaylist, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex &) { actPlaySelSongExecute(); });
  // A single click passes the row and column to CellClicked, which handles only the icon columns
  // and the rating column.
  connect(treePlaylist, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
    CellClicked(treePlaylist->GetIndex(treePlaylist->NodeOf(index)), index.column());
  });
}

void TfmPlayCenter::BuildActions() {
  // Makes a QAction owned by this widget, names it, and connects its triggered signal to the given
  // member handler.
  auto make = [this](QAction *&action, const char *name, void (TfmPlayCenter::*handler)()) {
    action = new QAction(this);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  };
  make(actPlay, "actPlay", &TfmPlayCenter::actPlayExecute);
  make(actPause, "actPause", &TfmPlayCenter::actPauseExecute);
  // qOverload<> picks the overload of actStopExecute that takes no arguments.
  make(actStop, "actStop", qOverload<>(&TfmPlayCenter::actStopExecute));
  make(actPrev, "actPrev", &TfmPlayCenter::actPrevExecute);
  make(actNext, "actNext", &TfmPlayCenter::actNextExecute);
  make(actPlaySelSong, "actPlaySelSong", &TfmPlayCenter::actPlaySelSongExecute);
  make(actSetShuffle, "actSetShuffle", &TfmPlayCenter::actSetShuffleExecute);
  make(actSetRepeat, "actSetRepeat", &TfmPlayCenter::actSetRepeatExecute);
  make(actSearchLyric, "actSearchLyric", &TfmPlayCenter::actSearchLyricExecute);
  make(actSetSongRing, "actSetSongRing", &TfmPlayCenter::actSetSongRingExecute);
  make(actSearchPlayNowLyric, "actSearchPlayNowLyric",
       &TfmPlayCenter::actSearchPlayNowLyricExecute);
  make(actSetPlayingSongRing, "actSetPlayingSongRing",
       &TfmPlayCenter::actSetPlayingSongRingExecute);
  make(actDeletePlayNowSong, "actDeletePlayNowSong", &TfmPlayCenter::actDeletePlayNowSongExecute);
  make(actPlayNextLinkItem, "actPlayNextLinkItem", &TfmPlayCenter::actPlayNextLinkItemExecute);
  make(actPlayPlayingNextLinkItem, "actPlayPlayingNextLinkItem",
       &TfmPlayCenter::actPlayPlayingNextLinkItemExecute);
  make(actLocateDisk, "actLocateDisk", &TfmPlayCenter::actLocateDiskExecute);
  make(actSelectAll, "actSelectAll", &TfmPlayCenter::actSelectAllExecute);
  make(actShowLyricPanel, "actShowLyricPanel", &TfmPlayCenter::actShowLyricPanelExecute);
  make(actHideLyricPanel, "actHideLyricPanel", &TfmPlayCenter::actHideLyricPanelExecute);
  // Auto-check switches: the check mark changes before the handler runs.
  actSetShuffle->setCheckable(true);
  actSetRepeat->setCheckable(true);
  // Stop is never shown; Play and Pause take turns in one place instead.
  actStop->setVisible(false);
  // The view starts showing Play and hiding Pause.
  SetPlayButtons(false);
}

void TfmPlayCenter::BuildMenus() {
  // One menu serves both as the tree's context menu and as the popup of the functions button.
  pmPlaylist = new QMenu(this);
  pmPlaylist->setObjectName(QStringLiteral("pmPlaylist"));
  siSongRating = new QMenu(pmPlaylist);
  siSongRating->setObjectName(QStringLiteral("siSongRating"));
  siOrder = new QMenu(pmPlaylist);
  siOrder->setObjectName(QStringLiteral("siOrder"));
  // A separate rating popup, opened from the rating button and from a click in the rating column.
  pmRating = new QMenu(this);
  pmRating->setObjectName(QStringLiteral("pmRating"));
  // The submenu of commands that add songs to the queue.
  N1 = new QMenu(pmPlaylist);
  N1->setObjectName(QStringLiteral("N1"));
  N1->addAction(actAddAllDownloaded);
  N1->addSeparator();
  N1->addAction(actAddLocalSongs);
  N1->addAction(actAddLocalFolderSongs);
  pmPlaylist->addMenu(N1);
  pmPlaylist->addAction(actSaveNowPlayingsAsNewPlaylist);
  pmPlaylist->addAction(actShowLyricPanel);
  pmPlaylist->addAction(actHideLyricPanel);
  pmPlaylist->addSeparator();
  pmPlaylist->addAction(actSearchLyric);
  pmPlaylist->addAction(actSetSongRing);
  pmPlaylist->addSeparator();
  for (QAction *action : {actPlay, actStop, actPause, actPrev, actNext})
    pmPlaylist->addAction(action);
  pmPlaylist->addSeparator();
  pmPlaylist->addMenu(siSongRating);
  pmPlaylist->addAction(actPlayNextLinkItem);
  pmPlaylist->addAction(actReCacheSong);
  pmPlaylist->addAction(actReSearchSong);
  pmPlaylist->addMenu(siOrder);
  pmPlaylist->addSeparator();
  pmPlaylist->addAction(actSetRepeat);
  pmPlaylist->addAction(actSetShuffle);
  pmPlaylist->addSeparator();
  pmPlaylist->addAction(actLocateDisk);
  pmPlaylist->addAction(actMoveUp);
  pmPlaylist->addAction(actMoveDown);
  pmPlaylist->addSeparator();
  pmPlaylist->addAction(actShowProperties);
  pmPlaylist->addSeparator();
  for (QAction *action :
       {actDeleteSong, actDeletePlaylistOnlineSongs, actDeleteSongFile, actClearPlaylist})
    pmPlaylist->addAction(action);
  treePlaylist->setContextMenuPolicy(Qt::CustomContextMenu);
  // Command states are computed again when the menu opens and whenever the selection or the
  // current row changes.
  connect(pmPlaylist, &QMenu::aboutToShow, this, &TfmPlayCenter::UpdateCommands);
  connect(treePlaylist->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TfmPlayCenter::UpdateCommands);
  connect(treePlaylist->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TfmPlayCenter::UpdateCommands);
  // The request position is in viewport coordinates, so it is mapped from the viewport, not from
  // the tree.
  connect(treePlaylist, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
    pmPlaylist->popup(treePlaylist->viewport()->mapToGlobal(pos));
  });
  connect(btnFunctions, &QToolButton::clicked, this, [this] {
    pmPlaylist->popup(btnFunctions->mapToGlobal(QPoint(0, btnFunctions->height())));
  });
  // The rating popup opens only when at least one row is selected, since RatingClicked rates the
  // selection.
  connect(btnRating, &QToolButton::clicked, this, [this] {
    if (treePlaylist->SelectedCount() > 0)
      pmRating->popup(btnRating->mapToGlobal(QPoint(0, btnRating->height())));
  });
  // Both rating menus send their item to RatingClicked, which reads the item's data as the rate
  // halved.
  if (TfmLocalGlobalResource *texts = LocalGlobalResource()) {
    const auto onRate = [this](QAction *item) { RatingClicked(item); };
    texts->BuildRatingMenu(siSongRating, 1, false, onRate);
    texts->BuildRatingMenu(pmRating, 3, true, onRate);
  }
}

void TfmPlayCenter::LoadImages() {
  // The nine pictures of the list, by index; a missing one leaves its place empty, so the
  // indexes keep their meaning.
  images_ = VynListPictures({"SearchLyric.bmp", "SongRing.bmp", "SearchResult_TryPlayButton.bmp",
                             "PlayNextLinkItemButton.bmp"});
  // The rating pictures follow the four list pictures in order, so rating image n sits at
  // imRating0 + n.
  if (TfmLocalGlobalResource *texts = LocalGlobalResource())
    for (int i = 0; i < texts->ilRating.Count(); ++i)
      images_.append(QPixmap::fromImage(texts->ilRating.Image(i)));
  // Song-type icons for the title column come from formatIcons_ through formatImages_.
  formatImages_.SetImageList(&formatIcons_);
  treePlaylist->SetImages(images_);
}

void TfmPlayCenter::ApplyTexts() {
  // The "PlaylistHeader" text holds every column title, separated by newlines.
  const QStringList headers = Text(QStringLiteral("PlaylistHeader")).split(QLatin1Char('\n'));
  // Without the global resource, titles are set only when there is exactly one per column;
  // otherwise the columns keep their current titles.
  if (fmGlobalResource)
    fmGlobalResource->SetTreeColumnTitles(treePlaylist, headers);
  else if (headers.size() == kColumnCount)
    for (int column = 0; column < kColumnCount; ++column)
      treePlaylist->SetColumnText(column, headers[column]);
  // Each item of the order menu carries its column index as data, and SortByColumn receives it.
  if (fmGlobalResource)
    fmGlobalResource->FillColumnMenu(siOrder, treePlaylist, 2,
                                     [this](QAction *item) { SortByColumn(item->data().toInt()); });
  // UpdateCommands reads the queue, so it runs only when there is one.
  if (queue_)
    UpdateCommands();
}

void TfmPlayCenter::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Resizing the list panel one pixel wider after the base handling sends it a resize event.
  pnlList->resize(pnlList->width() + 1, pnlList->height());
}

// ---- Sorting --------------------------------------------------------------------------

TVynSimplePlaylistItem *TfmPlayCenter::EntryOfSerial(quint64 serial) const {
  // Linear search through the queue. The rating comparison calls this twice per compare, so a sort
  // costs rows times comparisons.
  const TVynSimplePlaylistItem &items = *queue_->Items();
  for (int i = 0; i < items.Count(); ++i)
    if (items.GetItem(i)->Serial() == serial)
      return items.GetItem(i);
  // Null when no queue entry has the serial, for example once the entry has left the queue.
  return nullptr;
}

void TfmPlayCenter::HookSort() {
  // Without the global resource there is no adapter, and SortByColumn does nothing.
  if (!fmGlobalResource)
    return;
  sortAdapter_ = fmGlobalResource->CreateTreeAdapter(
      treePlaylist, nullptr,
      [this](TUltraSkinTreeAdapter *) {
        const TVynSimplePlaylistItem *entry = queue_->PlayingItem();
        // Read as (playing and an entry) ? serial : 0, so 0 means there is no playing entry to
        // follow.
        sortPlaying_ = queue_->Playing() && entry ? entry->Serial() : 0;
      },
      [this](TUltraSkinTreeAdapter *) {
        if (sortPlaying_)
          if (TVynSimplePlaylistItem *entry = EntryOfSerial(sortPlaying_))
            queue_->SetPlayingIndex(queue_->Items()->IndexOf(entry));
        sortPlaying_ = 0;
        RefreshList();
        services_.SaveQueue();
      },
      [this](TUltraSkinTreeAdapter *, TUltraNodeId node) {
        // The queue takes the rows' order entry by entry.
        if (TVynSimplePlaylistItem *entry = EntryOfSerial(quint64(treePlaylist->GetNodeData(node))))
          queue_->Items()->PutItem(treePlaylist->GetIndex(node), entry);
      });
  sortAdapter_->SortDoInit = true;
  // The rating column sorts by rate (6 for an entry without a library song).
  sortAdapter_->OnCompareNodes = [this](TUltraSkinTreeAdapter *, TUltraNodeId node1,
                                        TUltraNodeId node2, int column, TUltraSortDirection,
                                        int &result) {
    // For any other column, returning false leaves the comparison to the adapter.
    if (column != colRating)
      return false;
    const auto rate = [this](TUltraNodeId node) {
      const TVynSimplePlaylistItem *entry = EntryOfSerial(quint64(treePlaylist->GetNodeData(node)));
      const TVynSongItem *song = entry ? entry->LibrarySong() : nullptr;
      // A row whose entry has no library song counts as rate 6. For example, rates 4 and 6 give a
      // result of -2, so the rate-4 row sorts first in ascending order.
      return song ? song->Rate : 6;
    };
    result = rate(node1) - rate(node2);
    return true;
  };
}

void TfmPlayCenter::SortByColumn(int column) {
  if (sortAdapter_)
    sortAdapter_->SortByColumn(column);
}

// ---- Events ---------------------------------------------------------------------------

void TfmPlayCenter::HookServices() {
  // Every connection uses this widget as its context object, so Qt drops them all when the widget
  // is destroyed.
  TZydServices &services = services_;
  connect(&services, &TZydServices::PlayingChanged, this, [this](int index, bool playing) {
    RefreshList();
    SetPlayButtons(playing);
    // The time shown is the last song's until the kernel started this one (the queue names
    // an entry before it starts it, and one without a link searches for it first).
    if (const bool started = std::exchange(kernelStarted_, false); !playing || !started)
      ClearShownTime();
    // The scroll uses the index from the signal, and only when the queue has a playing entry.
    if (queue_->PlayingItem())
      treePlaylist->ScrollIntoView(treePlaylist->GetNode(0, index), false);
    ShowPlayingSong();
    host_->UpdateTitle();
  });
  connect(&services, &TZydServices::QueueChanged, this, &TfmPlayCenter::RefreshList);
  // The queue's commands, whoever gave them.
  connect(&services.QueueCommands(), &TZydQueue::Edited, this, [this](int row, bool played) {
    RefreshList();
    ScrollToRow(row);
    if (played)
      SetPlayButtons(true);
    FollowQueueState();
    // A play names its song as it starts (above); a stop leaves nothing playing.
    if (!queue_->Playing())
      host_->UpdateTitle();
  });
  connect(&services.QueueCommands(), &TZydQueue::KeywordQueued, this, [this](const QString &title) {
    Notice(TUltraText::FillText(Text(QStringLiteral("Hint_AddPlayCacheItem")), {title}));
  });
  connect(&services, &TZydServices::QueueLoaded, this, &TfmPlayCenter::RefreshList);
  // A finished download entered the queue; one that plays is shown.
  connect(&services.Downloads(), &TZydDownloads::DownloadQueued, this, [this](int, bool played) {
    RefreshList();
    if (const TUltraNodeId node = played ? treePlaylist->GetNode(0, queue_->PlayingIndex()) : 0)
      treePlaylist->ScrollIntoView(node, false);
  });
  // A search result tried from the search window entered the queue.
  connect(&services, &TZydServices::OnlineSongQueued, this, [this](int index, bool played) {
    RefreshList();
    ScrollToRow(index);
    if (played)
      SetPlayButtons(true);
  });
  // Each position change updates the host's time text and emits PositionShown.
  connect(&services, &TZydServices::PositionMoved, this, &TfmPlayCenter::ShowPosition);
  connect(&services, &TZydServices::PlayDone, this, [this] {
    ClearPlayingSong();
    // No other link until the next song starts (PlayingChanged).
    UpdateNextLinkAction(0, 0);
    // The queue goes on to its next entry after this: the title follows what it did (after
    // the last entry it plays nothing and says nothing).
    QMetaObject::invokeMethod(this, [this] { host_->UpdateTitle(); }, Qt::QueuedConnection);
  });
  connect(&services, &TZydServices::SearchStarted, this, &TfmPlayCenter::RepaintList);
  // Every find repaints the state column. The status line changes only for the playing entry while
  // its link search runs.
  connect(&services, &TZydServices::ValidSongFound, this, [this](TVynSimplePlaylistItem *entry) {
    RepaintList();
    const TVynSongSearchCacheItem *search = entry ? entry->SearchCacheItem.Get() : nullptr;
    if (queue_->Playing() && entry == queue_->PlayingItem() && search)
      ShowStatus(TUltraText::FillText(Text(QStringLiteral("PlayState_SearchCacheBuffering")),
                                      {QString::number(search->ValidCount)}) +
                 QStringLiteral(", ") + entry->Title);
  });
  connect(&services, &TZydServices::ViewChanged, this, &TfmPlayCenter::RepaintList);
  connect(&services, &TZydServices::SearchResultTaken, this, [this](TVynSimplePlaylistItem *entry) {
    Notice(TUltraText::FillText(Text(QStringLiteral("Prompt_SearchCacheDone")), {entry->Title}));
    RepaintList();
  });
  connect(&services, &TZydServices::SongDownloadDone, this, [this](TVynSimplePlaylistItem *entry) {
    if (entry)
      Notice(TUltraText::FillText(Text(QStringLiteral("Hint_SongDownloadDone")), {entry->Title}));
  });
  // The downloaded file is added to the library with the media type of the entry's first link
  // group, or as audio when the entry has no group.
  connect(&services, &TZydServices::PlayItemDownloaded, this, [this](TVynSimplePlaylistItem *entry) {
    if (!entry)
      return;
    const TVynSongSearchSongLinksGroupItem *group = entry->LinkGroups()->GetItem(0);
    const int kind = group ? int(group->LinkData()->MediaType) : int(mctAudio);
    host_->AddFileToLibrary(entry->FileName, kind);
  });
  connect(&services, &TZydServices::AfterPlay, this, &TfmPlayCenter::AfterPlay);
  connect(&services, &TZydServices::SongPlaying, this, &TfmPlayCenter::ShowPlayingSong);
  connect(&services, &TZydServices::StatusText, this,
          [this](const QString &text) { host_->ShowStatusText(text); });
  connect(&services, &TZydServices::DrmUsed, this,
          [this] { Notice(Text(QStringLiteral("Hint_DrmUsed"))); });
  connect(&services, &TZydServices::CacheStateChanged, this, &TfmPlayCenter::CacheStateChanged);
  connect(&services, &TZydServices::CacheBufferProgress, this, &TfmPlayCenter::CacheBufferProgress);
  connect(&services, &TZydServices::CacheDownloadProgress, this,
          &TfmPlayCenter::CacheDownloadProgress);
}

// The host first, then the signal, so listeners see the host already updated.
void TfmPlayCenter::ShowPlayingSong() {
  host_->ShowPlayingSong(*queue_);
  emit PlayingSongShown();
}

// timeShown_ records that a time was shown while playing, so ClearShownTime knows there is
// something to clear.
void TfmPlayCenter::ShowPosition() {
  if (queue_->Playing())
    timeShown_ = true;
  host_->ShowPosition(*queue_);
  TVynPlayCenter &core = *queue_->PlayCore();
  emit PositionShown(core.GetPosition(), core.GetDuration());
}

void TfmPlayCenter::ClearPlayingSong() {
  timeShown_ = false;
  host_->ClearPlayingSong();
  emit PlayingCleared();
}

void TfmPlayCenter::ShowStatus(const QString &text) {
  host_->ShowStatusText(text);
  emit StatusShown(text);
}

TVynSongsManager *TfmPlayCenter::LibrarySongs() const {
  return library_ ? library_->SongsManager() : nullptr;
}

// True only when the given cache is the playing entry's own cache, compared by pointer, while the
// queue plays.
bool TfmPlayCenter::IsPlayingCache(const TUltraDownloadCacheItem *item) const {
  const TVynSimplePlaylistItem *entry = queue_->PlayingItem();
  return queue_->Playing() && entry && item && entry->CacheItem.Get() == item;
}

// Each progress stream has its own stamp. A call returns true and stores the new tick only when at
// least kProgressInterval ticks have passed since the last true result; otherwise it returns false
// and keeps the stamp.
bool TfmPlayCenter::ThrottlePassed(qint64 &stamp) {
  const qint64 now = UltraTickCount();
  if (now - stamp < kProgressInterval)
    return false;
  stamp = now;
  return true;
}

// Every state change repaints the list. For the playing cache, state 1 shows the
// PromptSongCacheDoing status, and any other state shows the playing song again.
void TfmPlayCenter::CacheStateChanged(TUltraDownloadCacheItem *item) {
  RepaintList();
  if (!IsPlayingCache(item))
    return;
  if (item->State() == 1)
    ShowStatus(Text(QStringLiteral("PromptSongCacheDoing")));
  else
    ShowPlayingSong();
}

void TfmPlayCenter::CacheBufferProgress(TUltraDownloadCacheItem *item) {
  // The throttle comes first, so a dropped call does not even repaint.
  if (!ThrottlePassed(bufferStamp_))
    return;
  RepaintList();
  if (!IsPlayingCache(item))
    return;
  const qint64 target = item->WaitTarget();
  // With 262144 bytes buffered of a 1048576-byte wait target this gives 25.00; a target of 0 gives
  // 0.00 instead of dividing by zero.
  const double percent = target > 0 ? double(item->BufferedBytes) / double(target) * 100.0 : 0.0;
  ShowStatus(TUltraText::FillText(Text(QStringLiteral("PromptPlayCacheBuffering")),
                                  {Percent(percent), queue_->PlayingItem()->Title}));
}

// Download progress only repaints the list, with its own throttle stamp, separate from buffering.
void TfmPlayCenter::CacheDownloadProgress(TUltraDownloadCacheItem *) {
  if (ThrottlePassed(downloadStamp_))
    RepaintList();
}

void TfmPlayCenter::AfterPlay() {
  kernelStarted_ = true; // the queue's PlayingChanged follows
  TVynSimplePlaylistItem *entry = queue_->PlayingItem();
  if (!entry)
    return;
  // 1. The library's statistics.
  if (TVynSongItem *song = entry->GetLibrarySong())
    host_->RecordSongPlayed(song);
  // 2. The lyric pane; a hidden one loads nothing (an endless page would hold its
  // connection while nobody sees it) and takes the playing song's lyric once it shows.
  if (lyricPaneHidden_)
    lyricMissed_ = true;
  else
    SearchEntryLyric(entry);
  // 3. The video window: the format table's video flag of the open file's format.
  bool video = false;
  // With no media-format table, or no file open in the kernel, video counts as false.
  if (VynMediaFormats) {
    const QString file = queue_->PlayCore()->GetFileName();
    if (!file.isEmpty())
      video = VynMediaFormats->ReadFileTags(file).HasVideo;
  }
  host_->ShowVideo(video);
  emit VideoShown(video);
}

// Nothing is shown without the global resource. Notices are information notices that stay for the
// notifier's kNoticeSeconds.
void TfmPlayCenter::Notice(const QString &text) {
  if (fmGlobalResource)
    fmGlobalResource->Notifier()->ShowNotice(
        {ApplicationTitle, text, TUltraNotice::ikInformation, TUltraNotifier::kNoticeSeconds});
}

// ---- Rows -----------------------------------------------------------------------------

TVynSimplePlaylistItem *TfmPlayCenter::EntryOfRow(int row) const {
  // Null when there is no queue; callers check every result before using it.
  return queue_ ? queue_->Items()->GetItem(row) : nullptr;
}

int TfmPlayCenter::FocusedRow() const {
  const TUltraNodeId node = treePlaylist->FocusedNode();
  // -1 when no row has focus; the play and lyric commands treat that as "no row chosen".
  return node ? treePlaylist->GetIndex(node) : -1;
}

void TfmPlayCenter::FocusRow(int row) {
  const TUltraNodeId node = treePlaylist->GetNode(0, row);
  // A row without a node changes nothing. Otherwise the row becomes focused and selected.
  if (!node)
    return;
  treePlaylist->SetFocusedNode(node);
  treePlaylist->SetSelected(node, true);
}

void TfmPlayCenter::RefreshList() {
  const int count = queue_->Items()->Count();
  treePlaylist->SetRootNodeCount(count);
  // Any row may now show another entry; only the shown ones are asked again.
  treePlaylist->ReinitChildren(0);
  // The count label always shows the queue's entry count, not the number of selected rows.
  lblCount->setText(QString::number(count));
  UpdateCommands();
}

// Recomputes every command's enabled state from the queue, the selection, the focused row and the
// playing entry.
void TfmPlayCenter::UpdateCommands() {
  const TVynSimplePlaylistItem &items = *queue_->Items();
  const bool songs = items.Count() > 0;
  const bool chosen = treePlaylist->SelectedCount() > 0;
  const TVynSimplePlaylistItem *focused = EntryOfRow(FocusedRow());
  bool online = false;
  // The scan stops at the first online entry, which is enough to enable deleting online songs.
  for (int row = 0; row < items.Count() && !online; ++row)
    online = items.GetItem(row)->Kind == TVynSimplePlaylistItem::OnlineKind;
  // Lyric and Ring take the focused row, else the playing one, else the first.
  for (QAction *action : {actSearchLyric, actSetSongRing, actClearPlaylist})
    action->setEnabled(songs);
  // Saving the queue as a playlist also needs the library's songs manager.
  actSaveNowPlayingsAsNewPlaylist->setEnabled(songs && LibrarySongs());
  for (QAction *action : {actDeleteSong, actDeleteSongFile, actMoveUp, actMoveDown})
    action->setEnabled(chosen);
  actShowProperties->setEnabled(chosen && LibrarySongs());
  siSongRating->menuAction()->setEnabled(chosen);
  btnRating->setEnabled(chosen);
  for (QAction *action : {actReCacheSong, actReSearchSong})
    action->setEnabled(focused);
  actPlayNextLinkItem->setEnabled(focused && focused->LinkGroups()->Count() > 0);
  // Locate works on the focused entry, or on the playing one when no row has focus.
  actLocateDisk->setEnabled(focused || queue_->PlayingItem());
  actDeletePlaylistOnlineSongs->setEnabled(online);
  // Play needs a song (or a paused one), Prev and Next a song to go to; the playing song's
  // commands a song that plays.
  actPlay->setEnabled(songs || queue_->Paused());
  for (QAction *action : {actPrev, actNext})
    action->setEnabled(songs);
  // The playing-song commands need both a playing queue and a playing entry.
  const bool playing = queue_->Playing() && queue_->PlayingItem();
  for (QAction *action : {actSearchPlayNowLyric, actSetPlayingSongRing, actDeletePlayNowSong})
    action->setEnabled(playing);
  const TVynSimplePlaylistItem *entry = playing ? queue_->PlayingItem() : nullptr;
  // Not playing passes 0 and 0, which disables the next-link command and resets its caption.
  UpdateNextLinkAction(entry ? entry->SelectedGroup : 0, entry ? entry->LinkGroups()->Count() : 0);
}

void TfmPlayCenter::RepaintList() {
  // Repaints only the visible rows, whose callbacks are asked again; the row count does not
  // change. It is used for state and progress changes.
  treePlaylist->viewport()->update();
}

// The first link group's search key text comes first, then the entry's keyword, then its title.
QString TfmPlayCenter::GetEntryKeyword(const TVynSimplePlaylistItem &entry) {
  if (const TVynSongSearchSongLinksGroupItem *group = entry.LinkGroups()->GetItem(0))
    if (!group->LinkData()->SearchKeyText.isEmpty())
      return group->LinkData()->SearchKeyText;
  return entry.Keyword.isEmpty() ? entry.Title : entry.Keyword;
}

QString TfmPlayCenter::StateText(const TVynSimplePlaylistItem &entry) const {
  switch (entry.PlayState) {
  case TVynSimplePlaylistItem::SearchingLinks:
    if (const TVynSongSearchCacheItem *search = entry.SearchCacheItem.Get())
      return TUltraText::FillText(Text(QStringLiteral("PlayState_SearchCacheBuffering")),
                      {QString::number(search->ValidCount)});
    return {};
  case TVynSimplePlaylistItem::Caching: {
    // Reads the queue's current download cache, not the entry's own cache item.
    const TUltraDownloadCacheItem &cache = *queue_->DownloadCaches()->CacheItem();
    switch (cache.State()) {
    // The cache is buffering: the percentage is buffered bytes over the wait target.
    case 1: {
      const qint64 target = cache.WaitTarget();
      const double percent =
          target > 0 ? double(cache.BufferedBytes) / double(target) * 100.0 : 0.0;
      return TUltraText::FillText(Text(QStringLiteral("PlayState_DownloadCacheBuffering")), {Percent(percent)});
    }
    // The cache is downloading. For example, 3145728 of 4194304 bytes gives 75.00; once the
    // downloaded bytes reach the target size, the done text shows.
    case 2:
      if (cache.DownloadedBytes < cache.TargetSize) {
        const double percent =
            cache.TargetSize > 0 ? double(cache.DownloadedBytes) / double(cache.TargetSize) * 100.0
                                 : 0.0;
        return TUltraText::FillText(Text(QStringLiteral("PlayState_DownloadCacheDownloading")),
                        {Percent(percent)});
      }
      return Text(QStringLiteral("PlayState_DownloadCacheDownloadDone"));
    default:
      return {};
    }
  }
  case TVynSimplePlaylistItem::FileMissing:
    return Text(QStringLiteral("PlayState_FileNotFound"));
  default:
    return {};
  }
}

QString TfmPlayCenter::CellText(int index, int column) const {
  const TVynSimplePlaylistItem *entry = EntryOfRow(index);
  if (!entry)
    return {};
  const bool online = entry->Kind == TVynSimplePlaylistItem::OnlineKind;
  const TVynSongItem *song = entry->LibrarySong();
  switch (column) {
  case colTitle:
    return entry->Title;
  case colLength:
    return LengthText(entry->Duration);
  case colArtist:
    return entry->Artist;
  case colState:
    return StateText(*entry);
  case colPlayOther: {
    const int count = entry->LinkGroups()->Count();
    return count > 0 ? TUltraText::FillText(Text(QStringLiteral("Format_PlayOther")),
                                {QString::number(entry->SelectedGroup + 1), QString::number(count)})
                     : QString();
  }
  case colAlbum:
    return entry->Album;
  case colSize:
    // An online entry of unknown size (0 or less) shows the online text. A local 0 shows "0.00M".
    if (online && entry->FileSize <= 0)
      return Text(QStringLiteral("TextOnlineFileLength"));
    return MegabytesText(entry->FileSize);
  case colKeyword:
    return GetEntryKeyword(*entry);
  case colLastPlayTime:
    // VynNoDateTime marks a song never played, and the cell stays empty for it.
    return song && song->LastPlayedTime != VynNoDateTime() ? LocalDateTime(song->LastPlayedTime)
                                                           : QString();
  case colPlayCount:
    return song && song->PlayCount > 0 ? QString::number(song->PlayCount) : QString();
  case colAddTime:
    return song && song->AddedTime != VynNoDateTime() ? LocalDateTime(song->AddedTime) : QString();
  case colFileName:
    // The part after the last '/'; a name with no '/' is shown whole.
    return entry->FileName.section(QLatin1Char('/'), -1);
  case colFolder:
    // An online entry's FileName is shown whole; a local one shows up to and including the last
    // '/', so "/music/a.mp3" gives "/music/" and a name with no '/' gives "".
    if (online)
      return entry->FileName;
    return entry->FileName.left(entry->FileName.lastIndexOf(QLatin1Char('/')) + 1);
  default:
    return {};
  }
}

// Returns -1 for no picture; the indexes point into images_ as built by LoadImages.
int TfmPlayCenter::CellImage(int index, int column) const {
  const TVynSimplePlaylistItem *entry = EntryOfRow(index);
  if (!entry)
    return -1;
  switch (column) {
  case colTitle:
    // Online entries show the try-play picture in place of a format icon.
    if (entry->Kind == TVynSimplePlaylistItem::OnlineKind)
      return imTryPlay;
    return formatImages_.GetImageIndex(entry->SongType);
  case colLyric:
    return imSearchLyric;
  case colRing:
    return imSongRing;
  case colPlay:
    return imTryPlay;
  case colPlayOther:
    return entry->LinkGroups()->Count() > 0 ? imNextLink : -1;
  case colRating:
    if (const TVynSongItem *song = entry->LibrarySong())
      return imRating0 + qBound(0, song->Rate / 2, 5);
    return -1;
  default:
    return -1;
  }
}

QString TfmPlayCenter::LinkGroupsHint(const TVynSimplePlaylistItem &entry) const {
  // One numbered line per link group, starting at 1, with title, artist, type text and size text.
  // For example, the second group, an MP3 of 3670016 bytes, gives a line numbered 2 ending in "MP3
  // 3.50M". The lines are joined with CRLF into the hint text.
  QStringList lines;
  const TVynSongSearchSongLinksGroupItem &groups = *entry.LinkGroups();
  for (int i = 0; i < groups.Count(); ++i) {
    const TVynOnlineSongLinkDataItem &data = *groups.GetItem(i)->LinkData();
    lines << TUltraText::FillText(QStringLiteral("%d. %s %s %s %s"),
                      {QString::number(i + 1), data.SongTitle, data.ArtistTitle,
                       GroupTypeText(data.SongType), GroupSizeText(data.SongFileSize)});
  }
  return TUltraText::FillText(Text(QStringLiteral("HintIconPlayNextLinkItem")),
                  {lines.join(QStringLiteral("\r\n"))});
}

QString TfmPlayCenter::CellHint(int index, int column) const {
  const TVynSimplePlaylistItem *entry = EntryOfRow(index);
  if (!entry)
    return {};
  switch (column) {
  case colLyric:
    return TUltraText::FillText(Text(QStringLiteral("HintIconSearchLyric")), {entry->Artist, entry->Title});
  case colRing:
    return TUltraText::FillText(Text(QStringLiteral("HintIconSetSongRing")), {entry->Artist, entry->Title});
  case colPlay:
    return Text(QStringLiteral("HintIconPlay"));
  case colPlayOther:
    return entry->LinkGroups()->Count() > 0 ? LinkGroupsHint(*entry) : QString();
  default: {
    // The cell's text when it does not fit.
    const QString text = CellText(index, column);
    // Text columns show their text as a hint only when it is wider than the column minus 8 pixels.
    // For example, in a 100-pixel column a 95-pixel text gets a hint (room 92) and a 90-pixel one
    // does not.
    const int room = treePlaylist->header()->sectionSize(column) - 8;
    return treePlaylist->fontMetrics().horizontalAdvance(text) > room ? text : QString();
  }
  }
}

void TfmPlayCenter::CellFont(int index, QFont &font, QColor &color) const {
  const TVynSimplePlaylistItem *entry = EntryOfRow(index);
  // Bold is reset before the checks, so only the playing row ends bold. Both marks apply only
  // while the queue plays.
  font.setBold(false);
  if (!entry || !queue_->Playing())
    return;
  if (index == queue_->PlayingIndex())
    font.setBold(true);
  const TUltraNodeId node = treePlaylist->GetNode(0, index);
  const bool highlighted = treePlaylist->Selected(node) || treePlaylist->FocusedNode() == node;
  // A missing file is greyed only when its row is neither selected nor focused; in those rows the
  // colour is left as given.
  if (entry->PlayState == TVynSimplePlaylistItem::FileMissing && !highlighted)
    color = QColor(kSilver);
}

// The icon-column commands pick their own row (focused, playing or first) rather than the clicked
// one. The rating column opens the rating popup at the cursor when rows are selected.
void TfmPlayCenter::CellClicked(int row, int column) {
  if (!EntryOfRow(row))
    return;
  switch (column) {
  case colLyric:
    actSearchLyricExecute();
    break;
  case colRing:
    actSetSongRingExecute();
    break;
  case colPlay:
    actPlayExecute();
    break;
  case colPlayOther:
    actPlayNextLinkItemExecute();
    break;
  case colRating:
    if (treePlaylist->SelectedCount() > 0)
      pmRating->popup(QCursor::pos());
    break;
  default:
    break;
  }
}

// ---- Transport --------------------------------------------------------------------------

int TfmPlayCenter::PlayingIndex() const {
  return queue_->PlayingIndex();
}

QString TfmPlayCenter::PlayingTitle() const {
  const TVynSimplePlaylistItem *entry = queue_->PlayingItem();
  return entry ? entry->Title : QString();
}

QString TfmPlayCenter::PlayingArtist() const {
  const TVynSimplePlaylistItem *entry = queue_->PlayingItem();
  return entry ? entry->Artist : QString();
}

// Exactly one of Play and Pause is visible at a time.
void TfmPlayCenter::SetPlayButtons(bool playing) {
  actPlay->setVisible(!playing);
  actPause->setVisible(playing);
}

// Only a queue that has stopped playing switches the buttons back to Play and clears the shown
// time.
void TfmPlayCenter::FollowQueueState() {
  if (queue_->Playing())
    return;
  SetPlayButtons(false);
  ClearShownTime();
}

// Clears only when a time was shown, so repeated stops emit PlayingCleared once.
void TfmPlayCenter::ClearShownTime() {
  if (timeShown_)
    ClearPlayingSong();
}

void TfmPlayCenter::actPlayExecute() {
  // The queue's pause outlives a stop (the library's Create My Song or its reset may stop a
  // paused song): a stopped queue is no longer held as paused and starts its song again.
  if (queue_->Paused() && !queue_->Playing())
    queue_->Resume();
  if (queue_->Paused()) {
    queue_->Resume();
  } else if (const int count = queue_->Items()->Count(); count > 0) {
    const int index = queue_->PlayingIndex();
    if (index < 0 || index >= count)
      queue_->SetPlayingIndex(qMax(FocusedRow(), 0));
    queue_->Play(-1);
  } else {
    return; // nothing to play: the buttons keep showing Play (greyed, UpdateCommands)
  }
  SetPlayButtons(true);
  RefreshList();
}

void TfmPlayCenter::actPauseExecute() {
  // Pause shows Play again and refreshes, so the playing row's marks follow the queue's state.
  queue_->Pause();
  SetPlayButtons(false);
  RefreshList();
}

void TfmPlayCenter::actStopExecute(TVynSongsManager *) {
  // Goes through the queue commands; their Edited signal then updates the buttons, the time and
  // the title.
  services_.QueueCommands().Stop();
}

void TfmPlayCenter::actPrevExecute() {
  // Refreshes afterwards so the bold row follows the new playing index.
  queue_->PlayPrevious();
  RefreshList();
}

void TfmPlayCenter::actNextExecute() {
  queue_->PlayNext();
  RefreshList();
}

void TfmPlayCenter::actPlaySelSongExecute() {
  const int row = FocusedRow();
  if (row < 0)
    return;
  // Stops first, then plays through the queue commands, whose Edited signal scrolls to the row and
  // shows Pause.
  queue_->Stop();
  PlayIndex(row);
}

void TfmPlayCenter::PlayIndex(int index) {
  // Every play of a chosen index goes through the queue commands, so the Edited handler updates
  // the view.
  services_.QueueCommands().PlayIndex(index);
}

// Saves both check marks to the local settings at once; without settings nothing is stored.
void TfmPlayCenter::StoreShuffleRepeat() {
  TVynLocalSettings *settings = LocalSettings();
  if (!settings)
    return;
  settings->PlaySet->Shuffled = actSetShuffle->isChecked();
  settings->PlaySet->Repeated = actSetRepeat->isChecked();
  settings->Save();
}

void TfmPlayCenter::actSetShuffleExecute() {
  // The check mark already shows the new state. Turning shuffle on turns repeat off in both the
  // action and the kernel; turning it off leaves repeat as it is. setChecked does not trigger the
  // repeat handler.
  const bool on = actSetShuffle->isChecked();
  auto kernel = queue_->PlayCore()->DefaultInterface();
  if (on) {
    actSetRepeat->setChecked(false);
    kernel->SetRepeated(false);
  }
  kernel->SetShuffled(on);
  StoreShuffleRepeat();
}

void TfmPlayCenter::actSetRepeatExecute() {
  // Mirrors the shuffle handler: repeat on turns shuffle off, and repeat off leaves shuffle alone.
  const bool on = actSetRepeat->isChecked();
  auto kernel = queue_->PlayCore()->DefaultInterface();
  if (on) {
    actSetShuffle->setChecked(false);
    kernel->SetShuffled(false);
  }
  kernel->SetRepeated(on);
  StoreShuffleRepeat();
}

void TfmPlayCenter::ResetPlayState() {
  SetPlayButtons(false);
  queue_->SetPlayingIndex(-1);
  // Shows the lyric pane through its action handler, which searches a missed lyric only while the
  // queue plays.
  actShowLyricPanelExecute();
}

void TfmPlayCenter::ApplySettings() {
  // Media settings go to the kernel, the queue and its download caches; the local settings set
  // shuffle and repeat in both the kernel and the check marks.
  auto kernel = queue_->PlayCore()->DefaultInterface();
  if (TVynMediaSettings *settings = MediaSettings()) {
    kernel->SetDirectSoundVolumeFixed(settings->GeneralSet->DirectSoundVolumeFixed);
    kernel->SetDirectSoundUsed(settings->GeneralSet->DirectSoundUsed);
    queue_->TryPlayAutoDeleted = settings->SearchSet->TryPlayAutoDeleted;
    queue_->CacheDoneMoveToDownloaded = settings->DirectPlaySet->CacheDoneMoveToDownloaded;
    queue_->DownloadCaches()->SetDownloadThreadCount(
        settings->DirectPlaySet->CacheDownloadThreadCount);
  }
  if (TVynLocalSettings *settings = LocalSettings()) {
    kernel->SetRepeated(settings->PlaySet->Repeated);
    kernel->SetShuffled(settings->PlaySet->Shuffled);
    actSetRepeat->setChecked(settings->PlaySet->Repeated);
    actSetShuffle->setChecked(settings->PlaySet->Shuffled);
  }
}

void TfmPlayCenter::RatePlayingSong(int rate) {
  TVynSimplePlaylistItem *entry = queue_->PlayingItem();
  // Only the playing entry with a library song is rated; the queue is then saved and the list
  // refreshed.
  if (!queue_->Playing() || !entry || !entry->LibrarySong())
    return;
  host_->SetSongRate(entry->LibrarySong(), rate);
  services_.SaveQueue();
  RefreshList();
}

void TfmPlayCenter::RatingClicked(QAction *item) {
  if (treePlaylist->SelectedCount() == 0)
    return;
  // Menu items carry half the rate, so item data 4 stores rate 8, which CellImage shows as
  // imRating0 + 4.
  const int rate = item->data().toInt() * 2;
  // Every selected row with a library song gets the same rate; rows without one are skipped. The
  // save and refresh run even when no row was rated.
  for (TUltraNodeId node : treePlaylist->GetSelectedNodes())
    if (TVynSimplePlaylistItem *entry = EntryOfRow(treePlaylist->GetIndex(node)))
      if (TVynSongItem *song = entry->LibrarySong())
        host_->SetSongRate(song, rate);
  services_.SaveQueue();
  RefreshList();
}

// The program's end: the process ends after the saves, with the kernel as it is.
void TfmPlayCenter::Shutdown() {
  queue_->Shutdown(true);
}

// ---- Songs on the web ---------------------------------------------------------------------

QString TfmPlayCenter::EntrySearchTitle(const TVynSimplePlaylistItem &entry) {
  // The cleaned title comes first. When it is empty, the file's name without its last extension is
  // used, so "/m/a.b.mp3" gives "a.b".
  const QString title = TfmUltraGlobalRes::CleanTitle(entry.Title, QLatin1Char(' '));
  if (!title.isEmpty())
    return title;
  return QFileInfo(entry.FileName.section(QLatin1Char('/'), -1)).completeBaseName();
}

void TfmPlayCenter::SearchEntryLyric(TVynSimplePlaylistItem *entry) {
  IVynMediaFunctionEx *search = host_->SongWebSearch();
  if (!entry || !search)
    return;
  // Any search, found or not, ends the pending lyric of a hidden pane.
  lyricMissed_ = false;
  // For this one search, the pages open in the lyric pane; with no lyric site set up the
  // pane says so and no page opens.
  const IVynMediaFunctionEx::TOpenUrlEvent previous = search->OnOpenUrl;
  bool opened = false;
  // The handler holds a reference to the local opened, so the previous handler must be back in
  // place before this function returns; the catch restores it and rethrows for that reason.
  search->OnOpenUrl = [this, &opened](IVynMediaFunctionEx *, const QString &url, const QString &) {
    opened = true;
    ShowLyricPage(url);
  };
  try {
    search->Title = EntrySearchTitle(*entry);
    search->Artist.clear();
    search->Album.clear();
    // opened is read right after SearchLyric returns, so only a page opened during that call
    // counts.
    search->SearchLyric();
  } catch (...) {
    search->OnOpenUrl = previous;
    throw;
  }
  search->OnOpenUrl = previous;
  // With no lyric site the pane says so, and there is no lyric to point the user to.
  if (!opened) {
    ShowLyricPage(QString());
    return;
  }
  // The host hears of a lyric only when a page actually opened.
  host_->NotifyLyricViewable();
}

void TfmPlayCenter::SearchEntryRing(TVynSimplePlaylistItem *entry) {
  IVynMediaFunctionEx *search = host_->SongWebSearch();
  // No ring-tone site: the notice says so and the view stays.
  if (!entry || !search || !search->CheckRingSite())
    return;
  search->Title = EntrySearchTitle(*entry);
  search->Artist.clear();
  search->Album.clear();
  // The ring page opens through the search object's own OnOpenUrl, which is the browser handler,
  // and the host then switches to the browser view.
  search->SearchRing();
  host_->ShowWebBrowserView();
}

void TfmPlayCenter::ShowLyricPage(const QString &url) {
  // What is loaded is seen: a hidden pane shows first.
  if (lyricPaneHidden_)
    ShowLyricPane();
  // An empty address shows the no-lyric-site note and hides any web pane.
  if (url.isEmpty()) {
    if (wbLyric)
      wbLyric->hide();
    lblLyricNote->setText(Text(QStringLiteral("Prompt_NoLyricSite")));
    lblLyricNote->show();
    return;
  }
  IVynWebWindows *web = VynWebWindows();
  if (!web) { // no web pane: the note names the page
    lblLyricNote->setText(url);
    lblLyricNote->show();
    return;
  }
  lblLyricNote->hide();
  // The web pane is made once, on the first page. The trailing stretch is taken out and deleted so
  // the pane, added with stretch 1, fills the space below the header.
  if (!wbLyric) {
    wbLyric = web->MakeWebPane(pnlLyric);
    wbLyric->setObjectName(QStringLiteral("wbLyric"));
    auto *layout = static_cast<QVBoxLayout *>(pnlLyric->layout());
    delete layout->takeAt(layout->count() - 1); // the stretch
    layout->addWidget(wbLyric, 1);
  }
  wbLyric->show();
  web->ShowPage(wbLyric, QUrl(url));
}

void TfmPlayCenter::actSearchLyricExecute() {
  // Unlike the ring command, the focused row comes before the playing one; with neither, row 0 is
  // focused and used.
  int row = FocusedRow();
  if (row < 0 && queue_->Playing())
    row = queue_->PlayingIndex();
  if (row < 0 && EntryOfRow(0)) {
    row = 0;
    FocusRow(0);
  }
  SearchEntryLyric(EntryOfRow(row));
}

void TfmPlayCenter::actSetSongRingExecute() {
  // Ring prefers the playing entry, then the focused row, then row 0, which it also focuses.
  int row = queue_->Playing() ? queue_->PlayingIndex() : -1;
  if (!EntryOfRow(row))
    row = FocusedRow();
  if (row < 0 && EntryOfRow(0)) {
    row = 0;
    FocusRow(0);
  }
  SearchEntryRing(EntryOfRow(row));
}

void TfmPlayCenter::actSearchPlayNowLyricExecute() {
  if (!queue_->Playing())
    return;
  // No lyric site: the notice says so and the view stays.
  if (IVynMediaFunctionEx *search = host_->SongWebSearch(); search && !search->CheckLyricSite())
    return;
  SearchEntryLyric(queue_->PlayingItem());
  host_->ShowPlayCenterView();
}

void TfmPlayCenter::actSetPlayingSongRingExecute() {
  if (queue_->Playing())
    SearchEntryRing(queue_->PlayingItem());
}

void TfmPlayCenter::actDeletePlayNowSongExecute() {
  if (!queue_->Playing())
    return;
  // After the removal the next entry sits at the same index, so it plays. For example, deleting
  // the playing entry at index 3 of 4 leaves 3 entries, 3 < 3 fails, and nothing plays.
  const int index = queue_->PlayingIndex();
  queue_->Stop();
  RemoveEntry(index);
  RefreshList();
  if (index < queue_->Items()->Count())
    PlayIndex(index);
}

// ---- Another link -------------------------------------------------------------------------

void TfmPlayCenter::UpdateNextLinkAction(int selected, int count) {
  // With one link or none, there is no other link to go to: the command shows its plain caption
  // and is disabled.
  if (count <= 1) {
    actPlayPlayingNextLinkItem->setText(Text(QStringLiteral("Caption_PlayPlayingNextLinkItem")));
    actPlayPlayingNextLinkItem->setToolTip(Text(QStringLiteral("Hint_PlayPlayingNextLinkItem")));
    actPlayPlayingNextLinkItem->setEnabled(false);
    return;
  }
  // The caption carries the 1-based selected link, so selected 1 of 3 gives "(2)" after the
  // caption and a hint filled with 2 and 3.
  actPlayPlayingNextLinkItem->setText(
      QStringLiteral("%1(%2)")
          .arg(Text(QStringLiteral("Caption_PlayPlayingNextLinkItem")))
          .arg(selected + 1));
  actPlayPlayingNextLinkItem->setToolTip(
      TUltraText::FillText(Text(QStringLiteral("FormatHint_PlayPlayingNextLinkItem")),
               {QString::number(selected + 1), QString::number(count)}));
  actPlayPlayingNextLinkItem->setEnabled(true);
}

void TfmPlayCenter::actPlayNextLinkItemExecute() {
  const int row = FocusedRow();
  TVynSimplePlaylistItem *entry = EntryOfRow(row);
  if (!entry)
    return;
  // Only the focused row that is playing is stopped and played again; for any other entry the
  // download of its new link is posted.
  const bool wasPlaying = queue_->Playing() && row == queue_->PlayingIndex();
  if (wasPlaying)
    queue_->Stop();
  // When no other link group is selected, the method returns here.
  if (!queue_->SelectNextLinkGroup(entry))
    return;
  if (wasPlaying)
    PlayIndex(row);
  else
    queue_->PostDownloadPlayItem(entry);
  RefreshList();
}

void TfmPlayCenter::actPlayPlayingNextLinkItemExecute() {
  // When nothing plays, the queue is started first. If it still does not report playing, or its
  // entry has no link group, nothing more happens.
  if (!queue_->Playing())
    PlayIndex(-1);
  TVynSimplePlaylistItem *entry = queue_->PlayingItem();
  if (!queue_->Playing() || !entry || entry->LinkGroups()->Count() < 1)
    return;
  // The index is taken before stopping, so the same entry plays again with its next link group.
  const int index = queue_->PlayingIndex();
  queue_->Stop();
  queue_->SelectNextLinkGroup(entry);
  PlayIndex(index);
}

// ---- Other commands -----------------------------------------------------------------------

void TfmPlayCenter::actLocateDiskExecute() {
  // The focused entry comes first, then the playing one.
  const TVynSimplePlaylistItem *entry = EntryOfRow(FocusedRow());
  if (!entry)
    entry = queue_->PlayingItem();
  if (!entry)
    return;
  // A song played from the web has no file of its own to show; a file that went is named
  // as not there, as the library and the download centre name it.
  if (entry->Kind == TVynSimplePlaylistItem::OnlineKind)
    TDialogService::Instance().MessageDlg(
        TUltraText::FillText(Text(QStringLiteral("Prompt_SongNotOnDisk")), {entry->Title}),
        TMsgDlgType::mtInformation, mbOK);
  else
    UltraShowInExplorerOrSay(entry->FileName);
}

void TfmPlayCenter::actSelectAllExecute() {
  treePlaylist->selectAll();
}

void TfmPlayCenter::ShowLyricPane() {
  lyricPaneHidden_ = false;
  pnlLyric->show();
  // The list gets the remaining width and never less than 1 pixel. For example, in a 900-pixel
  // splitter the list gets 900 - kLyricPanelWidth.
  splLyric->setSizes({qMax(splLyric->width() - kLyricPanelWidth, 1), kLyricPanelWidth});
  actShowLyricPanel->setVisible(false);
  actHideLyricPanel->setVisible(true);
}

void TfmPlayCenter::actShowLyricPanelExecute() {
  ShowLyricPane();
  // A lyric missed while the pane was hidden is searched for once the pane shows, but only while
  // the queue plays; the flag is cleared either way.
  if (lyricMissed_ && queue_->Playing())
    SearchEntryLyric(queue_->PlayingItem());
  lyricMissed_ = false;
}

void TfmPlayCenter::actHideLyricPanelExecute() {
  // A page nobody sees loads no further: an endless one would hold its connection open.
  if (IVynWebWindows *web = wbLyric ? VynWebWindows() : nullptr)
    web->StopPage(wbLyric);
  pnlLyric->hide();
  lyricPaneHidden_ = true;
  actHideLyricPanel->setVisible(false);
  actShowLyricPanel->setVisible(true);
  // The notice tells the user how to show the pane again.
  Notice(Text(QStringLiteral("Prompt_HowToShowLyricPanel")));
}
