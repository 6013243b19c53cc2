/*
 * Builds and runs a window that copies songs from a local source, either the play queue or
 * completed downloads, to a folder on a removable device. The left half lists the songs in a
 * virtual tree whose rows hold each song's engine serial, so cells, checks and sorting reach the
 * engine's list and not a row index. The right half browses folders, picked from the detected
 * drives or typed. A file watcher and the drive provider's change call keep the shown folder up to
 * date when it is removed, moved or its device pulled, and remembered mounts tell a bare mount
 * point apart from the device's folder. Starting a copy hands the folder and its mount to the
 * engine, whose per-song and end-of-run calls repaint rows, uncheck copied songs and report what
 * was not copied; the list-changing controls stay disabled while it runs.
 */
#include "shell/sync/SyncCenter.h"

#include "Components/EasySystem/Controls/ImageList.h"
#include "Components/EasySystem/Controls/SkinScrollBar.h"
#include "Components/EasySystem/Controls/UltraBalloonHint.h"
#include "Components/EasySystem/Controls/UltraFileManager.h"
#include "Components/EasySystem/Controls/UltraFonts.h"
#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "Components/EasySystem/Controls/UltraNotifier.h"
#include "Components/EasySystem/Controls/UltraPanel.h"
#include "Components/EasySystem/Controls/UltraSkinTreeAdapter.h"
#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "app/ZydQueue.h"
#include "browser/MediaCenterResource.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "online/download/VynLocalDownloadManager.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongDownloadItemExData.h"
#include "playback/VynSimplePlaylistManager.h"
#include "shell/common/GlobalResource.h"
#include "services/sync/VynSyncDrives.h"
#include "services/sync/VynSynchronizeCenter.h"
#include "shell/common/VynListPictures.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>
#include <utility>

