#pragma once

// The entry object of the local library, through which the rest of the program reaches
// it: it owns the local manager (with the library and the scan) and the change notifier,
// which it hands to the local manager, and passes its folder and window on. The library
// loader makes one at start-up with WorkPath = UserDataPath.

#include <QString>
#include <memory>

class TVynLocalManager;
class TVynNotifyMan;

class TVynMediaCenter {
public:
  TVynMediaCenter();
  // Frees the local manager (and with it the library) first, then the notifier.
  ~TVynMediaCenter();
  TVynMediaCenter(const TVynMediaCenter &) = delete;
  TVynMediaCenter &operator=(const TVynMediaCenter &) = delete;

  TVynLocalManager *LocalMan() const { return localMan_.get(); }
  TVynNotifyMan *NotifyMan() const { return notifyMan_.get(); }

  // The folder of the library's files; also the local manager's WorkPath.
  const QString &WorkPath() const { return workPath_; }
  void SetWorkPath(const QString &path);
  // The owner of the local manager's shell operations (opaque); also the local manager's.
  void *MainWnd() const { return mainWnd_; }
  void SetMainWnd(void *wnd);

private:
  std::unique_ptr<TVynNotifyMan> notifyMan_;
  std::unique_ptr<TVynLocalManager> localMan_;
  QString workPath_;
  void *mainWnd_ = nullptr;
};
