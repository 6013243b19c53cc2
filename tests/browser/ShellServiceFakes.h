#pragma once

// Recording stand-ins for the shell's services (browser/VynShellServicesIntf.h). Each
// writes every call into the one shared Calls list, in order, as "<operation> <arguments>",
// and answers what the test sets. ShellServiceFakes installs all six for its lifetime.

#include "browser/VynShellServicesIntf.h"
#include "library/model/VynSongItem.h"

#include <QStringList>

namespace ZydTest {

class ShellServiceFakes : public IVynShellMainWindow,
                          public IVynShellMainCommands,
                          public IVynShellPlayCenter,
                          public IVynShellQueueEditing,
                          public IVynShellWebBrowser,
                          public IVynShellTrayNotice {
public:
  QStringList Calls;
  bool Recorder = false;  // RecorderExists's answer
  int NextQueueIndex = 0; // AddLibrarySong's answer, counted up after each call
  bool RingSite = true;   // SearchRing's answer

  ShellServiceFakes() { Install(true); }
  ~ShellServiceFakes() override { Install(false); }
  ShellServiceFakes(const ShellServiceFakes &) = delete;
  ShellServiceFakes &operator=(const ShellServiceFakes &) = delete;

  // The calls of one operation (the operation's name and its blank taken off).
  QStringList CallsOf(const QString &operation) const {
    QStringList result;
    for (const QString &call : Calls)
      if (call == operation || call.startsWith(operation + ' '))
        result << call.mid(operation.size() + 1);
    return result;
  }

  void ShowPlayCenterView() override { Calls << "ShowPlayCenterView"; }
  void ShowWebBrowserView() override { Calls << "ShowWebBrowserView"; }
  bool RecorderExists() override {
    Calls << "RecorderExists";
    return Recorder;
  }
  bool SearchRing(const QString &title, const QString &artist) override {
    Calls << "SearchRing " + title + " / " + artist;
    return RingSite;
  }
  void SendToRecorder(TVynSongItem *song) override {
    Calls << "SendToRecorder " + (song ? song->Title : QStringLiteral("<none>"));
  }
  void PlaylistChanged(void *) override { Calls << "PlaylistChanged"; }
  void ShowLyricPage(const QString &url, const QString &category) override {
    Calls << "ShowLyricPage " + url + " " + category;
  }
  int AddLibrarySong(TVynSongItem *song) override {
    Calls << "AddLibrarySong " + (song ? song->Title : QStringLiteral("<none>"));
    return NextQueueIndex++;
  }
  void VisitNewPage(const QString &url, const QString &targetName) override {
    Calls << "VisitNewPage " + url + " " + targetName;
  }
  void ShowTrayNotice(const QString &text) override { Calls << "ShowTrayNotice " + text; }

private:
  void Install(bool on) {
    SetVynShellMainWindow(on ? this : nullptr);
    SetVynShellMainCommands(on ? this : nullptr);
    SetVynShellPlayCenter(on ? this : nullptr);
    SetVynShellQueueEditing(on ? this : nullptr);
    SetVynShellWebBrowser(on ? this : nullptr);
    SetVynShellTrayNotice(on ? this : nullptr);
  }
};

} // namespace ZydTest