namespace {

// The pictures of ilMediaFormats after the five format icons: the lyric, ring-tone and play
// buttons.
const char *const kMoreImageFiles[] = {"SearchLyric.bmp", "SongRing.bmp",
                                       "SearchResult_TryPlayButton.bmp"};
// Index of the play button's picture: the third extra picture after the format icons, so with five
// format icons it is 5 + 2 = 7; LoadImages must add the pictures in exactly this order.
constexpr int kPlayImage = kVynFormatIconCount + 2;
// One starting width per tree column, in column order, read by BuildTree.
const int kColumnWidths[TfmSyncCenter::kColumnCount] = {160, 60, 40, 120, 100, 100, 80, 200, 500};
// Name filters for the device browser's files; QDir matches them without regard to letter case, so
// "song.mp3" is listed too.
const char *const kFileMask[] = {"*.MP3", "*.WMA", "*.RM", "*.SWF"};
// Bytes per mebibyte, used for the size columns: 5242880 bytes shows as "5.00M".
constexpr double kMiB = 1048576.0;

// A text of the store with its directives ("%s", "%d", "%.2f") taken by the arguments in
// order and "%%" as "%"; the arguments are put in as they stand, never read as directives.
QString Fill(const QString &text, const QStringList &args) {
  // Worked example: "Copying %.2f%%" with {"42.50"} gives "Copying 42.50%".
  QString out;
  int next = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A lone "%" at the very end of the text is copied as it stands.
    if (text[i] != u'%' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    if (text[i + 1] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    // Skips a width or precision such as ".2" so that "%.2f" is taken as one directive.
    qsizetype end = i + 1;
    while (end < text.size() && (text[end] == u'.' || text[end].isDigit()))
      ++end;
    if (end < text.size() && QStringView(u"sdf").contains(text[end])) {
      // A directive with no argument left becomes empty text, because QStringList::value returns
      // an empty string past the end.
      out += args.value(next++);
      i = end;
    } else {
      // An unknown directive such as "%x" keeps its "%", and the letters after it are copied on
      // the following passes.
      out += text[i];
    }
  }
  return out;
}

// Two fixed decimals for percentages and sizes: 42.5 gives "42.50".
QString TwoDecimals(double value) {
  return QString::number(value, 'f', 2);
}

} // namespace

// ---- TVynSyncDeviceItem ----------------------------------------------------------------------

TVynSyncDeviceItem *TVynSyncDeviceItem::AddNewItem() {
  // The new device item is created with this list as its parent and then handed to Add.
  auto item = std::make_unique<TVynSyncDeviceItem>(this);
  // The raw pointer is taken before Add receives the owning pointer, so the caller still reaches
  // the new item.
  TVynSyncDeviceItem *result = item.get();
  Add(item);
  return result;
}

TVynSyncDeviceItem *TVynSyncDeviceItem::GetItem(int Index) const {
  // An index outside 0..Count()-1 gives nullptr, which ChooseDevice relies on when it is given an
  // index that is no longer listed.
  return Index >= 0 && Index < Count() ? static_cast<TVynSyncDeviceItem *>(Items(Index)) : nullptr;
}

namespace {

// Runs its call when the watched widget shows: the list's captions are measured again once
// the skin has given it its font.
class TShowWatch : public QObject {
public:
  // The watcher is parented to the watched widget, so it is deleted with that widget and needs no
  // other owner.
  TShowWatch(QWidget *watched, std::function<void()> onShow)
      : QObject(watched), onShow_(std::move(onShow)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject *, QEvent *event) override {
    // Fires on every show, not only the first, so captions are measured again each time the list
    // reappears.
    if (event->type() == QEvent::Show)
      onShow_();
    // Returning false lets the widget handle its own Show event as usual.
    return false;
  }

private:
  std::function<void()> onShow_;
};

} // namespace

// ---- creation --------------------------------------------------------------------------------

TfmSyncCenter::TfmSyncCenter(std::unique_ptr<IVynSyncDriveProvider> drives, QWidget *parent)
    : QWidget(parent), drives_(drives ? std::move(drives)
                                      : std::make_unique<TVynMountDriveProvider>()) {
  // With no provider given, drives come from the mount-based provider.
  setObjectName(QStringLiteral("fmSyncCenter"));
  resize(886, 597);
  setFont(UltraFonts::FontOf(QStringLiteral("新宋体"), 12));
  QPalette silver = palette();
  silver.setColor(QPalette::Window, QColor(192, 192, 192));
  setPalette(silver);
  setAutoFillBackground(true);

  // The window's texts, keyed by name, come from this store; it follows the global language
  // dispatcher when one exists.
  lang_ = std::make_unique<TUltraTextStore>(
      QStringLiteral("fmSyncCenter"), fmUltraGlobalRes ? fmUltraGlobalRes->LangDispatcher : nullptr,
      nullptr);

  // 1. The engine and its events; no devices yet.
  syncCenter_ = std::make_unique<TVynSynchronizeCenter>();
  // The engine asks the drive provider how many bytes are free at a folder; the pointer is the
  // provider that drives_ owns.
  syncCenter_->FreeSpace = [provider = drives_.get()](const QString &folder) {
    return provider->FreeBytes(folder);
  };
  // The detected-device list starts empty and is filled by DetectDevices.
  devices_ = std::make_unique<TVynSyncDeviceItem>();
  folderWatcher_ = new QFileSystemWatcher(this);
  // The widgets must exist before the images, the sources, the captions and the tree adapter
  // below, which all reach them.
  BuildControls();
  HookEngine();
  // 2. The pictures; no rows.
  LoadImages();
  // 3. The sources.
  for (int source = 0; source < 3; ++source)
    cbLocalSongCatalog->addItem(QString());
  cbLocalSongCatalog->setCurrentIndex(0);
  // 4. Prompt, counts, captions; a language change shows them again.
  lbPrompt->clear();
  ShowCounts();
  lbSyncCountDown->clear();
  // The store is rooted at this window so it can find the named children it translates.
  lang_->SetRoot(this);
  lang_->OnChangeLanguage = [this](TUltraTextStore *) {
    ApplyTexts();
    ShowTargetFolder();
  };
  ApplyTexts();
  // Captions are applied again whenever the song list shows, once the skin has set its font.
  new TShowWatch(treeUsedSongs, [this] { ApplyTexts(); });
  // 5. Scroll bars and header sorting; the sort writes the shown order into the list.
  if (fmGlobalResource) {
    fmGlobalResource->AttachTreeScrollBars(treeUsedSongs, sbvbUsedSongs, sbhbUsedSongs);
    // As wired here, a sort first resets sortPosition_, then each node in the order shown puts its
    // song at the next position of the engine's list, and the rows are repainted at the end, so
    // the list the worker walks matches what is shown.
    fmGlobalResource->CreateTreeAdapter(
        treeUsedSongs, nullptr, [this](TUltraSkinTreeAdapter *) { sortPosition_ = 0; },
        [this](TUltraSkinTreeAdapter *) { RefreshRows(); },
        [this](TUltraSkinTreeAdapter *, TUltraNodeId node) {
          if (TVynSyncItem *item = syncCenter_->ItemOfSerial(quint64(treeUsedSongs->GetNodeData(node))))
            syncCenter_->Items()->PutItem(sortPosition_++, item);
        });
    // A sort reorders the list the worker walks: none while a copy runs.
    treeUsedSongs->OnHeaderClick = [this, sort = treeUsedSongs->OnHeaderClick](
                                       TUltraVirtualTree *tree, int column) {
      if (sort && !syncCenter_->IsRunning())
        sort(tree, column);
    };
  }
  // 6. Idle, no target, drive notices on; a folder shown that goes (removed, moved, its
  // device pulled) is shown gone, and shown again when it comes back.
  EnableControls(true);
  ShowTargetFolder();
  // Records the mounts present now so that GoneMountOf can later recognise one whose device was
  // pulled.
  seenMounts_.NoteAll();
  drives_->OnChange = [this] { DrivesChanged(); };
  // Example: deleting a folder tree sends several directoryChanged signals in one burst; the first
  // queues one FollowFolder call, the rest only add to relistDue_, so the folder is checked once.
  connect(folderWatcher_, &QFileSystemWatcher::directoryChanged, this,
          [this](const QString &path) {
            // A change in the folder shown lists it again; the calls a burst of changes (a
            // tree deleted) makes are one.
            relistDue_ = relistDue_ || path == currentFolder_;
            if (!followDue_) {
              followDue_ = true;
              QTimer::singleShot(0, this, [this] {
                followDue_ = false;
                FollowFolder();
              });
            }
          });
}

TfmSyncCenter::~TfmSyncCenter() {
  // Cleared first so that a drive change arriving during destruction does not call into this
  // window.
  drives_->OnChange = nullptr;
  // The engine stops its worker before the rows' songs go.
  treeUsedSongs->OnGetText = nullptr;
  // The engine goes before the device list, and its worker stops before the songs its rows point
  // to are freed.
  syncCenter_.reset();
  devices_.reset();
}

void TfmSyncCenter::BuildControls() {
  // The captions and hints come from the window's texts ([Properties]).
  auto make = [this](QAction *&action, const char *name, void (TfmSyncCenter::*handler)()) {
    action = new QAction(this);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  };
  make(actStartSynchronize, "actStartSynchronize", &TfmSyncCenter::actStartSynchronizeExecute);
  make(actPauseSynchronize, "actPauseSynchronize", &TfmSyncCenter::actPauseSynchronizeExecute);
  // Checkable so that its checked state can mirror the engine's paused state.
  actPauseSynchronize->setCheckable(true);
  make(actStopSynchronize, "actStopSynchronize", &TfmSyncCenter::actStopSynchronizeExecute);
  make(actDeviceListGoUp, "actDeviceListGoUp", &TfmSyncCenter::actDeviceListGoUpExecute);
  make(actOpenTargetFolder, "actOpenTargetFolder", &TfmSyncCenter::actOpenTargetFolderExecute);
  make(actPlaySyncItem, "actPlaySyncItem", &TfmSyncCenter::actPlaySyncItemExecute);
  // These three call SetChecks with 0 (check all), 1 (check none) or 2 (invert).
  const auto checks = [this](QAction *&action, const char *name, int how) {
    action = new QAction(this);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [this, how] { SetChecks(how); });
  };
  checks(actSelectAllUsedSongs, "actSelectAllUsedSongs", 0);
  checks(actSelectNoneUsedSongs, "actSelectNoneUsedSongs", 1);
  checks(actSelectInvertUsedSongs, "actSelectInvertUsedSongs", 2);
  actShowDevicesMenu = new QAction(this);
  actShowDevicesMenu->setObjectName(QStringLiteral("actShowDevicesMenu"));
  pmDetectedDevices = new QMenu(this);
  pmDetectedDevices->setObjectName(QStringLiteral("pmDetectedDevices"));
  // The device action carries the menu that DetectDevices fills; its button opens that menu at
  // once.
  actShowDevicesMenu->setMenu(pmDetectedDevices);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto *splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName(QStringLiteral("splDevices"));
  layout->addWidget(splitter, 1);
  const auto toolButton = [](QWidget *parent, QAction *action) {
    auto *button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    return button;
  };

  // Left half.
  auto *left = new TUltraPanel(splitter);
  left->setObjectName(QStringLiteral("pnlUsedSongs"));
  left->SetTransparent(true);
  auto *leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->setSpacing(2);
  auto *leftBar = new QHBoxLayout;
  auto *songsLabel = new QLabel(left);
  songsLabel->setObjectName(QStringLiteral("lbUsedSongsTitle"));
  leftBar->addWidget(songsLabel);
  leftBar->addWidget(toolButton(left, actStartSynchronize));
  btnPauseSynchronize = toolButton(left, actPauseSynchronize);
  btnPauseSynchronize->setObjectName(QStringLiteral("btnPauseSynchronize"));
  leftBar->addWidget(btnPauseSynchronize);
  leftBar->addWidget(toolButton(left, actStopSynchronize));
  leftBar->addStretch(1);
  cbLocalSongCatalog = new QComboBox(left);
  cbLocalSongCatalog->setObjectName(QStringLiteral("cbLocalSongCatalog"));
  cbLocalSongCatalog->setMinimumWidth(180);
  leftBar->addWidget(cbLocalSongCatalog);
  leftLayout->addLayout(leftBar);
  auto *listArea = new TUltraPanel(left);
  listArea->setObjectName(QStringLiteral("pnlUsedSongsList"));
  listArea->SetTransparent(true);
  auto *grid = new QGridLayout(listArea);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  treeUsedSongs = new TUltraVirtualTree(listArea);
  treeUsedSongs->setObjectName(QStringLiteral("treeUsedSongs"));
  sbvbUsedSongs = new TSkinScrollBar(Qt::Vertical, listArea);
  sbvbUsedSongs->setObjectName(QStringLiteral("sbvbUsedSongs"));
  sbhbUsedSongs = new TSkinScrollBar(Qt::Horizontal, listArea);
  sbhbUsedSongs->setObjectName(QStringLiteral("sbhbUsedSongs"));
  grid->addWidget(treeUsedSongs, 0, 0);
  grid->addWidget(sbvbUsedSongs, 0, 1);
  grid->addWidget(sbhbUsedSongs, 1, 0);
  leftLayout->addWidget(listArea, 1);
  BuildTree();
  // activated fires only on a user's pick, not on setCurrentIndex; choosing the "none" entry
  // leaves the current list as it is.
  connect(cbLocalSongCatalog, &QComboBox::activated, this, [this](int index) {
    if (index > ckNone)
      FillList(index);
  });

