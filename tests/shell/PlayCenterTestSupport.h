#pragma once

// A now-playing window over a real play queue and the recording fake kernel (the shell
// windows' base), with the real mini player (its host recorded) and video window beside
// it. Its host records what the strip would show and what it asks of the library.

#include "ShellWindowTestSupport.h"

#include "app/ZydQueue.h"
#include "app/ZydServices.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongSearchCaches.h"
#include "online/search/VynSongSearchSongLinksGroupItem.h"
#include "playback/VynPlayCenter.h"
#include "browser/LocalManLoader.h"
#include "shell/nowplaying/MiniPlayCenter.h"
#include "shell/nowplaying/PlayCenter.h"
#include "shell/nowplaying/VideoCenter.h"
#include "support/TestEnvironment.h"

#include <memory>

namespace ZydTest {

// The program's host with the strip recorded in Calls.
class RecordingPlayHost : public TVynPlayCenterHost {
public:
  QStringList Calls;
  IVynMediaFunctionEx *WebSearch = nullptr; // none: lyric and ring searches do nothing

  void ShowStatusText(const QString &text) override { Calls << "status " + text; }
  void ShowPlayingSong(TVynSimplePlaylistManager &queue) override {
    const TVynSimplePlaylistItem *entry = queue.PlayingItem();
    Calls << "song " + (entry ? entry->Title : QString());
  }
  void ShowPosition(TVynSimplePlaylistManager &queue) override {
    TVynPlayCenterHost::ShowPosition(queue);
    Calls << "position " + PositionText;
  }
  void ClearPlayingSong() override {
    TVynPlayCenterHost::ClearPlayingSong();
    Calls << "clear";
  }
  void UpdateTitle() override { Calls << "title"; }
  void ShowPlayCenterView() override { Calls << "view 0"; }
  void ShowWebBrowserView() override { Calls << "view browser"; }
  void NotifyLyricViewable() override { Calls << "lyric viewable"; }
  IVynMediaFunctionEx *SongWebSearch() override { return WebSearch; }
  // The library's part, recorded; with RealLibrary also done in the library loader's
  // library (the host's Library), as the program does.
  bool RealLibrary = false;
  TVynSongItem *AddFileToLibrary(const QString &fileName, int mediaKind) override {
    Calls << QString("library add %1 %2").arg(fileName).arg(mediaKind);
    return RealLibrary ? TVynPlayCenterHost::AddFileToLibrary(fileName, mediaKind) : nullptr;
  }
  void RecordSongPlayed(TVynSongItem *song) override {
    Calls << "library played " + (song ? song->Title : QString());
  }
  void SetSongRate(TVynSongItem *song, int rate) override {
    Calls << QString("library rate %1 %2").arg(song ? song->Title : QString()).arg(rate);
    if (RealLibrary)
      TVynPlayCenterHost::SetSongRate(song, rate);
  }
  void SearchKeyword(const QString &keyword) override { Calls << "search " + keyword; }
  // The calls that start with Prefix.
  QStringList Only(const QString &prefix) const {
    return Calls.filter(QRegularExpression("^" + prefix));
  }
};

// What the mini player asked of the main window, one line per call
// ("DoKeywordAction <keyword> <action> <quiet>", "SendToRecorder", "ShowMainWindow",
// "MiniPlayerHidden").
class RecordingMiniHost : public IVynMiniPlayerHost {
public:
  QStringList Calls;
  void DoKeywordAction(const QString &keyword, int action, bool quiet) override {
    Calls << QString("DoKeywordAction %1 %2 %3").arg(keyword).arg(action).arg(quiet ? "true" : "false");
  }
  void SendToRecorder() override { Calls << "SendToRecorder"; }
  void ShowMainWindow() override { Calls << "ShowMainWindow"; }
  void MiniPlayerHidden() override { Calls << "MiniPlayerHidden"; }
};

class PlayCenterTest : public PlayingWindowTest {
protected:
  void SetUp() override {
    PlayingWindowTest::SetUp();
  }
  void TearDown() override {
    if (window)
      Queue().Shutdown();
    // The kernel goes before the video window it may draw into.
    window.reset();
    services.reset();
    miniPlayer.reset();
    videoWindow.reset();
    PlayingWindowTest::TearDown();
  }

  // The now-playing window over new services (a new program's, whose downloads keep their
  // lists in ServicesFolder; with ServicesReady, the services the test made for it), with the
  // mini player (miniPlayer, not started) and the video window (videoWindow, not
  // started) over it. The queue has no background link search unless a test hands it one.
  TfmPlayCenter &MakeWindow() {
    window.reset();
    if (!ServicesReady)
      services = std::make_unique<TZydServices>(ServicesFolder);
    ServicesReady = false;
    services->Queue().SearchCaches = nullptr;
    window = std::make_unique<TfmPlayCenter>(*services, library.get(), &Host);
    window->resize(900, 400);
    miniPlayer = std::make_unique<TfmMiniPlayCenter>(*services, window.get(), MiniHost);
    videoWindow = std::make_unique<TfmVideoCenter>(*services, window.get());
    return *window;
  }
  TVynSimplePlaylistManager &Queue() { return services->Queue(); }
  TZydQueue &Commands() { return services->QueueCommands(); }

  // A local entry whose file exists (a few bytes: the fake kernel plays anything).
  TVynSimplePlaylistItem *Local(const QString &name) {
    EXPECT_TRUE(WriteAll(Songs.File(name), "song"));
    TVynSimplePlaylistItem *entry = Queue().Items()->AddNewItem();
    entry->FileName = Songs.File(name);
    entry->Title = name.section('.', 0, 0);
    return entry;
  }
  // An online entry with one group per link, group 0 selected.
  TVynSimplePlaylistItem *Online(const QString &title, const QStringList &links) {
    TVynSimplePlaylistItem *entry = Queue().Items()->AddNewItem();
    entry->Kind = TVynSimplePlaylistItem::OnlineKind;
    entry->Title = title;
    for (int g = 0; g < links.size(); ++g) {
      TVynOnlineSongLinkDataItem *record = entry->LinkGroups()->AddNewItem()->LinkData();
      record->SongTitle = title;
      record->ArtistTitle = QStringLiteral("Artist %1").arg(g);
      record->SearchKeyText = QStringLiteral("%1 words").arg(title);
      record->AddUrl(links[g], QString(), 0, 100);
    }
    if (!links.isEmpty()) {
      entry->SelectedGroup = 0;
      entry->FileName = links[0];
    }
    return entry;
  }
  // The files the kernel was asked to open, by name, in order.
  QStringList Opened() const {
    QStringList names;
    for (int i = 0; i + 1 < Kernel->Calls.size(); ++i)
      if (Kernel->Calls[i].startsWith("SetFileName ") && Kernel->Calls[i + 1] == "Open")
        names << Kernel->Calls[i].mid(12).section('/', -1);
    return names;
  }

  RecordingPlayHost Host;
  RecordingMiniHost MiniHost;
  TempDir Songs;
  std::unique_ptr<TZydServices> services;
  // The next MakeWindow takes Services as they are.
  bool ServicesReady = false;
  QString ServicesFolder;
  // The library the next window takes (none unless a test makes one).
  std::unique_ptr<TfmLocalManLoader> library;
  std::unique_ptr<TfmPlayCenter> window;
  std::unique_ptr<TfmMiniPlayCenter> miniPlayer;
  std::unique_ptr<TfmVideoCenter> videoWindow;
};

} // namespace ZydTest
