/*
 * Builds and drives the catalogue panel: a two-column virtual tree of the seven entries, with the
 * library window's kinds under entry 5 and, under entry 6, a create-new row at child 0 followed by
 * playlist i at child i + 1. Rows hold no data; the tree's text and picture callbacks work out
 * each row from its index and its parent's index, so the rows follow the library as it changes.
 * The constructor builds the widgets through BuildTree, and Prepare must then run once the centre
 * windows exist, because it loads the library kinds' pictures and sets the child counts. A drop
 * gathers songs into draggedSongs_, which either go straight into a playlist or wait until
 * treeCatalogNewText gets a title from the create-new row's editor, or the editor is cancelled.
 * Clicks emit EntrySelected and ViewWanted for the main window, and HighlightShownView moves the
 * highlight back as pages change.
 */
#include "shell/main/ZydCatalog.h"

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/ImageList.h"
#include "Components/EasySystem/Controls/SkinScrollBar.h"
#include "Components/EasySystem/Controls/UltraBalloonHint.h"
#include "Components/EasySystem/Controls/UltraBusyCursor.h"
#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Components/Graphic32/PaintBox32.h"
#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/CommonLib/VynFormatsIntf.h"
#include "app/ZydServices.h"
#include "browser/LocalGlobalResource.h"
#include "browser/LocalManLoader.h"
#include "browser/LocalManager.h"
#include "browser/VynSongDragData.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynPlaylists.h"
#include "library/VynSongsManager.h"
#include "playback/VynSimplePlaylistManager.h"
#include "shell/common/LibrarySong.h"
#include "shell/downloads/DownloadCenter.h"
#include "shell/common/GlobalResource.h"
#include "shell/common/VynWebWindows.h"
#include "shell/main/ZydCentreWindows.h"
#include "shell/nowplaying/PlayCenter.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The library window's catalogue kinds, lstFolders to lstSearch.
constexpr int kLibraryKindCount = lstSearch + 1;
// Binary units (2^20 and 2^30 bytes), which SongsSpaceText divides by.
constexpr qint64 kMegaByte = 1048576;
constexpr qint64 kGigaByte = 1073741824;

// The catalogue's entries: title key and picture file, in entry order.
const std::pair<const char *, const char *> kCatalogRoots[TZydCatalog::kRootCount] = {
    {"Title_Play", "Playlist"},           {"Title_Browser", "Browser"},
    {"Title_Search", "Search"},           {"Title_DownloadCenter", "DownloadCenter"},
    {"Title_VideoCenter", "VideoCenter"}, {"Title_LocalMan", "LocalMan"},
    {"Title_MyPlaylist", "MyPlaylist"}};

// A catalogue node: its index among its siblings and its entry's index (-1 for an entry).
struct TCatalogNode {
  // {-1, -1} stands for no node; a Parent of -1 with an Index of 0 or more is a root. For example,
  // playlist 2 is child 3 of entry 6, so its node is {3, 6}.
  int Index = -1;
  int Parent = -1;
};

// Node 0 is the tree's empty node. Only one level of parent is read, which is enough because the
// tree has just two levels.
TCatalogNode CatalogNode(const TUltraVirtualTree &tree, TUltraNodeId node) {
  if (node == 0)
    return {};
  const TUltraNodeId parent = tree.GetParent(node);
  return {tree.GetIndex(node), parent == 0 ? -1 : tree.GetIndex(parent)};
}

// When the library is missing, the answer is nullptr rather than a crash, and PlaylistCount then
// gives 0. The playlists entry is then left with only its create-new child.
TVynAllPlaylistsLinks *LibraryPlaylists(const TZydCentreWindows &centres) {
  TVynMediaManager *manager = centres.Library();
  return manager ? manager->GetPlaylists() : nullptr;
}

int PlaylistCount(const TZydCentreWindows &centres) {
  const TVynAllPlaylistsLinks *playlists = LibraryPlaylists(centres);
  return playlists ? playlists->PlaylistsCount() : 0;
}

// The playlist at Index; nullptr for an index that names none (a playlist deleted
// meanwhile).
TVynPlaylistItems *PlaylistAt(const TZydCentreWindows &centres, int index) {
  TVynAllPlaylistsLinks *playlists = LibraryPlaylists(centres);
  // Only negative indexes are filtered out here. An index past the end is left to GetPlaylist.
  return playlists && index >= 0 ? playlists->GetPlaylist(index) : nullptr;
}

TVynSongsManager *LibrarySongs(const TZydCentreWindows &centres) {
  return centres.LocalManLoader ? centres.LocalManLoader->SongsManager() : nullptr;
}

// Each append scans the vector, so the order of first appearance is kept and null songs and
// repeats are dropped.
void AppendOnce(std::vector<TVynSongItem *> &songs, TVynSongItem *song) {
  if (song && std::find(songs.begin(), songs.end(), song) == songs.end())
    songs.push_back(song);
}

