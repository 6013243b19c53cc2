/*
 * Builds the notifier before the local manager and hands it to the manager. The path and window
 * setters copy their value into the local manager as well as keeping their own.
 */
#include "library/VynMediaCenter.h"

#include "library/VynLocalManager.h"
#include "library/VynNotifyMan.h"

TVynMediaCenter::TVynMediaCenter()
    : notifyMan_(std::make_unique<TVynNotifyMan>()),
      localMan_(std::make_unique<TVynLocalManager>()) {
  localMan_->NotifyMan = notifyMan_.get();
}

TVynMediaCenter::~TVynMediaCenter() {
  localMan_.reset();
  notifyMan_.reset();
}

void TVynMediaCenter::SetWorkPath(const QString &path) {
  workPath_ = path;
  if (localMan_)
    localMan_->SetWorkPath(path);
}

void TVynMediaCenter::SetMainWnd(void *wnd) {
  mainWnd_ = wnd;
  localMan_->MainWnd = wnd;
}
