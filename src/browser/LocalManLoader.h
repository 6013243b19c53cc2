#pragma once

// The library loader: a hidden object that creates and owns the media centre and the
// songs manager, creates the library window and connects the three, loads the library at
// start-up and saves it at exit. The main window makes it once (after the dispatch window,
// before the web browser), calls LoadLibrary right after, and CloseLibrary in its shutdown.
//
// The shell installs the media browser (InstallMediaBrowser) and its IVynLibraryShell
// before the loader is made: the songs manager takes its drawing resources and its
// web-search component from them when it is made. Every page a web-search component of
// the library asks for (the songs manager's and the artists browser's) opens in the
// built-in browser (IVynShellWebBrowser::VisitNewPage).
//
// UI thread only.

#include <QObject>
#include <QPointer>
#include <memory>

class IVynMediaFunctionEx;
class TfmLocalManager;
class TVynLocalManager;
class TVynMediaCenter;
class TVynMediaManager;
class TVynSongsManager;

class TfmLocalManLoader : public QObject {
public:
  // The media centre (work path UserDataPath), the songs manager (image folder ImagesPath,
  // which loads the browser's pictures) on it, then its own library window: built,
  // attached and showing the folders.
  explicit TfmLocalManLoader(QObject *owner = nullptr);
  // The library window, then the songs manager, then the media centre.
  ~TfmLocalManLoader() override;

  TVynMediaCenter *MediaCenter() const { return mediaCenter_.get(); }
  TVynLocalManager *LocalManager() const;
  TVynSongsManager *SongsManager() const { return songsManager_.get(); }
  TVynMediaManager *MediaManager() const;
  // The window the loader made; nullptr once it is gone.
  TfmLocalManager *Window() const;

  // Hands the songs manager's web-search pages to the browser, then loads the library and
  // refreshes the window; library files found damaged (also by the window's first view,
  // which read its groups before the load) are named to the user in one warning.
  void LoadLibrary();
  // Closes the scan strip, then saves and closes the library.
  void CloseLibrary();
  // The open-URL handler of the library's web-search components.
  static void OpenUrl(IVynMediaFunctionEx *sender, const QString &url, const QString &targetName);

private:
  std::unique_ptr<TVynMediaCenter> mediaCenter_;
  std::unique_ptr<TVynSongsManager> songsManager_;
  QPointer<TfmLocalManager> window_;
};