// The library songs of the dragged rows of the play queue, in their order: the rows the
// drag names, else the selected rows.
void CollectQueueSongs(TfmPlayCenter *queue, const TUltraDropInfo &info,
                       std::vector<TVynSongItem *> &songs) {
  if (!queue)
    return;
  // A payload only counts when it comes from the play queue; in every other case the queue tree's
  // current selection is used.
  TUltraVirtualTree *tree = queue->treePlaylist;
  const QList<TUltraNodeId> nodes =
      info.Payload && info.Payload->SourceKind == dskPlayQueue ? info.Payload->Nodes
                                                                : tree->GetSelectedNodes();
  // Row i shows queue entry i.
  const TVynSimplePlaylistItem *entries = queue->Services().Queue().Items();
  // Each node's row index is used to pick the queue entry, and node 0 is skipped.
  for (TUltraNodeId node : nodes)
    if (TVynSimplePlaylistItem *entry = node != 0 ? entries->GetItem(tree->GetIndex(node)) : nullptr)
      AppendOnce(songs, entry->GetLibrarySong());
}

// Without the global resource, the notice is dropped without a word.
void TrayNotice(const QString &text) {
  if (fmGlobalResource)
    fmGlobalResource->ShowTrayNotice(text);
}

} // namespace

// The header is 24 px tall, with the menu button in its top-right 24 px square. BuildTree runs
// before the mini list is made, and lower() keeps that list under the shown panels.
TZydCatalog::TZydCatalog(TUltraTextStore &lang, const TZydCentreWindows &centres, QWidget *parent)
    : QFrame(parent), lang_(lang), centres_(centres) {
  setFrameShape(QFrame::StyledPanel);
  setObjectName(QStringLiteral("pnlCatalogCenter"));
  pnlCatalogHeader = new QWidget(this);
  pnlCatalogHeader->setObjectName(QStringLiteral("pnlCatalogHeader"));
  pnlCatalogHeader->setGeometry(0, 0, kWidthShown, 24);
  btnShowCatalogMenu = new QToolButton(pnlCatalogHeader);
  btnShowCatalogMenu->setObjectName(QStringLiteral("btnShowCatalogMenu"));
  btnShowCatalogMenu->setGeometry(kWidthShown - 24, 0, 24, 24);
  pnlCatalog = new QWidget(this);
  pnlCatalog->setObjectName(QStringLiteral("pnlCatalog"));
  treeCatalog = new TUltraVirtualTree(pnlCatalog);
  treeCatalog->setObjectName(QStringLiteral("treeCatalog"));
  auto *catalogLayout = new QVBoxLayout(pnlCatalog);
  catalogLayout->setContentsMargins(0, 0, 0, 0);
  sbvbCatalog = new TSkinScrollBar(Qt::Vertical, pnlCatalog);
  sbvbCatalog->setObjectName(QStringLiteral("sbvbCatalog"));
  sbhbCatalog = new TSkinScrollBar(Qt::Horizontal, pnlCatalog);
  sbhbCatalog->setObjectName(QStringLiteral("sbhbCatalog"));
  auto *treeArea = new QGridLayout;
  treeArea->setSpacing(0);
  treeArea->addWidget(treeCatalog, 0, 0);
  treeArea->addWidget(sbvbCatalog, 0, 1);
  treeArea->addWidget(sbhbCatalog, 1, 0);
  catalogLayout->addLayout(treeArea, 1);
  BuildTree();
  pnlMiniCatalogList = new QWidget(this);
  pnlMiniCatalogList->setObjectName(QStringLiteral("pnlMiniCatalogList"));
  pnlMiniCatalogList->lower();
  btnShowCatalogMenu->setText(QStringLiteral("▾"));
}

// The OnNewText and OnEditCancelled lambdas capture this, so clearing them stops a closing editor
// from calling into a catalogue that is being destroyed.
TZydCatalog::~TZydCatalog() {
  // An editor still open on the tree ends while the widgets go; the catalogue hears
  // nothing of it.
  treeCatalog->OnNewText = nullptr;
  treeCatalog->OnEditCancelled = nullptr;
}

QString TZydCatalog::Text(const QString &key) const {
  return lang_.GetText(key);
}

TfmLocalManager *TZydCatalog::LibraryWindow() const {
  return centres_.LocalManLoader ? centres_.LocalManLoader->Window() : nullptr;
}

// The pictures come first, because OnGetImageIndex reads the offsets that LoadCatalogImages sets.
// Clear then drops every old node, so this can run again. For example, with 3 playlists the
// playlists entry gets 4 children.
void TZydCatalog::Prepare() {
  LoadCatalogImages();
  treeCatalog->Clear();
  treeCatalog->SetRootNodeCount(kRootCount);
  const std::pair<int, int> branches[] = {{kLibraryRoot, kLibraryKindCount},
                                          {kPlaylistsRoot, PlaylistCount(centres_) + 1}};
  for (const auto &[root, children] : branches) {
    const TUltraNodeId node = treeCatalog->GetNode(0, root);
    treeCatalog->SetChildCount(node, children);
    treeCatalog->SetExpanded(node, true);
  }
  if (fmGlobalResource)
    fmGlobalResource->AttachTreeScrollBars(treeCatalog, sbvbCatalog, sbhbCatalog);
}

