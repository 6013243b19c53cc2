#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "online/OnlineClasses.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "support/EventLoop.h"
#include "support/FileSizeLimit.h"
#include "support/FixedClock.h"
#include "support/HttpTestServer.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace std::chrono_literals;
using ZydTest::HttpTestServer;
using ZydTest::SpinUntil;
using ZydTest::TempDir;

namespace {

HttpTestServer::Options SlowServer(const QString &root) {
  HttpTestServer::Options options;
  options.Root = root;
  options.RateLimit = 20000;
  return options;
}

// A manager whose jobs each fetch a 2 MB file from a slow server into a file of their own.
class DownloadManQueue : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterOnlineClasses();
    ZydTest::WriteAll(served.File("a.bin"), QByteArray(2000000, 'x'));
  }

  std::vector<TUltraMultiDownloadItem *> AddJobs(int count) {
    std::vector<TUltraMultiDownloadItem *> jobs;
    for (int i = 0; i < count; ++i) {
      TUltraMultiDownloadItem *job = man.AddNewItem();
      job->AddUrl(server.Url(QStringLiteral("/a.bin")));
      job->SetTargetPath(target.File(QStringLiteral("f%1.bin").arg(i)));
      jobs.push_back(job);
    }
    return jobs;
  }

  ZydTest::Watchdog watchdog{60s};
  TempDir served, target;
  HttpTestServer server{SlowServer(served.Path())};
  TUltraMultiDownloadMan man;
};

} // namespace

TEST_F(DownloadManQueue, SevenJobsRunFiveAtATimeInQueueOrder) {
  const std::vector<TUltraMultiDownloadItem *> jobs = AddJobs(7);
  for (TUltraMultiDownloadItem *job : jobs)
    job->Start();
  EXPECT_EQ(man.ActiveCount(), 5);
  EXPECT_EQ(jobs[5]->DownloadState, mldsWaiting);
  EXPECT_EQ(jobs[6]->DownloadState, mldsWaiting);
  EXPECT_TRUE(man.SpeedTimerActive());

  jobs[1]->Stop();
  EXPECT_TRUE(jobs[5]->IsActive());
  EXPECT_EQ(jobs[6]->DownloadState, mldsWaiting);
  man.RemoveItem(jobs[3]);
  EXPECT_TRUE(jobs[6]->IsActive());
  EXPECT_EQ(man.ActiveCount(), 5);
  man.StopAll();
  EXPECT_EQ(man.ActiveCount(), 0);
  EXPECT_FALSE(man.SpeedTimerActive());
}

// A stopped waiting job leaves the queue: the end of the running job does not start it.
TEST_F(DownloadManQueue, AStoppedWaitingJobStaysStopped) {
  man.SetMaxDownloadJobCount(1);
  QList<TUltraMultiDownloadState> states;
  man.OnItemDownloadStateChanged = [&](auto *, auto *, TUltraMultiDownloadState state) {
    states.append(state);
  };
  const std::vector<TUltraMultiDownloadItem *> jobs = AddJobs(2);
  int stops = 0;
  jobs[1]->OnStop = [&](TUltraMultiDownloadItem *) { ++stops; };
  jobs[0]->Start();
  jobs[1]->Start();
  ASSERT_EQ(jobs[1]->DownloadState, mldsWaiting);
  jobs[1]->Stop();
  EXPECT_EQ(jobs[1]->DownloadState, mldsReady);
  EXPECT_EQ(stops, 1);
  jobs[0]->Stop();
  EXPECT_EQ(jobs[1]->DownloadState, mldsReady);
  EXPECT_EQ(man.ActiveCount(), 0);
  EXPECT_FALSE(man.SpeedTimerActive());
  EXPECT_TRUE(SpinUntil([&] { return states.count(mldsReady) == 1; }));
  int heads = 0;
  for (const auto &entry : server.Log())
    heads += entry.Method == "HEAD" ? 1 : 0;
  EXPECT_LE(heads, 1) << "only the first job asked";
}

