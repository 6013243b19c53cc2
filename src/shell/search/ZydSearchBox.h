#pragma once

// The main window's search box and its commands: the box (cbSearchSong) with its history
// (SearchKeys, the search centre's history model), the Search button, the button that opens
// pmSearchMore (play now, download now, the exact, lyric and ring-tone searches, download
// the chosen result, the search mode), the kind buttons of the next search and the songs'
// format menu; and the keyword actions that pages, the mini player and the
// search-and-download window ask for (DoKeywordAction, PlayMusicCentrePlaylist).
//
// Its controls are children of the main window, at the main window's fixed places; their
// texts come from the main window's language file. It reaches the search centre, the
// search-and-download window and the web browser through the pointers the main window's
// maker hands it, the now-playing window and the rest of the main window through its host.
//
// A page's list of songs arrives through the message "ZydPlayer_PlayMusicCenterPlaylist"
// (its target: MusicCenterTarget), posted to itself so that the page's call returns first.
//
// UI thread only.

#include "Components/EasySystem/Controls/UltraBalloonHint.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

class QAction;
class QComboBox;
class QMenu;
class QRadioButton;
class QToolButton;
class QWidget;
class TfmDownloadSelector;
class TfmSearchCenter;
class TUltraMultiDownloadItem;
class TUltraTextStore;
class TVynKeywordListModel;
class TVynMediaFunctionEx;
class TVynWebBrowserView;
class TZydServices;
namespace Platform {
class MessageTarget;
}

// What the search box asks of the main window and its now-playing window (the queue's
// commands are the services', TZydQueue).
class IVynSearchBoxHost {
public:
  virtual ~IVynSearchBoxHost() = default;
  // On the now-playing view, the now-playing window searches the lyric of its song when the
  // box's keyword plays (KeywordPlaying) or a row is focused; true when it did.
  virtual bool SearchNowPlayingLyric(bool keywordPlaying) = 0;
  virtual void ShowWebBrowserView() = 0;
  // The box gave up the focus after taking the search centre's keyword.
  virtual void LeaveSearchBox() = 0;
  // The mini player's search box, which lists the history too; nullptr while none exists.
  virtual QComboBox *MiniPlayerSearchBox() = 0;
};

class TZydSearchBox : public QObject {
public:
  // Window: the main window, the parent of the controls; Lang: its texts; WebLinks: its
  // web-links object (lyric and ring-tone sites). None owned.
  TZydSearchBox(TZydServices &services, TUltraTextStore &lang, TVynMediaFunctionEx &webLinks,
                IVynSearchBoxHost &host, QWidget *window);
  ~TZydSearchBox() override;

  // The windows it drives, handed in as they are made.
  QPointer<TfmSearchCenter> SearchCenter;
  QPointer<TfmDownloadSelector> DownloadSelector;
  QPointer<TVynWebBrowserView> WebBrowser;

  // The texts; the kind buttons stand side by side after the texts, each as wide as its
  // text needs.
  void ApplyTexts();

