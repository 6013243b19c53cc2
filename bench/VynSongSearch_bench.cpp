// The online search on the local test search site, whose every answer (result pages, song
// pages, files) comes after a set latency:
//   - Search/<engines>/<latency ms>: one keyword ("2songs": two result pages, four song
//     pages per engine, four links on each) on 1, 4 or 8 copies of the example engine
//     through the search front, links proved in the default download mode (the mirror host
//     the song pages name, 127.0.0.2, is served too, so no check waits for its time limit).
//     Counters: first_result_ms (the first new result), first_proven_ms (the first link
//     proved good), complete_ms (the completion, after every link's outcome);
//     the first two are means over the runs in which they came before the completion (-1:
//     none did), counted by result_runs and proven_runs.
//   - Checks/<checkers>: the link checker pool in connect mode proving ten records per
//     checker at 100 ms latency; checks_per_s.
// Both report ui_stall_ms, the longest time the user-interface thread's event loop did not
// run a 1 ms timer while the search or the checks ran; Idle reports it for a second of an
// event loop with nothing else to do, what the machine itself adds.
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "online/OnlineClasses.h"
#include "online/TestSearchSite.h"
#include "online/search/VynMultiSearchMan.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongLinkCheckers.h"
#include "online/search/VynSongSearchManager.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kFileSize = 200000;

// The longest gap between two runs of a 1 ms timer on this thread.
class StallMeter {
public:
  StallMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout,
                     [this] { longest_ = std::max(longest_, clock_.restart()); });
    clock_.start();
    timer_.start();
  }
  qint64 LongestMs() const { return longest_; }

private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

// The test site with a latency, and its files large enough for both check modes.
std::unique_ptr<ZydTest::TestSearchSite> Site(int latencyMs) {
  ZydTest::HttpTestServer::Options options;
  options.LatencyMs = latencyMs;
  auto site = std::make_unique<ZydTest::TestSearchSite>(options);
  for (const char *n : {"1", "2", "3", "4"})
    site->Server().Handle(QByteArray("/f/") + n + ".mp3", [](const ZydTest::HttpLogEntry &) {
      return ZydTest::HttpReply{200, {}, QByteArray(kFileSize, 'm')};
    });
  return site;
}

double Ms(qint64 nanoseconds) {
  return double(nanoseconds) / 1e6;
}

