#pragma once

// The search front's fixtures: a front whose every event is recorded, and the same front
// over engines on the local test search site.

#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "online/TestSearchSite.h"
#include "online/search/VynMultiSearchMan.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongLinkCheckers.h"
#include "online/search/VynSongSearchManager.h"
#include "support/EventLoop.h"
#include "support/ProgramFolder.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>
#include <map>

namespace ZydTest {

// Every event of a front as one line: "good", "failed", "new", "done", "engine failed".
class VynMultiSearchMan : public ::testing::Test {
protected:
  VynMultiSearchMan() {
    const auto record = [this](const char *what) {
      return [this, what](TVynMultiSearchMan *sender, TVynSongSearchManager *manager,
                          TVynOnlineSongLinkDataItem *r) {
        EXPECT_EQ(sender, &front);
        EXPECT_EQ(manager, front.CurrentItem->Manager());
        Events << QString::fromUtf8(what);
        Records.push_back(r);
      };
    };
    front.OnLinkCheckSuccess = record("good");
    front.OnLinkCheckFailed = record("failed");
    front.OnNewResult = record("new");
    front.OnSearchComplete = [this](TVynMultiSearchMan *, TVynSongSearchManager *) {
      Events << QStringLiteral("done");
      Records.push_back(nullptr);
    };
    front.OnEngineFailed = [this](TVynMultiSearchMan *, TVynSongSearchManager *) {
      Events << QStringLiteral("engine failed");
      Records.push_back(nullptr);
    };
  }

  ZydTest::Watchdog watchdog_{std::chrono::seconds(120)};
  TVynMultiSearchMan front;
  QStringList Events;
  std::vector<TVynOnlineSongLinkDataItem *> Records;
};

// Engines on the test site, listed in "Engines.ini" under the program folder: the example
// engine (song pages, checked links), a hint engine (links from the rows, not checked), an
// engine whose result page is an error page, and two power engines: one that fetches its
// song page through the hidden browser, one whose result page never comes.
class VynMultiSearchSite : public VynMultiSearchMan {
protected:
  static void SetUpTestSuite() {
    RegisterMediaFormatsModule();
    ConnectMediaFormats();
  }

  void SetUp() override {
    const QString program = ZydTest::UseProgramFolder(dir_.Path());
    const QString engines = program + QStringLiteral("Engines/");
    // The example engine under another title, searching another page of the site.
    const auto variant = [example = site_.Engine()](const char *title, const char *page) {
      return QByteArray(example)
          .replace("Title=Example", QByteArray("Title=") + title)
          .replace("search?q=@@@WORD@@@", QByteArray(page) + "?q=@@@WORD@@@");
    };
    ZydTest::WriteAll(engines + QStringLiteral("Songs.ini"), variant("Songs", "search"));
    ZydTest::WriteAll(engines + QStringLiteral("Hints.ini"),
                      variant("Hints", "hints")
                          .replace("Title=SongLink", "Title=SongDirectLink")
                          .replace("GetDownloadUrlType=sdutNewPage", "GetDownloadUrlType=sdutHint")
                          .replace("SongLinkChecked=1", "SongLinkChecked=0"));
    ZydTest::WriteAll(engines + QStringLiteral("Broken.ini"), variant("Broken", "broken"));
    // The browser engine: its song page is made by a script.
    ZydTest::WriteAll(
        engines + QStringLiteral("Browser.ini"),
        variant("Browser", "scripted").replace("HtmlGetMode=hgmHttp", "HtmlGetMode=hgmWebBrowser"));
    // The stalled engine: its result page never comes, so its search runs until it is stopped.
    ZydTest::WriteAll(engines + QStringLiteral("Stall.ini"), variant("Stall", "stall"));
    ZydTest::WriteAll(engines + QStringLiteral("Engines.ini"),
                      "[Engines]\nCount=4\nItem0=Songs.ini\nItem1=Hints.ini\nItem2=Broken.ini\n"
                      "Item3=Missing.ini\n[PowerEngines]\nCount=2\nItem0=Browser.ini\n"
                      "Item1=Stall.ini\n");
    site_.Server().Handle("/broken", [](const ZydTest::HttpLogEntry &) {
      return ZydTest::HttpReply{500, {}, "<html><body>Internal error</body></html>"};
    });
    // The hint engine's result page: rows whose link is the file itself. The browser
    // engine's: one row whose song page is made by a script.
    ServeRows("/hints", {{"f/1.mp3", "Hint 1"}, {"f/2.mp3", "Hint 2"}});
    ServeRows("/scripted", {{"script-song.html", "Scripted"}});
    // The song pages' file links: a large file, so the connect check passes.
    for (const char *n : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "s"})
      site_.Server().Handle(QByteArray("/f/") + n + ".mp3", [](const auto &) {
        return ZydTest::HttpReply{200, {}, QByteArray(200000, 'm')};
      });
    front.EnginesFolder = QStringLiteral("Engines/");
  }
  void TearDown() override { DoneGlobalPaths(); }

