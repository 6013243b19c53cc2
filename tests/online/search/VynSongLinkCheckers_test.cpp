// The link checker pool against the loopback server: what each mode proves, the time
// limits, redirects, the rotation over the checkers and stopping.

#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongLinkCheckers.h"
#include "support/EventLoop.h"
#include "support/HttpTestServer.h"
#include "support/QtPrinters.h"
#include "support/Watchdog.h"

#include <QThread>
#include <gtest/gtest.h>
#include <map>

using namespace std::chrono_literals;
using ZydTest::HttpReply;

namespace {

class VynSongLinkCheckers : public ::testing::Test {
protected:
  // The message ids must be registered before the receiver compares against them. Only link-good
  // and link-failed messages that carry search data are recorded, in arrival order, and the pool
  // posts them to this receiver.
  VynSongLinkCheckers() {
    centre_.RegisterMessages();
    receiver_.OnMessage = [this](Platform::Message &m) {
      const auto *data = m.Payload.Get<TVynSearchMessageData>();
      if (!data)
        return;
      if (m.Msg == centre_.GetMessageId(osmLinkGood) ||
          m.Msg == centre_.GetMessageId(osmLinkFailed)) {
        Outcomes.push_back({data->Record, m.Msg == centre_.GetMessageId(osmLinkGood)});
        if (OnOutcome)
          OnOutcome(data->Record);
      }
    };
    pool.ReceiveWnd = receiver_.Id();
  }
  ~VynSongLinkCheckers() override {
    // The clock is reset here as well, so a test that fails before its own reset does not leave a
    // fake tick source behind.
    ResetUltraClockForTesting();
    // Every tested record got exactly one outcome.
    std::map<TVynOnlineSongLinkDataItem *, int> counts;
    for (const auto &[record, ok] : Outcomes)
      EXPECT_EQ(++counts[record], 1);
  }

  // Serves Size bytes (status Status) at Path, after DelayMs.
  void Serve(const QByteArray &path, qint64 size, int status = 200, int delayMs = 0) {
    // The handler captures by value because it runs after Serve returns. Any delay is applied
    // before the reply is built.
    server.Handle(path, [=](const ZydTest::HttpLogEntry &) {
      if (delayMs)
        QThread::msleep(delayMs);
      HttpReply reply;
      reply.Status = status;
      reply.Body = QByteArray(size, 'x');
      return reply;
    });
  }

  TVynOnlineSongLinkDataItem *Record(const QString &url) {
    // The record is owned by records_, so the raw pointer returned stays valid for the whole
    // fixture.
    auto record = records_.CreateItem();
    record->AddUrl(url, QString(), 0, 0);
    TVynOnlineSongLinkDataItem *raw = record.get();
    records_.AddItem(record);
    return raw;
  }

  // Checks one record and waits for its outcome.
  TVynOnlineSongLinkDataItem *Check(const QString &url) {
    TVynOnlineSongLinkDataItem *record = Record(url);
    // The size taken before the check makes the wait look for this record's new outcome, not an
    // earlier one.
    const size_t before = Outcomes.size();
    pool.StartAll();
    pool.AddItem(record);
    // SpinUntil processes events while it waits, for up to 10,000 ms.
    EXPECT_TRUE(ZydTest::SpinUntil([&] { return Outcomes.size() > before; }, 10000))
        << url.toStdString();
    return record;
  }

  // This returns the first outcome recorded for the record, or false if it has none yet.
  bool Succeeded(const TVynOnlineSongLinkDataItem *record) const {
    for (const auto &[r, ok] : Outcomes)
      if (r == record)
        return ok;
    return false;
  }

  ZydTest::Watchdog watchdog_{60s};
  ZydTest::HttpTestServer server;
  TVynOnlineSongLinkCheckers pool;
  std::vector<std::pair<TVynOnlineSongLinkDataItem *, bool>> Outcomes;
  std::function<void(TVynOnlineSongLinkDataItem *)> OnOutcome;

private:
  TVynOnlineSearchMsgCenter centre_;
  Platform::MessageTarget receiver_;
  TVynOnlineSongLinkDataItem records_;
};

TEST_F(VynSongLinkCheckers, ConnectModeWantsALargeEnoughFileWithinTheLimit) {
  pool.SetCheckMode(slcmConnect);
  pool.ConnectCountDownTickCount = 300;
  struct Case {
    const char *path;
    qint64 size;
    int status;
    int delayMs;
    bool ok;
  } cases[] = {
      {"/exact.mp3", 102400, 200, 0, false},
      {"/larger.mp3", 102401, 200, 0, true},
      {"/missing.mp3", 200000, 404, 0, false},
      {"/slow.mp3", 200000, 200, 600, false},
  };
  for (const Case &c : cases) {
    Serve(c.path, c.size, c.status, c.delayMs);
    TVynOnlineSongLinkDataItem *record = Check(server.Url(c.path));
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Succeeded(record), c.ok);
    EXPECT_EQ(record->ConnectState, c.ok ? lcsSuccess : lcsFailed);
    EXPECT_EQ(record->SongFileSize, c.ok ? c.size : 0);
    if (!c.ok) {
      EXPECT_EQ(record->ConnectSpeed, 0);
    }
  }
  // Connect mode asks for the file with HEAD.
  EXPECT_EQ(server.Log().front().Method, "HEAD");
}

