#pragma once

// Fakes of the media browser's services: a cover cache that records the names it is asked
// for and loads the files that exist, drawing resources around it, and the library texts
// in English. Fakes of the application shell's services: a shell with a settings set of its
// own that records what the library asks of it.

#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "library/model/VynMediaBrowserIntf.h"
#include "library/VynShellIntf.h"
#include "library/model/VynSongItem.h"
#include "support/CallLog.h"

#include <QHash>
#include <QImage>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

namespace ZydTest {

class RecordingCoverImages : public IVynMediaCoverImages {
public:
  QStringList Asked;

  const QImage *GetCover(const QString &fileName) override {
    Asked << fileName;
    if (fileName.isEmpty())
      return nullptr;
    QImage &entry = entries_[fileName];
    if (entry.isNull())
      entry = QImage(fileName).scaled(100, 100);
    return entry.isNull() ? nullptr : &entry;
  }

private:
  std::map<QString, QImage> entries_;
};

class FakeShowResource : public IVynMediaShowResource {
public:
  QString WorkPath;
  RecordingCoverImages Covers;

  void SetWorkPath(const QString &path) override { WorkPath = path; }
  IVynMediaCoverImages *CoverImages() override { return &Covers; }
};

class EnglishLibraryTexts : public IVynLibraryTexts {
public:
  QString Text(const QString &key) const override {
    static const QHash<QString, QString> texts = {
        {"MyFavoriteNodeTitle", "My Favorites"},
        {"RecentlyPlayedNodeTitle", "Recently Played"},
        {"TopHitsSongsNodeTitle", "Top Hits Songs"},
        {"TopHitsArtistsNodeTitle", "Top Hits Artists"},
        {"MyDownloadedSongsNodeTitle", "My Downloaded Songs"},
        {"MySearchHistoryNodeTitle", "Search Histories"},
        {"UntitledArtist", "Untitled Artist"},
        {"UntitledAlbum", "Untitled Album"},
        {"UntitledGenreTitle", "None"},
        {"UntitledPlaylistTitle", "Untitled Playlist %1"}};
    return texts.value(key, key);
  }
};

// A web-search component that writes down each call in Calls ("clear", "lyric <title> /
// <artist>", "ring <title> / <artist>", "keyword <keyword>") and fires OnOpenUrl with a made
// address "https://search.test/<what>?q=<text>" and the category "lyric", "ring" or "web".
// With SitesSet false the site checks answer false and write down "no lyric site" or "no
// ring site" (the notice).
class RecordingMediaFunctionEx : public IVynMediaFunctionEx {
public:
  QStringList Calls;
  bool SitesSet = true;

  void ClearSong() override {
    Calls << "clear";
    IVynMediaFunctionEx::ClearSong();
  }
  void SearchLyric() override { Search("lyric", Title + " / " + Artist); }
  void SearchRing() override { Search("ring", Title + " / " + Artist); }
  bool SearchKeywordWeb(const QString &keyword) override {
    Search("keyword", keyword);
    return KeywordSiteSet;
  }
  // What SearchKeywordWeb answers: whether a web search address is set.
  bool KeywordSiteSet = true;
  bool CheckLyricSite() override { return CheckSite("lyric"); }
  bool CheckRingSite() override { return CheckSite("ring"); }

private:
  bool CheckSite(const QString &what) {
    if (!SitesSet)
      Calls << "no " + what + " site";
    return SitesSet;
  }
  void Search(const QString &what, const QString &text) {
    Calls << what + " " + text;
    const QString category = what == "keyword" ? QStringLiteral("web") : what;
    if (OnOpenUrl)
      OnOpenUrl(this, "https://search.test/" + what + "?q=" + text, category);
  }
};

// Records the calls of the library in Calls: "stop" (with the sender in StopSenders),
// "play <index>", "AddLibrarySong <title>", "Clear", "ListEdited", "create web search".
// The web-search components it makes are kept in MediaFunctions (not owned).
class RecordingLibraryShell : public CallLog, public IVynLibraryShell, public IVynPlayCenterWindow {
public:
  // AddLibrarySong's answer, counted up after each call; with QueueAdds false the queue
  // adds nothing and answers -1.
  int NextQueueIndex = 0;
  bool QueueAdds = true;
  std::vector<TVynSongsManager *> StopSenders;
  std::vector<RecordingMediaFunctionEx *> MediaFunctions;
  TVynLocalSettings Settings;

  TVynLocalSettings &LocalSettings() override { return Settings; }
  IVynPlayCenterWindow &PlayCenter() override { return *this; }
  std::unique_ptr<IVynMediaFunctionEx> CreateMediaFunctionEx() override {
    Calls << "create web search";
    auto made = std::make_unique<RecordingMediaFunctionEx>();
    MediaFunctions.push_back(made.get());
    return made;
  }
  void actStopExecute(TVynSongsManager *sender) override {
    Calls << "stop";
    StopSenders.push_back(sender);
  }
  void PlayIndex(int index) override { Calls << QStringLiteral("play %1").arg(index); }
  int AddLibrarySong(TVynSongItem *song) override {
    Calls << "AddLibrarySong " + (song ? song->Title : QStringLiteral("<none>"));
    return QueueAdds ? NextQueueIndex++ : -1;
  }
  void Clear() override { Calls << "Clear"; }
  void ListEdited() override { Calls << "ListEdited"; }
};

// Installs a shell for the life of the object.
class InstalledLibraryShell {
public:
  explicit InstalledLibraryShell(IVynLibraryShell &shell) { SetVynLibraryShell(&shell); }
  ~InstalledLibraryShell() { SetVynLibraryShell(nullptr); }
  InstalledLibraryShell(const InstalledLibraryShell &) = delete;
  InstalledLibraryShell &operator=(const InstalledLibraryShell &) = delete;
};

} // namespace ZydTest