  // Right half.
  auto *right = new TUltraPanel(splitter);
  right->setObjectName(QStringLiteral("pnlDevices"));
  right->SetTransparent(true);
  right->setMinimumWidth(280);
  auto *rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(2);
  auto *rightBar = new QHBoxLayout;
  btnShowDevicesMenu = toolButton(right, actShowDevicesMenu);
  btnShowDevicesMenu->setObjectName(QStringLiteral("btnShowDevicesMenu"));
  btnShowDevicesMenu->setPopupMode(QToolButton::InstantPopup);
  rightBar->addWidget(btnShowDevicesMenu);
  rightBar->addWidget(toolButton(right, actDeviceListGoUp));
  rightBar->addWidget(toolButton(right, actOpenTargetFolder));
  rightBar->addStretch(1);
  rightLayout->addLayout(rightBar);
  cbDeviceFiles = new QComboBox(right);
  cbDeviceFiles->setObjectName(QStringLiteral("cbDeviceFiles"));
  cbDeviceFiles->setEditable(true);
  cbDeviceFiles->setInsertPolicy(QComboBox::NoInsert);
  rightLayout->addWidget(cbDeviceFiles);
  // A root picked from the list opens at once; typed text opens on Enter (the box emits
  // nothing for text it does not list). Enter on a listed root fires both: the second finds
  // the folder already open.
  connect(cbDeviceFiles, &QComboBox::textActivated, this, [this](const QString &text) {
    // Compared after cleanPath, so picking the folder already open, or the same path with a
    // trailing slash, does nothing.
    if (QDir::cleanPath(text) != currentFolder_)
      OpenTypedFolder(text);
  });
  connect(cbDeviceFiles->lineEdit(), &QLineEdit::returnPressed, this,
          [this] { OpenTypedFolder(cbDeviceFiles->currentText()); });
  lvDeviceFiles = new QTreeWidget(right);
  lvDeviceFiles->setObjectName(QStringLiteral("lvDeviceFiles"));
  lvDeviceFiles->setRootIsDecorated(false);
  lvDeviceFiles->setColumnCount(2);
  lvDeviceFiles->header()->resizeSection(0, 220);
  rightLayout->addWidget(lvDeviceFiles, 1);
  connect(lvDeviceFiles, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem *item, int) {
            // Each row keeps its absolute path in the user role; double-clicking a file does
            // nothing, double-clicking a folder opens it.
            const QString path = item->data(0, Qt::UserRole).toString();
            if (QFileInfo(path).isDir())
              SetCurrentFolder(path);
          });
  splitter->addWidget(left);
  splitter->addWidget(right);
  splitter->setStretchFactor(0, 1);
  // The browser starts 350 pixels wide and the list takes the rest: with the 886-pixel width set
  // in the constructor that is 536 and 350.
  splitter->setSizes({width() - 350, 350});

  // Status bar.
  auto *status = new QWidget(this);
  status->setObjectName(QStringLiteral("pnlStatus"));
  auto *statusLayout = new QHBoxLayout(status);
  statusLayout->setContentsMargins(4, 2, 4, 2);
  lbPrompt = new QLabel(status);
  lbPrompt->setObjectName(QStringLiteral("lbPrompt"));
  lbPrompt->setTextFormat(Qt::PlainText); // a title, a name or an address, as it stands
  lbSyncCountDown = new QLabel(status);
  lbSyncCountDown->setObjectName(QStringLiteral("lbSyncCountDown"));
  auto *totalLabel = new QLabel(status);
  totalLabel->setObjectName(QStringLiteral("lbUsedSongCountTitle"));
  lbUsedSongCount = new QLabel(status);
  lbUsedSongCount->setObjectName(QStringLiteral("lbUsedSongCount"));
  lbSyncTargetFolder = new QLabel(status);
  lbSyncTargetFolder->setObjectName(QStringLiteral("lbSyncTargetFolder"));
  // The prompt and the target folder share what room there is; a long text is cut (its
  // hint holds all of it) and never widens the window past the screen.
  for (QLabel *label : {lbPrompt, lbSyncTargetFolder})
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lbSyncTargetFolder->setTextFormat(Qt::PlainText); // a folder's name, as it stands
  statusLayout->addWidget(lbPrompt, 1);
  statusLayout->addWidget(lbSyncCountDown);
  statusLayout->addWidget(totalLabel);
  statusLayout->addWidget(lbUsedSongCount);
  statusLayout->addWidget(lbSyncTargetFolder, 1);
  layout->addWidget(status);

  tmInitFirst = new QTimer(this);
  tmInitFirst->setObjectName(QStringLiteral("tmInitFirst"));
  // Runs every 100 ms once ShowReadyPrompt starts it; tmInitFirstTimer waits until enough time has
  // passed on the core's clock.
  tmInitFirst->setInterval(100); // polls the core's clock
  connect(tmInitFirst, &QTimer::timeout, this, &TfmSyncCenter::tmInitFirstTimer);
}

