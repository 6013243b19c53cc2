// The road from files on disk to library songs over one tree of tagged media files (by
// default 20,000: MP3 with every tenth an Ogg Vorbis file, ten to an album), made once
// with the tests' media-tree maker and kept for later runs and for bench/scan-compare,
// which runs this beside mpd:
//   BM_Scan        the accelerated scan from a fresh library to OnScanDone, the tags read
//                  into the library (the songs manager on this thread's event loop)
//   BM_Import      the import of the same tree into a fresh library, to OnScanDone
//   BM_BareTagLib  one loop that walks the tree and reads each file's tags and length with
//                  TagLib
//   BM_Search      a keyword search over the library the scan built (ten songs match)
// Counters: files and songs in the library (or files read), longest_gap_ms and
// longest_busy_ms of the event loop (see EventLoopProbe.h).
//
//   ZYD_SCAN_TREE=/path/to/tree ZYD_SCAN_FILES=20000 build-bench/bin/VynScan_bench
#include "../tests/support/MediaFixtures.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/Platform/SpecialFolders.h"
#include "EventLoopProbe.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "library/UltraScanFrame.h"
#include "library/VynLibraryClasses.h"
#include "library/VynLocalManager.h"
#include "library/VynMediaCenter.h"
#include "library/VynMediaGroups.h"
#include "library/VynMediaManager.h"
#include "library/VynSongSearcher.h"
#include "library/VynSongsManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <taglib/fileref.h>
#include <taglib/tag.h>

namespace {

QString TreeRoot() {
  const QString root = qEnvironmentVariable("ZYD_SCAN_TREE", QDir::currentPath() + "/scan-tree");
  return QDir::cleanPath(root) + "/";
}

int TreeFiles() {
  return qEnvironmentVariableIntValue("ZYD_SCAN_FILES") > 0
             ? qEnvironmentVariableIntValue("ZYD_SCAN_FILES")
             : 20000;
}

// Makes the tree unless a run made one of the same size before.
bool EnsureTree() {
  const QString root = TreeRoot();
  const QString mark = root + QString(".zyd-tree-%1").arg(TreeFiles());
  if (QFile::exists(mark))
    return true;
  QDir(root).removeRecursively();
  QList<ZydTest::MediaTreeEntry> entries;
  for (int i = 0; i < TreeFiles(); ++i) {
    const int album = i / 10;
    const bool ogg = i % 10 == 9;
    entries << ZydTest::MediaTreeEntry{
        .Path = QString("Artist %1/Album %2/%3 Song %4.%5")
                    .arg(album / 10, 4, 10, QChar('0'))
                    .arg(album, 5, 10, QChar('0'))
                    .arg(i % 10 + 1, 2, 10, QChar('0'))
                    .arg(i, 5, 10, QChar('0'))
                    .arg(ogg ? "ogg" : "mp3"),
        .Kind = ogg ? ZydTest::MediaKind::Ogg : ZydTest::MediaKind::Mp3,
        .Title = QString("Song %1").arg(i, 5, 10, QChar('0')),
        .Artist = QString("Artist %1").arg(album / 10, 4, 10, QChar('0')),
        .Album = QString("Album %1").arg(album, 5, 10, QChar('0')),
        .Year = 1990 + album % 30};
  }
  std::fprintf(stderr, "making %d media files in %s\n", TreeFiles(), qPrintable(root));
  if (!ZydTest::MakeMediaTree(root, entries))
    return false;
  QFile file(mark);
  return file.open(QIODevice::WriteOnly);
}

// A fresh library in the user folder with a songs manager on this thread, whose scan walks
// the tree as the user's music folder, accelerated and without the size filter.
struct TFreshLibrary {
  TFreshLibrary() {
    QDir(UserDataPath).removeRecursively();
    QDir().mkpath(UserDataPath);
    WriteText(OptionsIniName, "[Scan Local Computer]\nScanMode=1\n");
    WriteText(Platform::ConfigHome() + "/user-dirs.dirs",
              "XDG_DESKTOP_DIR=\"" + TreeRoot() + "none\"\nXDG_MUSIC_DIR=\"" + TreeRoot() + "\"\n");
    Center = std::make_unique<TVynMediaCenter>();
    Center->LocalMan()->MediaManager()->LoadAll();
    Songs = std::make_unique<TVynSongsManager>();
    Songs->SetMediaCenter(Center.get());
    Songs->LoadLibrary();
    TUltraScanFrame &frame = *Center->LocalMan()->ScanFrame();
    frame.Accelerated = true;
    frame.PersonalFolder = [] { return QString(); };
    TUltraScanIncludeFilterTypes include = frame.Filters.IncludeFilterTypes();
    include.Exclude(iftLimitFileSize);
    frame.Filters.SetIncludeFilterTypes(include);
  }
  ~TFreshLibrary() {
    Center->LocalMan()->StopScan();
    Songs.reset();
  }
  static void WriteText(const QString &fileName, const QString &text) {
    QDir().mkpath(QFileInfo(fileName).path());
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly))
      file.write(text.toUtf8());
  }
  // Runs Start and this thread's event loop until the local manager's OnScanDone.
  template <class F> void RunToScanDone(F start, TProbe &probe) {
    QEventLoop loop;
    Center->LocalMan()->OnScanDone = [&loop](TVynLocalManager *) {
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    };
    probe.Around([&] {
      start();
      loop.exec();
    });
  }
  void Report(benchmark::State &state) {
    TVynMediaManager &library = *Center->LocalMan()->MediaManager();
    state.counters["files"] = library.GetFiles()->GetFileCount();
    state.counters["songs"] = library.GetSongs()->GetSongCount();
  }

  std::unique_ptr<TVynMediaCenter> Center;
  std::unique_ptr<TVynSongsManager> Songs;
};

