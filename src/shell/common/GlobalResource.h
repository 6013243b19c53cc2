#pragma once

// The hidden global resource form every window of the shell leans on. Made once by the
// main block (owner: the application object) and held in fmGlobalResource, it owns:
// - both settings sets, loaded once from the options file (OptionsIniName) when it is
//   made and never saved here (the main window saves them at shutdown, the options dialog
//   after a change);
// - its text store "fmGlobalResource" (link addresses, media-type titles, shared texts);
// - the skin manager (the internal skin is active after start-up; ApplySkin applies the
//   general setting "MainSkinName") and the list of installed skins;
// - the tree adapters it makes for the windows' trees;
// - the link to the companion program, whose signaler CreateSignaler starts;
// - the one balloon hint and the notifier that every tray notice goes through.
//
// The program's start installs it (TZydComposition::InstallSharedResource) as the
// library's shell (IVynLibraryShell), as the browser's tray notice (IVynShellTrayNotice)
// and as the online and playback subsystems' global resource (IVynGlobalResource) right
// after making it, so it must exist before the play queue and the songs manager are made.
//
// UI thread only.

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/UltraSkinTreeAdapter.h"
#include "browser/VynShellServicesIntf.h"
#include "library/VynShellIntf.h"
#include "online/search/VynGlobalResourceIntf.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QDropEvent;
class QMenu;
class QMimeData;
class QWidget;
class TSkinManager;
class TUltraBalloonHint;
class TUltraNotifier;
class TUltraTextStore;
class TUltraTrayIcon;
class TVynLocalSettings;
class TVynMainSkinItem;
class TVynMediaSettings;
class TVynTransmitAdapter;

// The DragSourceKind of the trees whose rows are songs other windows take.
enum TVynDragSourceKind { dskNone = 0, dskPlayQueue = 1, dskCompletedDownloads = 2 };

// The windows whose drags carry songs (IsSongSourceControl).
enum class TVynSongSource { LibraryBrowser, PlayQueue, CompletedDownloads };