void TfmSyncCenter::BuildTree() {
  QList<TUltraTreeColumn> columns;
  // Column titles start empty; ApplyTexts fills them from the window's texts.
  for (int width : kColumnWidths)
    columns.append({QString(), width, Qt::AlignLeft | Qt::AlignVCenter});
  treeUsedSongs->SetColumns(columns);
  treeUsedSongs->SetCheckBoxes(true);
  // The play column shows a hand cursor, matching the click handler below that plays the song.
  treeUsedSongs->SetHandColumns({colPlay});
  treeUsedSongs->SetDefaultNodeHeight(24);
  treeUsedSongs->header()->setFixedHeight(22);
  treeUsedSongs->header()->setSectionsMovable(true);
  treeUsedSongs->setFrameShape(QFrame::NoFrame);
  QPalette colours = treeUsedSongs->palette();
  colours.setColor(QPalette::Base, QColor(0xE8, 0xE8, 0xFF));
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
    colours.setColor(group, QPalette::Highlight, QColor(0x89, 0xAA, 0xE0));
  treeUsedSongs->setPalette(colours);
  treeUsedSongs->setStyleSheet(QStringLiteral("QTreeView { gridline-color: #C0C0C0; }"));

  // Each node, when the tree first creates it, learns its song's serial and its check state from
  // InitRow.
  treeUsedSongs->OnInitNode = [this](TUltraVirtualTree *, TUltraNodeId, TUltraNodeId node) {
    InitRow(node);
  };
  treeUsedSongs->OnGetText = [this](TUltraVirtualTree *tree, TUltraNodeId node, int column) {
    // Looks the song up by the serial stored in the node and not by row, so cells stay right after
    // a sort; a node with no known song shows empty text.
    const TVynSyncItem *item = syncCenter_->ItemOfSerial(quint64(tree->GetNodeData(node)));
    return item ? CellText(*item, column) : QString();
  };
  treeUsedSongs->OnGetImageIndex = [this](TUltraVirtualTree *tree, TUltraNodeId node, int column) {
    const TVynSyncItem *item = syncCenter_->ItemOfSerial(quint64(tree->GetNodeData(node)));
    if (!item)
      return -1;
    // The title column shows the song type's format picture and the play column shows the play
    // picture; other columns show no picture.
    if (column == colTitle)
      return MediaCenterResource().FormatImages.GetImageIndex(item->SongType);
    return column == colPlay ? kPlayImage : -1;
  };
  treeUsedSongs->OnPaintText = [](TUltraVirtualTree *tree, TUltraNodeId, int, QFont &,
                                  QColor &color) {
    // Every cell is painted in the palette's normal text colour, whatever colour the tree would
    // otherwise choose.
    color = tree->palette().color(QPalette::Text);
  };
  treeUsedSongs->OnChecked = [this](TUltraVirtualTree *tree, TUltraNodeId node) {
    ItemChecked(tree->GetIndex(node));
  };
  connect(treeUsedSongs, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &) {
    const TUltraNodeId node = treeUsedSongs->FocusedNode();
    // Toggling by double-click is refused during a run, like every other check change.
    if (!node || syncCenter_->IsRunning())
      return;
    treeUsedSongs->SetCheckState(node, treeUsedSongs->CheckState(node) == Qt::Checked
                                           ? Qt::Unchecked
                                           : Qt::Checked);
    ItemChecked(treeUsedSongs->GetIndex(node));
  });
  connect(treeUsedSongs, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
    // A click in the play column plays the tree's focused row.
    if (index.column() == colPlay)
      actPlaySyncItemExecute();
  });
  pmUsedSongs = new QMenu(this);
  pmUsedSongs->setObjectName(QStringLiteral("pmUsedSongs"));
  pmUsedSongs->addActions({actStartSynchronize, actPauseSynchronize, actStopSynchronize});
  pmUsedSongs->addSeparator();
  pmUsedSongs->addActions({actSelectAllUsedSongs, actSelectNoneUsedSongs, actSelectInvertUsedSongs});
  treeUsedSongs->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(treeUsedSongs, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
    pmUsedSongs->popup(treeUsedSongs->viewport()->mapToGlobal(pos));
  });
}

void TfmSyncCenter::LoadImages() {
  ilMediaFormats_ = std::make_unique<TImageList>(16, 16);
  for (const char *file : kVynFormatIconFiles)
    TUltraGraphicUtils::AddImageFile(*ilMediaFormats_, ImagesPath + QLatin1String(file));
  for (const char *file : kMoreImageFiles)
    TUltraGraphicUtils::AddImageFile(*ilMediaFormats_, ImagesPath + QLatin1String(file));
  QList<QPixmap> images;
  for (int i = 0; i < ilMediaFormats_->Count(); ++i)
    images.append(QPixmap::fromImage(ilMediaFormats_->Image(i)));
  treeUsedSongs->SetImages(images);
}

void TfmSyncCenter::ApplyTexts() {
  const char *const sources[] = {"LocalSongCatalog_None", "LocalSongCatalog_NowPlayings",
                                 "LocalSongCatalog_Downloaded"};
  // Bounded by both the box's count and the three keys.
  for (int source = 0; source < cbLocalSongCatalog->count() && source < 3; ++source)
    cbLocalSongCatalog->setItemText(source, Text(QLatin1String(sources[source])));
  // One title per line of the text, in column order.
  const QStringList titles = Text(QStringLiteral("mmoUsedSongsHeader")).split(u'\n');
  if (fmGlobalResource)
    fmGlobalResource->SetTreeColumnTitles(treeUsedSongs, titles);
  else if (titles.size() == treeUsedSongs->ColumnCount())
    for (int column = 0; column < titles.size(); ++column)
      treeUsedSongs->SetColumnText(column, titles[column]);
  lvDeviceFiles->setHeaderLabels(Text(QStringLiteral("mmoDeviceFilesHeader")).split(u'\n'));
  // The devices caption carries the number of devices detected so far.
  actShowDevicesMenu->setText(Fill(Text(QStringLiteral("Caption_SyncDevices")),
                                   {QString::number(devices_->Count())}));
}

QString TfmSyncCenter::Text(const QString &key) const {
  return lang_->GetText(key);
}

// ---- the main window's calls -----------------------------------------------------------------

void TfmSyncCenter::ShowReadyPrompt() {
  SetPrompt(Text(QStringLiteral("Prompt_ReadyToSynchronize")));
  // The first fill waits for kInitFirstDelay to pass on this tick after the ready prompt.
  readyTick_ = UltraTickCount();
  tmInitFirst->start();
}

void TfmSyncCenter::Shutdown() {
  // Stops any copy and locks the device browser; nothing here enables it again.
  syncCenter_->Stop();
  lvDeviceFiles->setEnabled(false);
  cbDeviceFiles->setEnabled(false);
}

void TfmSyncCenter::tmInitFirstTimer() {
  // A timeout still queued after the timer was stopped is ignored, and so is any tick before the
  // delay has passed.
  if (!tmInitFirst->isActive() || UltraTickCount() - readyTick_ < kInitFirstDelay)
    return;
  tmInitFirst->stop();
  // The first fill happens only once, even if ShowReadyPrompt starts the timer again.
  if (firstShowDone_)
    return;
  firstShowDone_ = true;
  // A list the user has already filled is left alone.
  if (treeUsedSongs->RootNodeCount() == 0) {
    const TVynLocalDownItemObject *completed = DownloadCatalog ? DownloadCatalog->CompleteNode : nullptr;
    // The play queue wins if it has any entry; otherwise completed downloads if there are any;
    // otherwise nothing is listed.
    const int kind = PlayQueue && PlayQueue->Items()->Count() > 0 ? ckPlayQueue
                     : completed && completed->Count() > 0      ? ckDownloaded
                                                                : ckNone;
    cbLocalSongCatalog->setCurrentIndex(kind);
    FillList(kind);
  }
  ShowTargetFolder();
  DetectDevices();
}

// ---- the list --------------------------------------------------------------------------------

