#pragma once

// The whole program's main window over long download lists, for the benchmarks that run one
// case in a process of their own (ChildProcess.h): the program's start of ProgramStart.h
// (the allocator's arenas bounded as the program bounds them) over a home in a temporary
// folder, the main window brought back from the tray on its download view (both lists
// drawn), a catalog of finished songs and a list of waiting jobs. The engine admits no job:
// the jobs wait, and nothing is fetched. Its main window lives to the end of the process.

#include "DownloadBenchSupport.h"
#include "ProgramStart.h"

#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/Platform/AllocationArenas.h"
#include "app/ZydDownloads.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "online/download/VynLocalDownloadManager.h"
#include "online/search/VynSongDownloadItemExData.h"
#include "shell/downloads/DownloadCenter.h"
#include "shell/main/ZydCentreWindows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace BenchWindowRun {

constexpr qint64 kWaitMs = 300000;

// A run that cannot reach its end says why and ends the process.
[[noreturn]] inline void Fail(const QString &why) {
  std::fprintf(stderr, "window run: %s\n", qPrintable(why));
  std::fflush(nullptr);
  ::_exit(1);
}

// Turns the program's own loop until Done holds (looked at every millisecond); a wait beyond
// kWaitMs ends the run.
template <class Done> void TurnUntil(Done done) {
  QElapsedTimer deadline;
  deadline.start();
  bool ended = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (deadline.hasExpired(kWaitMs))
      Fail(QStringLiteral("no end after %1 s").arg(kWaitMs / 1000));
    ended = done();
  });
  poll.start(1);
  while (!ended)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Songs finished earlier: catalog entries as the completion road makes them, each holding a
// search result with two links.
inline void FillCatalog(TZydDownloads &downloads, int songs) {
  TVynLocalDownloadManager &catalog = *downloads.DownloadCatalog();
  for (int n = 0; n < songs; ++n) {
    const std::unique_ptr<TVynOnlineSongLinkDataItem> result = BenchSearchResult(n);
    std::unique_ptr<TVynLocalDownCompleteItem> entry = catalog.CreateCompleteNode();
    TUltraMultiDownloadItem *job = entry->DownloadItem();
    job->SetTargetPath(QStringLiteral("/music/Downloads/%1/%2.mp3")
                           .arg(result->ArtistTitle, result->SongTitle));
    job->Title = result->ArtistTitle + QStringLiteral(" - ") + result->SongTitle;
    job->TargetFileSize = result->SongFileSize;
    job->DownloadedTime = UltraNow();
    auto data = std::make_unique<TVynSongDownloadItemExData>();
    data->SongData()->Assign(*result);
    data->DownloadItem = job;
    data->SetCatalogItem(catalog.CompleteNode);
    data->SetUrlItemCount(result->SongUrls()->Count());
    job->Data = static_cast<TUltraComponent *>(data.release());
    catalog.CompleteNode->Insert(0, entry);
  }
}

class TWindow {
public:
  // The program over the home Home (a new temporary one when empty; kept at the end).
  explicit TWindow(const QString &home = {}) {
    // Before any thread starts, as the program's start.
    Platform::BoundAllocationArenas();
    if (home.isEmpty()) {
      temporary_ =
          std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zyd-bench-XXXXXX"));
      root_ = temporary_->path();
    } else {
      root_ = home;
    }
    qputenv("ZYD_PLAYER_HOME", QFile::encodeName(root_ + QStringLiteral("/user/")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root_ + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root_ + QStringLiteral("/data")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setStyle("Fusion");
    app_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setQuitOnLastWindowClosed(false);
    InitGlobalPaths();
    Main = BenchProgram::StartMainWindow();
    TVynMediaSettings &settings = *MediaSettings();
    settings.DownloadSet->DownloadTargetFolder = root_ + QStringLiteral("/Downloads/");
    settings.DownloadSet->PlayWhenDownloadComplete = false;
    settings.GeneralSet->MsgPrompts->ExitProgram = false;
    Centre = Main->Centres().DownloadCenter;
    List = &Centre->Downloads();
    List->DownloadMan()->SetMaxDownloadJobCount(0);
    BenchProgram::ShowMainWindow(Main, 5);
  }

  // Finished songs in the catalog, saved.
  void AddFinished(int songs) {
    FillCatalog(*List, songs);
    if (!List->SaveCatalog())
      Fail(QStringLiteral("the catalog could not be saved"));
    Centre->ShowNode();
  }

  // Count waiting jobs of search results From.., the first Written of them with their song
  // on disk (finished), the list saved; their identities.
  std::vector<quint64> AddJobs(int count, int from, int written = 0) {
    std::vector<quint64> jobs;
    {
      const QSignalBlocker quiet(List); // the rows are renewed once below
      for (int n = 0; n < count; ++n) {
        const std::unique_ptr<TVynOnlineSongLinkDataItem> result = BenchSearchResult(from + n);
        List->SetNextDownloadNames(result->ArtistTitle, result->AlbumTitle, result->SongTitle);
        const QString target = List->TargetPathFor(*result);
        const quint64 job = List->AddDownloadJob(*result);
        if (!job)
          Fail(QStringLiteral("no job made"));
        List->SetJobTargetPath(job, target);
        jobs.push_back(job);
        if (n < written) {
          QFile song(List->JobOf(job)->GetFinalFileName());
          if (!song.open(QIODevice::WriteOnly) || song.write(QByteArray(4096, 's')) != 4096)
            Fail(QStringLiteral("%1 not written").arg(song.fileName()));
        }
      }
    }
    List->SaveJobList();
    List->WaitForSaves();
    Centre->RefreshJobs();
    QCoreApplication::processEvents();
    return jobs;
  }

  // Every row of both lists chosen through their Select All.
  void ChooseAll() {
    Centre->actSelectAllDownloading->trigger();
    Centre->actSelectAllDownloaded->trigger();
    QCoreApplication::processEvents();
  }

  // Both lists show what they list.
  bool Shown() const {
    return Centre->treeDownloading->RootNodeCount() == List->DownloadMan()->ItemList()->Count() &&
           Centre->treeDownloaded->RootNodeCount() ==
               List->DownloadCatalog()->CompleteNode->Count();
  }

  QString Root() const { return root_; }

  TfmZydPlayer *Main = nullptr;
  TfmDownloadCenter *Centre = nullptr;
  TZydDownloads *List = nullptr;

private:
  std::unique_ptr<QTemporaryDir> temporary_;
  QString root_;
  int argc_ = 1;
  char name_[16] = "bench";
  char *argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

} // namespace BenchWindowRun
