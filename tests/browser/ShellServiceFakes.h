#pragma once

// Recording stand-ins for the shell's services (browser/VynShellServicesIntf.h). Each
// writes every call into the one shared Calls list, in order, as "<operation> <arguments>",
// and answers what the test sets. ShellServiceFakes installs all four for its lifetime.

#include "browser/VynShellServicesIntf.h"
#include "library/model/VynSongItem.h"
#include "support/CallLog.h"

namespace ZydTest {

class ShellServiceFakes : public CallLog,
                          public IVynShellMainWindow,
                          public IVynShellMainCommands,
                          public IVynShellWebBrowser,
                          public IVynShellTrayNotice {
public:
  bool Recorder = false; // RecorderExists's answer
  bool RingSite = true;  // SearchRing's answer

  ShellServiceFakes() { Install(true); }
  ~ShellServiceFakes() override { Install(false); }
  ShellServiceFakes(const ShellServiceFakes &) = delete;
  ShellServiceFakes &operator=(const ShellServiceFakes &) = delete;

  void ShowPlayCenterView() override { Calls << "ShowPlayCenterView"; }
  void ShowWebBrowserView() override { Calls << "ShowWebBrowserView"; }
  bool RecorderExists() override {
    Calls << "RecorderExists";
    return Recorder;
  }
  void ShowLyricPage(const QString &url) override { Calls << "ShowLyricPage " + url; }
  bool SearchRing(const QString &title, const QString &artist) override {
    Calls << "SearchRing " + title + " / " + artist;
    return RingSite;
  }
  void SendToRecorder(TVynSongItem *song) override {
    Calls << "SendToRecorder " + (song ? song->Title : QStringLiteral("<none>"));
  }
  void VisitNewPage(const QString &url, const QString &targetName) override {
    Calls << "VisitNewPage " + url + " " + targetName;
  }
  void ShowTrayNotice(const QString &text) override { Calls << "ShowTrayNotice " + text; }

private:
  void Install(bool on) {
    SetVynShellMainWindow(on ? this : nullptr);
    SetVynShellMainCommands(on ? this : nullptr);
    SetVynShellWebBrowser(on ? this : nullptr);
    SetVynShellTrayNotice(on ? this : nullptr);
  }
};

} // namespace ZydTest