// ---- layout ------------------------------------------------------------------------------

int TZydCatalog::ContentWidth() const {
  // Each row whose parents are open: its indentation and its title cell as the tree paints
  // it (picture, text and margins), then the play mark's column, the frame and the scroll
  // bar. Counted from the model, so it holds before the tree is shown and laid out.
  int widest = 0;
  // GetFirst/GetNext also visit the children of collapsed entries, so each row checks its parents
  // and counts its depth. With roots not decorated, a root is at depth 0 and a child at depth 1.
  // For example, an indentation of 20 plus a 110 px cell gives 130 for a child row.
  for (TUltraNodeId node = treeCatalog->GetFirst(); node; node = treeCatalog->GetNext(node)) {
    const QModelIndex index = treeCatalog->IndexOf(node, 0);
    int depth = treeCatalog->rootIsDecorated() ? 1 : 0;
    bool shown = true;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) {
      shown = shown && treeCatalog->isExpanded(parent);
      ++depth;
    }
    if (shown)
      widest = qMax(widest, depth * treeCatalog->indentation() + treeCatalog->CellWidth(index));
  }
  // Section 1 is the 20 px play-mark column, which has a fixed size. The frame is counted on both
  // sides.
  return widest + treeCatalog->header()->sectionSize(1) + 2 * treeCatalog->frameWidth() +
         treeCatalog->verticalScrollBar()->sizeHint().width();
}

// For example, a content width of 190 gives 190 and one of 120 gives 160. The menu button is moved
// to the header's new right edge.
int TZydCatalog::ApplyShown(bool shown) {
  pnlMiniCatalogList->setVisible(!shown);
  pnlCatalogHeader->setVisible(shown);
  pnlCatalog->setVisible(shown);
  const int width = shown ? qMax(kWidthShown, ContentWidth()) : kWidthHidden;
  pnlCatalogHeader->resize(width, pnlCatalogHeader->height());
  btnShowCatalogMenu->move(width - btnShowCatalogMenu->width(), 0);
  return width;
}

void TZydCatalog::LayOut() {
  // The 24 is the header's height; the mini list covers the whole frame.
  pnlCatalog->setGeometry(0, 24, width(), height() - 24);
  pnlMiniCatalogList->setGeometry(0, 0, width(), height());
}

// Only mouse moves over the tree's viewport are forwarded. The event still goes on to the base
// class, so it is never consumed here.
bool TZydCatalog::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseMove && watched == treeCatalog->viewport())
    treeCatalogMouseMove(static_cast<QMouseEvent *>(event)->position().toPoint());
  return QFrame::eventFilter(watched, event);
}

// ---- the tree ----------------------------------------------------------------------------

