#pragma once

// The main window's catalogue, the panel left of the module panel: the tree of the seven
// entries that select the views, the library window's kinds under the library entry and
// the user's playlists under the playlists entry (after the entry that makes a new one);
// songs dropped onto it, the playlist commands of its menu, and the library's two labels
// under it. Hidden, only the narrow pnlMiniCatalogList shows.
//
// A click on an entry asks the main window for the entry's view (EntrySelected); a click
// on a library kind or a playlist also asks for the library view (ViewWanted) before the
// library window shows the kind. The main window tells it which page the module panel
// shows (HighlightShownView), so that the highlighted row follows the page.
//
// UI thread only. A child of the main window, made before the centre windows, which it
// reads through the main window's set of them.

#include "Components/EasySystem/Controls/UltraTreeModel.h"

#include <QFrame>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class TfmLocalManager;
class TSkinScrollBar;
class TUltraTextStore;
class TUltraVirtualTree;
class TVynPlaylistItems;
class TVynSongItem;
struct TUltraDropInfo;
struct TZydCentreWindows;

class TZydCatalog : public QFrame {
  Q_OBJECT
public:
  // The entries (the views' roots), the library's and the playlists' entry.
  static constexpr int kRootCount = 7;
  static constexpr int kLibraryRoot = 5;
  static constexpr int kPlaylistsRoot = 6;
  // Its width when hidden, and the narrowest when shown.
  static constexpr int kWidthShown = 160;
  static constexpr int kWidthHidden = 25;

  // Lang: the main window's texts; Centres: the main window's centre windows, filled after
  // (neither owned).
  TZydCatalog(TUltraTextStore &lang, const TZydCentreWindows &centres, QWidget *parent);
  ~TZydCatalog() override;

  // Once the centre windows are made: the tree's pictures and nodes, its skinned scroll bars.
  void Prepare();
  void ApplyTexts();
  // Shown: the tree, its header and labels, as wide as its widest shown row needs (never
  // narrower than kWidthShown); hidden: only pnlMiniCatalogList. Answers the width the
  // main window gives it.
  int ApplyShown(bool shown);
  // The panels follow the catalogue's size.
  void LayOut();
  // The width the shown rows need.
  int ContentWidth() const;

  // A click on a node: the focused node's entry, kind or playlist.
  void treeCatalogClick();
  // The library's playlists changed: the playlists entry lists them again.
  void ReinitPlaylistNodes();
  // A library refresh notice: the playlists entry lists the playlists again when their
  // number changed. The library window's browser is refreshed by the window itself, at most
  // once in its refresh interval.
  void RefreshPlaylistNodes();
  // Plays the songs of the focused node's playlist.
  void actPlayPlaylistSongsExecute();
  // The focused playlist: deleted after the library window's question; files chosen in an
  // open dialog added to it (each file's library song, added to the library when missing).
  void actDeleteMyPlaylistExecute();
  void actAddSongsToMyPlaylistExecute();
  void AddFilesToPlaylist(TVynPlaylistItems *playlist);
  // The menu of a playlist row: its title and its three commands; every command hidden on
  // any other row. The popup opens only on a playlist row (true).
  void PrepareCatalogMenu();
  bool treeCatalogContextPopup(const QPoint &globalPos);
  // The entry that makes a playlist opens its editor; a tray notice tells what to do.
  void btnCreateNewPlaylistClick();
  // A drop on the catalogue, taken only from a song source: onto a playlist row the
  // dragged songs join that playlist; onto an entry or nowhere they wait for the title of
  // a new playlist, typed into the entry that makes one (Enter makes it, Esc drops them).
  void treeCatalogDragDrop(const TUltraDropInfo &info);
  // A title typed into the entry that makes a playlist: the playlist is made (an empty
  // title makes none) and receives the waiting songs.
  void treeCatalogNewText(TUltraNodeId node, const QString &text);
  const std::vector<TVynSongItem *> &DraggedSongs() const { return draggedSongs_; }
  // The song count and the space the library's files take ("%.2fM" up to 1 GiB, then
  // "%.2fG").
  void ShowLibraryCounts();
  QString SongsSpaceText(qint64 bytes) const;
  // The row of Shown, the page the module panel shows, takes the highlight. KindChanged:
  // the library window has just shown another kind, whose own row is then the one.
  void HighlightShownView(QWidget *shown, bool kindChanged);

  QWidget *pnlCatalogHeader, *pnlCatalog, *pnlMiniCatalogList;
  // The header's buttons: the menu of the views (the main window's) and a new playlist.
  QToolButton *btnShowCatalogMenu, *btnCreateNewPlaylist;
  TUltraVirtualTree *treeCatalog;
  // The skinned scroll bars, which stand in for the tree's own.
  TSkinScrollBar *sbvbCatalog, *sbhbCatalog;
  QLabel *lbMediaSongCount, *lbMediaSongsSpace;
  QMenu *pmCatalogFunc;
  QAction *miCatalogFuncTitle, *actPlayPlaylistSongs, *actDeleteMyPlaylist,
      *actAddSongsToMyPlaylist;

signals:
  // The entry (0 to kRootCount - 1) was chosen.
  void EntrySelected(int entry);
  // A library kind or a playlist was chosen: the library's view (2) first.
  void ViewWanted(int view);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildTree();
  void LoadCatalogImages();
  QString Text(const QString &key) const;
  // The library loader's window, the page of the library views; nullptr when it is gone.
  TfmLocalManager *LibraryWindow() const;
  // The child of the playlists entry that makes a new playlist; 0 when there is none.
  TUltraNodeId CreateNewNode() const;
  // The playlists entry opens and the create-new child's editor starts; false without it.
  bool EditCreateNewNode();
  // The dragged songs of a drop: from the play queue, the completed downloads or the
  // library's browser; false for any other source.
  bool CollectDraggedSongs(const TUltraDropInfo &info);
  // Index: the dropped-on child's index (a playlist row from 1), -1 for an entry.
  void DropSongs(const TUltraDropInfo &info, int index);
  void AddDraggedSongsToPlaylist(TVynPlaylistItems *playlist);
  void treeCatalogMouseMove(const QPoint &pos);
  // The focused node's playlist index; -1 when it is no playlist child or the playlist
  // is gone.
  int FocusedPlaylistIndex() const;

  TUltraTextStore &lang_;
  const TZydCentreWindows &centres_;
  bool catalogClicking_ = false; // while a click on the catalogue switches the view
  // The tree's picture indexes: the entries' pictures, the library kinds', the play mark.
  int kindImagesStart_ = 0;
  int kindImageCount_ = 0;
  int playMarkImage_ = -1;
  // The songs of a drop between the drop and the new playlist's title (not owned).
  std::vector<TVynSongItem *> draggedSongs_;
};
