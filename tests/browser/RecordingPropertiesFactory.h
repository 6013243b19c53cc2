#pragma once

// The library window's properties editor replaced by one that writes down what it was
// asked, for the window's tests.

#include "browser/VynSongPropertiesIntf.h"
#include "library/VynSongsManager.h"
#include "library/model/VynMediaBrowserIntf.h"
#include "library/model/VynSongItem.h"

#include <QObject>
#include <QStringList>
#include <memory>

namespace ZydTest {

// A properties editor that writes down what it was asked, and whether the library threads
// were paused while it was open.
class RecordingPropertiesDialog : public QObject, public IVynSongPropertiesDialog {
public:
  explicit RecordingPropertiesDialog(TVynSongsManager *songs) : songs_(songs) {}
  QStringList Calls;
  void ClearSongs() override { Calls << "clear"; }
  void AddSong(TVynSongItem *song) override { Calls << "add " + song->Title; }
  void Execute(TVynSongItem *song) override {
    Calls << "execute " + (song ? song->Title : QString("<list>")) +
                 (songs_->AllThreadPaused() ? " paused" : "");
  }

private:
  TVynSongsManager *songs_;
};

// The browser's factory with a recording properties editor in place of the real one.
class PropertiesFactory : public IVynMediaBrowserFactory {
public:
  PropertiesFactory() : previous_(VynMediaBrowserFactory()) { SetVynMediaBrowserFactory(this); }
  ~PropertiesFactory() override { SetVynMediaBrowserFactory(previous_); }
  RecordingPropertiesDialog *Dialog = nullptr;
  std::unique_ptr<IVynMediaShowResource> CreateShowResource() override {
    return previous_->CreateShowResource();
  }
  std::unique_ptr<QObject> CreateSongProperties(TVynMediaCenter *,
                                                TVynSongsManager *songs) override {
    auto made = std::make_unique<RecordingPropertiesDialog>(songs);
    Dialog = made.get();
    return made;
  }

private:
  IVynMediaBrowserFactory *previous_;
};

} // namespace ZydTest
