#pragma once

// The search-and-download window: the results of an online search, the folder they are
// downloaded to and the buttons that download or try-play them. A plain view: the search
// centre drives its result tree and its folder box (BindSearchCenter hands them over and
// binds the buttons to the centre's actions); its search box and its kind buttons go to
// the main window (OnSearch, OnSearchType).
//
// Try Play is greyed with its action. The download button runs the download action and drops
// the centre's menu: it is greyed only while that menu offers nothing, and while the download
// action is greyed its caption is too and a click on it opens the menu, so Stop Search and
// the list's commands stay in reach while no row is chosen.
//
// A top-level window of its own (no owner, its own taskbar entry), always on top; it sees
// the key presses of its search box first (an event filter). Browse picks the download
// folder (the centre's folder picker), Open shows it in the file manager; the window is not
// on top meanwhile. The two hidden check boxes read their settings ("SearchSetting") when
// the window shows and again when it closes, so a change made in the options dialog
// meanwhile stays; closing writes them back and, with "StopSearchWhenCloseWindow", stops
// the search (OnStopSearch); the window is only hidden unless the program is ending.
//
// UI thread only.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class TfmSearchCenter;
class TUltraTextStore;
class TUltraVirtualTree;
class TVynKeywordListModel;
class TVynTargetFolderHistoryItem;

class TfmDownloadSelector : public QWidget {
public:
  static constexpr int kWidth = 780;
  static constexpr int kHeight = 400;

  TfmDownloadSelector();
  ~TfmDownloadSelector() override;

  // The folder box from the history (may be nullptr), the hidden check boxes from their
  // settings, the music-video button only with the P2P client.
  void StartUp(TVynTargetFolderHistoryItem *history);
  // The buttons run the centre's actions; its menus drop from the download button and the
  // tree. The centre is set up with treeSearchResult and cbTargetFolder.
  void BindSearchCenter(TfmSearchCenter *centre);
  // The search box takes Keyword, the caption names it, the folder box shows the download
  // folder setting, and the window shows.
  void ShowForKeyword(const QString &keyword);
  // The kind buttons, the download button's action and menu and the tree's menu follow
  // the kind of the search.
  void SetSearchKind(TVynMediaClassifiedType mediaType);
  QString Text(const QString &key) const;

  // The search button and Enter in the search box: the main window's search of the text.
  std::function<void(const QString &keyword)> OnSearch;
  // A kind button was clicked (its tag: 0 songs, 1 music videos, 2 accompaniments).
  std::function<void(int tag)> OnSearchType;
  // The window closed with "stop the search when the window closes".
  std::function<void()> OnStopSearch;

  QComboBox *cbSearchSong;
  QPushButton *btnSearch;
  QRadioButton *rbSearchSongMP3, *rbSearchSongAccompaniment, *rbSearchSongMV;
  QStackedWidget *pcSearchModules;
  QWidget *tsMusicSearch;
  TUltraVirtualTree *treeSearchResult;
  QLabel *lbTargetFolder;
  QComboBox *cbTargetFolder;
  QPushButton *btnBrowserTargetFolder, *btnOpenTargetFolder;
  QPushButton *btnDirectPlay;
  QToolButton *btnDownload;
  QPushButton *btnClose;
  QCheckBox *cbStopSearchWhenCloseWindow, *cbStopSearchAfterAction;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void BuildControls();
  void ApplyTexts();
  void SearchClicked();
  // The download button runs Command (an item of Menu) and drops Menu.
  void BindDownloadButton(QAction *command, QMenu *menu);
  void UpdateDownloadButton();
  void DownloadClicked();
  void ReadHiddenSettings();
  void OffTopWhile(const std::function<void()> &work);
  void SetStayOnTop(bool on);

  TUltraTextStore *lang_;
  TfmSearchCenter *centre_ = nullptr;
  // Try Play's enabled state follows the bound centre's action.
  QMetaObject::Connection tryPlayEnabled_;
  // The download button's command (the centre's, which may go first).
  QPointer<QAction> downloadCommand_;
};