void TZydCatalog::BuildTree() {
  // The title column starts at 99 px and the play-mark column at 20 px.
  treeCatalog->SetColumns({{QStringLiteral("Title"), 99}, {QStringLiteral("Execute"), 20}});
  // The title column takes the width the play mark's column leaves.
  treeCatalog->header()->hide();
  treeCatalog->header()->setStretchLastSection(false);
  treeCatalog->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  treeCatalog->header()->setSectionResizeMode(1, QHeaderView::Fixed);
  // Mouse tracking on the viewport is needed so that moves reach treeCatalogMouseMove with no
  // button held down.
  treeCatalog->SetDefaultNodeHeight(22);
  treeCatalog->setRootIsDecorated(false);
  treeCatalog->viewport()->setMouseTracking(true);
  treeCatalog->viewport()->installEventFilter(this);
  treeCatalog->SetEditColumn(0);
  // Column 1 has no text. A root takes its title key, and a library child takes the library
  // window's title for kind Index. Any other child belongs to the playlists entry, where child 0
  // is the create-new row and child 3, for example, shows playlist 2.
  treeCatalog->OnGetText = [this](TUltraVirtualTree *tree, TUltraNodeId node, int column) {
    const TCatalogNode at = CatalogNode(*tree, node);
    if (column != 0)
      return QString();
    if (at.Parent < 0)
      return at.Index < kRootCount ? Text(QLatin1String(kCatalogRoots[at.Index].first))
                                          : QString();
    if (at.Parent == kLibraryRoot)
      return LibraryWindow() && at.Index < kLibraryKindCount
                 ? LibraryWindow()->GetCatalogTitle(TVynMediaGroupType(at.Index), 0)
                 : QString();
    if (at.Index == 0)
      return Text(QStringLiteral("Title_CreateNewPlaylist"));
    const TVynPlaylistItems *playlist = PlaylistAt(centres_, at.Index - 1);
    return playlist ? playlist->Title() : QString();
  };
  // The play mark appears only in column 1 of playlist rows. A root's picture index is its own
  // index, but only while that index lies below the kind pictures' start. Library kinds are offset
  // by that start, and the playlists entry's children reuse picture 6.
  treeCatalog->OnGetImageIndex = [this](TUltraVirtualTree *tree, TUltraNodeId node, int column) {
    const TCatalogNode at = CatalogNode(*tree, node);
    if (column == 1)
      return at.Parent == kPlaylistsRoot && at.Index >= 1 ? playMarkImage_ : -1;
    if (at.Parent < 0)
      return at.Index < kindImagesStart_ ? at.Index : -1;
    if (at.Parent == kLibraryRoot)
      return at.Index < kindImageCount_ ? kindImagesStart_ + at.Index : -1;
    return kPlaylistsRoot < kindImagesStart_ ? kPlaylistsRoot : -1;
  };
  // treeCatalogClick reads the focused node, so it relies on the click having moved the focus
  // first. A click in column 1 plays only when a playlist row is focused.
  connect(treeCatalog, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
    treeCatalogClick();
    if (index.column() == 1)
      actPlayPlaylistSongsExecute();
  });
  // Only the entry that makes a playlist takes a new title.
  treeCatalog->OnEditing = [this](TUltraVirtualTree *, TUltraNodeId node, int) {
    // Returning false blocks the editor on every other row.
    return node != 0 && node == CreateNewNode();
  };
  treeCatalog->OnNewText = [this](TUltraVirtualTree *, TUltraNodeId node, int,
                                  const QString &text) { treeCatalogNewText(node, text); };
  // When the editor is cancelled (Esc), the songs waiting from a drop are thrown away.
  treeCatalog->OnEditCancelled = [this](TUltraVirtualTree *, TUltraNodeId, int) {
    draggedSongs_.clear();
  };
  // Every drag is accepted while it moves over the tree; treeCatalogDragDrop filters the sources
  // when the drop lands.
  treeCatalog->OnDragOver = [](TUltraVirtualTree *, const TUltraDropInfo &) { return true; };
  treeCatalog->OnDragDrop = [this](TUltraVirtualTree *, const TUltraDropInfo &info) {
    treeCatalogDragDrop(info);
  };

  // The menu holds a disabled title, a separator and three commands. PrepareCatalogMenu sets what
  // is shown each time the menu opens.
  pmCatalogFunc = new QMenu(this);
  miCatalogFuncTitle = pmCatalogFunc->addAction(QString());
  miCatalogFuncTitle->setEnabled(false);
  pmCatalogFunc->addSeparator();
  actPlayPlaylistSongs = pmCatalogFunc->addAction(QString());
  actAddSongsToMyPlaylist = pmCatalogFunc->addAction(QString());
  actDeleteMyPlaylist = pmCatalogFunc->addAction(QString());
  connect(actPlayPlaylistSongs, &QAction::triggered, this, [this] { actPlayPlaylistSongsExecute(); });
  connect(actAddSongsToMyPlaylist, &QAction::triggered, this,
          [this] { actAddSongsToMyPlaylistExecute(); });
  connect(actDeleteMyPlaylist, &QAction::triggered, this, [this] { actDeleteMyPlaylistExecute(); });
  treeCatalog->setContextMenuPolicy(Qt::CustomContextMenu);
  // The position comes in viewport coordinates and is mapped to screen coordinates for the popup.
  connect(treeCatalog, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
    treeCatalogContextPopup(treeCatalog->viewport()->mapToGlobal(pos));
  });

  btnCreateNewPlaylist = new QToolButton(pnlCatalogHeader);
  btnCreateNewPlaylist->setObjectName(QStringLiteral("btnCreateNewPlaylist"));
  btnCreateNewPlaylist->setText(QStringLiteral("+"));
  btnCreateNewPlaylist->setAutoRaise(true);
  // The new-playlist button sits 24 px left of the menu button.
  btnCreateNewPlaylist->setGeometry(btnShowCatalogMenu->geometry().translated(-24, 0));
  connect(btnCreateNewPlaylist, &QToolButton::clicked, this, [this] { btnCreateNewPlaylistClick(); });

  // The library's two labels under the tree; the space shows once it is known.
  lbMediaSongCount = new QLabel(pnlCatalog);
  lbMediaSongCount->setObjectName(QStringLiteral("lbMediaSongCount"));
  lbMediaSongsSpace = new QLabel(pnlCatalog);
  lbMediaSongsSpace->setObjectName(QStringLiteral("lbMediaSongsSpace"));
  lbMediaSongsSpace->hide();
  // The labels go below the tree's grid, which took stretch factor 1, so only the tree grows.
  for (QLabel *label : {lbMediaSongCount, lbMediaSongsSpace}) {
    label->setContentsMargins(4, 0, 4, 0);
    pnlCatalog->layout()->addWidget(label);
  }
}