void TfmSyncCenter::FillList(int kind) {
  // The worker walks this list during a run, so rebuilding it is refused.
  if (syncCenter_->IsRunning())
    return;
  // The tree drops its rows before the songs they point to are cleared.
  treeUsedSongs->SetRootNodeCount(0);
  catalogKind_ = kind;
  TVynSyncItem *list = syncCenter_->Items();
  list->Clear();
  if (kind == ckPlayQueue && PlayQueue) {
    for (int i = 0; i < PlayQueue->Items()->Count(); ++i) {
      const TVynSimplePlaylistItem *entry = PlayQueue->Items()->GetItem(i);
      // Only local entries of the play queue can be copied; other entries are skipped.
      if (entry->Kind != TVynSimplePlaylistItem::LocalKind)
        continue;
      TVynSyncItem *item = list->AddNewItem();
      item->FileSize = entry->FileSize;
      item->SetSrcFileName(entry->FileName);
      item->SongTitle = entry->Title;
      item->ArtistTitle = entry->Artist;
      item->AlbumTitle = entry->Album;
      item->SongLength = entry->Duration;
      item->SongType = TVynSongType(entry->SongType);
    }
  } else if (kind == ckDownloaded && DownloadCatalog && DownloadCatalog->CompleteNode) {
    const TVynLocalDownItemObject *node = DownloadCatalog->CompleteNode;
    for (int i = 0; i < node->Count(); ++i) {
      const TUltraMultiDownloadItem *job = node->GetItem(i)->DownloadItem();
      // A finished job whose data is not song download data, or has no song record, is skipped.
      const auto *data = job ? dynamic_cast<const TVynSongDownloadItemExData *>(
                                   static_cast<const TUltraComponent *>(job->Data))
                             : nullptr;
      const TVynOnlineSongLinkDataItem *record = data ? data->SongData() : nullptr;
      if (!record)
        continue;
      TVynSyncItem *item = list->AddNewItem();
      item->FileSize = record->SongFileSize;
      item->SetSrcFileName(job->GetFinalFileName());
      item->SongTitle = record->SongTitle;
      item->ArtistTitle = record->ArtistTitle;
      item->AlbumTitle = record->AlbumTitle;
      item->SongType = record->SongType;
    }
  }
  // Every row knows its song and starts checked at once, painted or not; otherwise rows never
  // painted would carry no serial and no check, and the counts and check-all would miss them.
  treeUsedSongs->SetRootNodeCount(list->Count());
  // Every row knows its song and starts checked at once, painted or not.
  for (int row = 0; row < list->Count(); ++row)
    InitRow(treeUsedSongs->GetNode(0, row));
  // A new list always leaves the window idle, unpaused and with an empty prompt.
  EnableControls(true);
  actPauseSynchronize->setChecked(false);
  lbPrompt->clear();
  ShowCounts();
}

void TfmSyncCenter::InitRow(TUltraNodeId node) {
  // Zero node data marks a node not yet set up.
  if (treeUsedSongs->GetNodeData(node))
    return; // known already: its check box may differ from its song's mark by now
  const TVynSyncItem *item = syncCenter_->Items()->GetItem(treeUsedSongs->GetIndex(node));
  // A row with no song gets 0 and is set up again the next time it is asked for.
  treeUsedSongs->SetNodeData(node, item ? qint64(item->Serial()) : 0);
  // The check box starts from the song's own SyncUsed mark.
  treeUsedSongs->SetCheckState(node, item && item->SyncUsed ? Qt::Checked : Qt::Unchecked);
}

TVynSyncItem *TfmSyncCenter::ItemOfRow(int row) const {
  const TUltraNodeId node = treeUsedSongs->GetNode(0, row);
  // Row, then node, then stored serial, then song; a row with no node gives nullptr.
  return node ? syncCenter_->ItemOfSerial(quint64(treeUsedSongs->GetNodeData(node))) : nullptr;
}

int TfmSyncCenter::RowOf(const TVynSyncItem *item) const {
  // A linear search over the root rows, giving -1 when no row shows the song.
  for (int row = 0; row < treeUsedSongs->RootNodeCount(); ++row)
    if (ItemOfRow(row) == item)
      return row;
  return -1;
}

QString TfmSyncCenter::CellText(const TVynSyncItem &item, int column) const {
  switch (column) {
  case colTitle:
    return item.SongTitle;
  case colLength:
    return TUltraSysUtils::DurationText(false, 0, item.SongLength);
  case colState:
    switch (item.State()) {
    case sisCopying:
      // The copying state shows the song's percentage with two decimals, for example "42.50".
      return Fill(Text(QStringLiteral("SyncItemState_Copying")), {TwoDecimals(item.Percent())});
    case sisSyncFailed:
      return Text(QStringLiteral("SyncItemState_Failed"));
    case sisSyncDone:
      return Text(QStringLiteral("SyncIteState_Done"));
    case sisUnused:
      return Text(QStringLiteral("SyncItemState_NoRoom"));
    case sisSourceGone:
      return Text(QStringLiteral("SyncItemState_SourceGone"));
    case sisNameTaken:
      return Text(QStringLiteral("SyncItemState_NameTaken"));
    default:
      return {};
    }
  case colArtist:
    return item.ArtistTitle;
  case colAlbum:
    return item.AlbumTitle;
  case colSize:
    // For example 3145728 bytes shows as "3.00M".
    return TwoDecimals(double(item.FileSize) / kMiB) + u'M';
  case colFileName:
    return QFileInfo(item.SrcFileName()).fileName();
  case colFolder:
    // The folder column is the source path's directory with a trailing "/", or empty when the song
    // has no file name.
    return item.SrcFileName().isEmpty() ? QString() : QFileInfo(item.SrcFileName()).path() + u'/';
  default:
    return {};
  }
}

void TfmSyncCenter::RefreshRows() {
  // Invalidating each root row makes the tree ask for its text and pictures again on the next
  // paint.
  for (int row = 0; row < treeUsedSongs->RootNodeCount(); ++row)
    treeUsedSongs->InvalidateNode(treeUsedSongs->GetNode(0, row));
}

void TfmSyncCenter::ItemChecked(int row) {
  const TUltraNodeId node = treeUsedSongs->GetNode(0, row);
  TVynSyncItem *item = ItemOfRow(row);
  if (!node || !item)
    return;
  // During a run the check change is refused and the box is set back to the song's mark, so the
  // two never disagree while the worker reads them.
  if (syncCenter_->IsRunning()) {
    // Refused: the row shows its song's mark again.
    treeUsedSongs->SetCheckState(node, item->SyncUsed ? Qt::Checked : Qt::Unchecked);
    return;
  }
  // Otherwise the box becomes the song's mark.
  item->SyncUsed = treeUsedSongs->CheckState(node) == Qt::Checked;
  ShowCounts();
}

void TfmSyncCenter::SetChecks(int how) {
  if (syncCenter_->IsRunning())
    return;
  for (int row = 0; row < treeUsedSongs->RootNodeCount(); ++row) {
    const TUltraNodeId node = treeUsedSongs->GetNode(0, row);
    // Example for invert (2): rows checked, unchecked, checked become unchecked, checked,
    // unchecked; 0 checks every row and 1 unchecks every row.
    const bool checked = how == 0 || (how == 2 && treeUsedSongs->CheckState(node) != Qt::Checked);
    // Box and mark are set together, so no OnChecked round trip is needed.
    treeUsedSongs->SetCheckState(node, checked ? Qt::Checked : Qt::Unchecked);
    if (TVynSyncItem *item = ItemOfRow(row))
      item->SyncUsed = checked;
  }
  ShowCounts();
}

void TfmSyncCenter::ShowCounts() {
  int checked = 0;
  const int rows = treeUsedSongs->RootNodeCount();
  // Counts check boxes, not song marks; ItemChecked and SetChecks keep the two equal outside a
  // run.
  for (int row = 0; row < rows; ++row)
    if (treeUsedSongs->CheckState(treeUsedSongs->GetNode(0, row)) == Qt::Checked)
      ++checked;
  // Shown as checked/total, for example "3/10".
  lbUsedSongCount->setText(QStringLiteral("%1/%2").arg(checked).arg(rows));
}

// ---- controls and prompts --------------------------------------------------------------------