// Stopping every job (the program's end) starts none of the waiting ones: each is left
// stopped without having asked for anything.
TEST_F(DownloadManQueue, StopAllStartsNoWaitingJob) {
  man.SetMaxDownloadJobCount(2);
  QList<QPair<TUltraMultiDownloadItem *, TUltraMultiDownloadState>> notices;
  man.OnItemDownloadStateChanged = [&](auto *, TUltraMultiDownloadItem *job,
                                       TUltraMultiDownloadState state) {
    notices.append({job, state});
  };
  const std::vector<TUltraMultiDownloadItem *> jobs = AddJobs(5);
  for (TUltraMultiDownloadItem *job : jobs)
    job->Start();
  ASSERT_EQ(man.ActiveCount(), 2);
  man.StopAll();
  EXPECT_EQ(man.ActiveCount(), 0);
  EXPECT_FALSE(man.SpeedTimerActive());
  // The notices come in the order they were posted: once the waiting jobs' stops are in,
  // so is everything StopAll did.
  ASSERT_TRUE(SpinUntil([&] {
    int stopped = 0;
    for (const auto &[job, state] : notices)
      stopped += state == mldsReady && job != jobs[0] && job != jobs[1];
    return stopped == 3;
  }));
  for (int i = 2; i < 5; ++i) {
    EXPECT_EQ(jobs[size_t(i)]->DownloadState, mldsReady) << i;
    for (const auto &[job, state] : notices)
      EXPECT_FALSE(job == jobs[size_t(i)] && state == mldsRequiring) << "job " << i << " started";
  }
}