// The viewport update makes the tree ask OnGetText again, so the rows pick up the new language.
// The menu's title is set later, in PrepareCatalogMenu.
void TZydCatalog::ApplyTexts() {
  btnCreateNewPlaylist->setToolTip(Text(QStringLiteral("Title_CreateNewPlaylist")));
  actPlayPlaylistSongs->setText(Text(QStringLiteral("Menu_PlayPlaylistSongs")));
  actAddSongsToMyPlaylist->setText(Text(QStringLiteral("Menu_AddSongsToMyPlaylist")));
  actDeleteMyPlaylist->setText(Text(QStringLiteral("Menu_DeleteMyPlaylist")));
  treeCatalog->viewport()->update();
  ShowLibraryCounts();
}

// The tree's pictures in one list: the entries' pictures that exist, the library kinds'
// pictures, then the play mark.
void TZydCatalog::LoadCatalogImages() {
  // The order of loading fixes the index ranges: loaded entry pictures first, then
  // kindImagesStart_ onward for the kinds, then the play mark. A root whose index is not below
  // kindImagesStart_ gets no picture.
  TImageList images;
  for (const auto &[key, file] : kCatalogRoots)
    TUltraGraphicUtils::AddImageFile(images, ImagesPath +
                                                 QStringLiteral("ImageLists/Main/CatalogTree_") +
                                                 QLatin1String(file) + QStringLiteral("16.bmp"));
  kindImagesStart_ = images.Count();
  if (const TfmLocalManager *window = LibraryWindow())
    for (int i = 0; i < window->ilCatalog.Count(); ++i)
      images.AddMasked(window->ilCatalog.Image(i), 0);
  kindImageCount_ = images.Count() - kindImagesStart_;
  // The play mark's index is taken before the file is added, and it falls back to -1 when
  // AddImageFile reports a failure.
  playMarkImage_ = images.Count();
  if (TUltraGraphicUtils::AddImageFile(
          images, ImagesPath + QStringLiteral("ImageLists/Main/CatalogTree_PlayMark16.bmp")) < 0)
    playMarkImage_ = -1;
  QList<QPixmap> pixmaps;
  for (int i = 0; i < images.Count(); ++i)
    pixmaps.append(QPixmap::fromImage(images.Image(i)));
  treeCatalog->SetImages(pixmaps);
}

// Before Prepare there is no playlists entry, so the answer is 0.
TUltraNodeId TZydCatalog::CreateNewNode() const {
  const TUltraNodeId root = treeCatalog->GetNode(0, kPlaylistsRoot);
  return root == 0 ? 0 : treeCatalog->GetNode(root, 0);
}

// For example, with 5 playlists: child 3 gives 2, child 0 (create-new) gives -1, and child 6 gives
// -1 because 5 is not below 5.
int TZydCatalog::FocusedPlaylistIndex() const {
  const TCatalogNode at = CatalogNode(*treeCatalog, treeCatalog->FocusedNode());
  if (at.Parent != kPlaylistsRoot || at.Index < 1 || at.Index - 1 >= PlaylistCount(centres_))
    return -1;
  return at.Index - 1;
}

// The rollback holds catalogClicking_ true while the signals are emitted, so HighlightShownView,
// if it runs during them, leaves the clicked row alone; the busy cursor also lasts for the whole
// switch. A root emits its own index, a child emits its parent's index and then view 2, and the
// create-new child opens its editor instead.
void TZydCatalog::treeCatalogClick() {
  const TCatalogNode at = CatalogNode(*treeCatalog, treeCatalog->FocusedNode());
  if (at.Index < 0)
    return;
  const QScopedValueRollback<bool> clicking(catalogClicking_, true);
  TUltraBusyCursor busy;
  if (at.Parent < 0) {
    emit EntrySelected(at.Index);
  } else {
    emit EntrySelected(at.Parent);
    if (at.Parent == kLibraryRoot) {
      emit ViewWanted(2);
      if (TfmLocalManager *window = LibraryWindow(); window && at.Index < kLibraryKindCount)
        window->ShowCatalogKind(TVynMediaGroupType(at.Index));
    } else if (at.Index >= 1) {
      emit ViewWanted(2);
      TfmLocalManager *window = LibraryWindow();
      if (const int playlist = FocusedPlaylistIndex(); playlist >= 0 && window) {
        window->ShowCatalogKind(lstPlaylists);
        window->SelectCatalogItem(playlist);
      }
    } else {
      EditCreateNewNode();
    }
  }
}

// The hand over a row's first column, or over either column of a child row; the tree
// takes the focus from the window itself.
void TZydCatalog::treeCatalogMouseMove(const QPoint &pos) {
  // The hand shows over column 0 of any row and over both columns of child rows. The focus is
  // taken only while the top window itself holds it, not from another control.
  const QModelIndex index = treeCatalog->indexAt(pos);
  const TCatalogNode at = CatalogNode(*treeCatalog, treeCatalog->NodeOf(index));
  const bool hand = index.isValid() && (at.Parent >= 0 || index.column() == 0);
  treeCatalog->viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (QApplication::focusWidget() == window())
    treeCatalog->setFocus();
}

