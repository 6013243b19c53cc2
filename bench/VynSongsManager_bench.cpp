// Edits and saves of the songs manager over synthetic libraries of 5,000 to 100,000 songs (the
// generator of the library tests), in a media centre whose user folder is a temporary one:
//
//   build-bench/bin/VynSongsManager_bench
//
//   BM_DeleteArtist   DeleteArtist of one 50-song artist per iteration
//   BM_SaveNow        SaveIfModified after one song was renamed, on the calling (window's)
//                     thread until it returns (the songs file and the counters are written)
//   BM_AutoSave       a change (one song renamed) made when the automatic save is due
//                     (SetDataModified): the time it holds the window's thread, which takes
//                     the snapshot and starts the worker; counter saved = saves written
//   BM_AutoSaveWhole  the same automatic save until its worker has written it (wall time)
//   BM_AutoSaveRate   BM_AutoSave for a change of one song's rating (SetSongRate), an edit
//                     that marks only the songs group
//   BM_SaveSnapshot   the library serialised into memory (TakeSaveSnapshot) alone
//   BM_AutoSaveInSteps  an automatic save after every child of every group was marked (as
//                     a scan's or an import's songs mark theirs, or SetDataModified), on the
//                     real clock: the window's thread makes the bytes ahead in steps on its
//                     timers, then takes the snapshot; until the files are written.
//                     longest_busy_ms: the longest hold of the window's event loop (a step,
//                     the snapshot or the save's completion), first_busy_ms that of the
//                     first save (as after a first scan: no records kept yet), window_cpu_ms:
//                     all of them
//   BM_AutoSaveAfterAdding  BM_AutoSaveInSteps after half the songs were marked as their
//                     adding marks them (a scan's or an import's songs beside those the
//                     last save wrote)
//   BM_AutoSaveAfterEdit/edit:K   an automatic save after one edit of kind K (EditKinds
//                     below): the edit is made within the interval, then a change that marks
//                     nothing finds the save due; save_cpu_ms is the window's thread's
//                     processor time in that change (the snapshot and the worker's start),
//                     edit_cpu_ms that of the edit itself, both medians of the rounds
#include "../tests/library/SyntheticLibrary.h"
#include "../tests/support/FixedClock.h"
#include "EventLoopProbe.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "library/model/VynLibraryClasses.h"
#include "library/VynLocalManager.h"
#include "library/VynMediaCenter.h"
#include "library/model/VynMediaGroups.h"
#include "library/VynSongsManager.h"

#include "library/model/VynAlbumItems.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynSongItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

QTemporaryDir &UserFolder() {
  static QTemporaryDir folder;
  return folder;
}

// Removes what an earlier library left in the library folder (its groups would load their
// files on first use and join the new library); true.
bool EmptyLibraryFolder() {
  return QDir(UserDataPath + QStringLiteral("Librarys/")).removeRecursively();
}

struct TLibrary {
  bool Emptied = EmptyLibraryFolder(); // before the centre is made
  TVynMediaCenter Center;
  std::unique_ptr<TVynSongsManager> Songs;
  explicit TLibrary(int songs) {
    TVynMediaManager &library = *Center.LocalMan()->MediaManager();
    ZydTest::FillLibrary(library, songs, QString());
    Songs = std::make_unique<TVynSongsManager>();
    Songs->SetMediaCenter(&Center);
  }
  TVynMediaManager &Library() { return *Center.LocalMan()->MediaManager(); }
};

void BM_DeleteArtist(benchmark::State &state) {
  TLibrary library(int(state.range(0)));
  TVynAllArtistLinks &artists = *library.Library().GetArtists();
  for (auto _ : state) {
    TVynArtistItem *artist = artists.GetArtistItem(artists.GetArtistCount() / 2);
    library.Songs->DeleteArtist(artist);
  }
  state.counters["songs_left"] = library.Library().GetSongs()->GetSongCount();
}

// Renames one song, so a save has the songs file to write.
void RenameOneSong(TLibrary &library, int round) {
  TVynAllSongLinks &songs = *library.Library().GetSongs();
  library.Center.LocalMan()->RenameSong(QStringLiteral("Renamed %1").arg(round),
                                        songs.GetSongItem(songs.GetSongCount() / 2)->SongId);
}