TEST(DownloadMan, NextFreeName) {
  TempDir folder;
  for (const char *name : {"taken.mp3", "taken(1).mp3", "song(1).mp3.down"})
    ZydTest::WriteAll(folder.File(QLatin1String(name)), "x");
  const struct {
    const char *name, *answer;
  } cases[] = {
      {"song(3).mp3", "song(2).mp3"}, // song(1).mp3 has a partial file
      {"song.mp3", "song(2).mp3"},    {"free(7).mp3", "free(1).mp3"},
      {"taken.mp3", "taken(2).mp3"},  {"noext", "noext(1)"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TUltraMultiDownloadMan::NextFreeName(folder.File(QLatin1String(c.name))),
              folder.File(QLatin1String(c.answer)))
        << c.name;

  for (int i = 1; i <= 2999; ++i)
    ZydTest::WriteAll(folder.File(QStringLiteral("full(%1).mp3").arg(i)), "");
  EXPECT_EQ(TUltraMultiDownloadMan::NextFreeName(folder.File("full.mp3")), QString());
}

// A new job's target takes a numbered name while another job of the list has that final
// name, and the plain name again once no job of the list has it: the manager follows each
// change of another job's name, type and place in the list.
struct TakenNameScene {
  TUltraMultiDownloadMan &Man;
  TUltraMultiDownloadItem &Other; // its target is "song.mp3" in Folder
  QString Folder;
  std::unique_ptr<TUltraLinkObject> Outside; // a job taken out of the list
};

struct TakenNameCase {
  const char *name;
  std::function<void(TakenNameScene &)> change; // what happens to the other job
  const char *newJobName; // the final name a new job aiming at "song.mp3" gets
};

class DownloadManTakenNames : public ::testing::TestWithParam<TakenNameCase> {};

TEST_P(DownloadManTakenNames, NewJobAvoidsOnlyNamesOfJobsInTheList) {
  RegisterOnlineClasses();
  TempDir folder;
  TUltraMultiDownloadMan man;
  TUltraMultiDownloadItem *other = man.AddNewItem();
  other->SetTargetPath(folder.Path(), QStringLiteral("song.mp3"));
  ASSERT_EQ(other->GetFinalFileName(), folder.File("song.mp3"));
  TakenNameScene scene{man, *other, folder.Path(), nullptr};
  GetParam().change(scene);

  TUltraMultiDownloadItem *job = man.AddNewItem();
  job->SetTargetPath(folder.Path(), QStringLiteral("song.mp3"));
  EXPECT_EQ(job->GetFinalFileName(), folder.File(QLatin1String(GetParam().newJobName)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadManTakenNames,
    ::testing::Values(
        TakenNameCase{"Unchanged", [](TakenNameScene &) {}, "song(1).mp3"},
        TakenNameCase{
            "Retargeted",
            [](TakenNameScene &s) { s.Other.SetTargetPath(s.Folder, QStringLiteral("other.mp3")); },
            "song.mp3"},
        TakenNameCase{"RetargetedAndBack",
                      [](TakenNameScene &s) {
                        s.Other.SetTargetPath(s.Folder, QStringLiteral("other.mp3"));
                        s.Other.SetTargetPath(s.Folder, QStringLiteral("song.mp3"));
                      },
                      "song(1).mp3"},
        TakenNameCase{"FinishedFileRenamed",
                      [](TakenNameScene &s) {
                        ZydTest::WriteAll(s.Other.TargetPath(), "x");
                        s.Other.DownloadState = mldsDownloadDone;
                        ASSERT_TRUE(s.Other.RenameTargetFile(s.Folder + "/renamed.mp3"));
                      },
                      "song.mp3"},
        TakenNameCase{"Removed", [](TakenNameScene &s) { s.Man.RemoveItem(&s.Other); }, "song.mp3"},
        TakenNameCase{"TakenOutOfTheList",
                      [](TakenNameScene &s) {
                        s.Outside = s.Man.ItemList()->Extract(s.Man.IndexOfItem(&s.Other));
                      },
                      "song.mp3"},
        TakenNameCase{"TakenOutAndPutBack",
                      [](TakenNameScene &s) {
                        auto job = s.Man.ItemList()->Extract(s.Man.IndexOfItem(&s.Other));
                        s.Man.ItemList()->Insert(0, job);
                      },
                      "song(1).mp3"},
        TakenNameCase{"BecameAP2PJobOfAnotherName",
                      [](TakenNameScene &s) {
                        s.Other.SetP2PTargetFileName(s.Folder + "/p2p.avi");
                        s.Other.SetSourceItemType(dsitP2P);
                      },
                      "song.mp3"},
        TakenNameCase{"P2PJobRenamedToIt",
                      [](TakenNameScene &s) {
                        s.Other.SetSourceItemType(dsitP2P);
                        s.Other.SetP2PTargetFileName(s.Folder + "/song.mp3.down");
                      },
                      "song(1).mp3"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DownloadMan, JobListRoundTripsAndAnUnfinishedJobResumes) {
  ZydTest::Watchdog watchdog(60s);
  RegisterOnlineClasses();
  TempDir served, target;
  const QByteArray content(300000, 'q');
  ZydTest::WriteAll(served.File("a.bin"), content);
  HttpTestServer server(SlowServer(served.Path()));
  QByteArray userData[3] = {"first", "", "third"};

  {
    TUltraMultiDownloadMan man;
    man.SetMaxDownloadJobCount(4);
    EXPECT_EQ(man.Options()->MaxJobCount, 4);
    man.Options()->MaxJobCount = 9; // stored in the options block on its own
    man.OnSaveUserData = [&](TUltraMultiDownloadItem *job, TUltraStream &stream) {
      stream.WriteString(QString::fromLatin1(*static_cast<QByteArray *>(job->Data)));
    };
    const struct {
      const char *name, *title;
      qint64 size;
      TUltraMultiDownloadSourceItemType type;
    } jobs[] = {{"one.bin", "One", 5LL << 30, dsitWeb},
                {"two.bin", "Two", 12, dsitP2P},
                {"three.bin", "", 0, dsitWeb}};
    for (int i = 0; i < 3; ++i) {
      TUltraMultiDownloadItem *job = man.AddNewItem();
      job->Title = QLatin1String(jobs[i].title);
      job->SetTargetPath(target.File(QLatin1String(jobs[i].name)));
      job->TargetFileSize = jobs[i].size;
      job->SetSourceItemType(jobs[i].type);
      if (!userData[i].isEmpty())
        job->Data = &userData[i];
    }
    // The third one downloads a part and stops: its record describes what is on disk.
    TUltraMultiDownloadItem *third = man.ItemList()->GetItem(2);
    third->AddUrl(server.Url(QStringLiteral("/a.bin")));
    third->Start();
    ASSERT_TRUE(SpinUntil([&] { return third->DownloadedSize > 20000; }, 20000));
    third->Stop();
    ASSERT_TRUE(man.SaveToFile(target.File("DownloadingItems.dat")));
  }

  TUltraMultiDownloadMan man;
  EXPECT_EQ(man.MaxDownloadJobCount(), 5);
  QStringList read;
  man.OnLoadUserData = [&](TUltraMultiDownloadItem *, TUltraStream &stream) {
    read.append(stream.ReadString());
  };
  ASSERT_TRUE(man.LoadFromFile(target.File("DownloadingItems.dat")));
  EXPECT_EQ(man.MaxDownloadJobCount(), 4);
  EXPECT_EQ(man.Options()->MaxJobCount, 9) << "loading does not copy the count into the options";
  EXPECT_EQ(read, (QStringList{"first", "third"}));
  ASSERT_EQ(man.ItemList()->Count(), 3);
  const TUltraMultiDownloadItem *one = man.ItemList()->GetItem(0);
  EXPECT_EQ(one->Title, "One");
  EXPECT_EQ(one->TargetFileSize, 5LL << 30);
  EXPECT_EQ(one->GetFinalFileName(), target.File("one.bin"));
  EXPECT_EQ(man.ItemList()->GetItem(1)->SourceItemType(), dsitP2P);
  EXPECT_EQ(man.ItemList()->GetItem(1)->Title, "Two");
  TUltraMultiDownloadItem *third = man.ItemList()->GetItem(2);
  EXPECT_EQ(third->Title, "three");
  EXPECT_TRUE(third->DownloadContinued);
  EXPECT_EQ(third->Urls()->Count(), 1);

  bool done = false;
  man.OnItemDownloadComplete = [&](auto *, TUltraMultiDownloadItem *job) { done = job == third; };
  server.ClearLog();
  third->Start();
  ASSERT_TRUE(SpinUntil([&] { return done; }, 30000));
  EXPECT_EQ(ZydTest::ReadAll(target.File("three.bin")), content);
  ASSERT_FALSE(server.Log().isEmpty());
  EXPECT_NE(server.Log().first().Range, "") << "resumed, not started over";
}

TEST(DownloadMan, SpeedIsBytesOverTheElapsedTimeAndProgressIsThrottled) {
  ZydTest::Watchdog watchdog(60s);
  RegisterOnlineClasses();
  qint64 now = 100000;
  int reads = 0; // each read of the clock moves it 50 ms on
  SetUltraTickSourceForTesting([&] {
    ++reads;
    return now += 50;
  });
  TempDir served, target;
  ZydTest::WriteAll(served.File("a.bin"), QByteArray(400000, 'z'));
  HttpTestServer::Options options;
  options.Root = served.Path();
  HttpTestServer server(options);
  TUltraMultiDownloadMan man;
  man.SetSpeedTickForTesting(5);
  int progress = 0, speeds = 0;
  bool complete = false;
  man.OnItemDownloadProgress = [&](auto *, auto *, qint64) { ++progress; };
  man.OnItemDownloadNotifySpeed = [&](auto *, auto *) { ++speeds; };
  man.OnItemDownloadComplete = [&](auto *, auto *) { complete = true; };
  TUltraMultiDownloadItem *job = man.AddNewItem();
  job->AddUrl(server.Url(QStringLiteral("/a.bin")));
  job->SetTargetPath(target.File("a.bin"));
  job->Start();
  ASSERT_TRUE(SpinUntil([&] { return complete; }, 30000));
  EXPECT_GE(progress, 1);
  EXPECT_LE(progress, reads * 50 / 300) << "at most one progress notice per 300 ms";
  SetUltraTickSourceForTesting([&] { return now; });

  job->SpeedChecked = true;
  job->LastSpeedNotifyTickCount = now;
  job->BytesBetweenCheckSpeed = 60000;
  now += 3000;
  job->DownloadSpeed = 0;
  speeds = 0;
  job->CheckSpeed(); // before the interval: nothing
  EXPECT_EQ(job->DownloadSpeed, 0);
  now += 3000; // 6,000 ms since the last notice
  job->CheckSpeed();
  EXPECT_FLOAT_EQ(job->DownloadSpeed, 10000.0f);
  EXPECT_EQ(job->BytesBetweenCheckSpeed, 0);
  EXPECT_TRUE(SpinUntil([&] { return speeds == 1; }));
  ResetUltraClockForTesting();
}

namespace {

// The inode of the file at Path: an atomic save gives a file a new one.
ino_t InodeOf(const QString &path) {
  struct stat info = {};
  ::stat(QFile::encodeName(path).constData(), &info);
  return info.st_ino;
}

// A new job of the manager saving Name into Target, linked at an address nothing serves.
TUltraMultiDownloadItem *AddJob(TUltraMultiDownloadMan &man, const TempDir &target,
                                const QString &name) {
  TUltraMultiDownloadItem *job = man.AddNewItem();
  job->AddUrl(QStringLiteral("http://127.0.0.1:9/") + name);
  job->SetTargetPath(target.Path(), name);
  return job;
}

} // namespace

// A save of the list writes the records of the jobs that changed since the last save (a new
// job, one given another size) and the list, and leaves the other records as they were; a
// job deleted right after a save leaves no record behind, and a job whose record is still
// to be written keeps its state when its record is loaded.
TEST(DownloadMan, ASaveWritesTheListAndOnlyTheRecordsThatChanged) {
  ZydTest::Watchdog watchdog(60s);
  RegisterOnlineClasses();
  TempDir target;
  const QString list = target.File("DownloadingItems.dat");
  TUltraMultiDownloadMan man;
  const auto add = [&](const QString &name) { return AddJob(man, target, name); };
  for (const char *name : {"a.bin", "b.bin", "c.bin"})
    add(QLatin1String(name));
  ASSERT_TRUE(man.SaveToFile(list));
  const QString record[] = {target.File("a.bin.cfg"), target.File("b.bin.cfg"),
                            target.File("c.bin.cfg")};
  const ino_t before[] = {InodeOf(record[0]), InodeOf(record[1]), InodeOf(record[2])};
  const ino_t listBefore = InodeOf(list);

  man.ItemList()->GetItem(1)->TargetFileSize = 1234;
  TUltraMultiDownloadItem *added = add(QStringLiteral("d.bin"));
  ASSERT_TRUE(man.SaveToFile(list));
  EXPECT_EQ(InodeOf(record[0]), before[0]);
  EXPECT_NE(InodeOf(record[1]), before[1]);
  EXPECT_EQ(InodeOf(record[2]), before[2]);
  EXPECT_NE(InodeOf(list), listBefore);
  EXPECT_TRUE(QFile::exists(target.File("d.bin.cfg")));
  {
    TUltraMultiDownloadMan loaded;
    ASSERT_TRUE(loaded.LoadFromFile(list));
    ASSERT_EQ(loaded.ItemList()->Count(), 4);
    EXPECT_EQ(loaded.ItemList()->GetItem(1)->TargetFileSize, 1234);
  }
  // The saved bytes are those of the whole save they replace.
  const QByteArray saved = ZydTest::ReadAll(list);
  EXPECT_EQ(saved, man.SaveToMemory());

  // Saved in the background, then deleted at once: no record comes back.
  added->TargetFileSize = 99;
  ASSERT_TRUE(man.SaveInBackground(list));
  added->DeleteFiles(false);
  man.RemoveItem(added);
  ASSERT_TRUE(man.WaitForSaves());
  EXPECT_FALSE(QFile::exists(target.File("d.bin.cfg")));

  // A record still queued is the job as it is: loading it keeps the job's state.
  TUltraMultiDownloadItem *first = man.ItemList()->GetItem(0);
  first->TargetFileSize = 777;
  ASSERT_TRUE(man.SaveInBackground(list));
  EXPECT_TRUE(first->LoadResumeFile());
  EXPECT_EQ(first->TargetFileSize, 777);
  ASSERT_TRUE(man.WaitForSaves());
  TUltraMultiDownloadMan loaded;
  ASSERT_TRUE(loaded.LoadFromFile(list));
  ASSERT_EQ(loaded.ItemList()->Count(), 3);
  EXPECT_EQ(loaded.ItemList()->GetItem(0)->TargetFileSize, 777);
}

// A list read from disk and saved again (the program's next run, its quit) leaves the
// records of its jobs as they are on disk, also those of jobs that never ran, whose records
// are not read with the list: only the record of a job that changed is written.
TEST(DownloadMan, AListReadFromDiskSavedAgainWritesOnlyTheRecordsOfJobsThatChanged) {
  ZydTest::Watchdog watchdog(60s);
  RegisterOnlineClasses();
  TempDir target;
  const QString list = target.File("DownloadingItems.dat");
  const QString record[] = {target.File("a.bin.cfg"), target.File("b.bin.cfg"),
                            target.File("c.bin.cfg")};
  {
    TUltraMultiDownloadMan man;
    for (const char *name : {"a.bin", "b.bin", "c.bin"})
      AddJob(man, target, QLatin1String(name));
    ASSERT_TRUE(man.SaveToFile(list));
  }
  QByteArray bytes[3];
  ino_t before[3];
  for (int i = 0; i < 3; ++i) {
    bytes[i] = ZydTest::ReadAll(record[i]);
    ASSERT_TRUE(bytes[i].contains("127.0.0.1")) << i; // the record holds its job's link
    before[i] = InodeOf(record[i]);
  }

  TUltraMultiDownloadMan loaded;
  ASSERT_TRUE(loaded.LoadFromFile(list));
  ASSERT_EQ(loaded.ItemList()->Count(), 3);
  ASSERT_TRUE(loaded.SaveToFile(list));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ZydTest::ReadAll(record[i]), bytes[i]) << i;
    EXPECT_EQ(InodeOf(record[i]), before[i]) << i;
  }
  EXPECT_EQ(ZydTest::ReadAll(list), loaded.SaveToMemory());

  // A job given another title has its record and its entry in the list made again.
  loaded.ItemList()->GetItem(1)->Title = QStringLiteral("Renamed");
  ASSERT_TRUE(loaded.SaveToFile(list));
  EXPECT_EQ(InodeOf(record[0]), before[0]);
  EXPECT_NE(InodeOf(record[1]), before[1]);
  TUltraMultiDownloadItem check;
  check.SetTargetPath(target.File("b.bin"));
  ASSERT_TRUE(check.LoadResumeFile());
  EXPECT_EQ(check.Title, "Renamed");
  EXPECT_EQ(InodeOf(record[2]), before[2]);
  EXPECT_EQ(ZydTest::ReadAll(list), loaded.SaveToMemory());
}

// A record whose write failed (a folder stood at its name) is written at the next save,
// though its job did not change since; the records written before are not written again.
TEST(DownloadMan, ARecordWhoseWriteFailedIsWrittenAtTheNextSaveAndNoOtherAgain) {
  ZydTest::Watchdog watchdog(60s);
  RegisterOnlineClasses();
  TempDir target;
  const QString list = target.File("DownloadingItems.dat");
  TUltraMultiDownloadMan man;
  AddJob(man, target, QStringLiteral("a.bin"));
  AddJob(man, target, QStringLiteral("b.bin"));
  ASSERT_TRUE(man.SaveToFile(list));
  const ino_t first = InodeOf(target.File("a.bin.cfg"));

  TUltraMultiDownloadItem *second = man.ItemList()->GetItem(1);
  second->TargetFileSize = 4321;
  ASSERT_TRUE(QFile::remove(target.File("b.bin.cfg")));
  ASSERT_TRUE(QDir().mkpath(target.File("b.bin.cfg")));
  man.SaveToFile(list);
  ASSERT_FALSE(QFileInfo(target.File("b.bin.cfg")).isFile());

  ASSERT_TRUE(QDir(target.File("b.bin.cfg")).removeRecursively());
  ASSERT_TRUE(man.SaveToFile(list));
  ASSERT_TRUE(QFileInfo(target.File("b.bin.cfg")).isFile());
  TUltraMultiDownloadItem check;
  check.SetTargetPath(target.File("b.bin"));
  EXPECT_TRUE(check.LoadResumeFile());
  EXPECT_EQ(check.TargetFileSize, 4321);
  EXPECT_EQ(InodeOf(target.File("a.bin.cfg")), first);
}

namespace {

// The names the list file names, in its order; empty when it does not load whole.
QStringList ListedNames(const QString &list) {
  TUltraMultiDownloadMan loaded;
  QStringList names;
  if (!loaded.LoadFromFile(list))
    return names;
  for (int i = 0; i < loaded.ItemList()->Count(); ++i)
    names << QFileInfo(loaded.ItemList()->GetItem(i)->GetFinalFileName()).fileName();
  return names;
}

// The core's clock moves on a millisecond at each read while it lives: a save of the list
// makes a few jobs a slice.
struct SlowSlices {
  SlowSlices() {
    SetUltraTickSourceForTesting([this] { return ticks.fetch_add(1) + 1; });
  }
  ~SlowSlices() { ResetUltraClockForTesting(); }
  std::atomic<qint64> ticks{1000000};
};

} // namespace

// A list whose jobs keep leaving it and coming while it is saved, as when downloads finish
// one after another and each finish saves the list: a new job is named by a list on disk
// all the same, and each list written holds the jobs there were less those that left, in
// the bytes a whole save writes.
TEST(DownloadMan, ANewJobIsListedWhileOtherJobsKeepLeavingTheList) {
  ZydTest::Watchdog watchdog(120s);
  RegisterOnlineClasses();
  TempDir target;
  const QString list = target.File("DownloadingItems.dat");
  TUltraMultiDownloadMan man;
  int next = 0;
  const auto add = [&] {
    TUltraMultiDownloadItem *job = man.AddNewItem();
    job->AddUrl(QStringLiteral("http://127.0.0.1:9/%1.bin").arg(next));
    job->SetTargetPath(target.Path(), QStringLiteral("%1.bin").arg(next++, 5, 10, QLatin1Char('0')));
    return job;
  };
  for (int i = 0; i < 150; ++i)
    add();
  ASSERT_TRUE(man.SaveToFile(list));
  SlowSlices slow;
  TUltraMultiDownloadItem *fresh = add();
  const QString freshName = QFileInfo(fresh->GetFinalFileName()).fileName();
  ASSERT_TRUE(man.SaveInBackground(list));
  ASSERT_TRUE(man.Unlisted(fresh));
  // A job leaves and another comes at every turn of the event loop, each change saving.
  int turns = 0;
  ASSERT_TRUE(ZydTest::SpinUntil([&] {
    ++turns;
    man.RemoveItem(man.ItemList()->GetItem(0));
    add();
    man.SaveInBackground(list);
    return !man.Unlisted(fresh);
  }, 100000)) << "no list naming the new job was written in " << turns << " turns";
  QStringList named = ListedNames(list);
  ASSERT_FALSE(named.isEmpty());
  EXPECT_TRUE(named.contains(freshName));
  QStringList sorted = named;
  sorted.sort();
  EXPECT_EQ(sorted, named) << "the jobs in their order, each once";
  EXPECT_EQ(named.removeDuplicates(), 0);
  EXPECT_EQ(named.last().left(5).toInt() - named.first().left(5).toInt() + 1, named.size())
      << "the jobs between the first and the last listed, none missing";
  ASSERT_TRUE(man.WaitForSaves());
  EXPECT_EQ(ZydTest::ReadAll(list), man.SaveToMemory());
}

// Saves asked for one after another (jobs finishing many a second) are made about once a
// second of the core's clock, not back to back: the list asked for meanwhile waits, its
// jobs as they are in memory (a record loaded meanwhile changes nothing), and is written
// once the second has passed, or at once by a wait.
TEST(DownloadMan, SavesAskedInQuickSuccessionAreMadeOnceASecond) {
  ZydTest::Watchdog watchdog(60s);
  RegisterOnlineClasses();
  TempDir target;
  const QString list = target.File("DownloadingItems.dat");
  ZydTest::FixedClock clock(QDateTime::currentDateTime());
  TUltraMultiDownloadMan man;
  const auto add = [&](const QString &name) { return AddJob(man, target, name); };
  TUltraMultiDownloadItem *first = add(QStringLiteral("a.bin"));
  ASSERT_TRUE(man.SaveInBackground(list));
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return ListedNames(list) == QStringList{"a.bin"}; }, 30000))
      << "the first save is made at once";

  add(QStringLiteral("b.bin"));
  first->TargetFileSize = 777;
  ASSERT_TRUE(man.SaveInBackground(list));
  EXPECT_TRUE(first->LoadResumeFile());
  EXPECT_EQ(first->TargetFileSize, 777);
  EXPECT_FALSE(ZydTest::SpinUntil([&] { return ListedNames(list).size() == 2; }, 1500))
      << "the clock has not moved on";
  clock.Advance(TUltraMultiDownloadMan::SaveSpacingMs);
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return ListedNames(list).size() == 2; }, 30000));
  ASSERT_TRUE(man.WaitForSaves());
  TUltraMultiDownloadMan loaded;
  ASSERT_TRUE(loaded.LoadFromFile(list));
  EXPECT_EQ(loaded.ItemList()->GetItem(0)->TargetFileSize, 777);

  add(QStringLiteral("c.bin"));
  ASSERT_TRUE(man.SaveInBackground(list));
  ASSERT_TRUE(man.WaitForSaves());
  EXPECT_EQ(ListedNames(list), (QStringList{"a.bin", "b.bin", "c.bin"}))
      << "a wait does not wait for the clock";
}

