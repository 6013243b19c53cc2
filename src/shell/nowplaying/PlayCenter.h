#pragma once

// The now-playing window: the list of the play queue, the transport actions, shuffle and
// repeat, the per-song shortcuts (lyric, ring tone, another link) and the lyric pane. The
// queue (and through it the player kernel's binding and the play-while-downloading cache)
// and its file belong to the application's services (TZydServices, app/ZydServices.h);
// this window shows the queue, edits it and binds the services' signals to the user
// interface.
//
// The list (treePlaylist) shows queue entry i in row i; a row's data is the entry's
// Serial(), never its address, and a refresh rebuilds every row from the queue. Its 17
// columns are answered per painted cell (CellText, CellImage, CellHint).
//
// What it needs of the main window (the views, the song web-search object, the search)
// and of the library goes through IVynPlayCenterHost; TVynPlayCenterHost is the one
// without a main window, over the library loader, and the main window's own extends it.
// The windows built beside it (the mini player, the video window, the main window's
// strip) follow its signals: PlayingSongShown, PositionShown, PlayingCleared,
// StatusShown, VideoShown.
//
// Progress of the cache repaints the list at most once per kProgressInterval ms of the
// core's tick count per kind (pre-buffering, downloading); the cache's events all arrive
// on the user-interface thread, and the cells read the cache's state when they paint.
//
// UI thread only.

#include "Components/EasySystem/Controls/ImageList.h"
#include "browser/MediaCenterResource.h"
#include "browser/VynShellServicesIntf.h"
#include "library/VynShellIntf.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QToolButton;
class TUltraDownloadCacheItem;
class TUltraMultiDownloadItem;
class TUltraSkinTreeAdapter;
struct TUltraDropInfo;
class TUltraTextStore;
class TUltraVirtualTree;
class TfmLocalManLoader;
class TZydServices;
struct TVynFileTags;
class TVynSimplePlaylistItem;
class TVynSimplePlaylistManager;
class TVynOnlineSongLinkDataItem;
class TVynSongItem;
class TVynSongsManager;
class TVynSongSearchCacheItem;

// The services of the main window and its companions that the now-playing window calls.
class IVynPlayCenterHost {
public:
  virtual ~IVynPlayCenterHost() = default;
  // A state of the playing song: the kernel's status line or its cache's (the window's
  // StatusShown follows the cache's).
  virtual void ShowStatusText(const QString &text) = 0;
  // The playing song shows; the kernel takes the saved volume (then PlayingSongShown).
  virtual void ShowPlayingSong(TVynSimplePlaylistManager &queue) = 0;
  // The play position shows (then PositionShown).
  virtual void ShowPosition(TVynSimplePlaylistManager &queue) = 0;
  // Nothing plays (then PlayingCleared).
  virtual void ClearPlayingSong() = 0;
  // The application title and the tray hint follow the playing song.
  virtual void UpdateTitle() = 0;
  virtual void ShowPlayCenterView() = 0;
  virtual void ShowWebBrowserView() = 0;
  // A lyric page can be viewed now.
  virtual void NotifyLyricViewable() = 0;
  // The main window's song web-search object; nullptr when there is none.
  virtual IVynMediaFunctionEx *SongWebSearch() = 0;
  // The video window shows (true) or hides (false).
  virtual void ShowVideo(bool show) = 0;
  // The library adds the file (media kind: a TVynMediaClassifiedType ordinal); answers the
  // library song, nullptr when none was made.
  virtual TVynSongItem *AddFileToLibrary(const QString &fileName, int mediaKind) = 0;
  // The library records that the song was played (recently played, top hits).
  virtual void RecordSongPlayed(TVynSongItem *song) = 0;
  // The library sets the song's rate (0 to 10).
  virtual void SetSongRate(TVynSongItem *song, int rate) = 0;
  // The main window's search box shows the keyword, the search centre searches it and the
  // search-and-download window shows.
  virtual void SearchKeyword(const QString &keyword) = 0;
};

// The host without a main window: the kernel takes the saved volume, the library is the
// loader's (Library; none: nothing enters the library), a song web-search opens its pages
// through the shell's web-browser service, and the rest does nothing. The strip's position
// text is kept in PositionText.
class TVynPlayCenterHost : public IVynPlayCenterHost {
public:
  explicit TVynPlayCenterHost(TfmLocalManLoader *library = nullptr);
  ~TVynPlayCenterHost() override;
  void ShowStatusText(const QString &text) override;
  void ShowPlayingSong(TVynSimplePlaylistManager &queue) override;
  void ShowPosition(TVynSimplePlaylistManager &queue) override;
  void ClearPlayingSong() override;
  void UpdateTitle() override;
  void ShowPlayCenterView() override;
  void ShowWebBrowserView() override;
  void NotifyLyricViewable() override;
  IVynMediaFunctionEx *SongWebSearch() override;
  void ShowVideo(bool show) override;
  TVynSongItem *AddFileToLibrary(const QString &fileName, int mediaKind) override;
  void RecordSongPlayed(TVynSongItem *song) override;
  void SetSongRate(TVynSongItem *song, int rate) override;
  void SearchKeyword(const QString &keyword) override;