void BM_SaveNow(benchmark::State &state) {
  TLibrary library(int(state.range(0)));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RenameOneSong(library, ++round);
    library.Songs->SetDataModified(true);
    state.ResumeTiming();
    benchmark::DoNotOptimize(library.Songs->SaveIfModified());
  }
}

// The calling thread's processor time in milliseconds: the window's share of a save
// without the time other programs of a busy machine took from it.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// An automatic save made due by a change; Whole: timed until the worker has written it;
// Rate: the change is a rating (the songs group alone), else a rename (every group).
// Counter window_cpu_ms: the window's thread's processor time in the change, per save;
// first_cpu_ms that of the first save (which makes the groups' kept child records) and
// later_cpu_ms that of the others.
void AutoSave(benchmark::State &state, bool whole, bool rate = false) {
  TLibrary library(int(state.range(0)));
  ZydTest::FixedClock clock(QDateTime::currentDateTime());
  int saved = 0, round = 0;
  double windowCpuMs = 0, firstCpuMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    clock.Advance(TVynSongsManager::AutoSaveInterval + 1);
    ++round;
    if (!rate)
      RenameOneSong(library, round);
    state.ResumeTiming();
    const double started = ThreadCpuMs();
    if (rate)
      library.Songs->SetSongRate(library.Library().GetSongs()->GetSongItem(round), 1 + round % 5);
    else
      library.Songs->SetDataModified(true);
    const double cpuMs = ThreadCpuMs() - started;
    windowCpuMs += cpuMs;
    if (round == 1)
      firstCpuMs = cpuMs;
    if (!whole)
      state.PauseTiming();
    library.Center.LocalMan()->WaitForSave();
    saved += library.Songs->DataModified() ? 0 : 1;
    if (!whole)
      state.ResumeTiming();
  }
  state.counters["saved"] = saved;
  state.counters["window_cpu_ms"] = windowCpuMs / qMax(1, round);
  state.counters["first_cpu_ms"] = firstCpuMs;
  state.counters["later_cpu_ms"] = (windowCpuMs - firstCpuMs) / qMax(1, round - 1);
}

void BM_AutoSave(benchmark::State &state) {
  AutoSave(state, false);
}

void BM_AutoSaveWhole(benchmark::State &state) {
  AutoSave(state, true);
}

void BM_AutoSaveRate(benchmark::State &state) {
  AutoSave(state, false, true);
}

// The snapshot alone (TakeSaveSnapshot), the part of an automatic save on the window's
// thread.
void BM_SaveSnapshot(benchmark::State &state) {
  TLibrary library(int(state.range(0)));
  qint64 bytes = 0;
  for (auto _ : state) {
    const auto snapshot = library.Library().TakeSaveSnapshot();
    bytes = 0;
    for (const auto &file : snapshot->Files)
      bytes += file.Bytes.Size();
  }
  state.counters["bytes"] = double(bytes);
}