// For example, suppose the library has just switched to kind 3 while the library entry is focused.
// The row is not named, so child 3 of entry 5 is highlighted. Pages with no matching row keep root
// at -1, and the highlight is then cleared.
void TZydCatalog::HighlightShownView(QWidget *shown, bool kindChanged) {
  TfmLocalManager *library = LibraryWindow();
  // A click on the tree highlights the row clicked itself.
  if (catalogClicking_ || !shown || (kindChanged && shown != library))
    return;
  const TCatalogNode at = CatalogNode(*treeCatalog, treeCatalog->FocusedNode());
  int root = -1, child = -1; // the row to highlight; none for a page without a row
  if (shown == library) {
    const int kind = library->CurrentKind();
    // A row that already names the page stays: the kind's row, the playlists' rows for the
    // playlists, and the library entry until the kind changes.
    const bool named =
        (at.Parent == kLibraryRoot && at.Index == kind) ||
        (kind == lstPlaylists &&
         (at.Parent == kPlaylistsRoot || (at.Parent < 0 && at.Index == kPlaylistsRoot))) ||
        (!kindChanged && at.Parent < 0 && at.Index == kLibraryRoot);
    if (named)
      return;
    root = kLibraryRoot;
    child = kind;
  } else if (shown == centres_.PlayCenter) {
    root = 0;
  } else if (shown == centres_.WebBrowser) {
    root = 1;
  } else if (centres_.DownloadCenter && shown == centres_.DownloadCenter->Page()) {
    root = 3;
  }
  // The root asked for is already focused, so nothing changes.
  if (at.Parent < 0 && at.Index == root && child < 0)
    return;
  TUltraNodeId node = root < 0 ? 0 : treeCatalog->GetNode(0, root);
  if (node != 0 && child >= 0)
    node = treeCatalog->GetNode(node, child);
  // The selection is cleared first so that only one row is highlighted; with node 0, nothing stays
  // selected.
  treeCatalog->clearSelection();
  treeCatalog->SetFocusedNode(node);
  if (node != 0)
    treeCatalog->SetSelected(node, true);
}

// ---- playlists ---------------------------------------------------------------------------

void TZydCatalog::ReinitPlaylistNodes() {
  // Unlike RefreshPlaylistNodes, this rebuilds the children even when their number is unchanged,
  // so renamed playlists show too.
  const TUltraNodeId root = treeCatalog->GetNode(0, kPlaylistsRoot);
  if (root == 0)
    return;
  treeCatalog->SetChildCount(root, PlaylistCount(centres_) + 1);
  treeCatalog->ReinitNode(root, true);
  treeCatalog->SetExpanded(root, true);
}

void TZydCatalog::RefreshPlaylistNodes() {
  const TUltraNodeId root = treeCatalog->GetNode(0, kPlaylistsRoot);
  const int children = PlaylistCount(centres_) + 1;
  // For example, 4 children with 5 playlists now present become 6. An expanded entry rebuilds its
  // children, and a collapsed one is opened instead.
  if (root != 0 && treeCatalog->ChildCount(root) != children) {
    treeCatalog->SetChildCount(root, children);
    if (treeCatalog->Expanded(root))
      treeCatalog->ReinitNode(root, true);
    else
      treeCatalog->SetExpanded(root, true);
  }
  // The library window that sent the notice has refreshed its browser, or holds a refresh
  // for the end of its interval: a layout here at every notice would lay a large library out
  // many times a second while a scan adds songs.
}

// The entry is expanded first so the create-new row is visible for its editor.
bool TZydCatalog::EditCreateNewNode() {
  const TUltraNodeId root = treeCatalog->GetNode(0, kPlaylistsRoot);
  if (root == 0)
    return false;
  treeCatalog->SetExpanded(root, true);
  treeCatalog->EditNode(CreateNewNode(), 0);
  return true;
}

void TZydCatalog::btnCreateNewPlaylistClick() {
  if (EditCreateNewNode())
    TrayNotice(Text(QStringLiteral("PromptCreateNewPlaylist")));
}

// The editor starts with the create-new title that OnGetText gives, so getting that same text back
// means nothing was typed. An empty title makes no playlist, but it still drops the waiting songs
// and refreshes the browser. The balloon points at the centre of the row, in the window's
// coordinates, for 5000 ms.
void TZydCatalog::treeCatalogNewText(TUltraNodeId node, const QString &text) {
  // The editor left without a change (the focus went elsewhere): nothing was typed.
  if (text == Text(QStringLiteral("Title_CreateNewPlaylist")))
    return;
  TVynSongsManager *songs = LibrarySongs(centres_);
  if (!text.isEmpty() && songs) {
    const int index = songs->AddNewPlaylist(text);
    if (TVynPlaylistItems *playlist = PlaylistAt(centres_, index); playlist && !draggedSongs_.empty())
      AddDraggedSongsToPlaylist(playlist);
  }
  draggedSongs_.clear();
  if (songs)
    songs->DoRefreshMediaBrowser();
  const QString hint = Text(QStringLiteral("Prompt_DragSongItemsToPlaylist"));
  TrayNotice(hint);
  if (fmGlobalResource && node != 0) {
    const QRect cell = treeCatalog->visualRect(treeCatalog->IndexOf(node, 0));
    TUltraBalloonHint *balloon = fmGlobalResource->BalloonHint();
    balloon->DefaultBalloonPosition = bpRightUp;
    balloon->ActivateHintPos(window(), treeCatalog->viewport()->mapTo(window(), cell.center()),
                             ApplicationTitle, hint, 5000, ikInformation);
  }
}

