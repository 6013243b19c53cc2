#pragma once

// The centre windows the main window makes, each once, and keeps in the globals below.
// The now-playing window is built (TfmPlayCenter, shell/PlayCenter.h), and so are the P2P
// dispatch window (TfmDispatchWindow, shell/P2PDispatch.h), the mini player
// (TfmMiniPlayCenter, shell/MiniPlayCenter.h), the video window (TfmVideoCenter,
// shell/VideoCenter.h), the web browser (TfmWebBrowser, shell/WebBrowser.h), the download
// centre (TfmDownloadCenter, shell/DownloadCenter.h; its page is Page()), the options dialog
// (TfmOptions, shell/Options.h), the search centre (TfmSearchCenter, shell/SearchCenter.h),
// the search-and-download window (TfmDownloadSelector, shell/DownloadSelector.h), the
// device sync window (TfmSyncCenter, shell/SyncCenter.h) and the library loader (TfmLocalManLoader, browser/LocalManLoader.h), whose library window
// (fmLocalManager) is the page the library views host.
// Until its own window is built, each is a placeholder page named after the window
// ("fmPlayCenter") that writes every call made on it into CentreRecord() as
// "fmPlayCenter.Start". The issue that builds a window replaces its global's type and its
// creator's body.
//
// The globals are guarded pointers: a page hosted in the main window's module panel goes
// with the main window (the library window too, while its loader stays). DestroyCentreWindows
// frees the rest.
//
// UI thread only.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "library/VynShellIntf.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class TfmDispatchWindow; // shell/P2PDispatch.h
class TfmDownloadCenter; // shell/DownloadCenter.h
class TfmDownloadSelector; // shell/DownloadSelector.h
class TfmMiniPlayCenter; // shell/MiniPlayCenter.h
class TfmLocalManLoader; // browser/LocalManLoader.h
class TfmOptions;        // shell/Options.h
class TfmPlayCenter;     // shell/PlayCenter.h
class TfmSearchCenter;   // shell/SearchCenter.h
class TfmSyncCenter;     // shell/SyncCenter.h
class TfmVideoCenter;    // shell/VideoCenter.h
class TfmWebBrowser;     // shell/WebBrowser.h
namespace Platform {
class MessageTarget;
}

// What the placeholders were asked, in order.
QStringList &CentreRecord();

class TfmCentreSlot : public QWidget {
public:
  explicit TfmCentreSlot(const QString &name);
  // Records "<name>.<what>"; throws std::runtime_error after recording when FailOn is what
  // (how a test makes a step fail).
  void Call(const QString &what);
  // A call whose answer the caller needs: recorded like Call; true when the test put What
  // into TrueAnswers.
  bool Ask(const QString &what);
  QString FailOn;
  QStringList TrueAnswers;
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

extern QPointer<TfmDispatchWindow> fmDispatchWindow;
extern QPointer<TfmLocalManLoader> fmLocalManLoader;
extern QPointer<TfmWebBrowser> fmWebBrowser;
extern QPointer<TfmPlayCenter> fmPlayCenter;
extern QPointer<TfmDownloadCenter> fmDownloadCenter;
extern QPointer<TfmSearchCenter> fmSearchCenter;
extern QPointer<TfmDownloadSelector> fmDownloadSelector;
extern QPointer<TfmMiniPlayCenter> fmMiniPlayCenter;
extern QPointer<TfmVideoCenter> fmVideoCenter;
extern QPointer<TfmSyncCenter> fmSyncCenter;
extern QPointer<TfmOptions> fmOptions;
extern QPointer<TfmCentreSlot> fmOnlineUpgradeCenter;

// Frees every centre window that still exists.
void DestroyCentreWindows();