  // "<position> | <duration>" as the strip shows it.
  QString PositionText;
  QPointer<TfmLocalManLoader> Library;

private:
  std::unique_ptr<IVynMediaFunctionEx> webSearch_;
};

class TfmPlayCenter : public QWidget {
  Q_OBJECT
public:
  static constexpr int kColumnCount = 17;
  static constexpr int kProgressInterval = 2000; // ms of the core's tick count
  static constexpr int kLyricPanelWidth = 260;
  // The list's pictures: the five format icons, then these, then the six rating pictures.
  enum TImage { imSearchLyric = 5, imSongRing = 6, imTryPlay = 7, imNextLink = 8, imRating0 = 9 };
  // Columns with a meaning of their own.
  enum TColumn {
    colTitle = 0,
    colLength = 1,
    colArtist = 2,
    colLyric = 3,
    colRing = 4,
    colPlay = 5,
    colState = 6,
    colPlayOther = 7,
    colRating = 8,
    colAlbum = 9,
    colSize = 10,
    colKeyword = 11,
    colLastPlayTime = 12,
    colPlayCount = 13,
    colAddTime = 14,
    colFileName = 15,
    colFolder = 16
  };

  // Services: the queue's owner (not owned, outlives the window). Library: the library
  // loader (not owned; none: the queue has no library). Host: the main window's services
  // (not owned); none: a TVynPlayCenterHost over Library.
  explicit TfmPlayCenter(TZydServices &services, TfmLocalManLoader *library = nullptr,
                         IVynPlayCenterHost *host = nullptr, QWidget *parent = nullptr);
  ~TfmPlayCenter() override;

  TZydServices &Services() const { return services_; }
  IVynPlayCenterHost &Host() const { return *host_; }
  TUltraTextStore *Lang() const { return lang_; }
  // The queue's playing index, and the title and artist of the entry there (empty when
  // there is none).
  int PlayingIndex() const;
  QString PlayingTitle() const;
  QString PlayingArtist() const;

  // The queue's commands (TZydQueue's Stop and PlayIndex).
  void actStopExecute(TVynSongsManager *sender);
  void PlayIndex(int index);

  // The actions' handlers.
  void actPlayExecute();
  void actPauseExecute();
  void actStopExecute() { actStopExecute(nullptr); }
  void actPrevExecute();
  void actNextExecute();
  void actPlaySelSongExecute();
  void actSetShuffleExecute();
  void actSetRepeatExecute();
  void actSearchLyricExecute();
  void actSetSongRingExecute();
  void actSearchPlayNowLyricExecute();
  void actSetPlayingSongRingExecute();
  // While playing: the playing entry stops and leaves the queue (its caches released); the
  // entry that takes its place plays.
  void actDeletePlayNowSongExecute();
  void actPlayNextLinkItemExecute();
  void actPlayPlayingNextLinkItemExecute();
  void actLocateDiskExecute();
  void actSelectAllExecute();
  void actShowLyricPanelExecute();
  void actHideLyricPanelExecute();

  // Play hidden and pause shown while playing, the reverse otherwise.
  void SetPlayButtons(bool playing);
  // Once the queue stopped, whichever command or service stopped it, the buttons show Play
  // and the song's time goes.
  void FollowQueueState();
  // Not playing; the playing index -1; the lyric pane shown.
  void ResetPlayState();
  // Settings into the kernel, the queue and the cache.
  void ApplySettings();
  void RefreshList();
  // The list repaints (rows keep their count).
  void RepaintList();
  void RatePlayingSong(int rate);
  // The program's end: the queue stops and ends its cache; the kernel is left to the
  // process's end.
  void Shutdown();
  void UpdateNextLinkAction(int selected, int count);
  // The lyric pane, hidden or not, shows the page; an empty address shows the note that no
  // lyric site is set up. Without the web windows the note shows the address.
  void ShowLyricPage(const QString &url);
  // Lyric and ring-tone searches for an entry; a lyric shows the pane it loads into.
  void SearchEntryLyric(TVynSimplePlaylistItem *entry);
  void SearchEntryRing(TVynSimplePlaylistItem *entry);
  // The keyword of an entry: link group 0's, else its own, else its title.
  static QString GetEntryKeyword(const TVynSimplePlaylistItem &entry);
  // The header texts of the language; the headers stay when their count is not 17.
  void ApplyTexts();