void TfmSyncCenter::EnableControls(bool idle) {
  // Idle means start is enabled, while pause and stop are enabled only during a run.
  actStartSynchronize->setEnabled(idle);
  actPauseSynchronize->setEnabled(!idle);
  actStopSynchronize->setEnabled(!idle);
  for (QAction *action : {actDeviceListGoUp})
    action->setEnabled(idle);
  for (QWidget *control : {static_cast<QWidget *>(cbLocalSongCatalog),
                           static_cast<QWidget *>(lvDeviceFiles),
                           static_cast<QWidget *>(cbDeviceFiles)})
    control->setEnabled(idle);
  // With no devices the menu action is left as DetectDevices set it, disabled.
  if (devices_->Count() > 0)
    actShowDevicesMenu->setEnabled(idle);
}

void TfmSyncCenter::SetPrompt(const QString &text) {
  lbPrompt->setText(text);
  // The label may be cut, so its hint holds the whole text.
  lbPrompt->setToolTip(TUltraGraphicUtils::PlainHint(text));
}

void TfmSyncCenter::ShowTargetFolder() {
  // Three cases: no folder chosen yet, the folder still there, or the folder shown as gone.
  const QString text =
      currentFolder_.isEmpty() ? Text(QStringLiteral("Prompt_SelectTargetFolder"))
      : FolderThere()
          ? Fill(Text(QStringLiteral("Prompt_SyncTargetFolder")), {currentFolder_})
          : Fill(Text(QStringLiteral("Prompt_SyncFolderGone")), {currentFolder_});
  lbSyncTargetFolder->setText(text);
  lbSyncTargetFolder->setToolTip(TUltraGraphicUtils::PlainHint(text));
}

void TfmSyncCenter::ShowFolderGone() {
  // Clearing the list and setting the flag lets FollowFolder list the folder again once it comes
  // back.
  folderGone_ = true;
  lvDeviceFiles->clear();
  ShowTargetFolder();
}

bool TfmSyncCenter::FolderThere() const {
  // The folder must exist and still sit on the mount it had when it was opened: once the device is
  // pulled and its mount point is left as a plain directory, the mount differs and the folder
  // counts as gone.
  return !currentFolder_.isEmpty() && QFileInfo(currentFolder_).isDir() &&
         VynFolderMount(currentFolder_) == folderMount_;
}

void TfmSyncCenter::FollowFolder() {
  // The pending relist is taken even when there is no folder, so it cannot carry over to a later
  // folder.
  const bool relist = std::exchange(relistDue_, false);
  if (currentFolder_.isEmpty())
    return;
  // The watches first, then the look: a change after the look is one the watches see.
  WatchFolder();
  if (!FolderThere()) {
    ShowFolderGone();
  } else if (folderGone_) {
    folderGone_ = false;
    ListFolder();
    ShowTargetFolder();
  } else if (relist && !syncCenter_->IsRunning()) {
    // During a run each copied song lists the folder.
    ListFolder();
  }
}

void TfmSyncCenter::WatchFolder() {
  // The folder itself sees it go; the nearest parent there sees it made again.
  QStringList paths;
  if (QFileInfo(currentFolder_).isDir())
    paths << currentFolder_;
  QFileInfo parent(QFileInfo(currentFolder_).absolutePath());
  // Climbs until it reaches a folder that exists or the root. Example: with /media/usb/Music and
  // /media/usb both gone, the parent watched is /media.
  while (!parent.isDir() && !parent.isRoot())
    parent = QFileInfo(parent.absolutePath());
  // When the folder is a root, its "parent" is itself and is not added twice.
  if (parent.absoluteFilePath() != currentFolder_)
    paths << parent.absoluteFilePath();
  // A watch that still watches its path's folder stays: one dropped and set again would
  // miss what happens in between. A path that leads to another folder now is watched anew.
  QHash<QString, std::pair<quint64, quint64>> identities;
  for (const QString &path : paths)
    identities.insert(path, VynFileIdentity(path));
  QStringList drop;
  for (const QString &watched : folderWatcher_->directories())
    if (!identities.contains(watched) || identities.value(watched) != watched_.value(watched))
      drop << watched;
  if (!drop.isEmpty())
    folderWatcher_->removePaths(drop);
  const QStringList kept = folderWatcher_->directories();
  QHash<QString, std::pair<quint64, quint64>> watching;
  for (const QString &path : paths)
    if (kept.contains(path) || folderWatcher_->addPath(path))
      watching.insert(path, identities.value(path));
  watched_ = std::move(watching);
}

void TfmSyncCenter::Notice(const QString &text, int iconKind, bool mustRead) {
  // Without a notifier the notice is silently skipped.
  if (fmGlobalResource && fmGlobalResource->Notifier())
    fmGlobalResource->Notifier()->ShowNotice(
        {ApplicationTitle, text, iconKind, TUltraNotifier::kNoticeSeconds, mustRead});
}

// ---- the device browser ----------------------------------------------------------------------

bool TfmSyncCenter::SetCurrentFolder(const QString &folder) {
  // True only when the folder was actually opened.
  return OpenFolder(folder) == TOpened::Yes;
}

TfmSyncCenter::TOpened TfmSyncCenter::OpenFolder(const QString &folder) {
  const QFileInfo place(folder);
  if (folder.isEmpty() || !place.isDir()) {
    // A refused path restores the path box to the folder still open.
    cbDeviceFiles->setEditText(currentFolder_);
    return TOpened::NotAFolder;
  }
  const QString path = QDir::cleanPath(place.absoluteFilePath());
  // The bare mount point a pulled device left, or a folder in it, is the computer's own
  // disk: never the device's folder.
  if (!seenMounts_.GoneMountOf(path).isEmpty()) {
    cbDeviceFiles->setEditText(currentFolder_);
    const QString gone = Fill(Text(QStringLiteral("Prompt_SyncFolderGone")), {path});
    SetPrompt(gone);
    // This refusal is told here, so callers need not tell it again.
    Notice(gone, TUltraNotice::ikError, true);
    return TOpened::DeviceGone;
  }
  currentFolder_ = path;
  // The mount is recorded when the folder opens, and FolderThere compares against it later.
  folderMount_ = VynFolderMount(currentFolder_);
  seenMounts_.Note(folderMount_);
  folderGone_ = false;
  cbDeviceFiles->setEditText(currentFolder_);
  // The watches are set before the listing, so any change after the listing is one the watches
  // see.
  WatchFolder();
  ListFolder();
  ShowTargetFolder();
  return TOpened::Yes;
}

bool TfmSyncCenter::OpenTypedFolder(const QString &text) {
  // A relative path goes below the folder shown.
  const QString folder = text.isEmpty() || QDir::isAbsolutePath(text) || currentFolder_.isEmpty()
                             ? text
                             : QDir(currentFolder_).filePath(text);
  const TOpened opened = QDir::isAbsolutePath(folder) ? OpenFolder(folder) : TOpened::NotAFolder;
  if (opened == TOpened::Yes)
    return true;
  cbDeviceFiles->setEditText(currentFolder_);
  // Only a path that is not a folder is noticed here; a pulled device's path was already noticed
  // by OpenFolder.
  if (opened == TOpened::NotAFolder && !text.isEmpty())
    Notice(Fill(Text(QStringLiteral("Prompt_InvalidTargetFolder")), {text}), TUltraNotice::ikError,
           true);
  return false;
}

