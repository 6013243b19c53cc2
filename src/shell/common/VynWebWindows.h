#pragma once

// The windows that show web pages live in a library of their own (shell/web/, the only one
// that links the web engine): the built-in web browser, the now-playing window's lyric pane,
// the search engines' hidden browsers and the upgrade centre with its release notes. The
// other windows reach them through IVynWebWindows, which the program's start makes
// (RegisterWebWindows, shell/web/WebWindowsMaker.h) and installs (the composition root's
// InstallWebWindows) before the application object exists.
//
// A program without them (the tests of the other windows) has no web pages: the main
// window's browser view stays empty, the lyric pane shows the page's address as its note,
// the search engines read their pages without a browser, and no upgrade centre starts.
//
// UI thread only.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class IVynShellWebBrowser;
class QUrl;
class QWebEngineProfile;

// The main window's web browser view (TfmWebBrowser, shell/web/WebBrowser.h).
class TVynWebBrowserView : public QWidget {
public:
  using QWidget::QWidget;

  // The pending home page opens 50 ms later (once).
  virtual void StartDelayedHome() = 0;
  // Tab bar position, keyword action and cache mode from the settings.
  virtual void ApplySettings() = 0;
  // Every page with an address loads it again.
  virtual void RenavigateAll() = 0;
  // Opens the address in a new page, made current.
  virtual void VisitNewPage(const QString &url) = 0;
  // True when Title is not empty and OnLyricRequest is set (it has run).
  virtual bool SearchLyric(const QString &title, const QString &artist) = 0;
  // The home page's address.
  virtual void SetHomeUrl(const QString &url) = 0;
  // A page's request for the lyric of a song runs Request.
  virtual void SetLyricRequest(
      std::function<void(const QString &Title, const QString &Artist)> request) = 0;
  // The cache-mode list's current mode (-1: none).
  virtual int CacheUserMode() const = 0;
  // The cache-mode list shows Mode and its change handler runs.
  virtual void ChooseCacheUserMode(int mode) = 0;
  // The browser as the shell's browser service (the library's song links open in it);
  // the composition root installs it.
  virtual IVynShellWebBrowser &ShellService() = 0;

  // Set by the main window: a keyword taken from a search address, with the keyword action
  // of the settings (its DoKeywordAction, not quiet), and the songs of an own-scheme link
  // (its PlayMusicCentrePlaylist).
  std::function<void(const QString &Keyword, int KeywordAction)> OnKeywordAction;
  std::function<void(const QStringList &Titles, const QStringList &Artists)> OnPlaylist;
  // Set by the main window: the cache-mode list's change handler hands it the selected mode
  // (the options dialog applies that mode's preset).
  std::function<void(int Mode)> OnCacheUserModeChange;
};

class IVynWebWindows {
public:
  virtual ~IVynWebWindows() = default;
  // A web browser view with its filter rules loaded (no owner), whose one blank page comes
  // when it first shows or a page is asked of it (a page's view starts the web engine);
  // Profile: the pages' profile, nullptr: the program's.
  virtual TVynWebBrowserView *MakeWebBrowser(QWebEngineProfile *profile) = 0;
  // A web pane of the program (no context menu, no new windows), a child of Parent.
  virtual QWidget *MakeWebPane(QWidget *parent) = 0;
  // The pane made by MakeWebPane loads the address.
  virtual void ShowPage(QWidget *pane, const QUrl &url) = 0;
  // The pane's load ends where it is (its connections close); what came stays shown.
  virtual void StopPage(QWidget *pane) = 0;
  // The application proxy was set again: the program's pages go by it from their next
  // request on.
  virtual void FollowApplicationProxy() = 0;
  // The search engines' hidden browsers, owned by Parent from now on.
  virtual void InstallPageGetters(QObject *parent) = 0;
  // The upgrade centre, owned by the main window: engine upgrades call EnginesUpgraded.
  virtual void StartUpgradeCenter(QWidget *mainWindow, std::function<void()> enginesUpgraded) = 0;
};

// The installed web windows; nullptr while none is.
IVynWebWindows *VynWebWindows();
void SetVynWebWindows(IVynWebWindows *windows);