  // The cells of row Index as the list shows them.
  QString CellText(int index, int column) const;
  int CellImage(int index, int column) const;
  QString CellHint(int index, int column) const;
  // The row's look while painted: bold for the playing entry, silver for entries whose
  // file is missing (both only while the queue plays).
  void CellFont(int index, QFont &font, QColor &color) const;

  // The entry of a row, nullptr when none.
  TVynSimplePlaylistItem *EntryOfRow(int row) const;
  // Sorts the list and the queue by a column (as a header click does); the playing entry
  // keeps playing at its new index and the queue file is saved.
  void SortByColumn(int column);
  int FocusedRow() const;
  void FocusRow(int row);

  // ---- Editing the queue (PlayCenterEditing.cpp) ----
  // The commands that add, play and remove are the services' (TZydQueue).
  // Asks for song files (the media-formats module's filter) and adds them; true when the
  // dialog was confirmed. Nothing without the module.
  bool AddLocalSongsDialog();
  // Each existing file becomes a local entry (tags read) and joins the library.
  void AddFiles(const QStringList &names);
  // The library songs of the selected rows not yet in Songs; true when one was added.
  bool GetSelectedLibrarySongs(std::vector<TVynSongItem *> &songs) const;
  // The rows' entries, as serials: the selected ones in row order.
  QList<quint64> SelectedSerials() const;
  // The row of the entry with that serial, -1 when it left the queue.
  int RowOfSerial(quint64 serial) const;
  // Drops on the list: every drag is accepted; a drop of the list's own rows moves them, a
  // drop of local files or of library songs inserts them at the row under the drop point.
  bool ListDragOver(const TUltraDropInfo &info) const;
  void ListDragDrop(const TUltraDropInfo &info);
  // The entries move before (Below false) or after (Below true) the entry at DropRow, in
  // the given order; the queue then holds them in the order the rows showed.
  void MoveEntriesTo(const QList<quint64> &serials, int dropRow, bool below);
  // Local files dropped at Row (-1: none): each one's library song is inserted there.
  void DropFiles(const QStringList &files, int row);
  // Library songs dropped at Row.
  void DropLibrarySongs(const std::vector<TVynSongItem *> &songs, int row);

  void actAddLocalSongsExecute();
  void actAddLocalFolderSongsExecute();
  void actAddAllDownloadedExecute();
  void actDeleteSongExecute();
  void actDeleteSongFileExecute();
  void actDeletePlaylistOnlineSongsExecute();
  void actClearPlaylistExecute();
  void actMoveUpExecute();
  void actMoveDownExecute();
  void actShowPropertiesExecute();
  void actSaveNowPlayingsAsNewPlaylistExecute();
  void actReCacheSongExecute();
  void actReSearchSongExecute();