void Search(benchmark::State &state) {
  const int engines = int(state.range(0));
  const int latency = int(state.range(1));
  auto site = Site(latency);
  ZydTest::HttpTestServer::Options mirrorOptions;
  mirrorOptions.Address = QStringLiteral("127.0.0.2");
  mirrorOptions.Port = site->Server().Port();
  mirrorOptions.LatencyMs = latency;
  ZydTest::HttpTestServer mirror(mirrorOptions);
  mirror.Handle("/f/", [](const ZydTest::HttpLogEntry &) {
    return ZydTest::HttpReply{200, {}, QByteArray(kFileSize, 'm')};
  });
  if (!mirror.Listening()) {
    state.SkipWithError("the mirror host could not listen");
    return;
  }
  ZydTest::TempDir dir;
  const QString program = dir.Path() + QStringLiteral("/program/");
  QDir().mkpath(program + QStringLiteral("Engines"));
  ZydTest::WriteAll(program + QStringLiteral("zydplayer"), "");
  DoneGlobalPaths();
  InitGlobalPaths(program + QStringLiteral("zydplayer"), {});
  QByteArray list = "[Engines]\nCount=" + QByteArray::number(engines) + "\n";
  for (int i = 0; i < engines; ++i) {
    const QByteArray name = "E" + QByteArray::number(i);
    ZydTest::WriteAll(program + QStringLiteral("Engines/") + QString::fromLatin1(name) + ".ini",
                      site->Engine().replace("Title=Example", "Title=" + name));
    list += "Item" + QByteArray::number(i) + "=" + name + ".ini\n";
  }
  ZydTest::WriteAll(program + QStringLiteral("Engines/Engines.ini"), list);

  TVynMultiSearchMan front;
  front.EnginesFolder = QStringLiteral("Engines/");
  front.Initialize();
  front.LoadEngines();
  TVynSongSearchManager *manager = front.CurrentItem->Manager();
  if (manager->EngineCount() != engines) {
    state.SkipWithError("the engines did not load");
    return;
  }
  manager->Checkers()->SetCheckMode(slcmDownload);

  QElapsedTimer clock;
  qint64 firstResult = -1, firstProven = -1, complete = -1;
  QEventLoop loop;
  front.OnNewResult = [&](auto *, auto *, auto *) {
    if (firstResult < 0)
      firstResult = clock.nsecsElapsed();
  };
  front.OnLinkCheckSuccess = [&](auto *, auto *, auto *) {
    if (firstProven < 0)
      firstProven = clock.nsecsElapsed();
  };
  front.OnSearchComplete = [&](auto *, auto *) {
    complete = clock.nsecsElapsed();
    loop.quit();
  };
  double sumResult = 0, sumProven = 0, sumComplete = 0;
  int resultRuns = 0, provenRuns = 0;
  qint64 stall = 0;
  for (auto _ : state) {
    firstResult = firstProven = complete = -1;
    StallMeter meter;
    clock.start();
    manager->Search(QStringLiteral("2songs"));
    QTimer timeout; // this run's own: a search longer than a run's share must not end it
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(60000);
    loop.exec();
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    stall = std::max(stall, meter.LongestMs());
    front.Stop();
    if (complete < 0) {
      state.SkipWithError("the search did not complete");
      break;
    }
    sumComplete += Ms(complete);
    if (firstResult >= 0) {
      sumResult += Ms(firstResult);
      ++resultRuns;
    }
    if (firstProven >= 0) {
      sumProven += Ms(firstProven);
      ++provenRuns;
    }
  }
  const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["first_result_ms"] = resultRuns ? sumResult / resultRuns : -1.0;
  state.counters["first_proven_ms"] = provenRuns ? sumProven / provenRuns : -1.0;
  state.counters["result_runs"] = resultRuns;
  state.counters["proven_runs"] = provenRuns;
  state.counters["complete_ms"] = sumComplete / n;
  state.counters["ui_stall_ms"] = double(stall);
  DoneGlobalPaths();
}

void Checks(benchmark::State &state) {
  const int checkers = int(state.range(0));
  const int records = checkers * 10;
  auto site = Site(100);
  TVynOnlineSongLinkCheckers pool;
  pool.SetCheckMode(slcmConnect);
  pool.SetActiveCheckerCount(checkers);
  TVynOnlineSearchMsgCenter centre;
  centre.RegisterMessages();
  int good = 0, failed = 0;
  QEventLoop loop;
  Platform::MessageTarget receiver([&](Platform::Message &m) {
    (m.Msg == centre.GetMessageId(osmLinkGood) ? good : failed)++;
    if (good + failed == records)
      loop.quit();
  });
  pool.ReceiveWnd = receiver.Id();
  TVynOnlineSongLinkDataItem list;
  for (int i = 0; i < records; ++i) {
    auto record = list.CreateItem();
    record->AddUrl(site->Server().Url(QStringLiteral("/f/1.mp3")), QString(), 0, 0);
    list.AddItem(record);
  }
  double seconds = 0;
  qint64 stall = 0;
  for (auto _ : state) {
    good = failed = 0;
    StallMeter meter;
    QElapsedTimer clock;
    clock.start();
    pool.StartAll();
    for (int i = 0; i < records; ++i)
      pool.AddItem(list.GetItem(i));
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    stall = std::max(stall, meter.LongestMs());
    pool.StopAll();
    if (good != records) {
      state.SkipWithError("a check failed or never ended");
      break;
    }
  }
  state.counters["checks_per_s"] = double(records) * double(state.iterations()) / seconds;
  state.counters["ui_stall_ms"] = double(stall);
}

void Idle(benchmark::State &state) {
  qint64 stall = 0;
  for (auto _ : state) {
    StallMeter meter;
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    stall = std::max(stall, meter.LongestMs());
  }
  state.counters["ui_stall_ms"] = double(stall);
}

} // namespace

BENCHMARK(Idle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Search)
    ->ArgNames({"engines", "latency_ms"})
    ->ArgsProduct({{1, 4, 8}, {0, 100, 500}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(Checks)
    ->ArgName("checkers")
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  RegisterOnlineClasses();
  RegisterMediaFormatsModule();
  ConnectMediaFormats();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