TEST_F(VynSongLinkCheckers, ConnectModeFollowsFiveRedirectsAndKeepsTheFinalUrl) {
  pool.SetCheckMode(slcmConnect);
  Serve("/song.mp3", 200000);
  server.Redirect("/a", 301, server.Url("/b").toUtf8());
  server.Redirect("/b", 302, "/song.mp3");
  // /a redirects to an absolute /b, which redirects to the relative /song.mp3. Success rewrites
  // the record's link to the final URL.
  TVynOnlineSongLinkDataItem *record = Check(server.Url("/a"));
  EXPECT_TRUE(Succeeded(record));
  EXPECT_EQ(record->SongFileSize, 200000);
  EXPECT_EQ(record->SongUrls()->GetItem(0)->Url, server.Url("/song.mp3"));

  for (int i = 1; i <= 6; ++i)
    server.Redirect(QByteArray("/hop") + QByteArray::number(i), 307,
                    i == 6 ? "/song.mp3" : QByteArray("/hop") + QByteArray::number(i + 1));
  // /hop1 to /hop6 and then the file is six redirects, one more than connect mode follows.
  record = Check(server.Url("/hop1"));
  EXPECT_FALSE(Succeeded(record));
  EXPECT_EQ(record->ConnectState, lcsFailed);
}

TEST_F(VynSongLinkCheckers, DownloadModeTimesTheFirst64KiBFromTheHeaderEnd) {
  pool.SetCheckMode(slcmDownload);
  Serve("/song.mp3", 65536);
  // Each read of the clock is 2,000 ms after the one before: the request, the header end, the
  // measure.
  SetUltraTickSourceForTesting([t = qint64(0)]() mutable { return t += 2000; });
  TVynOnlineSongLinkDataItem *record = Check(server.Url("/song.mp3"));
  ResetUltraClockForTesting();
  ASSERT_TRUE(Succeeded(record));
  EXPECT_EQ(record->ConnectState, lcsSuccess);
  // With reads at 2000 (request), 4000 (header end) and 6000 (measure), ConnectSpeed is 4000 −
  // 2000 = 2000. DownloadSpeed is 65,536 bytes over 6000 − 4000 = 2000 ms, which is 32,768 per
  // second.
  EXPECT_EQ(record->ConnectSpeed, 2000);
  EXPECT_EQ(record->SongFileSize, 65536);
  EXPECT_EQ(record->DownloadSpeed, 32768.0f);
  EXPECT_EQ(record->SongUrls()->GetItem(0)->ConnectSpeed, 2000);
}

TEST_F(VynSongLinkCheckers, DownloadModeFailsErrorPagesAndShortFiles) {
  pool.SetCheckMode(slcmDownload);
  pool.DownloadCountDownTickCount = 100;
  // An error status fails even with a full body. 65,535 bytes is one short of the 64 KiB the mode
  // reads, so that case fails too.
  Serve("/missing.mp3", 100 * 1024, 404);
  Serve("/short.mp3", 65535);
  for (const char *path : {"/missing.mp3", "/short.mp3"}) {
    TVynOnlineSongLinkDataItem *record = Check(server.Url(path));
    SCOPED_TRACE(path);
    EXPECT_FALSE(Succeeded(record));
    EXPECT_EQ(record->ConnectState, lcsFailed);
    EXPECT_EQ(record->SongFileSize, 0);
    EXPECT_EQ(record->ConnectSpeed, 0);
  }
}

TEST_F(VynSongLinkCheckers, DownloadModeFollowsFiveRedirects) {
  pool.SetCheckMode(slcmDownload);
  pool.DownloadCountDownTickCount = 100;
  Serve("/song.mp3", 100000);
  for (int i = 1; i <= 6; ++i)
    server.Redirect(QByteArray("/hop") + QByteArray::number(i), 302,
                    i == 6 ? "/song.mp3" : QByteArray("/hop") + QByteArray::number(i + 1));
  // From /hop2 the chain to the file takes five redirects, which is accepted, and success keeps
  // the final URL.
  TVynOnlineSongLinkDataItem *record = Check(server.Url("/hop2")); // five hops
  EXPECT_TRUE(Succeeded(record));
  EXPECT_EQ(record->ConnectState, lcsSuccess);
  EXPECT_EQ(record->SongUrls()->GetItem(0)->Url, server.Url("/song.mp3"));

  record = Check(server.Url("/hop1")); // six hops
  EXPECT_FALSE(Succeeded(record));
  EXPECT_EQ(record->ConnectState, lcsFailed);
  EXPECT_EQ(record->SongFileSize, 0);
  // A failure leaves the record's link at its original URL.
  EXPECT_EQ(record->SongUrls()->GetItem(0)->Url, server.Url("/hop1"));
  int fileRequests = 0;
  for (const ZydTest::HttpLogEntry &entry : server.Log())
    fileRequests += entry.Target == "/song.mp3";
  EXPECT_EQ(fileRequests, 1); // the sixth hop was never taken
}