  TUltraVirtualTree *treePlaylist;
  QLabel *sLabel1, *lblCount;
  QToolButton *btnRating, *btnFunctions;
  QToolButton *btnHideLyricPanel; // in the lyric pane's header strip
  QWidget *pnlList, *pnlLyric;
  QSplitter *splLyric;
  QAction *actPlay, *actPause, *actStop, *actPrev, *actNext, *actPlaySelSong;
  QAction *actSetShuffle, *actSetRepeat;
  QAction *actSearchLyric, *actSetSongRing, *actSearchPlayNowLyric, *actSetPlayingSongRing;
  QAction *actDeletePlayNowSong;
  QAction *actPlayNextLinkItem, *actPlayPlayingNextLinkItem, *actLocateDisk, *actSelectAll;
  QAction *actShowLyricPanel, *actHideLyricPanel;
  QAction *actAddLocalSongs, *actAddLocalFolderSongs, *actAddAllDownloaded;
  QAction *actDeleteSong, *actDeleteSongFile, *actDeletePlaylistOnlineSongs, *actClearPlaylist;
  QAction *actMoveUp, *actMoveDown, *actShowProperties, *actSaveNowPlayingsAsNewPlaylist;
  QAction *actReCacheSong, *actReSearchSong;
  QToolButton *btnAddLocalSongs, *btnMoveUp, *btnMoveDown, *btnSaveAsPlaylist, *btnDelete;
  QMenu *pmPlaylist, *N1, *siSongRating, *siOrder, *pmRating;
  // The lyric page, a web pane (shell/common/VynWebWindows.h) made when the first page is shown;
  // nullptr before.
  QWidget *wbLyric = nullptr;
  // The user hid the lyric pane (its close button or the menu).
  bool lyricPaneHidden_ = false;
  // A song began while the pane was hidden: its lyric loads when the pane shows again.
  bool lyricMissed_ = false;
  QLabel *lblLyricNote;

signals:
  // The host showed the playing song (its title, the volume).
  void PlayingSongShown();
  // The host showed the kernel's position (ms) of the song's duration (ms).
  void PositionShown(int position, qint64 duration);
  // The host emptied the playing song's labels: nothing plays.
  void PlayingCleared();
  // The host showed a state of the playing song's cache (its search, buffering).
  void StatusShown(const QString &text);
  // The song that began playing has a picture to show (true) or none (false).
  void VideoShown(bool show);

protected:
  void showEvent(QShowEvent *event) override;

private:
  void BuildFrame();
  void BuildActions();
  void BuildMenus();
  void BuildEditing();
  void LoadImages();
  // The entry at Row leaves the queue with its caches released.
  void RemoveEntry(int row);
  // Moves the selected rows one place up (Step -1) or down (Step 1).
  void MoveSelected(int step);
  // The input box with the prompt and the entry's keyword; false when cancelled or empty.
  bool AskKeyword(const QString &promptKey, QString &keyword);
  // Asks for the focused entry's keyword; the entry found again afterwards (null when the
  // user cancelled or the entry went meanwhile) and its row.
  TVynSimplePlaylistItem *AskFocusedEntryKeyword(const QString &promptKey, QString &keyword,
                                                 int &row);
  // Deletes what buffer-again and search-again may: a completed download's file with its
  // catalog entry, or the file or partial files of its name inside the cache folder. Any
  // other file stays on disk; false then.
  bool DeleteOwnFile(const QString &fileName);
  // Makes the entry of Row the visible, focused last row of an add.
  void ScrollToRow(int row);
  // Delete Song & File's question for the entries: the files that go to the trash (those of
  // completed downloads) and the songs whose file stays, each named when one, else counted.
  QString DeleteSongFileQuestion(const QList<quint64> &serials) const;
  // An entry's title, else its file's name.
  static QString EntryName(const TVynSimplePlaylistItem &entry);
  // The commands that act on songs are offered while the list has songs, those that act on
  // the chosen rows while a row is chosen, those on the focused row while one is focused
  // (Locate on Disk: or an entry plays), Another Link while the focused entry has links and
  // Delete All Online Songs while one is in the list. Run whenever the rows, the choice or
  // the playing entry change, and before the menu shows.
  void UpdateCommands();
  // The services' signals bound to the list, the actions and the host.
  void HookServices();
  void AfterPlay();
  void CacheStateChanged(TUltraDownloadCacheItem *item);
  void CacheBufferProgress(TUltraDownloadCacheItem *item);
  void CacheDownloadProgress(TUltraDownloadCacheItem *item);
  // True, stamping now, when Interval ms passed since Stamp.
  static bool ThrottlePassed(qint64 &stamp);
  // The cache item works for the playing entry while the queue plays.
  bool IsPlayingCache(const TUltraDownloadCacheItem *item) const;
  void RatingClicked(QAction *item);
  void HookSort();
  TVynSimplePlaylistItem *EntryOfSerial(quint64 serial) const;
  void CellClicked(int row, int column);
  void StoreShuffleRepeat();
  // The lyric pane and its splitter's place; the menu offers to hide it.
  void ShowLyricPane();
  void Notice(const QString &text);
  QString Text(const QString &key) const;
  QString StateText(const TVynSimplePlaylistItem &entry) const;
  QString LinkGroupsHint(const TVynSimplePlaylistItem &entry) const;
  // The search title of an entry: its cleaned title, else its file's base name.
  static QString EntrySearchTitle(const TVynSimplePlaylistItem &entry);

  TUltraTextStore *lang_;
  // The host's song, position and clearing, then the signals that others follow.
  void ShowPlayingSong();
  void ShowPosition();
  void ClearPlayingSong();
  void PlayingEntryGone();
  // The playing song is cleared when a position of it was shown.
  void ClearShownTime();
  void ShowStatus(const QString &text);
  // The library loader's songs manager; nullptr without a library.
  TVynSongsManager *LibrarySongs() const;

  std::unique_ptr<TVynPlayCenterHost> ownHost_;
  IVynPlayCenterHost *host_;
  TZydServices &services_;
  QPointer<TfmLocalManLoader> library_;
  TVynSimplePlaylistManager *queue_;
  QList<QPixmap> images_;
  // The format rule's icon indexes (0 to 4), the first five of images_; the list itself
  // is only the rule's switch.
  TImageList formatIcons_{16, 16};
  TVynMediaFormatImages formatImages_;
  qint64 bufferStamp_ = -kProgressInterval;
  qint64 downloadStamp_ = -kProgressInterval;
  // The sort adapter of the list (the global resource form's); none without the form.
  TUltraSkinTreeAdapter *sortAdapter_ = nullptr;
  // The playing entry across a sort; 0 for none.
  quint64 sortPlaying_ = 0;
  // A play position was shown since the playing song was last cleared.
  bool timeShown_ = false;
  // The kernel started the playing entry; the queue's PlayingChanged that follows takes it.
  bool kernelStarted_ = false;
};
