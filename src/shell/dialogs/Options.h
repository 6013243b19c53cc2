#pragma once

// The options dialog: the settings of both settings sets on nine pages of one tab widget,
// written back page group by page group, only the groups the user changed. The main window
// makes it once (EnsureOptions), hands it the download centre's folder history, the songs
// manager and itself as the host, calls Init, and keeps it until shutdown. Each showing
// (Execute) loads every control again, so it shows the stored settings: a setting changed
// in another window is not put back by OK, and an edit thrown away with Cancel is gone.
// After each load the controls that a box switches on (the proxy fields, the
// play-when-downloaded choice, the stop-search count-down) are enabled as their box is.
//
// Groups and their change bits: 0 General, Skins and Advanced pages; 1 Browser; 2 Search
// (with the search history and the used engines); 3 Download; 4 Play directly; 5 Play (the
// local set); 6 the greeting box. A control's change marks its group while events are on
// (never while loading); the caption then ends in " - *" until the groups are written.
// SavePages writes the marked groups, saves the media settings and, when groups 5 or 6
// were written, the local settings.
//
// OK and Apply first make a changed download folder with its parents; one that cannot be
// made is named in a warning, the Download page shows and nothing is written (OK leaves the
// dialog open). Browse adds its folder to the folder history at once; Cancel takes the
// folders so added out again (but the stored one), selects the stored folder and fires
// the history's change, so every folder box shows the stored folder again.
//
// Spin boxes keep what loading or a preset puts into them within their range; seconds
// show milliseconds / 1,000 rounded, KB/s bytes per second / 1,024 rounded, MB bytes /
// 1,048,576 in steps of 0.5 (written back rounded to bytes).
//
// The proxy password box echoes nothing readable and its text goes nowhere but into the
// general section (and so only into the settings file, made owner-only).
//
// UI thread only.


#include <QDialog>
#include <QStringList>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TUltraTextStore;
class TVynSearchHistoriesManager;
class TVynSongSearchManager;
class TVynSongsManager;
class TVynTargetFolderHistoryItem;

// What the dialog needs of the main window.
class IVynOptionsHost {
public:
  virtual ~IVynOptionsHost() = default;
  // The search box's history; nullptr when there is none.
  virtual TVynSearchHistoriesManager *SearchHistories() = 0;
  // The search box loses its history entries (the history's count becomes 0).
  virtual void ClearSearchHistory() = 0;
  // The search centre's song search manager, whose engines the Search page lists; nullptr
  // when there is none.
  virtual TVynSongSearchManager *SearchManager() = 0;
  // Every window applies the options (after Apply).
  virtual void ApplyOptions() = 0;
  // A new skin was applied: the open web pages load again.
  virtual void SkinChanged() {}
  // The library was emptied: the library window's browsers start again.
  virtual void LibraryReset() {}
};

// What the main window asks of the options dialog, which it makes once and keeps: the
// browser's cache-mode list applies the preset of a mode through it.
class IVynOptionsDialog {
public:
  virtual ~IVynOptionsDialog() = default;
  // The controls show the current settings.
  virtual void LoadSettings() = 0;
  // The dialog's own cache-mode list shows Mode (a TVynSearchCacheUserMode ordinal) and the
  // preset of that mode fills the direct-play page.
  virtual void ApplyCacheUserModePreset(int mode) = 0;
  // The direct-play page is written back into the settings.
  virtual void SaveDirectPlaySettings() = 0;
};

class TfmOptions : public QDialog, public IVynOptionsDialog {
public:
  enum TGroup { ogGeneral, ogBrowser, ogSearch, ogDownload, ogPlayDirectly, ogPlay, ogGreeting,
                kGroupCount };
  // The four presets of the Play-directly page.
  static constexpr int kPresetCount = 4;

  explicit TfmOptions(QWidget *parent = nullptr);
  ~TfmOptions() override;