std::unique_ptr<TFreshLibrary> &Scanned() {
  static std::unique_ptr<TFreshLibrary> library;
  return library;
}

void BM_Scan(benchmark::State &state) {
  TProbe probe;
  for (auto _ : state) {
    state.PauseTiming();
    Scanned().reset();
    Scanned() = std::make_unique<TFreshLibrary>();
    state.ResumeTiming();
    Scanned()->RunToScanDone([] { Scanned()->Songs->StartScan(); }, probe);
  }
  probe.Report(state);
  Scanned()->Report(state);
}

void BM_Import(benchmark::State &state) {
  TProbe probe;
  std::unique_ptr<TFreshLibrary> library;
  for (auto _ : state) {
    state.PauseTiming();
    Scanned().reset(); // one library in the user folder at a time
    library.reset();
    library = std::make_unique<TFreshLibrary>();
    state.ResumeTiming();
    library->RunToScanDone([&] { library->Songs->ImportFolder(TreeRoot()); }, probe);
  }
  probe.Report(state);
  library->Report(state);
}

void BM_BareTagLib(benchmark::State &state) {
  int files = 0;
  for (auto _ : state) {
    files = 0;
    QDirIterator it(TreeRoot(), {"*.mp3", "*.ogg"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QByteArray path = QFile::encodeName(it.next());
      TagLib::FileRef file(path.constData(), true, TagLib::AudioProperties::Average);
      if (file.isNull() || !file.tag())
        continue;
      const TagLib::Tag &tag = *file.tag();
      benchmark::DoNotOptimize(tag.title().to8Bit(true));
      benchmark::DoNotOptimize(tag.artist().to8Bit(true));
      benchmark::DoNotOptimize(tag.album().to8Bit(true));
      benchmark::DoNotOptimize(tag.year());
      if (file.audioProperties())
        benchmark::DoNotOptimize(file.audioProperties()->lengthInMilliseconds());
      ++files;
    }
  }
  state.counters["files"] = files;
}

void BM_Search(benchmark::State &state) {
  if (!Scanned()) {
    Scanned() = std::make_unique<TFreshLibrary>();
    TProbe unused;
    Scanned()->RunToScanDone([] { Scanned()->Songs->StartScan(); }, unused);
  }
  TVynSongSearcher &searcher = *Scanned()->Songs->LocalSongSearcher();
  QEventLoop loop;
  searcher.OnSearchDone = [&](TVynSongSearcher *) { loop.quit(); };
  TProbe probe;
  for (auto _ : state) {
    state.PauseTiming();
    searcher.ClearResults();
    state.ResumeTiming();
    probe.Around([&] {
      searcher.Search(QStringLiteral("Song 0123"));
      loop.exec();
    });
  }
  probe.Report(state);
  state.counters["results"] = searcher.GetSongResultCount();
}

} // namespace

BENCHMARK(BM_BareTagLib)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  QTemporaryDir home;
  qputenv("ZYD_PLAYER_HOME", QFile::encodeName(home.path() + "/user"));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
  QCoreApplication app(argc, argv); // the scan hands its found files to this thread's loop
  benchmark::Initialize(&argc, argv);
  InitGlobalPaths();
  RegisterLibraryClasses();
  RegisterMediaFormatsModule();
  ConnectMediaFormats();
  if (!EnsureTree())
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Scanned().reset();
  return 0;
}