class TfmGlobalResource : public QObject,
                          public IVynGlobalResource,
                          public IVynLibraryShell,
                          public IVynShellTrayNotice {
public:
  // The value name of the autostart entry and the switch the entry starts the program with.
  static const QString kAutorunName; // "ZydPlayer": the entry "ZydPlayer.desktop"
  static const QString kAutorunParams; // "-s"

  explicit TfmGlobalResource(QObject *owner = nullptr);
  ~TfmGlobalResource() override;

  TUltraTextStore *slMain;
  TSkinManager *smMain;

  // The help links' addresses: the text of Key ("ProductHomePage", "SupportHomePage",
  // "HelpHomePage") in slMain of the form (fmGlobalResource), else BuiltIn.
  static QString HelpAddress(const QString &key, const QString &builtIn);

  QString OptionsFileName() const { return optionsFileName_; }
  TVynMediaSettings *MediaSettings() const override { return mediaSettings_; }
  TVynLocalSettings &LocalSettings() override { return *localSettings_; }
  TVynMainSkinItem &SkinList() const { return *skinList_; }
  TVynTransmitAdapter *TransmitAdapter() const { return transmitAdapter_; }
  TUltraBalloonHint *BalloonHint() const { return balloonHint_.get(); }
  TUltraNotifier *Notifier() const { return notifier_; }
  int TreeAdapterCount() const { return int(treeAdapters_.size()); }

  // The skinned message box; the modal result of the button the user pressed (mrYes 6,
  // mrNo 7, mrOk 1, mrCancel 2).
  int ShowMessageDlg(const QString &text, TMsgDlgType dlgType, TMsgDlgButtons buttons);
  // The main window's tray icon, through which the notifier shows every notice; none
  // until the main window has given it to the notifier.
  TUltraTrayIcon *GetTrayIcon() const;
  // UserDataPath + "Caches/", not created.
  QString GetCachesFolder() const override;
  // The autostart entry kAutorunName starts this program with kAutorunParams.
  bool IsAutorun() const;
  // Writes or deletes the entry after the general setting "RunMeWhenStartup"; its result.
  bool UpdateAutorun();
  // Applies the skin the general setting "MainSkinName" names: its folder under "Skins/",
  // else "Skins/Default/"; nothing when the name is empty, the folder is missing or is
  // already the active one, and the current skin stays when the folder cannot be read.
  void ApplySkin();
  // Copies the general section's proxy into the global proxy (GlobalWebProxy()) and makes
  // it the web engine's: the program's pages go by it from their next request on.
  void ApplyProxy();

  // The song sources register their control when their window is made; a control that is
  // destroyed counts no more.
  void SetSongSourceControl(TVynSongSource source, QWidget *control);
  QWidget *SongSourceControl(TVynSongSource source) const;
  // True when a drop comes from a song source whose window exists: its source widget is
  // one of theirs, or, for a drop without a source widget (a synthesized one), its payload
  // is a tree drag of the play queue or the completed downloads.
  bool IsSongSourceControl(QObject *source, const QMimeData *data) const;
  bool IsSongSourceControl(const QDropEvent *event) const;

  // Skinned scroll bars for a tree (either bar may be none): a new adapter of the list,
  // bound to the tree, the bars hidden until the content needs them.
  void AttachTreeScrollBars(TUltraVirtualTree *tree, TSkinScrollBar *vertBar,
                            TSkinScrollBar *horzBar);
  // Header-click sorting for a tree: a new adapter of the list with the window's handlers
  // (a window that needs its own compare sets OnCompareNodes of the answer).
  TUltraSkinTreeAdapter *CreateTreeAdapter(TUltraVirtualTree *tree,
                                           decltype(TUltraSkinTreeAdapter::OnCompared) onCompared,
                                           decltype(TUltraSkinTreeAdapter::OnBeforeSort) onBeforeSort,
                                           decltype(TUltraSkinTreeAdapter::OnAfterSort) onAfterSort,
                                           decltype(TUltraSkinTreeAdapter::OnSortedNode) onSortedNode);
  // Column I's title := Titles[I], only when there are as many titles as columns.
  void SetTreeColumnTitles(TUltraVirtualTree *tree, const QStringList &titles);
  // Menu := one radio item per column of the tree: its title, its index as data, checkable
  // in an exclusive group; "GroupIndex" holds GroupIndex. OnClick gets the item clicked.
  void FillColumnMenu(QMenu *menu, TUltraVirtualTree *tree, int groupIndex,
                      const std::function<void(QAction *)> &onClick);
  // The title of a media class (0 custom, 1 audio, 2 video, 3 accompaniment, 4 my created
  // songs) in the active language; empty for any other index.
  QString GetMediaTypeTitle(int index) const;

  // Starts the companion program's signaler (once).
  void CreateSignaler();
  // The start-up step after the form is made: the signaler, then the media-formats link.
  void StartUp();

  // IVynLibraryShell: the play queue's commands the program's start hands in
  // (SetPlayQueue, not owned; nullptr takes them back); until then, commands that do
  // nothing.
  IVynPlayCenterWindow &PlayCenter() override;
  void SetPlayQueue(IVynPlayCenterWindow *queue) { playQueue_ = queue; }
  // A component that makes no addresses, until the now-playing window's is built.
  std::unique_ptr<IVynMediaFunctionEx> CreateMediaFunctionEx() override;

  // IVynShellTrayNotice: the notifier's notice with the application title, the information
  // icon and kNoticeSeconds.
  void ShowTrayNotice(const QString &text) override;

private:
  TUltraSkinTreeAdapter *NewTreeAdapter(TUltraVirtualTree *tree);

  QString optionsFileName_;
  std::vector<std::unique_ptr<TUltraSkinTreeAdapter>> treeAdapters_;
  TVynMediaSettings *mediaSettings_;
  TVynLocalSettings *localSettings_;
  std::unique_ptr<TVynMainSkinItem> skinList_;
  TVynTransmitAdapter *transmitAdapter_;
  std::unique_ptr<TUltraBalloonHint> balloonHint_;
  TUltraNotifier *notifier_;
  QPointer<QWidget> songSources_[3];
  std::unique_ptr<IVynPlayCenterWindow> noPlayCenter_;
  IVynPlayCenterWindow *playQueue_ = nullptr;
  bool signalerStarted_ = false;
};

// The form; none before the main block makes it.
extern TfmGlobalResource *fmGlobalResource;

// The form's media settings; none while there is no form.
TVynMediaSettings *MediaSettings();