  // Not owned; any may be nullptr (its parts then show nothing and do nothing).
  TVynTargetFolderHistoryItem *FolderHistory = nullptr;
  TVynSongsManager *SongsManager = nullptr;
  IVynOptionsHost *Host = nullptr;

  // Loads every group, shows the General page and fills the download-folder box from the
  // folder history.
  void Init();
  // Loads every control, then runs the dialog modally; true when the user pressed OK (the
  // changed groups written). Otherwise the folder history drops the folders browsed to,
  // selects the stored download folder again and fires its change.
  bool Execute();
  // Loads each group that is not loaded yet; the switched controls follow their boxes.
  void LoadAllPages();
  // Fills the Play-directly controls with the preset of Mode (0 to 3) and marks group 4.
  void ApplyPreset(int mode);
  // Writes the Play-directly controls into the play-while-downloading section.
  void SaveDirectPlayPage();
  // Writes the marked groups and the settings; nothing when nothing is marked.
  void SavePages();
  // The download-folder box's list follows the folder history again.
  void RefreshFolderBox();

  bool Modified() const { return modified_; }
  unsigned Changes() const { return changes_; }

  // IVynOptionsDialog: every group loaded again; the preset box shows Mode and its preset
  // applies; SaveDirectPlayPage.
  void LoadSettings() override;
  void ApplyCacheUserModePreset(int mode) override;
  void SaveDirectPlaySettings() override;

  TUltraTextStore *Lang() const { return lang_; }

  QTabWidget *pcOptions;
  QWidget *tsGeneral, *tsWebBrowser, *tsSearch, *tsDownload, *tsPlayDirectly, *tsPlay, *tsSkins,
      *tsAdvance, *tsP2PSettings;
  QPushButton *sButton1, *sButton2, *btnApply;

  // General
  QCheckBox *cbAutoStartWhenSystemStartup, *cbProxyUsed, *cbUpgradeAutomatically,
      *cbAutoUpgradeNoAsk, *cbCursorAutoJumpToButtonEnabled, *cbGreetMessageVisibled;
  QGroupBox *gbProxy;
  QLineEdit *edProxyAddress, *edProxyUserName, *edProxyPassword;
  QSpinBox *edProxyPort;
  // Browser
  QComboBox *cbHtmlPagePosition;
  QCheckBox *cbBatchKeywordsEnabled, *cbAutoSelectTenAfterHaveValidKeywords,
      *cbKeywordsOrganizeUsed, *cbPlaylistClearedBeforeKeywordsPlay,
      *cbOnlineSongsClearedBeforeKeywordsPlay;
  QGroupBox *sGroupBox2;
  QLabel *lbBatchKeywords, *lbBatchKeywordsNote;
  // Search
  QCheckBox *cbStopSearchAfterDownloadClick, *cbPowerEnginesUsed, *cbStopSearchTimeCountDownUsed,
      *cbExistSongsChecked, *cbTryPlayAutoDeleted;
  QListWidget *lvSearchHistories, *lvSearchUsedEngines;
  QSpinBox *edSearchHistoriesCount, *edStopSearchTimeCountDown, *edUrlConnectCheckCountDown,
      *edSongLinkConnectCheckItemCount, *edUrlDownloadCheckCountDown,
      *edSongLinkDownloadCheckItemCount;
  QPushButton *btnDeleteSearchHistoriesItem, *btnClearSearchHistories;
  QComboBox *cbSongLinkCheckMode;
  QWidget *pnlSongLinkConnectCheck, *pnlSongLinkDownloadCheck;
  // Download
  QComboBox *cbDownloadTargetFolder;
  QPushButton *btnSelectDownloadPath;
  QCheckBox *ckDownloadPlay, *cbDeleteItemWhenReDownload, *cbShowDownloadSelectorWindowNextTime,
      *cbMoveSongsToNewFolder;
  QGroupBox *rgDownloadPlay;
  QRadioButton *rbDownloadPlay[3];
  QSpinBox *edMaxDownloadJobCount, *edMaxDownloadThreadCount, *edMaxDownloadRetryCount;
  // Play directly
  QComboBox *cbKeywordAction, *cbPresetCacheUserMode;
  QSpinBox *edPlayNowCheckSecond, *edPlayLaterCheckSecond, *edCacheSongLinkConnectCheckCountDown,
      *edCacheSongLinkConnectCheckItemCount, *edCacheValidResultSongCount,
      *edReduceCheckLimitSecond, *edCacheReduceLimitMiniDownloadSpeed, *edCacheCheckStopSecond,
      *edCacheLimitMiniDownloadSpeed, *edMinValidResultSongCount, *edCacheDownloadThreadCount;
  QCheckBox *cbCacheUseFormat_MP3, *cbCacheUseFormat_WMA, *cbCacheLimitFileSize,
      *cbCacheDoneMoveToDownloaded, *cbAfterStartupDownloadCachesCleared;
  QDoubleSpinBox *edCacheFileLimitMiniSize_MP3, *edCacheFileLimitMiniSize_WMA,
      *edCacheFileLimitLargeSize_MP3, *edCacheFileLimitLargeSize_WMA;
  // Play
  QCheckBox *cbPlayWhenStartup, *cbLastVolumeSaved, *cbPlayRepeat, *cbPlayShuffle,
      *cbLastPlayPosSaved, *cbPlayAllPlaylistCleared;
  // Skins
  QListWidget *lvMainSkins;
  QLineEdit *edUsedMainSkin;
  QLabel *imgSkinPreview;
  // Advanced
  QCheckBox *cbMsgPrompt_ExitProgram, *cbMsgPrompt_DeletePlaylist;
  QPushButton *btnStopLocalScan, *btnDeleteLocalLibrary, *btnDeleteIvalidLocalSongs;