// The list cannot be written (the file may not grow): the failure is told once, with its
// error, however often the list is saved meanwhile; a job held for the list goes on
// waiting, unlisted, and asks the server nothing. Once the list can be written, the retry
// timer saves it with no change asked for, and the job is listed and starts.
TEST(DownloadMan, AListThatCannotBeWrittenIsToldOnceAndSavedAgainOnATimer) {
  ZydTest::Watchdog watchdog(60s);
  RegisterOnlineClasses();
  TempDir served, target;
  ZydTest::WriteAll(served.File("a.bin"), QByteArray(1000, 'x'));
  HttpTestServer server({.Root = served.Path()});
  server.SetFault("/a.bin", ZydTest::HttpFault::StallAfterHeader);
  const QString list = target.File("DownloadingItems.dat");
  TUltraMultiDownloadMan man;
  man.SetListRetryForTesting(20);
  std::vector<int> told;
  man.OnListNotSaved = [&](TUltraMultiDownloadMan *, int error) { told.push_back(error); };
  const auto add = [&](const QString &name) {
    TUltraMultiDownloadItem *job = man.AddNewItem();
    job->AddUrl(server.Url("/a.bin"));
    job->SetTargetPath(target.Path(), name);
    return job;
  };
  add(QStringLiteral("listed.bin"));
  ASSERT_TRUE(man.SaveToFile(list));
  const QByteArray before = ZydTest::ReadAll(list);
  TUltraMultiDownloadItem *held = add(QStringLiteral("held.bin"));
  {
    ZydTest::FileSizeLimit full(before.size());
    man.StartWhenListed(held, list);
    EXPECT_EQ(held->DownloadState, mldsWaiting);
    EXPECT_FALSE(man.HeldByAFailedList(held));
    ASSERT_TRUE(ZydTest::SpinUntil([&] { return !told.empty(); }, 30000));
    EXPECT_TRUE(man.HeldByAFailedList(held));
    EXPECT_EQ(held->DownloadState, mldsWaiting) << "the held job waits while the list fails";
    EXPECT_TRUE(man.Unlisted(held));
    EXPECT_EQ(told, std::vector<int>{EFBIG});
    // Saved again at a change and by the timer: each fails, none is told.
    ASSERT_TRUE(man.SaveInBackground(list));
    EXPECT_FALSE(man.WaitForSaves());
    QCoreApplication::processEvents(); // the failure's report, posted before the wait ended
    EXPECT_EQ(told.size(), 1u);
    EXPECT_TRUE(man.Unlisted(held));
    EXPECT_EQ(held->DownloadState, mldsWaiting);
    EXPECT_EQ(ZydTest::ReadAll(list), before);
    EXPECT_TRUE(server.Log().isEmpty());
  }
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return !man.Unlisted(held); }, 30000));
  EXPECT_EQ(ListedNames(list), (QStringList{"listed.bin", "held.bin"}));
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return !server.Log().isEmpty(); }, 30000));
  EXPECT_FALSE(man.StartHeld(held));
  EXPECT_NE(held->DownloadState, mldsWaiting) << "started once listed";
  EXPECT_EQ(told.size(), 1u);
  man.StopAll();
}