  // A result page of the example engine's layout with these rows (link, title), and no
  // further page.
  void ServeRows(const QByteArray &path, const QList<std::pair<QByteArray, QByteArray>> &rows) {
    QByteArray html = "<html><body><table>";
    for (const auto &[link, title] : rows)
      html += "<tr class=row><td class=l>" + link + "</td><td class=t>" + title +
              "</td><td class=a>Artist</td><td class=b>Album</td></tr>";
    html += "</table><div class=pages></div></body></html>";
    site_.Server().Handle(path, [html](const ZydTest::HttpLogEntry &) {
      return ZydTest::HttpReply{200, {{"Content-Type", "text/html; charset=utf-8"}}, html};
    });
  }

  TVynSongSearchManager *Start(bool power) {
    front.SetPowerEnginesUsed(power);
    front.Initialize();
    front.LoadEngines();
    TVynSongSearchManager *manager = front.CurrentItem->Manager();
    manager->Checkers()->SetCheckMode(slcmConnect);
    manager->SetSongLinkCheckMode(slcmConnect);
    return manager;
  }

  // Searches Keyword with one engine, "Songs", whose file is EngineText, in a folder of
  // its own (Folder), and waits for the search's completion and a while after it; the
  // manager, to read the results.
  TVynSongSearchManager *SearchWithOneEngine(const QString &folder, const QByteArray &engineText,
                                             const QString &keyword) {
    QDir().mkpath(ProgramPath + folder);
    ZydTest::WriteAll(ProgramPath + folder + QStringLiteral("/Engines.ini"),
                      "[Engines]\nCount=1\nItem0=Songs.ini\n");
    ZydTest::WriteAll(ProgramPath + folder + QStringLiteral("/Songs.ini"), engineText);
    front.EnginesFolder = folder + QLatin1Char('/');
    TVynSongSearchManager *manager = Start(false);
    manager->Search(keyword);
    EXPECT_TRUE(ZydTest::SpinUntil([&] { return Events.contains(u"done"); }, 60000));
    ZydTest::SpinUntil([] { return false; }, 300); // a second completion would come by now
    return manager;
  }

  ZydTest::TempDir dir_;
  ZydTest::TestSearchSite site_;
};

// The titles each engine's rows carry on the test site.
inline const QStringList &TitlesOf(const QString &engine) {
  static const std::map<QString, QStringList> titles = {
      {"Songs", {"Tom & Jerry 1", "Song 2", "Tom & Jerry 3", "Song 4"}},
      {"Hints", {"Hint 1", "Hint 2"}},
      {"Browser", {"Scripted"}}};
  static const QStringList none;
  const auto found = titles.find(engine);
  return found == titles.end() ? none : found->second;
}

} // namespace ZydTest