  // Search: an empty box shows the balloon at the box; a keyword already queued or
  // downloaded is played from there; otherwise the search centre searches it and the
  // search-and-download window shows the results.
  void actSearchSongExecute();
  void actSearchTrulyExecute();
  void actSearchLyricExecute();
  void actSearchRingExecute();
  void actPlayNowExecute();
  void actDownloadNowExecute();
  void actGlobalDownloadExecute();
  // The search mode (0 one song, 1 a batch): the mode's two items in pmSearchMore are
  // checked after it; nothing else reads it.
  void SetSearchMode(int mode);
  int SearchMode() const { return searchMode_; }
  // A history item was chosen: the modifier keys down now (UltraInput) pick the search,
  // as SearchWithKeys does.
  void cbSearchSongSelect();
  // Shift the lyric search, else Ctrl the exact search, else the search. Enter passes its
  // own key event's modifiers: on a busy machine the keys may be up by the time it is
  // handled.
  void SearchWithKeys(Qt::KeyboardModifiers keys);
  // A keyword with an action (0 search, 1 play at once) from a page, the mini player or
  // the search-and-download window. The keyword is cleaned (an empty one ends it) and the
  // search box takes it; then the search runs, or the keyword is queued as an online song
  // unless it is already queued or downloaded.
  void DoKeywordAction(const QString &keyword, int action, bool quiet);
  // The songs of a page's own-scheme link: copies of both lists are kept and
  // "ZydPlayer_PlayMusicCenterPlaylist" is posted. On the message the user is asked whether
  // to queue the songs (the question and the notice name the first 15, each title and
  // artist cut to 60 characters, and how many more there are); on Yes they are queued from the
  // last to the first (songs already queued or downloaded are queued from there), the queue
  // is saved, one notice names them, and the entry obtained first plays.
  void PlayMusicCentrePlaylist(const QStringList &titles, const QStringList &artists);
  quint64 MusicCenterTarget() const;
  // True when the keyword is queued, being downloaded or downloaded ("ExistSongsChecked"
  // on). Unless Quiet the user is told, and a queued song plays, a downloaded one is queued
  // and plays.
  bool CheckExistingSong(const QString &keyword, bool quiet);
  // With no search engine, a queue entry of Keyword that still waits for its links never
  // gets them: a search of it goes on, and the search window says why.
  bool WaitsWithoutEngine(const QString &keyword);
  // The kind of the next search (0 songs, 1 music videos, 2 accompaniments): the radio
  // buttons and the search centre follow.
  void SetSearchSongType(int type);
  int SearchSongType() const { return searchSongType_; }
  // The search centre's code of a kind: 0 to 1, 1 to 2, 2 to 3, any other to 0.
  static int SearchTypeCode(int type);
  // The search centre's keyword changed: the search box shows it.
  void SetSearchSong();
  // The ring-tone search of the song; false, after the notice, when no ring-tone site is set.
  bool SearchRing(const QString &title, const QString &artist);
  // Whether the background link search has an engine; without one the search window's
  // no-engine notice shows.
  bool EnginesReady();
  // The search results view: the search-and-download window shows the keyword of its
  // search (the search box's text before the first).
  void ShowSearchResults();
  // A double click on the songs' kind button opens the format menu at the mouse; its "all
  // formats" item sets the search manager's format filter to its tag (0).
  void SearchMusicMimeTypeClick(int tag);

  // A background search of a keyword (Play Now's, Download Now's, any queued keyword's)
  // took no song (TZydServices::SongNotFound): the notice says why, in words (nothing found;
  // the songs found all under 1 MB; outside the size windows of Options, which it names; of
  // other formats). One the user waits for (Waited) is read also without a tray.
  QString SongNotFoundText(const QString &keyword, int failure, int passedOver) const;
  void TellSongNotFound(const QString &keyword, int failure, int passedOver, bool waited);

  // The search box's history: loaded with the preset keywords at start-up; another box
  // can be filled from it; the options dialog clears it. The other boxes list it again
  // whenever it changes (RefillSearchBoxes).
  TVynKeywordListModel *SearchKeys() const { return searchKeys_; }
  void LoadSearchHistory();
  void FillFromSearchHistory(QComboBox *box) const;
  void ClearSearchHistory();
  void RefillSearchBoxes();
  // After the start: the box shows the newest keyword of the history (never a preset)
  // when it is empty.
  void ShowNewestKeyword();

  QComboBox *cbSearchSong;
  // Beside the search box: the search button and the button that opens pmSearchMore.
  QToolButton *btnSearch, *btnSearchMore;
  QMenu *pmSearchMore;
  QAction *actSearchSong, *actSearchTruly, *actSearchLyric, *actSearchRing, *actPlayNow,
      *actDownloadNow, *actGlobalDownload, *actSwitchToAloneSearch, *actSwitchToBatchSearch;
  // The songs' kind button's format menu.
  QMenu *pmSearchMusicMimeType;
  QAction *miSearchMusicMimeAll, *miSearchMusicMimeMP3, *miSearchMusicMimeWMA;
  QRadioButton *rbSearchSongMP3, *rbSearchSongMV, *rbSearchSongAccompaniment;

protected:
  // Enter in the box searches by its modifiers (SearchWithKeys); a double click on the
  // songs' kind button opens the format menu where the mouse is.
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildSearchCommands(QWidget *window);
  void ShowInputBalloon(TUltraBalloonPosition position);
  void MusicCenterPlaylistMessage();
  QString Text(const QString &key) const;

  TZydServices &services_;
  TUltraTextStore &lang_;
  TVynMediaFunctionEx &webLinks_;
  IVynSearchBoxHost &host_;
  TVynKeywordListModel *searchKeys_;
  std::unique_ptr<Platform::MessageTarget> musicCenterTarget_;
  quint32 musicCenterMsg_ = 0;
  // The lists of a music-centre playlist between PlayMusicCentrePlaylist and its message.
  QStringList musicTitles_, musicArtists_;
  int searchSongType_ = 0;
  int searchMode_ = 0;
};
