#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Modules/CommonLib/VynP2PRecords.h"
#include "online/OnlineClasses.h"
#include "online/download/UltraDownloadWriter.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "support/EventLoop.h"
#include "support/FileSizeLimit.h"
#include "support/HttpTestServer.h"
#include "support/TestEnvironment.h"
#include "support/TraceRecorder.h"
#include "support/Watchdog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace std::chrono_literals;
using ZydTest::HttpFault;
using ZydTest::HttpTestServer;
using ZydTest::RandomBytes;
using ZydTest::SpinUntil;
using ZydTest::TempDir;

namespace {

QByteArray Sha256(const QByteArray &bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The entries of the user's trash.
int TrashEntries() {
  const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return int(QDir(home + QStringLiteral("/Trash/files"))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                 .size());
}

// A shorter retry delay for one test.
struct TQuickRetries {
  TQuickRetries() { TUltraMultiDownloadUrlItem::SetRetryDelayForTesting(50); }
  ~TQuickRetries() { TUltraMultiDownloadUrlItem::SetRetryDelayForTesting(0); }
};

// A file served by mirrors on several loopback hosts, and one manager with what it told.
struct TMirrors {
  explicit TMirrors(int count, qint64 size, qint64 rateLimit = 0, int latencyMs = 0)
      : Content(RandomBytes(size)) {
    RegisterOnlineClasses();
    ZydTest::WriteAll(Served.File("song.mp3"), Content);
    for (int i = 0; i < count; ++i) {
      HttpTestServer::Options options;
      options.Address = QStringLiteral("127.0.0.%1").arg(i + 1);
      options.Root = Served.Path();
      options.RateLimit = rateLimit;
      options.LatencyMs = latencyMs;
      Servers.push_back(std::make_unique<HttpTestServer>(options));
    }
    Man.OnItemDownloadComplete = [this](auto *, TUltraMultiDownloadItem *) { ++Completed; };
    Man.OnItemDownloadFailed = [this](auto *, TUltraMultiDownloadItem *) { ++Failed; };
  }

  TUltraMultiDownloadItem *NewJob(const QString &name = QStringLiteral("song.mp3")) {
    TUltraMultiDownloadItem *job = Man.AddNewItem();
    for (const auto &server : Servers)
      job->AddUrl(server->Url(QStringLiteral("/song.mp3")));
    job->SetTargetPath(Target.File(name));
    return job;
  }

  // Runs the job until its completion or failure notice.
  bool Run(TUltraMultiDownloadItem *job, int timeoutMs = 30000) {
    const int before = Completed + Failed;
    job->Start();
    return SpinUntil([&] { return Completed + Failed > before; }, timeoutMs);
  }

  QList<QByteArray> Ranges(int server) const {
    QList<QByteArray> ranges;
    for (const auto &entry : Servers[server]->Log())
      if (entry.Method == "GET")
        ranges.append(entry.Range);
    return ranges;
  }

  int Requests() const {
    int n = 0;
    for (const auto &server : Servers)
      n += int(server->Log().size());
    return n;
  }

  TempDir Served, Target;
  QByteArray Content;
  std::vector<std::unique_ptr<HttpTestServer>> Servers;
  TUltraMultiDownloadMan Man;
  int Completed = 0, Failed = 0;
};

} // namespace

TEST(DownloadJob, OneMirrorDownloadsAndRenames) {
  ZydTest::Watchdog watchdog(60s);
  const int trashed = TrashEntries();
  TMirrors m(1, 300000);
  TUltraMultiDownloadItem *job = m.NewJob();
  EXPECT_EQ(job->TargetPath(), m.Target.File("song.mp3.down"));
  EXPECT_EQ(job->Title, "song");
  ASSERT_TRUE(m.Run(job));
  EXPECT_EQ(m.Completed, 1);
  EXPECT_EQ(job->DownloadState, mldsDownloadDone);
  EXPECT_EQ(job->TargetPath(), m.Target.File("song.mp3"));
  EXPECT_EQ(Sha256(ZydTest::ReadAll(m.Target.File("song.mp3"))), Sha256(m.Content));
  EXPECT_FALSE(QFile::exists(m.Target.File("song.mp3.down")));
  EXPECT_FALSE(QFile::exists(m.Target.File("song.mp3.cfg")));
  EXPECT_EQ(TrashEntries(), trashed) << "the resume record is deleted, not trashed";
}

TEST(DownloadJob, SlicePlans) {
  ZydTest::Watchdog watchdog(120s);
  const struct {
    int mirrors;
    qint64 size;
    bool playDirectly;
    std::vector<QByteArray> ranges; // the planned slices as asked (offset 0: no Range)
  } cases[] = {
      {3, 1000000, false, {"", "bytes=333333-666665", "bytes=666666-999999"}},
      {4, 1000000, true, {"", "bytes=153600-307199", "bytes=307200-460799", "bytes=460800-999999"}},
      {4, 500000, true, {"", "bytes=125000-249999", "bytes=250000-374999", "bytes=375000-499999"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    TMirrors m(c.mirrors, c.size);
    TUltraMultiDownloadItem *job = m.NewJob();
    job->PlayDirectly = c.playDirectly;
    ASSERT_TRUE(m.Run(job));
    EXPECT_EQ(m.Completed, 1);
    QList<QByteArray> asked;
    for (int i = 0; i < c.mirrors; ++i)
      asked += m.Ranges(i);
    for (const QByteArray &range : c.ranges)
      EXPECT_TRUE(asked.contains(range)) << range.toStdString();
    EXPECT_EQ(Sha256(ZydTest::ReadAll(m.Target.File("song.mp3"))), Sha256(m.Content));
  }
}

TEST(DownloadJob, FaultyMirrorsStillGiveTheWholeFile) {
  ZydTest::Watchdog watchdog(60s);
  TMirrors m(3, 1000000);
  m.Servers[0]->SetFault("/song.mp3", HttpFault::HeadRefused);
  m.Servers[1]->SetFault("/song.mp3", HttpFault::IgnoreRange);
  m.Servers[2]->SetFault("/song.mp3", HttpFault::DropAfterBytes, 1000);
  TUltraMultiDownloadItem *job = m.NewJob();
  ASSERT_TRUE(m.Run(job));
  EXPECT_EQ(m.Completed, 1);
  EXPECT_EQ(job->TargetFileSize, 1000000);
  EXPECT_EQ(Sha256(ZydTest::ReadAll(m.Target.File("song.mp3"))), Sha256(m.Content));
}

TEST(DownloadJob, ProbeAsksEachHostOnceInTheFirstBatch) {
  ZydTest::Watchdog watchdog(60s);
  // Answers wait 300 ms, so every size request of the batch reaches its server (which logs
  // it on reading) before the first answer lets the job go on without the others.
  TMirrors m(4, 100000, 0, 300);
  TUltraMultiDownloadItem *job = m.Man.AddNewItem();
  // Six mirrors; the first five hold two of the first server's.
  for (int i : {0, 1, 0, 2, 3, 1})
    job->AddUrl(m.Servers[size_t(i)]->Url(QStringLiteral("/song.mp3")));
  job->SetTargetPath(m.Target.File("song.mp3"));
  job->Start();
  ASSERT_TRUE(SpinUntil([&] { return m.Completed == 1; }, 30000));
  int heads = 0;
  for (const auto &server : m.Servers)
    for (const auto &entry : server->Log())
      heads += entry.Method == "HEAD" ? 1 : 0;
  EXPECT_EQ(heads, 4);
}

TEST(DownloadJob, StopThenStartResumesToTheSameBytes) {
  ZydTest::Watchdog watchdog(60s);
  TMirrors m(2, 600000, 200000);
  TUltraMultiDownloadItem *job = m.NewJob();
  job->Start();
  ASSERT_TRUE(SpinUntil([&] { return job->DownloadedSize > 100000; }, 20000));
  job->Stop();
  EXPECT_EQ(job->DownloadState, mldsReady);
  EXPECT_TRUE(QFile::exists(m.Target.File("song.mp3.cfg")));
  const qint64 stoppedAt = job->DownloadedSize;

  // A new job of the same name (as after a restart of the program) resumes from the record.
  m.Man.RemoveItem(job);
  for (const auto &server : m.Servers)
    server->ClearLog();
  TUltraMultiDownloadItem *again = m.Man.AddNewItem();
  again->SetTargetPath(m.Target.File("song.mp3"));
  EXPECT_TRUE(again->DownloadContinued);
  EXPECT_EQ(again->Urls()->Count(), 2);
  EXPECT_GE(again->DownloadedSize, stoppedAt);
  ASSERT_TRUE(m.Run(again));
  EXPECT_EQ(m.Completed, 1);
  EXPECT_EQ(Sha256(ZydTest::ReadAll(m.Target.File("song.mp3"))), Sha256(m.Content));
  for (int i = 0; i < 2; ++i)
    for (const QByteArray &range : m.Ranges(i))
      EXPECT_NE(range, "") << "a resumed job asks for the missing parts only";
}

TEST(DownloadJob, WriteFailureFailsAndALaterStartResumes) {
  ZydTest::Watchdog watchdog(60s);
  TMirrors m(2, 400000, 400000);
  TUltraMultiDownloadItem *job = m.NewJob();
  job->Start();
  ASSERT_TRUE(SpinUntil([&] { return job->DownloadedSize > 50000; }, 20000));
  {
    // The song's next blocks lie past what a file may hold now; its small record does not.
    ZydTest::FileSizeLimit full(16384);
    ASSERT_TRUE(SpinUntil([&] { return m.Failed == 1; }, 20000));
  }
  EXPECT_EQ(job->DownloadState, mldsDownloadFailed);
  EXPECT_EQ(m.Completed, 0);
  EXPECT_TRUE(QFile::exists(m.Target.File("song.mp3.cfg")));
  ASSERT_TRUE(m.Run(job));
  EXPECT_EQ(m.Completed, 1);
  EXPECT_EQ(Sha256(ZydTest::ReadAll(m.Target.File("song.mp3"))), Sha256(m.Content));
}

TEST(DownloadJob, FailedRenameKeepsThePartialFileAndItsRecord) {
  ZydTest::Watchdog watchdog(60s);
  TMirrors m(1, 100000);
  TUltraMultiDownloadItem *job = m.NewJob();
  // Another file takes each name the job renames to right before the rename, which refuses.
  QStringList taken;
  TUltraMultiDownloadItem::SetBeforeRenameForTesting([&](const QString &to) {
    taken.append(to);
    ZydTest::WriteAll(to, "taken");
  });
  const bool ended = m.Run(job);
  TUltraMultiDownloadItem::SetBeforeRenameForTesting(nullptr);
  ASSERT_TRUE(ended);
  EXPECT_EQ(taken, (QStringList{m.Target.File("song.mp3"), m.Target.File("song(1).mp3")}));
  EXPECT_EQ(m.Completed, 0);
  EXPECT_EQ(m.Failed, 1);
  EXPECT_EQ(job->DownloadState, mldsDownloadFailed);
  EXPECT_EQ(job->TargetPath(), m.Target.File("song.mp3.down"));
  EXPECT_TRUE(QFile::exists(m.Target.File("song.mp3.down")));
  EXPECT_TRUE(QFile::exists(m.Target.File("song.mp3.cfg")));
  EXPECT_EQ(ZydTest::ReadAll(m.Target.File("song.mp3")), "taken");
  for (const QString &name : taken)
    ASSERT_TRUE(QFile::remove(name));

  // A job resumed from these files finds every slice full and completes without a request.
  m.Man.RemoveItem(job);
  m.Servers[0]->ClearLog();
  TUltraMultiDownloadItem *resumed = m.Man.AddNewItem();
  resumed->SetTargetPath(m.Target.File("song.mp3"));
  EXPECT_TRUE(resumed->DownloadContinued);
  ASSERT_TRUE(m.Run(resumed));
  EXPECT_EQ(m.Completed, 1);
  EXPECT_EQ(m.Requests(), 0);
  EXPECT_EQ(resumed->TargetPath(), m.Target.File("song.mp3"));
  EXPECT_EQ(Sha256(ZydTest::ReadAll(m.Target.File("song.mp3"))), Sha256(m.Content));
  EXPECT_FALSE(QFile::exists(m.Target.File("song.mp3.cfg")));
}

TEST(DownloadJob, NumberedNamesAndAFileThatAppearedMeanwhile) {
  ZydTest::Watchdog watchdog(60s);
  TMirrors m(1, 100000);
  m.Man.AddNewItem()->SetTargetPath(m.Target.File("song.mp3")); // another job has the name
  TUltraMultiDownloadItem *job = m.Man.AddNewItem();
  job->AddUrl(m.Servers[0]->Url(QStringLiteral("/song.mp3")));
  job->SetTargetPath(m.Target.File("song.mp3"));
  EXPECT_EQ(job->TargetPath(), m.Target.File("song(1).mp3.down"));
  // song(1).mp3 appears before the finish: the file becomes song(2).mp3 and nothing is lost.
  m.Man.OnItemDownloadStateChanged = [&](auto *, auto *, TUltraMultiDownloadState state) {
    if (state == mldsDownloading && !QFile::exists(m.Target.File("song(1).mp3")))
      ZydTest::WriteAll(m.Target.File("song(1).mp3"), "appeared");
  };
  ASSERT_TRUE(m.Run(job));
  EXPECT_EQ(m.Completed, 1);
  EXPECT_EQ(job->TargetPath(), m.Target.File("song(2).mp3"));
  EXPECT_EQ(ZydTest::ReadAll(m.Target.File("song(1).mp3")), "appeared");
  EXPECT_EQ(Sha256(ZydTest::ReadAll(m.Target.File("song(2).mp3"))), Sha256(m.Content));
}

// The final name is taken between the finish's look and its rename: the rename refuses to
// replace it and the job finishes under the next free name.
// Start pressed again on a job whose last bytes are written, while its finish is under way
// (Start Download on every row, say): the job finishes once, and nothing of a second run is
// left behind.
TEST(DownloadJob, StartDuringTheFinishChangesNothing) {
  ZydTest::Watchdog watchdog(60s);
  TMirrors m(1, 200000);
  TUltraMultiDownloadItem *job = m.NewJob();
  int requestsAtTheFinish = -1;
  TUltraMultiDownloadItem::SetBeforeRenameForTesting([&](const QString &) {
    requestsAtTheFinish = m.Requests();
    job->LoadResumeFile(); // as the Start command does
    job->Start();
    job->Start();
  });
  const bool ended = m.Run(job);
  TUltraMultiDownloadItem::SetBeforeRenameForTesting(nullptr);
  ASSERT_TRUE(ended);
  ASSERT_GE(requestsAtTheFinish, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(m.Completed, 1);
  EXPECT_EQ(m.Failed, 0);
  EXPECT_EQ(m.Requests(), requestsAtTheFinish);
  EXPECT_EQ(job->DownloadState, mldsDownloadDone);
  EXPECT_EQ(Sha256(ZydTest::ReadAll(m.Target.File("song.mp3"))), Sha256(m.Content));
  EXPECT_EQ(QDir(m.Target.Path()).entryList(QDir::Files), QStringList{QStringLiteral("song.mp3")});

  // Once finished, Start finds its file and changes nothing either.
  job->LoadResumeFile();
  job->Start();
  QCoreApplication::processEvents();
  EXPECT_EQ(job->DownloadState, mldsDownloadDone);
  EXPECT_EQ(m.Requests(), requestsAtTheFinish);
  EXPECT_EQ(QDir(m.Target.Path()).entryList(QDir::Files), QStringList{QStringLiteral("song.mp3")});
}

TEST(DownloadJob, AFileThatAppearsAtTheRenameIsNotReplaced) {
  ZydTest::Watchdog watchdog(60s);
  TMirrors m(1, 100000);
  TUltraMultiDownloadItem *job = m.NewJob();
  QStringList renames;
  TUltraMultiDownloadItem::SetBeforeRenameForTesting([&](const QString &to) {
    renames.append(to);
    if (renames.size() == 1)
      ZydTest::WriteAll(to, "appeared");
  });
  const bool ended = m.Run(job);
  TUltraMultiDownloadItem::SetBeforeRenameForTesting(nullptr);
  ASSERT_TRUE(ended);
  EXPECT_EQ(renames, (QStringList{m.Target.File("song.mp3"), m.Target.File("song(1).mp3")}));
  EXPECT_EQ(m.Completed, 1);
  EXPECT_EQ(job->DownloadState, mldsDownloadDone);
  EXPECT_EQ(job->TargetPath(), m.Target.File("song(1).mp3"));
  EXPECT_EQ(ZydTest::ReadAll(m.Target.File("song.mp3")), "appeared");
  EXPECT_EQ(Sha256(ZydTest::ReadAll(m.Target.File("song(1).mp3"))), Sha256(m.Content));
  EXPECT_FALSE(QFile::exists(m.Target.File("song.mp3.down")));
  EXPECT_FALSE(QFile::exists(m.Target.File("song.mp3.cfg")));
}

// A job restored from the job list whose finished file exists is complete at Start.
TEST(DownloadJob, ARestoredJobWhoseFileExistsCompletesWithoutARequest) {
  ZydTest::Watchdog watchdog(30s);
  TMirrors m(1, 1000);
  TUltraMultiDownloadItem *job = m.Man.AddNewItem();
  job->AddUrl(m.Servers[0]->Url(QStringLiteral("/song.mp3")));
  job->SetTargetPath(m.Target.File("song.mp3"));
  ASSERT_TRUE(m.Run(job));
  ASSERT_EQ(m.Completed, 1);
  ZydTest::WriteAll(m.Target.File("song.mp3"), "mine");
  ASSERT_TRUE(m.Man.SaveToFile(m.Target.File("jobs.dat")));
  for (const auto &server : m.Servers)
    server->ClearLog();

  TUltraMultiDownloadMan again;
  int completed = 0;
  again.OnItemDownloadComplete = [&](auto *, auto *) { ++completed; };
  ASSERT_TRUE(again.LoadFromFile(m.Target.File("jobs.dat")));
  TUltraMultiDownloadItem *restored = again.ItemList()->GetItem(0);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->TargetPath(), m.Target.File("song.mp3"));
  restored->Start();
  ASSERT_TRUE(SpinUntil([&] { return completed == 1; }, 10000));
  EXPECT_EQ(restored->DownloadState, mldsDownloadDone);
  EXPECT_EQ(m.Requests(), 0);
  EXPECT_EQ(ZydTest::ReadAll(m.Target.File("song.mp3")), "mine");
}

// Names given to new jobs, web titles as they come: each is a valid name inside the
// folder, never a path out of it, short enough for every file the job makes, never an
// existing file. What the user finds: the downloaded bytes under the expected name.
TEST(DownloadJob, NamesFromWebTitles) {
  ZydTest::Watchdog watchdog(120s);
  const QString longTitle = QString(100, QChar(0x4E2D)) + QStringLiteral(".mp3"); // 304 bytes
  const struct {
    const char *why;
    QString title;
    QString expected; // the final file's name; empty: the job fails and writes nothing
  } cases[] = {
      {"a path in a title stays a name", QStringLiteral("../../x"), QStringLiteral(".. .. x")},
      {"a newline becomes a blank", QStringLiteral("a\nb.mp3"), QStringLiteral("a b.mp3")},
      {"300 bytes of UTF-8 are shortened before the extension", longTitle,
       QString(75, QChar(0x4E2D)) + QStringLiteral(".mp3")},
      {"253 bytes are shortened too", QString(249, u'a') + QStringLiteral(".mp3"),
       QString(225, u'a') + QStringLiteral(".mp3")},
      {"a taken name gives the next free one", QStringLiteral("taken.mp3"),
       QStringLiteral("taken(1).mp3")},
      {"an empty name fails", QString(), QString()},
      {"dots only fail", QStringLiteral(" .. "), QString()},
      {"a name that shows nothing fails", QString::fromUtf16(u"\u200b\u200b\u200b.mp3"),
       QString()},
      {"a direction override goes, a mark stays",
       QString::fromUtf16(u"\u202eevil\u202c\u05e9!\u200f.mp3"),
       QString::fromUtf16(u"evil\u05e9!\u200f.mp3")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    TMirrors m(1, 5000);
    ZydTest::WriteAll(m.Target.File("taken.mp3"), "older");
    TUltraMultiDownloadItem *job = m.Man.AddNewItem();
    job->AddUrl(m.Servers[0]->Url(QStringLiteral("/song.mp3")));
    job->SetTargetPath(m.Target.Path(), c.title);
    ASSERT_TRUE(m.Run(job));
    QStringList files = QDir(m.Target.Path()).entryList(QDir::Files | QDir::Hidden);
    files.removeOne(QStringLiteral("taken.mp3"));
    EXPECT_EQ(ZydTest::ReadAll(m.Target.File("taken.mp3")), "older");
    if (c.expected.isEmpty()) {
      EXPECT_EQ(m.Failed, 1);
      EXPECT_TRUE(files.isEmpty()) << files.join(u',').toStdString();
      continue;
    }
    EXPECT_EQ(m.Completed, 1);
    EXPECT_EQ(files, QStringList{c.expected});
    EXPECT_LE(c.expected.toUtf8().size() + 26, 255);
    EXPECT_EQ(ZydTest::ReadAll(QDir(m.Target.Path()).filePath(c.expected)), m.Content);
  }
}

// Mirror A serves the 1 MiB file slowly, mirror B another file of 2.5 MiB at the same path.
// B's answers tell another size: none of its bytes is written, and A finishes the file
// (left as it was, B's range came from B and A then followed B's address).
TEST(DownloadJob, AMirrorOfAnotherFileIsNeverMixedIn) {
  ZydTest::Watchdog watchdog(60s);
  TQuickRetries quick;
  TempDir servedA, servedB, target;
  const QByteArray a = RandomBytes(1 << 20), b = RandomBytes(5 << 19);
  ZydTest::WriteAll(servedA.File("song.mp3"), a);
  ZydTest::WriteAll(servedB.File("song.mp3"), b);
  RegisterOnlineClasses();
  HttpTestServer::Options slow;
  slow.Root = servedA.Path();
  slow.RateLimit = 1 << 20;
  HttpTestServer serverA(slow);
  HttpTestServer::Options other;
  other.Address = QStringLiteral("127.0.0.2");
  other.Root = servedB.Path();
  other.LatencyMs = 300; // A's size answer comes first
  HttpTestServer serverB(other);
  TUltraMultiDownloadMan man;
  int completed = 0, failed = 0;
  man.OnItemDownloadComplete = [&](auto *, auto *) { ++completed; };
  man.OnItemDownloadFailed = [&](auto *, auto *) { ++failed; };
  TUltraMultiDownloadItem *job = man.AddNewItem();
  job->AddUrl(serverA.Url(QStringLiteral("/song.mp3")));
  job->AddUrl(serverB.Url(QStringLiteral("/song.mp3")));
  job->SetTargetPath(target.File("song.mp3"));
  job->Start();
  ASSERT_TRUE(SpinUntil([&] { return completed + failed > 0; }, 30000));
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(job->TargetFileSize, a.size());
  EXPECT_EQ(Sha256(ZydTest::ReadAll(target.File("song.mp3"))), Sha256(a));
}

// A host is its name and its port; a job fails for want of a size only once every mirror
// was asked, also one skipped for sharing a host with one of its batch.
TEST(DownloadJob, EveryMirrorIsAskedForTheSize) {
  ZydTest::Watchdog watchdog(60s);
  TMirrors m(1, 100000);
  HttpTestServer::Options options;
  options.Root = m.Served.Path();
  HttpTestServer second(options); // 127.0.0.1 too, another port
  const struct {
    const char *why;
    QString missing, good;
  } cases[] = {
      {"same address, other port", m.Servers[0]->Url(QStringLiteral("/missing.bin")),
       second.Url(QStringLiteral("/song.mp3"))},
      {"same address and port", m.Servers[0]->Url(QStringLiteral("/missing.bin")),
       m.Servers[0]->Url(QStringLiteral("/song.mp3"))},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    const int completed = m.Completed;
    TUltraMultiDownloadItem *job = m.Man.AddNewItem();
    job->AddUrl(c.missing);
    job->AddUrl(c.good);
    job->SetTargetPath(m.Target.File(QStringLiteral("%1.mp3").arg(completed)));
    ASSERT_TRUE(m.Run(job));
    EXPECT_EQ(m.Completed, completed + 1);
    EXPECT_EQ(Sha256(ZydTest::ReadAll(job->TargetPath())), Sha256(m.Content));
  }
}

// Retries: a source that cuts every answer but gets further each time is not spent by its
// cuts; sources that all answer a range with the whole file give it to one connection from
// byte 0, which the job's trace tells; a source that cuts that at the same place each time
// fails the job once its retries are spent.
TEST(DownloadJob, CutAnswersThatAdvanceAndSourcesWithoutRanges) {
  ZydTest::Watchdog watchdog(60s);
  TQuickRetries quick;
  {
    TMirrors m(1, 40000);
    m.Servers[0]->SetFault("/song.mp3", HttpFault::DropAfterBytes, 3000);
    TUltraMultiDownloadItem *job = m.NewJob();
    ASSERT_TRUE(m.Run(job));
    EXPECT_EQ(m.Completed, 1);
    EXPECT_EQ(Sha256(ZydTest::ReadAll(m.Target.File("song.mp3"))), Sha256(m.Content));
  }
  {
    ZydTest::TraceRecorder trace;
    TMirrors m(2, 300000);
    for (const auto &server : m.Servers)
      server->SetFault("/song.mp3", HttpFault::IgnoreRange);
    TUltraMultiDownloadItem *job = m.NewJob();
    ASSERT_TRUE(m.Run(job));
    EXPECT_EQ(m.Completed, 1);
    EXPECT_EQ(Sha256(ZydTest::ReadAll(m.Target.File("song.mp3"))), Sha256(m.Content));
    EXPECT_TRUE(trace.Saw(QStringLiteral("one connection fetches it from byte 0")));
  }
  {
    // Each retry from byte 0 gets the same bytes again before the source stalls: no
    // progress, so the retries run out.
    TUltraDownloadFileItem::SetStallLimitForTesting(300);
    TMirrors m(2, 40000);
    for (const auto &server : m.Servers)
      server->SetFault("/song.mp3", HttpFault::IgnoreRangeStallAfterBytes, 3000);
    TUltraMultiDownloadItem *job = m.NewJob();
    const bool ended = m.Run(job);
    TUltraDownloadFileItem::SetStallLimitForTesting(0);
    ASSERT_TRUE(ended);
    EXPECT_EQ(m.Failed, 1);
    EXPECT_EQ(m.Completed, 0);
  }
}

// What a source that refuses answers: a refusal asking again does not change (404, 410, a
// 403 to the GET; a HEAD alone may be forbidden where the GET is not) ends the source at
// once, also when the job lists it twice, as the program does for a link; the job fails
// naming the answer. Any other refusal (500) is asked again as often as the retry count
// says, the data requests after the first with a pause between them that grows: the
// server's clock shows each gap at least that pause (a coarse timer may end 5 % early).
TEST(DownloadJob, ARefusalForGoodEndsItsSourceOthersWaitBetweenTries) {
  ZydTest::Watchdog watchdog(120s);
  static constexpr int delay = 320;
  TUltraMultiDownloadUrlItem::SetRetryDelayForTesting(delay);
  const auto pause = [](int tries) { return std::min(delay, delay / 16 << std::min(tries, 4)); };
  static constexpr int retries = 10;
  const QList<QByteArray> spent = [] {
    QList<QByteArray> asked{"HEAD"};
    while (asked.size() < retries)
      asked << "GET";
    return asked;
  }();
  const struct {
    const char *why;
    int head, get; // the statuses of the answers (200 to HEAD: the file's length)
    int mirrors;
    QList<QByteArray> asked; // of the whole job
  } cases[] = {
      {"404", 404, 404, 2, {"HEAD"}},
      {"410", 410, 410, 2, {"HEAD"}},
      {"403", 403, 403, 2, {"HEAD", "GET"}},
      {"404 to the GET alone", 200, 404, 1, {"HEAD", "GET"}},
      {"500", 500, 500, 2, spent + spent},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    TMirrors m(1, 1000);
    using Clock = std::chrono::steady_clock;
    auto times = std::make_shared<std::vector<Clock::time_point>>();
    auto mutex = std::make_shared<std::mutex>();
    m.Servers[0]->Handle("/song.mp3", [=, content = m.Content](const ZydTest::HttpLogEntry &request) {
      {
        std::lock_guard lock(*mutex);
        times->push_back(Clock::now());
      }
      ZydTest::HttpReply reply;
      reply.Status = request.Method == "HEAD" ? c.head : c.get;
      if (reply.Status == 200)
        reply.Body = content;
      return reply;
    });
    m.Man.MaxRetryCount = retries;
    TUltraMultiDownloadItem *job = m.Man.AddNewItem();
    for (int i = 0; i < c.mirrors; ++i)
      job->AddUrl(m.Servers[0]->Url(QStringLiteral("/song.mp3")));
    job->SetTargetPath(m.Target.File("song.mp3"));
    ASSERT_TRUE(m.Run(job, 60000));
    EXPECT_EQ(m.Failed, 1);
    EXPECT_EQ(job->FailReason, TUltraDownloadFailure::ServerAnswer);
    EXPECT_EQ(job->FailStatus, c.get);
    QList<QByteArray> asked;
    for (const auto &entry : m.Servers[0]->Log())
      asked << entry.Method;
    EXPECT_EQ(asked, c.asked);
    std::lock_guard lock(*mutex);
    ASSERT_EQ(times->size(), size_t(c.asked.size()));
    for (size_t i = 1; i < times->size(); ++i) {
      const int tries = int(i % size_t(retries)); // each mirror's requests: HEAD, GET, ...
      if (tries < 2)
        continue; // the GET after the HEAD goes at once
      const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>((*times)[i] - (*times)[i - 1]);
      EXPECT_GE(gap.count(), pause(tries) - pause(tries) / 20) << "request " << i;
    }
  }
  TUltraMultiDownloadUrlItem::SetRetryDelayForTesting(0);
}

// A source that answers its size and then 503 to every data request: the tries it spends
// hold across the slow restarts (two, each while a failed request waits out its pause), so
// the job fails after as many data requests as the retry count allows, not that many after
// each restart.
TEST(DownloadJob, TheCountOfTriesHoldsAcrossSlowRestarts) {
  ZydTest::Watchdog watchdog(120s);
  qint64 now = 1000000;
  SetUltraTickSourceForTesting([&] { return now; });
  // The pauses the restarts cut short last an hour; the later ones a few milliseconds.
  TUltraMultiDownloadUrlItem::SetRetryDelayForTesting(3600000);
  const auto reset = qScopeGuard([] {
    TUltraMultiDownloadUrlItem::SetRetryDelayForTesting(0);
    ResetUltraClockForTesting();
  });
  static constexpr int retries = 5;
  TMirrors m(1, 1000);
  m.Servers[0]->Handle("/song.mp3", [content = m.Content](const ZydTest::HttpLogEntry &request) {
    ZydTest::HttpReply reply;
    reply.Status = request.Method == "HEAD" ? 200 : 503;
    if (reply.Status == 200)
      reply.Body = content;
    return reply;
  });
  m.Man.MaxRetryCount = retries;
  TUltraMultiDownloadItem *job = m.NewJob();
  job->SetOptimizeIntervalForTesting(5);
  const auto mirror = [&] { return static_cast<TUltraMultiDownloadUrlItem *>(job->Urls()->Items(0)); };
  job->Start();
  for (int restart = 1; restart <= 2; ++restart) {
    // The request before the restart failed and waits out its pause (the restart before
    // has sent it: a pause of before is stopped).
    ASSERT_TRUE(SpinUntil([&] { return m.Ranges(0).size() == restart && mirror()->RetryPending(); }))
        << restart << " " << m.Ranges(0).size();
    if (restart == 2)
      TUltraMultiDownloadUrlItem::SetRetryDelayForTesting(16);
    now += 11000; // no byte came in the clock's ten seconds: the job is slow
    ASSERT_TRUE(SpinUntil([&] { return job->OptimizeCount == restart; }))
        << restart << " " << job->OptimizeCount << " " << job->DownloadState;
  }
  ASSERT_TRUE(SpinUntil([&] { return m.Failed == 1; }, 60000));
  EXPECT_EQ(job->FailReason, TUltraDownloadFailure::ServerAnswer);
  EXPECT_EQ(job->FailStatus, 503);
  QList<QByteArray> asked;
  for (const auto &entry : m.Servers[0]->Log())
    asked << entry.Method;
  EXPECT_EQ(asked, QList<QByteArray>({"HEAD"}) + QList<QByteArray>(retries, "GET"));
}

// Two sources on one host, as the program lists each link twice: the first refuses for good
// (403 to the size probe's HEAD and its GET). The size comes from the second, and the plan's
// ranges all go to it: the refused source is asked nothing more, and the file is whole.
TEST(DownloadJob, ASourceThatRefusedForGoodGetsNoRangeOfThePlan) {
  ZydTest::Watchdog watchdog(60s);
  TMirrors m(1, 300000);
  m.Servers[0]->Handle("/refused.mp3", [](const ZydTest::HttpLogEntry &) {
    ZydTest::HttpReply reply;
    reply.Status = 403;
    return reply;
  });
  TUltraMultiDownloadItem *job = m.Man.AddNewItem();
  for (const char *path : {"/refused.mp3", "/refused.mp3", "/song.mp3", "/song.mp3"})
    job->AddUrl(m.Servers[0]->Url(QString::fromLatin1(path)));
  job->SetTargetPath(m.Target.File("song.mp3"));
  ASSERT_TRUE(m.Run(job));
  EXPECT_EQ(m.Completed, 1);
  QList<QByteArray> refused;
  for (const auto &entry : m.Servers[0]->Log())
    if (entry.Target == "/refused.mp3")
      refused << entry.Method + ' ' + entry.Range;
  EXPECT_EQ(refused, QList<QByteArray>({"HEAD ", "GET "}));
  EXPECT_EQ(Sha256(ZydTest::ReadAll(m.Target.File("song.mp3"))), Sha256(m.Content));
}

// A sync that fails: the record is not taken as saved, the finish fails the job, and the
// partial file stays for a later start.
TEST(DownloadJob, AFailedSyncFailsTheFinish) {
  ZydTest::Watchdog watchdog(60s);
  TMirrors m(1, 200000);
  TUltraMultiDownloadItem *job = m.NewJob();
  TUltraDownloadWriter::SetSyncFailureForTesting(true);
  const bool ended = m.Run(job);
  TUltraDownloadWriter::SetSyncFailureForTesting(false);
  ASSERT_TRUE(ended);
  EXPECT_EQ(m.Failed, 1);
  EXPECT_FALSE(QFile::exists(m.Target.File("song.mp3")));
  EXPECT_TRUE(QFile::exists(m.Target.File("song.mp3.down")));
  ASSERT_TRUE(m.Run(job));
  EXPECT_EQ(m.Completed, 1);
  EXPECT_EQ(Sha256(ZydTest::ReadAll(m.Target.File("song.mp3"))), Sha256(m.Content));
}

// The job keeps its size; a mirror that serves a file of another size serves another
// file, so nothing of it is written and the job fails.
TEST(DownloadJob, ASizeSetBeforeTheAnswerIsKept) {
  ZydTest::Watchdog watchdog(30s);
  TMirrors m(1, 100000);
  TUltraMultiDownloadItem *job = m.NewJob();
  job->SetTargetFileSize(60000);
  ASSERT_TRUE(m.Run(job));
  EXPECT_EQ(m.Failed, 1);
  EXPECT_EQ(job->TargetFileSize, 60000);
  EXPECT_FALSE(QFile::exists(m.Target.File("song.mp3")));
}

TEST(DownloadJob, TargetPathsFromOutsideAndAPlantedLink) {
  RegisterOnlineClasses();
  TempDir folder;
  for (const QString &bad : {QStringLiteral("/x/../y.mp3"), QString(), QStringLiteral("/x/"),
                             QStringLiteral("/x/./y.mp3")}) {
    TUltraMultiDownloadMan man;
    TUltraMultiDownloadItem *job = man.AddNewItem();
    job->AddUrl(QStringLiteral("http://127.0.0.1:1/a"));
    bool failed = false;
    man.OnItemDownloadFailed = [&](auto *, auto *) { failed = true; };
    job->SetTargetPath(bad);
    EXPECT_TRUE(job->TargetPath().isEmpty()) << bad.toStdString();
    job->Start();
    EXPECT_TRUE(SpinUntil([&] { return failed; }));
  }

  ZydTest::Watchdog watchdog(30s);
  TMirrors m(1, 50000);
  ZydTest::WriteAll(m.Target.File("victim"), "keep");
  ASSERT_TRUE(QFile::link(m.Target.File("victim"), m.Target.File("song.mp3.down")));
  TUltraMultiDownloadItem *job = m.NewJob();
  ASSERT_TRUE(m.Run(job));
  EXPECT_EQ(ZydTest::ReadAll(m.Target.File("victim")), "keep");
  EXPECT_EQ(Sha256(ZydTest::ReadAll(job->TargetPath())), Sha256(m.Content));
}

// A path of the records that names a folder (a user made one of that name since): the
// folder is never the finished file. The job downloads beside it under the next free name
// and leaves the folder alone.
TEST(DownloadJob, AnExistingFolderIsNeverTheFinishedFile) {
  ZydTest::Watchdog watchdog(30s);
  TMirrors m(1, 50000);
  ASSERT_TRUE(QDir().mkpath(m.Target.File("song.mp3")));
  ZydTest::WriteAll(m.Target.File("song.mp3/inside.txt"), "keep");
  TUltraMultiDownloadItem *job = m.NewJob();
  ASSERT_TRUE(m.Run(job));
  EXPECT_EQ(m.Completed, 1);
  EXPECT_EQ(job->TargetPath(), m.Target.File("song(1).mp3"));
  EXPECT_EQ(Sha256(ZydTest::ReadAll(m.Target.File("song(1).mp3"))), Sha256(m.Content));
  EXPECT_EQ(QDir(m.Target.File("song.mp3")).entryList(QDir::Files), QStringList{"inside.txt"});
}

TEST(DownloadJob, TheSlowMirrorMovesToTheFastOnesAddress) {
  ZydTest::Watchdog watchdog(60s);
  TMirrors m(0, 400000);
  HttpTestServer::Options slow, fast;
  slow.Address = QStringLiteral("127.0.0.1");
  fast.Address = QStringLiteral("127.0.0.2");
  slow.Root = fast.Root = m.Served.Path();
  slow.RateLimit = 20000;
  m.Servers.push_back(std::make_unique<HttpTestServer>(slow));
  m.Servers.push_back(std::make_unique<HttpTestServer>(fast));
  TUltraMultiDownloadItem *job = m.NewJob();
  ASSERT_TRUE(m.Run(job));
  EXPECT_EQ(m.Completed, 1);
  EXPECT_EQ(Sha256(ZydTest::ReadAll(m.Target.File("song.mp3"))), Sha256(m.Content));
  // The fast mirror was asked for the rest of the slow one's half, from where it stood
  // (no Range header when the slow one had nothing yet: a request at offset 0).
  const QList<QByteArray> ranges = m.Ranges(1);
  ASSERT_GE(ranges.size(), 2);
  EXPECT_EQ(ranges[0], "bytes=200000-399999");
  EXPECT_TRUE(ranges[1].isEmpty() || ranges[1].endsWith("-199999")) << ranges[1].toStdString();
  ASSERT_GE(job->Urls()->Count(), 1);
  EXPECT_EQ(static_cast<TUltraMultiDownloadUrlItem *>(job->Urls()->Items(0))->Url,
            m.Servers[1]->Url(QStringLiteral("/song.mp3")));
}

TEST(DownloadJob, ASlowJobRestartsTwiceThenSaysSo) {
  ZydTest::Watchdog watchdog(60s);
  qint64 now = 1000000;
  SetUltraTickSourceForTesting([&] { return now; });
  TMirrors m(1, 2000000, 20000);
  TUltraMultiDownloadItem *job = m.NewJob();
  job->SetOptimizeIntervalForTesting(5);
  int slowly = 0;
  job->OnNotifyDownloadSlowly = [&](TUltraMultiDownloadItem *) { ++slowly; };
  QList<TUltraMultiDownloadState> states;
  m.Man.OnItemDownloadStateChanged = [&](auto *, auto *, TUltraMultiDownloadState state) {
    states.append(state);
  };
  job->Start();
  ASSERT_TRUE(SpinUntil([&] { return job->DownloadState == mldsDownloading; }));
  for (int round = 1; round <= 3; ++round) {
    now += 11000; // far fewer than 10,240 bytes a second of the clock arrive
    const int restarts = qMin(round, 2), notices = qMax(round - 2, 0);
    ASSERT_TRUE(SpinUntil([&] {
      return job->OptimizeCount == restarts && slowly == notices &&
             states.count(mldsDownloadBreak) == restarts && job->DownloadState == mldsDownloading;
    })) << round
        << " " << job->OptimizeCount << " " << slowly << " " << job->DownloadState;
  }
  ResetUltraClockForTesting();
  EXPECT_EQ(slowly, 1);
  EXPECT_EQ(job->OptimizeCount, 2);
  // Each restart: paused with the record written, then asked again and resumed.
  EXPECT_EQ(states.count(mldsDownloadBreak), 2);
  EXPECT_TRUE(QFile::exists(m.Target.File("song.mp3.cfg")));
  job->Stop();
}

// A copy (as the download records keep one) has the job's figures, mirrors, slices and P2P
// task reference; the list finds a job by that reference, and never by an empty one.
TEST(DownloadJob, ACopyKeepsTheP2PTaskThatFindsTheJob) {
  RegisterOnlineClasses();
  TempDir folder;
  TUltraMultiDownloadMan man;
  TVynP2PTaskReference tasks[2];
  TUltraMultiDownloadItem *jobs[3];
  for (TUltraMultiDownloadItem *&job : jobs)
    job = man.AddNewItem();
  jobs[1]->P2PTask = &tasks[0];
  jobs[1]->P2PRecord = 42;
  jobs[1]->Title = QStringLiteral("Shared");
  jobs[1]->SetSourceItemType(dsitP2P);
  jobs[1]->MaxOptimizeCount = 7;
  jobs[1]->AddUrl(QStringLiteral("http://127.0.0.1:1/a.mp3"));
  jobs[1]->SetTargetPath(folder.File("a.mp3"));
  jobs[1]->SetTargetFileSize(5LL << 30);
  jobs[1]->DownSliceItems()->AddRange(0, 1000, 5LL << 30);

  const TUltraMultiDownloadItem *list = man.ItemList();
  EXPECT_EQ(list->IndexOfP2PTask(&tasks[0]), 1);
  EXPECT_EQ(list->IndexOfP2PTask(&tasks[1]), -1);
  EXPECT_EQ(list->IndexOfP2PTask(nullptr), -1);

  TUltraMultiDownloadItem copy;
  copy.Assign(*jobs[1]);
  EXPECT_EQ(copy.P2PTask, &tasks[0]);
  EXPECT_EQ(copy.P2PRecord, 42u);
  EXPECT_EQ(copy.Title, "Shared");
  EXPECT_EQ(copy.SourceItemType(), dsitP2P);
  EXPECT_EQ(copy.MaxOptimizeCount, 7);
  EXPECT_EQ(copy.TargetPath(), folder.File("a.mp3.down"));
  EXPECT_EQ(copy.TargetFileSize, 5LL << 30);
  ASSERT_EQ(copy.Urls()->Count(), 1);
  EXPECT_EQ(static_cast<TUltraMultiDownloadUrlItem *>(copy.Urls()->Items(0))->Url,
            "http://127.0.0.1:1/a.mp3");
  EXPECT_EQ(copy.DownloadedSize, 1000);
}

// Two mirrors on one URL, whose first request for the second half stalls until it fails:
// with no spare URL left, the mirror that finished the first half takes the rest.
TEST(DownloadJob, AFailedMirrorWithoutASpareUrlLeavesItsRestToAFinishedOne) {
  ZydTest::Watchdog watchdog(60s);
  TUltraMultiDownloadUrlItem::SetRetryDelayForTesting(100);
  TUltraDownloadFileItem::SetStallLimitForTesting(500);
  TMirrors m(1, 400000);
  auto stalled = std::make_shared<std::atomic<int>>(0);
  m.Servers[0]->Handle("/song.mp3", [content = m.Content, stalled](const auto &request) {
    ZydTest::HttpReply reply;
    reply.Body = content;
    reply.Ranges = true;
    if (request.Range.startsWith("bytes=200000-") && (*stalled)++ == 0)
      reply.LatencyMs = 5000;
    return reply;
  });
  TUltraMultiDownloadItem *job = m.Man.AddNewItem();
  const QString url = m.Servers[0]->Url(QStringLiteral("/song.mp3"));
  job->AddUrl(url);
  job->AddUrl(url);
  job->SetTargetPath(m.Target.File("song.mp3"));
  job->MaxOptimizeCount = 0; // no slow restart comes to the rescue
  const bool ended = m.Run(job, 15000);
  TUltraMultiDownloadUrlItem::SetRetryDelayForTesting(0);
  TUltraDownloadFileItem::SetStallLimitForTesting(0);
  ASSERT_TRUE(ended);
  EXPECT_EQ(m.Completed, 1);
  EXPECT_EQ(Sha256(ZydTest::ReadAll(m.Target.File("song.mp3"))), Sha256(m.Content));
  EXPECT_EQ(m.Ranges(0).count("bytes=200000-399999"), 2) << "the rest asked again";
}

// A job read back from its record plans only the missing parts; a mirror left out of the
// plan keeps nothing of its old range. A failure message of that mirror from before (as
// one posted just before a restart arrives after it) used to start it where its old
// connection had stopped while its bytes were written at the start of its old range: the
// file completed with wrong bytes. Now the message restarts nothing.
TEST(DownloadJob, AMirrorLeftOutOfAResumedPlanWritesNothingAtItsOldRange) {
  ZydTest::Watchdog watchdog(60s);
  TMirrors m(4, 1000000, 300000);
  TUltraMultiDownloadItem *job = m.NewJob();
  job->PlayDirectly = true; // three small slices and a long last one
  job->Start();
  const auto firstThreeFull = [&] {
    const TUltraDownSliceItem *slices = job->DownSliceItems();
    if (slices->Count() != 4)
      return false;
    for (int i = 0; i < 3; ++i)
      if (slices->GetItem(i)->Downloaded < slices->GetItem(i)->Size)
        return false;
    return true;
  };
  ASSERT_TRUE(SpinUntil(firstThreeFull, 20000));
  job->Stop();
  m.Man.RemoveItem(job);

  TUltraMultiDownloadItem *again = m.Man.AddNewItem();
  again->SetTargetPath(m.Target.File("song.mp3"));
  ASSERT_TRUE(again->DownloadContinued);
  TUltraMultiDownloadUrlItem *stale = nullptr; // a mirror with a part of a range behind it
  for (int i = 1; i < again->Urls()->Count() && !stale; ++i) {
    auto *mirror = static_cast<TUltraMultiDownloadUrlItem *>(again->Urls()->Items(i));
    const TUltraDownloadFileItem *c = mirror->Connection();
    if (c->ReceivedSize > 0 && c->RangeStart + c->ReceivedSize < c->RangeEnd)
      stale = mirror;
  }
  if (!stale)
    GTEST_SKIP() << "the last slice finished before the stop";
  const int before = m.Completed + m.Failed;
  again->Start();
  again->HandleInner(2, stale); // the failure message of before
  ASSERT_TRUE(SpinUntil([&] { return m.Completed + m.Failed > before; }, 30000));
  EXPECT_EQ(m.Completed, 1);
  EXPECT_EQ(Sha256(ZydTest::ReadAll(m.Target.File("song.mp3"))), Sha256(m.Content));
}

// A failure is reported a retry delay after it happened. A report that arrives after its
// mirror was restarted or moved (a slow mirror moved to a fast one's address, a restart of
// the job) used to be judged by the mirror's request of now: a downloading mirror was moved
// to the spare address, and the flags of its old answer were taken for its new address's.
TEST(DownloadJob, AFailureReportOfARequestThatEndedLongAgoChangesNothing) {
  ZydTest::Watchdog watchdog(60s);
  TMirrors m(3, 600000, 200000);
  m.Man.MaxDownloadThreadCount = 2; // the third address is the spare
  TUltraMultiDownloadItem *job = m.NewJob();
  job->Start();
  auto *first = static_cast<TUltraMultiDownloadUrlItem *>(job->Urls()->Items(0));
  ASSERT_TRUE(SpinUntil([&] {
    return job->DownloadState == mldsDownloading && first->Connection()->ReceivedSize > 0;
  }));
  const int before = m.Completed + m.Failed;
  job->HandleInner(2, first); // the report of a failure this request never had
  ASSERT_TRUE(SpinUntil([&] { return m.Completed + m.Failed > before; }, 30000));
  EXPECT_EQ(m.Completed, 1);
  EXPECT_EQ(Sha256(ZydTest::ReadAll(m.Target.File("song.mp3"))), Sha256(m.Content));
  EXPECT_TRUE(m.Ranges(2).isEmpty()) << "the spare address was asked";
}