void TfmSyncCenter::ListFolder() {
  // An empty current folder leaves the list empty.
  lvDeviceFiles->clear();
  if (currentFolder_.isEmpty())
    return;
  QStringList mask;
  for (const char *pattern : kFileMask)
    mask << QLatin1String(pattern);
  QDir folder(currentFolder_);
  // Folders always, first; files by the mask, letter case ignored.
  const QFileInfoList folders = folder.entryInfoList(
      QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
  const QFileInfoList files = folder.entryInfoList(
      mask, QDir::Files, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
  for (const QFileInfoList *list : {&folders, &files})
    for (const QFileInfo &entry : *list) {
      auto *row = new QTreeWidgetItem(lvDeviceFiles);
      row->setText(0, entry.fileName());
      row->setText(1, entry.isDir() ? QString()
                                    : TwoDecimals(double(entry.size()) / kMiB) + u'M');
      // The absolute path is kept for the double-click handler.
      row->setData(0, Qt::UserRole, entry.absoluteFilePath());
      row->setIcon(0, style()->standardIcon(entry.isDir() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    }
}

void TfmSyncCenter::DetectDevices() {
  // The device list, its menu and the path box's entries are rebuilt from scratch on each call.
  devices_->Clear();
  for (const TVynSyncDrive &drive : drives_->Drives()) {
    TVynSyncDeviceItem *device = devices_->AddNewItem();
    device->Drive = drive.Root;
    device->VolumeName = drive.Label;
  }
  pmDetectedDevices->clear();
  cbDeviceFiles->clear();
  for (int i = 0; i < devices_->Count(); ++i) {
    const TVynSyncDeviceItem *device = devices_->GetItem(i);
    QAction *item = pmDetectedDevices->addAction(
        QStringLiteral("%1 - [ %2 ]").arg(device->Drive, device->VolumeName));
    // Each menu entry captures its device's index; the menu is cleared together with the list, so
    // an index is never used against a newer list.
    connect(item, &QAction::triggered, this, [this, i] { ChooseDevice(i); });
    cbDeviceFiles->addItem(device->Drive);
  }
  // Clearing the box also clears its edit text, so the open folder is shown again.
  cbDeviceFiles->setEditText(currentFolder_);
  actShowDevicesMenu->setText(
      Fill(Text(QStringLiteral("Caption_SyncDevices")), {QString::number(devices_->Count())}));
  actShowDevicesMenu->setEnabled(devices_->Count() > 0);
}

void TfmSyncCenter::DrivesChanged() {
  const int before = devices_->Count();
  // The mounts present now are recorded before the folder check, so a mount that just came is not
  // taken as gone.
  seenMounts_.NoteAll();
  // The shown folder is checked first; it may now show as gone or as back.
  FollowFolder();
  DetectDevices();
  // Only a rise in count is noticed: swapping one device for another keeps the count and stays
  // silent.
  if (devices_->Count() > before)
    Notice(Text(QStringLiteral("Prompt_NewDeviceFound")), TUltraNotice::ikInformation);
}

void TfmSyncCenter::ChooseDevice(int index) {
  const TVynSyncDeviceItem *device = devices_->GetItem(index);
  if (!device)
    return;
  // The device's root is held in pendingDevicePath_ only while it is being opened.
  pendingDevicePath_ = device->Drive;
  if (OpenFolder(pendingDevicePath_) == TOpened::NotAFolder)
    Notice(Fill(Text(QStringLiteral("Prompt_InvalidTargetFolder")), {pendingDevicePath_}),
           TUltraNotice::ikError, true);
  pendingDevicePath_.clear();
}

void TfmSyncCenter::actDeviceListGoUpExecute() {
  if (currentFolder_.isEmpty())
    return;
  // Up from a folder whose device was pulled passes the bare mount point it left.
  QString up = QFileInfo(currentFolder_).path();
  // Example: with /media/usb/Music open and the usb device pulled, up is /media/usb, a bare mount
  // point left behind, so it becomes /media; the loop repeats while the result is still in a gone
  // mount.
  for (QString gone = seenMounts_.GoneMountOf(up); !gone.isEmpty();
       gone = seenMounts_.GoneMountOf(up))
    up = QFileInfo(gone).path();
  SetCurrentFolder(up);
}

void TfmSyncCenter::actOpenTargetFolderExecute() {
  // A folder removed since it was opened is named in the notice of what is not there.
  if (currentFolder_.isEmpty())
    HintChooseFolder();
  else
    UltraExploreFolderOrSay(currentFolder_);
}

void TfmSyncCenter::HintChooseFolder() {
  if (fmGlobalResource && fmGlobalResource->BalloonHint()) {
    TUltraBalloonHint *hint = fmGlobalResource->BalloonHint();
    // The balloon is placed left-up of the device list.
    hint->DefaultBalloonPosition = bpLeftUp;
    hint->ActivateHint(lvDeviceFiles, Text(QStringLiteral("Hint_SelectTargetFolder")),
                       ApplicationTitle, TUltraBalloonHint::kDefaultVisibleTime, ikError);
  }
}

// ---- the copy --------------------------------------------------------------------------------

void TfmSyncCenter::actStartSynchronizeExecute() {
  // The folder the path box shows is the one copied to: text typed without Enter opens
  // first, and one that cannot be opened starts nothing (its notice names it).
  const QString shown = cbDeviceFiles->currentText();
  // Example: if "/media/usb/Music" was typed but Enter was never pressed, it is opened here first;
  // if it fails, nothing starts, and its notice names it.
  if (!shown.isEmpty() && QDir::cleanPath(shown) != currentFolder_ && !OpenTypedFolder(shown))
    return;
  // Empty text or no open folder only shows the hint to choose a folder.
  if (shown.isEmpty() || currentFolder_.isEmpty()) {
    HintChooseFolder();
    return;
  }
  // A folder whose device was pulled, or that was removed, is shown gone and reported rather than
  // copied to.
  if (!FolderThere()) {
    ShowFolderGone();
    const QString gone = Fill(Text(QStringLiteral("Prompt_SyncFolderGone")), {currentFolder_});
    SetPrompt(gone);
    Notice(gone, TUltraNotice::ikError, true);
    return;
  }
  // Only a checked song that awaits its copy is copied (one skipped for want of space or
  // whose file was gone is tried again): a synced song's check goes, and a song synced (or
  // failed) in this list is not copied again.
  bool any = false;
  // Stops at the first checked song that still awaits its copy.
  for (int i = 0; i < syncCenter_->Items()->Count() && !any; ++i) {
    const TVynSyncItem *item = syncCenter_->Items()->GetItem(i);
    any = item->SyncUsed && item->AwaitsSync();
  }
  if (!any) {
    const QString none = Text(QStringLiteral("Prompt_NothingToSync"));
    SetPrompt(none);
    Notice(none, TUltraNotice::ikInformation, true);
    return;
  }
  // Controls are locked before the engine starts, so the list cannot change under the worker.
  EnableControls(false);
  syncCenter_->TargetFolder = currentFolder_;
  // The mount travels with the folder; the engine's DeviceGone at the end reports a run whose
  // device went.
  syncCenter_->TargetMount = folderMount_;
  actPauseSynchronize->setChecked(false);
  syncCenter_->Start();
}

void TfmSyncCenter::actPauseSynchronizeExecute() {
  if (!syncCenter_->IsRunning()) {
    // With no run in progress the action stays unchecked.
    actPauseSynchronize->setChecked(false);
    return;
  }
  syncCenter_->TogglePause();
  // The check follows the engine's state rather than the click.
  actPauseSynchronize->setChecked(syncCenter_->Paused());
}

void TfmSyncCenter::actStopSynchronizeExecute() {
  if (syncCenter_->IsRunning())
    syncCenter_->Stop();
  actPauseSynchronize->setChecked(false);
  // The window becomes idle at once, without waiting for the engine's end call.
  EnableControls(true);
}

void TfmSyncCenter::actPlaySyncItemExecute() {
  const TUltraNodeId node = treeUsedSongs->FocusedNode();
  const TVynSyncItem *item = node ? ItemOfRow(treeUsedSongs->GetIndex(node)) : nullptr;
  // A song whose source file no longer exists is not played.
  if (!item || !QFileInfo::exists(item->SrcFileName()))
    return;
  // A song in the play queue is played from the queue; otherwise, for a downloaded list, it is
  // played as a completed download, if found there.
  const int queued = PlayQueue ? PlayQueue->IndexOfFileName(item->SrcFileName()) : -1;
  if (queued >= 0) {
    if (queueCommands_)
      queueCommands_->PlayIndex(queued);
    return;
  }
  if (catalogKind_ == ckDownloaded && DownloadCatalog && OnPlayCompleted) {
    const int completed = DownloadCatalog->IndexOfCompletedFile(item->SrcFileName());
    if (completed >= 0)
      OnPlayCompleted(completed);
  }
}

QString TfmSyncCenter::NotCopiedText(const TVynSynchronizeCenter &center) const {
  // At most ten songs are named for each reason; the rest are counted.
  constexpr int kNamed = 10;
  // Why a song was not copied, in the order told.
  const struct {
    TVynSyncItemState state;
    const char *key;
  } reasons[] = {{sisUnused, "Prompt_SyncNotCopiedNoRoom"},
                 {sisSyncFailed, "Prompt_SyncNotCopiedFailed"},
                 {sisSourceGone, "Prompt_SyncNotCopiedGone"},
                 {sisNameTaken, "Prompt_SyncNotCopiedNameTaken"}};
  QStringList sentences;
  for (const auto &reason : reasons) {
    QStringList names;
    int more = 0;
    for (int i = 0; i < center.Items()->Count(); ++i) {
      const TVynSyncItem *item = center.Items()->GetItem(i);
      // Only checked songs touched in this run, with the reason's state, are named; copied songs
      // had their mark cleared by OnItemDone.
      if (!item->SyncUsed || item->LastRun() != center.RunNumber() ||
          item->State() != reason.state)
        continue;
      const QString name =
          item->SongTitle.isEmpty() ? QFileInfo(item->SrcFileName()).fileName() : item->SongTitle;
      if (names.size() < kNamed)
        names << u'"' + name + u'"';
      else
        ++more;
    }
    if (names.isEmpty())
      continue;
    QString list = names.join(QStringLiteral(", "));
    if (more > 0)
      list = Fill(Text(QStringLiteral("Prompt_SyncNotCopiedMore")), {list, QString::number(more)});
    sentences << Fill(Text(QLatin1String(reason.key)), {list});
  }
  // One sentence per reason that has songs, in the table's order, joined by spaces.
  return sentences.join(u' ');
}

void TfmSyncCenter::HookEngine() {
  syncCenter_->OnItemStart = [this](TVynSynchronizeCenter *, TVynSyncItem *item) {
    // Repaints every row so the starting song's state shows.
    RefreshRows();
    SetPrompt(Fill(Text(QStringLiteral("Prompt_SyncItemStart")), {item->SongTitle}));
    // The song's place among the checked rows, and their number.
    int place = 0, checked = 0;
    // Example: checked rows 1, 4 and 6 with the song on row 4 give place 2 of 3; a song with no
    // row gives place 0.
    const int itemRow = RowOf(item);
    for (int row = 0; row < treeUsedSongs->RootNodeCount(); ++row)
      if (treeUsedSongs->CheckState(treeUsedSongs->GetNode(0, row)) == Qt::Checked) {
        ++checked;
        if (row <= itemRow)
          place = checked;
      }
    lbSyncCountDown->setText(Fill(Text(QStringLiteral("Prompt_SyncCountDown")),
                                  {QString::number(place), QString::number(checked)}));
  };
  syncCenter_->OnItemProgress = [this](TVynSynchronizeCenter *, TVynSyncItem *item) {
    RefreshRows();
    SetPrompt(Fill(Text(QStringLiteral("Prompt_SyncItemProgress")),
                   {TwoDecimals(item->Percent()), item->SongTitle}));
  };
  syncCenter_->OnItemDone = [this](TVynSynchronizeCenter *, TVynSyncItem *item) {
    RefreshRows();
    // The device list is listed again after each copied song so the new file appears; FollowFolder
    // skips its own relist during a run.
    ListFolder();
    const int row = RowOf(item);
    // A song with no row leaves the rest of the list untouched.
    if (row < 0)
      return;
    const TUltraNodeId node = treeUsedSongs->GetNode(0, row);
    treeUsedSongs->SetSelected(node, false);
    // Unchecking keeps the song from being copied again by a later start.
    treeUsedSongs->SetCheckState(node, Qt::Unchecked);
    // The worker has passed this song; its check box and its mark agree again.
    item->SyncUsed = false;
    ShowCounts();
  };
  syncCenter_->OnItemError = [this](TVynSynchronizeCenter *, TVynSyncItem *item) {
    // The controls stay locked until the run's end, so the list cannot be rebuilt under
    // the worker.
    RefreshRows();
    SetPrompt(Fill(Text(QStringLiteral("Prompt_SyncItemError")), {item->SongTitle}));
  };
  syncCenter_->OnItemStateChanged = [this](TVynSynchronizeCenter *, TVynSyncItem *) {
    RefreshRows();
  };
  syncCenter_->OnSyncDone = [this](TVynSynchronizeCenter *center) {
    // Every end of run makes the window idle again; a stopped run gets no further prompt here.
    EnableControls(true);
    actPauseSynchronize->setChecked(false);
    lbSyncCountDown->clear();
    // A pulled device is told first, before any finished-run summary.
    if (center->DeviceGone()) {
      const QString text =
          Fill(Text(QStringLiteral("Prompt_SyncDeviceGone")), {center->TargetFolder});
      SetPrompt(text);
      Notice(text, TUltraNotice::ikError);
      FollowFolder(); // what the path shows now
    } else if (center->RunState() == TVynSynchronizeCenter::rsFinished) {
      // Only a run that copied every checked song it came to is "all synced"; else it
      // counts what it did not copy and names the songs by why.
      const bool whole = center->NotCopiedCount() == 0;
      const QString text =
          whole ? Text(QStringLiteral("Prompt_SyncDone"))
                : Fill(Text(QStringLiteral("Prompt_SyncDoneCounts")),
                       {QString::number(center->CopiedCount()),
                        QString::number(center->NotCopiedCount())}) +
                      u' ' + NotCopiedText(*center);
      SetPrompt(text);
      Notice(text, whole ? TUltraNotice::ikInformation : TUltraNotice::ikWarning);
    }
  };
}