TEST_F(VynSongLinkCheckers, RecordsAreDealtOutInRotation) {
  pool.SetCheckMode(slcmDownload);
  // The pool starts with 10 active checkers in download mode.
  EXPECT_EQ(pool.ActiveCount(), 10);
  Serve("/song.mp3", 100000);
  Serve("/eleventh.mp3", 100000);
  pool.StartAll();
  std::vector<TVynOnlineSongLinkDataItem *> records;
  bool eleventhAskedBeforeFirstOutcome = true;
  // When the first record's outcome arrives, this checks whether the server had already been asked
  // for the eleventh file.
  OnOutcome = [&](TVynOnlineSongLinkDataItem *record) {
    if (record != records[0])
      return;
    eleventhAskedBeforeFirstOutcome = false;
    for (const ZydTest::HttpLogEntry &entry : server.Log())
      eleventhAskedBeforeFirstOutcome |= entry.Target == "/eleventh.mp3";
  };
  for (int i = 0; i < 11; ++i) {
    records.push_back(Record(server.Url(i == 10 ? "/eleventh.mp3" : "/song.mp3")));
    pool.AddItem(records.back());
  }
  // Records are dealt round-robin, so with 10 checkers the eleventh lands behind the first in
  // checker 0's queue.
  EXPECT_EQ(pool.Checker(0)->QueueCount(), 2);
  EXPECT_EQ(pool.Checker(1)->QueueCount(), 1);
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return Outcomes.size() == 11; }, 10000));
  const auto position = [&](TVynOnlineSongLinkDataItem *r) {
    return std::find_if(Outcomes.begin(), Outcomes.end(), [&](auto &o) { return o.first == r; }) -
           Outcomes.begin();
  };
  // The eleventh waited in the first checker's queue for that checker's outcome.
  EXPECT_GT(position(records[10]), position(records[0]));
  EXPECT_FALSE(eleventhAskedBeforeFirstOutcome);
  // Every record caused exactly one request.
  EXPECT_EQ(server.Log().size(), 11);
  for (const auto &[record, ok] : Outcomes)
    EXPECT_TRUE(ok);

  // The active count is capped at 100 in download mode. Switching to connect mode lowers it to 50
  // and sets the mode on every active checker, down to the last, number 49.
  pool.SetActiveCheckerCount(150);
  EXPECT_EQ(pool.ActiveCount(), 100);
  pool.SetCheckMode(slcmConnect);
  EXPECT_EQ(pool.ActiveCount(), 50);
  EXPECT_EQ(pool.Checker(49)->Mode, slcmConnect);
}

TEST_F(VynSongLinkCheckers, StopAllAbortsABusyRequestWithoutAnOutcome) {
  pool.SetCheckMode(slcmDownload);
  pool.DownloadCountDownTickCount = 100;
  Serve("/stall.mp3", 300000);
  // The server sends its header and then stalls, so the request stays busy until it is aborted.
  server.SetFault("/stall.mp3", ZydTest::HttpFault::StallAfterHeader);
  TVynOnlineSongLinkDataItem *record = Record(server.Url("/stall.mp3"));
  pool.StartAll();
  pool.AddItem(record);
  ASSERT_TRUE(
      ZydTest::SpinUntil([&] { return pool.Checker(0)->Busy() && !server.Log().isEmpty(); }));
  pool.StopAll();
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return !pool.Checker(0)->Busy(); }));
  ZydTest::SpinUntil([] { return false; }, 1500); // a count-down would have failed it by now
  EXPECT_TRUE(Outcomes.empty());
  // The record is left in its connecting state because no outcome was ever reported for it.
  EXPECT_EQ(record->ConnectState, lcsConnecting);
}

// A record with nothing to test fails at once instead of holding up its checker's queue;
// the pool reports itself idle after the last outcome, once.
TEST_F(VynSongLinkCheckers, ALinklessRecordFailsAndTheLastOutcomeLeavesThePoolIdle) {
  pool.SetCheckMode(slcmDownload);
  // A single checker puts both records in one queue, which fixes the outcome order.
  pool.SetActiveCheckerCount(1);
  Serve("/song.mp3", 100000);
  QStringList log;
  OnOutcome = [&](TVynOnlineSongLinkDataItem *record) {
    log << (Succeeded(record) ? "good" : "failed");
  };
  pool.OnIdle = [&] { log << "idle"; };
  pool.StartAll();
  TVynOnlineSongLinkDataItem *linkless = Record(QString());
  pool.AddItem(linkless);
  pool.AddItem(Record(server.Url("/song.mp3")));
  EXPECT_FALSE(pool.Idle());
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return log.contains(u"idle"); }, 10000));
  // The extra 300 ms would catch a second idle report.
  ZydTest::SpinUntil([] { return false; }, 300);
  EXPECT_EQ(log, (QStringList{"failed", "good", "idle"}));
  EXPECT_TRUE(pool.Idle());
  EXPECT_EQ(linkless->ConnectState, lcsFailed);
}

} // namespace