  // The commands of the buttons and lists.
  void btnSelectDownloadPathClick();
  void btnApplyClick();
  void btnDeleteSearchHistoriesItemClick();
  void btnClearSearchHistoriesClick();
  void lvMainSkinsSelect();
  void lvMainSkinsDblClick();
  void btnStopLocalScanClick();
  void btnDeleteLocalLibraryClick();
  void btnDeleteIvalidLocalSongsClick();

  // Esc: Cancel.
  void reject() override;

private:
  struct TBinding {
    TGroup Group;
    std::function<void()> Load, Save;
  };

  void BuildPages();
  void ApplyTexts();
  void RefreshCaption();
  void MarkChanged(TGroup group);
  void Watch(QObject *control, TGroup group);
  void Bind(TGroup group, std::function<void()> load, std::function<void()> save);
  // A box bound to a Boolean field, a spin box to a number field shown in Unit (1,000 for
  // seconds of milliseconds, 1,024 for KB/s, 1,048,576 for MB); Field() answers the field.
  template <class F> void BindCheck(TGroup group, QCheckBox *box, F field);
  template <class F> void BindSpin(TGroup group, QSpinBox *spin, F field, double unit = 1);
  template <class F> void BindSpin(TGroup group, QDoubleSpinBox *spin, F field, double unit);
  void LoadGroup(TGroup group);
  void SaveGroup(TGroup group);
  void LoadSearchLists();
  void SaveSearchLists();
  void LoadSkins();
  void SaveDownloadFolder();
  // The box's folder with a trailing "/" when it differs from the stored one, else empty.
  QString NewDownloadFolder() const;
  // False, after a warning naming it, when the Download page changed to a folder that
  // cannot be made.
  bool DownloadFolderMade();
  void FollowSwitches();
  void FollowCheckMode();
  QString Text(const QString &key) const;

  TUltraTextStore *lang_;
  std::vector<TBinding> bindings_;
  unsigned changes_ = 0;
  unsigned loaded_ = 0;
  bool modified_ = false;
  bool eventsOn_ = false;
  QString baseCaption_;
  // The folders Browse added to the folder history since the dialog showed.
  QStringList browsed_;
};