// The tray notice fills the playlist's title into its text.
void TZydCatalog::AddDraggedSongsToPlaylist(TVynPlaylistItems *playlist) {
  TVynSongsManager *songs = LibrarySongs(centres_);
  if (draggedSongs_.empty() || !songs)
    return;
  songs->AddSongsToPlaylist(draggedSongs_, playlist);
  TrayNotice(TUltraText::FillText(Text(QStringLiteral("Prompt_AddSongItemsToPlaylist")),
                                  {playlist->Title()}));
}

// ---- drops -------------------------------------------------------------------------------

void TZydCatalog::treeCatalogDragDrop(const TUltraDropInfo &info) {
  // Drops from anything that is not a song-source control are ignored. For example, a drop on
  // child 0 of entry 6 gives index 0 and kind 6, and the songs then wait for a title. A drop on a
  // root or on empty space gives index -1, while a drop on a library kind matches neither case and
  // is ignored.
  if (!fmGlobalResource || !fmGlobalResource->IsSongSourceControl(info.Source, info.Data))
    return;
  const TCatalogNode at = CatalogNode(*treeCatalog, info.Node);
  // A root: no index, its number as the kind; a child: its index, its root; nowhere: the
  // now-playing entry.
  const int index = at.Parent < 0 ? -1 : at.Index;
  const int kind = info.Node == 0 ? 0 : at.Parent < 0 ? at.Index : at.Parent;
  if (index < 0 || kind == kPlaylistsRoot)
    DropSongs(info, index);
}

void TZydCatalog::DropSongs(const TUltraDropInfo &info, int index) {
  // Add mode applies only to playlist rows, that is, children from 1 up. For example, child 2 adds
  // the songs to playlist 1.
  const bool addMode = info.Node != 0 && index > 0;
  draggedSongs_.clear();
  if (!CollectDraggedSongs(info) || draggedSongs_.empty())
    return;
  if (addMode) {
    if (TVynPlaylistItems *playlist = PlaylistAt(centres_, index - 1)) {
      AddDraggedSongsToPlaylist(playlist);
      LibrarySongs(centres_)->DoRefreshMediaBrowser();
    }
    draggedSongs_.clear();
    return;
  }
  // The songs wait for the new playlist's title.
  if (EditCreateNewNode())
    TrayNotice(Text(QStringLiteral("Prompt_EditNewPlaylist")));
}

// A source matches either by its control pointer or, when the drag has no source widget, by the
// payload's kind. The library browser matches only by its control. The queue and downloads answer
// true even when they yield no songs; the caller checks for an empty list.
bool TZydCatalog::CollectDraggedSongs(const TUltraDropInfo &info) {
  if (!fmGlobalResource)
    return false;
  const auto from = [&info](TVynSongSource source) {
    QWidget *control = fmGlobalResource->SongSourceControl(source);
    return control && control == info.Source;
  };
  // Without a payload the kind is 0, so only the control pointer can match.
  const int kind = info.Payload ? info.Payload->SourceKind : 0;
  if (from(TVynSongSource::PlayQueue) || (!info.Source && kind == dskPlayQueue)) {
    CollectQueueSongs(centres_.PlayCenter, info, draggedSongs_);
    return true;
  }
  if (from(TVynSongSource::CompletedDownloads) || (!info.Source && kind == dskCompletedDownloads)) {
    // The download centre hands back untyped pointers, which are read as library song items.
    QList<void *> songs;
    if (centres_.DownloadCenter && centres_.DownloadCenter->CollectSelectedSongs(songs))
      for (void *song : songs)
        AppendOnce(draggedSongs_, static_cast<TVynSongItem *>(song));
    return true;
  }
  if (from(TVynSongSource::LibraryBrowser)) {
    // The songs the drag names, looked up again; without them the browser's selection.
    const QString layerType = QLatin1String(kLayerDragMimeType);
    if (info.Data && info.Data->hasFormat(layerType))
      for (TVynSongItem *song :
           SongsOfDragData(info.Data->data(layerType), centres_.Library()))
        AppendOnce(draggedSongs_, song);
    else if (LibraryWindow())
      LibraryWindow()->GetSelectedSongs(&draggedSongs_);
    return true;
  }
  return false;
}