void BM_AutoSaveInSteps(benchmark::State &state) {
  TLibrary library(int(state.range(0)));
  qint64 offset = 0; // moves the clock on by the interval before each save
  SetUltraTickSourceForTesting([&] { return MonotonicNs() / 1000000 + offset; });
  TProbe first, probe; // the first save (as after a first scan: no records kept yet), all
  double windowCpuMs = 0;
  for (auto _ : state) {
    offset += TVynSongsManager::AutoSaveInterval + 1;
    const double started = ThreadCpuMs();
    const auto save = [&] {
      library.Songs->SetDataModified(true);
      while (library.Songs->AutoSaveRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    (windowCpuMs == 0 ? first : probe).Around(save);
    windowCpuMs += ThreadCpuMs() - started;
  }
  ResetUltraClockForTesting();
  probe.Report(state);
  state.counters["first_busy_ms"] = first.LongestBusyMs();
  state.counters["longest_busy_ms"] = std::max(first.LongestBusyMs(), probe.LongestBusyMs());
  state.counters["longest_gap_ms"] = std::max(first.LongestGapMs(), probe.LongestGapMs());
  state.counters["window_cpu_ms"] = windowCpuMs / double(state.iterations());
}

// Marks what adding the file of every other song marks (TVynSongsManager::MarkAddedFile):
// its file and folder, its song, artist and album, the combined album and the genre listing
// it, as when half the library came in by a scan or an import after the last save.
void MarkHalfAsAdded(TVynMediaManager &library) {
  TVynAllSongLinks &songs = *library.GetSongs();
  TVynAllCombineAlbumLinks &combined = *library.GetCombineAlbums();
  for (int i = 0; i < songs.GetSongCount(); i += 2) {
    TVynSongItem *song = songs.GetSongItem(i);
    const TVynFileItem *file = library.GetFiles()->FindById(song->FileId());
    const TVynAlbumItem *album = library.GetAlbums()->FindById(song->AlbumId());
    library.MarkChildChanged(lgFiles, file);
    library.MarkChildChanged(lgDirectories, library.GetDirectories()->FindById(file->DirId));
    library.MarkChildChanged(lgArtists, library.GetArtists()->FindById(song->ArtistId()));
    library.MarkChildChanged(lgAlbums, album);
    const int at = combined.IndexOfAlbumName(album->AlbumName());
    library.MarkChildChanged(lgCombineAlbums, combined.GetCombineAlbumItem(at));
    library.MarkChildChanged(lgSongs, song);
    library.MarkChildChanged(lgGenres, library.GetGenres()->FindByName(song->Genres));
  }
}

void BM_AutoSaveAfterAdding(benchmark::State &state) {
  TLibrary library(int(state.range(0)));
  qint64 offset = 0; // moves the clock on by the interval before each save
  SetUltraTickSourceForTesting([&] { return MonotonicNs() / 1000000 + offset; });
  library.Songs->SetDataModified(true); // the save before the songs came
  while (library.Songs->AutoSaveRunning())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  TProbe probe;
  double windowCpuMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    offset += TVynSongsManager::AutoSaveInterval + 1;
    MarkHalfAsAdded(library.Library());
    state.ResumeTiming();
    const double started = ThreadCpuMs();
    probe.Around([&] {
      library.Songs->SetGroupsModified(0);
      while (library.Songs->AutoSaveRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
    windowCpuMs += ThreadCpuMs() - started;
  }
  ResetUltraClockForTesting();
  probe.Report(state);
  state.counters["window_cpu_ms"] = windowCpuMs / double(state.iterations());
}

// The edits of BM_AutoSaveAfterEdit, each on other items in each round.
struct TEditKind {
  const char *Name;
  std::function<void(TLibrary &, int round)> Make;
};

TVynSongItem *SongOfRound(TLibrary &library, int round) {
  TVynAllSongLinks &songs = *library.Library().GetSongs();
  return songs.GetSongItem(int((qint64(round) * 7919) % songs.GetSongCount()));
}

TVynAlbumItem *AlbumOfRound(TLibrary &library, int round) {
  TVynAllAlbumLinks &albums = *library.Library().GetAlbums();
  return albums.GetAlbumItem(int((qint64(round) * 613) % albums.GetAlbumCount()));
}

const std::vector<TEditKind> &EditKinds() {
  static const std::vector<TEditKind> kinds = {
      {"rename song",
       [](TLibrary &library, int round) {
         library.Songs->RenameSong(SongOfRound(library, round),
                                   QStringLiteral("Renamed %1").arg(round));
       }},
      {"rename album",
       [](TLibrary &library, int round) {
         TVynAlbumItem *album = AlbumOfRound(library, round);
         library.Songs->RenameAlbum(album->GetArtistItem(), album,
                                    QStringLiteral("Renamed album %1").arg(round));
       }},
      {"rename artist",
       [](TLibrary &library, int round) {
         TVynAllArtistLinks &artists = *library.Library().GetArtists();
         library.Songs->RenameArtist(
             artists.GetArtistItem(int((qint64(round) * 31) % artists.GetArtistCount())),
             QStringLiteral("Renamed artist %1").arg(round));
       }},
      {"delete song",
       [](TLibrary &library, int round) {
         library.Songs->DeleteSong(SongOfRound(library, round), false);
       }},
      {"delete 50-song artist",
       [](TLibrary &library, int) {
         TVynAllArtistLinks &artists = *library.Library().GetArtists();
         library.Songs->DeleteArtist(artists.GetArtistItem(artists.GetArtistCount() / 2));
       }},
      {"song properties (title, artist and album)",
       [](TLibrary &library, int round) {
         // What the properties dialog does to the library for one song (TfmSongProperties::
         // ApplyToSong; its Apply then makes the change that finds the save due).
         TVynSongItem *song = SongOfRound(library, round);
         TVynAlbumItem *album = AlbumOfRound(library, round + 1);
         song->Title = QStringLiteral("Properties %1").arg(round);
         library.Library().MarkObjectChanged(song);
         library.Songs->MoveSongToAlbum(song, album->GetArtistItem()->ArtistName(),
                                        album->AlbumName());
       }},
      {"songs added to a playlist",
       [](TLibrary &library, int round) {
         TVynAllPlaylistsLinks &playlists = *library.Library().GetPlaylists();
         library.Songs->AddSongsToPlaylist(
             {SongOfRound(library, round), SongOfRound(library, round + 1)},
             playlists.GetPlaylist(round % playlists.PlaylistsCount()));
       }},
  };
  return kinds;
}

double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_AutoSaveAfterEdit(benchmark::State &state) {
  TLibrary library(int(state.range(0)));
  const TEditKind &kind = EditKinds().at(size_t(state.range(1)));
  state.SetLabel(kind.Name);
  ZydTest::FixedClock clock(QDateTime::currentDateTime());
  // A first save makes the groups' kept records, as the first automatic save after a load
  // finds them.
  library.Songs->SetDataModified(true);
  library.Center.LocalMan()->WaitForSave();
  std::vector<double> editMs, saveMs;
  int round = 0, saved = 0;
  for (auto _ : state) {
    ++round;
    double started = ThreadCpuMs();
    kind.Make(library, round); // within the interval: marked, not saved
    editMs.push_back(ThreadCpuMs() - started);
    clock.Advance(TVynSongsManager::AutoSaveInterval + 1);
    started = ThreadCpuMs();
    library.Songs->SetGroupsModified(0);
    saveMs.push_back(ThreadCpuMs() - started);
    state.PauseTiming();
    library.Center.LocalMan()->WaitForSave();
    saved += library.Songs->DataModified() ? 0 : 1;
    state.ResumeTiming();
  }
  state.counters["saved"] = saved;
  state.counters["edit_cpu_ms"] = Median(editMs);
  state.counters["save_cpu_ms"] = Median(saveMs);
}

void EditSizes(benchmark::internal::Benchmark *b) {
  b->ArgNames({"songs", "edit"});
  for (int songs : {20000, 100000})
    for (int kind = 0; kind < int(EditKinds().size()); ++kind)
      b->Args({songs, kind});
  // ZYD_BENCH_ROUNDS sets more rounds, for a profile of the edits' saves.
  b->Iterations(qEnvironmentVariableIntValue("ZYD_BENCH_ROUNDS") > 0
                    ? qEnvironmentVariableIntValue("ZYD_BENCH_ROUNDS")
                    : 7)
      ->Unit(benchmark::kMillisecond);
}

void Sizes(benchmark::internal::Benchmark *b) {
  b->ArgName("songs")->Arg(5000)->Arg(20000)->Arg(80000)->Arg(100000)->Iterations(8)->Unit(
      benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_DeleteArtist)->Apply(Sizes);
BENCHMARK(BM_SaveNow)->Apply(Sizes);
BENCHMARK(BM_AutoSave)->Apply(Sizes);
BENCHMARK(BM_AutoSaveWhole)->Apply(Sizes);
BENCHMARK(BM_AutoSaveRate)->Apply(Sizes);
BENCHMARK(BM_SaveSnapshot)->Apply(Sizes);
BENCHMARK(BM_AutoSaveInSteps)->Apply(Sizes);
BENCHMARK(BM_AutoSaveAfterAdding)->Apply(Sizes);
BENCHMARK(BM_AutoSaveAfterEdit)->Apply(EditSizes);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  qputenv("XDG_DATA_HOME", UserFolder().path().toUtf8());
  InitGlobalPaths();
  RegisterLibraryClasses();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
