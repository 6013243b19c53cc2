#pragma once

// The wait cursor over the whole program while a long step runs on the window's thread: set
// when made, restored when it goes out of scope, so no return or throw leaves it busy.
// Made with false it does nothing (a step that is long only for many rows). UI thread only.

#include <QCursor>
#include <QGuiApplication>

class TUltraBusyCursor {
public:
  explicit TUltraBusyCursor(bool busy = true) : busy_(busy) {
    if (busy_)
      QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  }
  ~TUltraBusyCursor() {
    if (busy_)
      QGuiApplication::restoreOverrideCursor();
  }
  TUltraBusyCursor(const TUltraBusyCursor &) = delete;
  TUltraBusyCursor &operator=(const TUltraBusyCursor &) = delete;

private:
  bool busy_;
};