// ---- the menu and the playlist commands ----------------------------------------------------

void TZydCatalog::PrepareCatalogMenu() {
  // Everything is hidden and the title emptied first, so any row that is not a playlist leaves an
  // empty menu behind.
  miCatalogFuncTitle->setText(QString());
  for (QAction *action : {actPlayPlaylistSongs, actDeleteMyPlaylist, actAddSongsToMyPlaylist})
    action->setVisible(false);
  const TVynPlaylistItems *playlist = PlaylistAt(centres_, FocusedPlaylistIndex());
  if (!playlist)
    return;
  for (QAction *action : {actPlayPlaylistSongs, actDeleteMyPlaylist, actAddSongsToMyPlaylist})
    action->setVisible(true);
  miCatalogFuncTitle->setText(TUltraText::DoubleAmpersands(TUltraText::FillText(
      Text(QStringLiteral("CatalogFuncTitle_MyPlaylist")), {playlist->Title()})));
}

// The play command's visibility doubles as the test for whether a playlist is focused.
bool TZydCatalog::treeCatalogContextPopup(const QPoint &globalPos) {
  PrepareCatalogMenu();
  if (!actPlayPlaylistSongs->isVisible())
    return false;
  pmCatalogFunc->popup(globalPos);
  return true;
}

// The playlist is added to the now-playing list, and play starts at the index that the add
// returns.
void TZydCatalog::actPlayPlaylistSongsExecute() {
  TVynPlaylistItems *playlist = PlaylistAt(centres_, FocusedPlaylistIndex());
  if (!playlist)
    return;
  TVynSongsManager *songs = LibrarySongs(centres_);
  songs->PlayNowPlayingIndex(songs->AddPlaylistToNowPlayings(playlist));
}

void TZydCatalog::actDeleteMyPlaylistExecute() {
  const int playlist = FocusedPlaylistIndex();
  if (playlist >= 0 && LibraryWindow())
    LibraryWindow()->DeletePlaylist(playlist);
}

void TZydCatalog::actAddSongsToMyPlaylistExecute() {
  if (TVynPlaylistItems *playlist = PlaylistAt(centres_, FocusedPlaylistIndex()))
    AddFilesToPlaylist(playlist);
}

// Paths that are no longer plain files are skipped. Each remaining file is found or added as an
// audio song, and repeats are dropped. The browser is refreshed even when nothing was chosen.
void TZydCatalog::AddFilesToPlaylist(TVynPlaylistItems *playlist) {
  TVynSongsManager *songs = LibrarySongs(centres_);
  if (!songs)
    return;
  TOpenFilesOptions options;
  if (TfmLocalGlobalResource *texts = LocalGlobalResource())
    options.Title = texts->Text(QStringLiteral("ImportFiles"));
  // The filter keeps no state; each added file locks the module itself.
  if (VynMediaFormats)
    options.Filter = VynMediaFormats->GetFilter();
  options.MultiSelect = true;
  const QStringList files = TDialogService::Instance().OpenFiles(options);
  if (files.isEmpty())
    return;
  TUltraBusyCursor busy;
  std::vector<TVynSongItem *> chosen;
  for (const QString &file : files)
    if (QFileInfo(file).isFile())
      AppendOnce(chosen, ::FindOrAddLibrarySong(centres_.LocalManLoader, file, mctAudio));
  if (!chosen.empty())
    songs->AddSongsToPlaylist(chosen, playlist);
  songs->DoRefreshMediaBrowser();
}

// ---- the library's labels ------------------------------------------------------------------

QString TZydCatalog::SongsSpaceText(qint64 bytes) const {
  // Exactly 1 GiB still shows as megabytes: 1073741824 gives 1024.00. 536870912 gives 512.00 in
  // the M text, and 2147483648 gives 2.00 in the G text.
  return bytes <= kGigaByte
             ? TUltraText::FillText(Text(QStringLiteral("SongSpaceMTitle")),
                                    {QString::number(double(bytes) / kMegaByte, 'f', 2)})
             : TUltraText::FillText(Text(QStringLiteral("SongSpaceGTitle")),
                                    {QString::number(double(bytes) / kGigaByte, 'f', 2)});
}

// Without a library the count is 0. The count both picks the text, through GetCountText, and is
// filled into it.
void TZydCatalog::ShowLibraryCounts() {
  TVynMediaManager *library = centres_.Library();
  const int count = library ? library->GetSongs()->GetSongCount() : 0;
  lbMediaSongCount->setText(
      TUltraText::FillText(lang_.GetCountText(QStringLiteral("SongCountTitle"), count),
                           {QString::number(count)}));
  // The space label appears once a songs manager exists; nothing here hides it again.
  if (TVynSongsManager *songs = LibrarySongs(centres_)) {
    lbMediaSongsSpace->setText(SongsSpaceText(songs->MediaFilesSpace()));
    lbMediaSongsSpace->show();
  }
}
