// The song files of the local test search site, which the link checks, the filter and the
// downloads of later tests fetch: their size, HEAD, ranges, latency, rate and real audio.

#include "online/TestSearchSite.h"
#include "support/MediaFixtures.h"
#include "support/TransferRecorder.h"
#include "support/Watchdog.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct Fetched {
  Platform::TransferHeader Header;
  QByteArray Body;
  qint64 HeaderMs = 0; // from the start to the header
  qint64 TotalMs = 0;
};

Fetched Fetch(const QString &url, Platform::TransferKind kind = Platform::TransferKind::Data,
              qint64 first = 0, qint64 last = -1) {
  Platform::Transfer transfer;
  ZydTest::TransferRecorder recorder(transfer);
  QElapsedTimer clock;
  Fetched fetched;
  recorder.AfterHeader = [&] { fetched.HeaderMs = clock.elapsed(); };
  Platform::TransferRequest request;
  request.Url = url;
  request.Kind = kind;
  request.RangeStart = first;
  request.RangeEnd = last;
  clock.start();
  transfer.Start(request);
  EXPECT_TRUE(recorder.Wait(20000));
  fetched.TotalMs = clock.elapsed();
  fetched.Header = recorder.Header;
  fetched.Body = recorder.Body;
  return fetched;
}

TEST(TestSearchSite, SongFilesAnswerHeadRangesAndTheirSize) {
  ZydTest::Watchdog watchdog(60s);
  ZydTest::TestSearchSite site;
  const QString url = site.Server().Url("/f/7.mp3");
  for (const qint64 size : {qint64(100 * 1024), qint64(1024 * 1024), qint64(5 * 1024 * 1024)}) {
    SCOPED_TRACE(size);
    const QString sized = url + "?size=" + QString::number(size);
    const Fetched head = Fetch(sized, Platform::TransferKind::Size);
    EXPECT_EQ(head.Header.Status, 200);
    EXPECT_EQ(head.Header.ContentLength, size);
    EXPECT_TRUE(head.Body.isEmpty());
    const Fetched whole = Fetch(sized);
    EXPECT_EQ(whole.Body, ZydTest::TestSearchSite::SongFileBytes(size));
    const Fetched part = Fetch(sized, Platform::TransferKind::Data, 65536, 65536 + 999);
    EXPECT_EQ(part.Header.Status, 206);
    EXPECT_EQ(part.Header.RangeFirst, 65536);
    EXPECT_EQ(part.Header.RangeTotal, size);
    EXPECT_EQ(part.Body, whole.Body.mid(65536, 1000));
  }
  EXPECT_EQ(Fetch(url).Body.size(), 100 * 1024); // no size asked
}

// Lower bounds only: the site waits and paces at least as asked.
TEST(TestSearchSite, SongFilesComeAsLateAndAsSlowAsAsked) {
  ZydTest::Watchdog watchdog(60s);
  ZydTest::TestSearchSite site;
  const Fetched late = Fetch(site.Server().Url("/f/1.wma?latency=400"));
  EXPECT_GE(late.HeaderMs, 400);
  // 200 KiB at 100 KiB/s after a first burst of 16 KiB.
  const Fetched slow = Fetch(site.Server().Url("/f/1.wma?size=204800&rate=102400"));
  EXPECT_EQ(slow.Body.size(), 204800);
  EXPECT_GE(slow.TotalMs, 1500);
}

TEST(TestSearchSite, SongFilesOfRealAudio) {
  if (!ZydTest::FfmpegAvailable())
    GTEST_SKIP() << "ffmpeg is missing";
  ZydTest::Watchdog watchdog(120s);
  ZydTest::TestSearchSite site;
  const Fetched mp3 = Fetch(site.Server().Url("/f/tone.mp3?audio=3"));
  EXPECT_TRUE(mp3.Body.startsWith("ID3")) << mp3.Body.left(8).toHex().constData();
  EXPECT_GT(mp3.Body.size(), 20000);
  const Fetched wma = Fetch(site.Server().Url("/f/tone.wma?audio=3"));
  EXPECT_TRUE(wma.Body.startsWith(QByteArray::fromHex("3026B2758E66CF11")));
  EXPECT_EQ(Fetch(site.Server().Url("/f/tone.xyz?audio=3")).Header.Status, 404);
}

} // namespace

// "many<n>": one result page of n rows, each linking its own song page, which links its own
// song file of a size of its own.
TEST(TestSearchSite, ManyRowsEachLinkTheirOwnSongPageAndFile) {
  ZydTest::Watchdog watchdog(60s);
  ZydTest::TestSearchSite site;
  const QByteArray page = Fetch(site.Server().Url("/search?q=many3")).Body;
  EXPECT_EQ(page.count("<tr class=row>"), 3);
  EXPECT_TRUE(page.contains("<td class=l>song/many3.html</td><td class=t>Song 3</td>"))
      << page.data();
  EXPECT_FALSE(page.contains("many4"));
  EXPECT_TRUE(Fetch(site.Server().Url("/song/many2.html")).Body.contains("href=\"/f/many2.mp3\""));
  EXPECT_EQ(Fetch(site.Server().Url("/f/many2.mp3")).Body,
            ZydTest::TestSearchSite::SongFileBytes(102402));
}
