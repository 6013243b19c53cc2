/*
 * Drives the download writer against a real file descriptor. Writes are queued with a tag, an
 * epoch, an offset and bytes; WaitIdle waits for the queue to drain; Take hands back one result
 * per write or flush in queue order and empties the list. A failed write also fails each later
 * write, so nothing lands beyond a hole, and destroying the writer still performs every queued
 * write.
 */
#include "online/download/UltraDownloadWriter.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"

#include <QFile>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace std::chrono_literals;
using ZydTest::TempDir;

namespace {

// Opens or creates the file read-write for the writer and closes the descriptor when the test
// ends.
struct TOpenFile {
  explicit TOpenFile(const QString &path)
      : Path(path), Fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0644)) {}
  ~TOpenFile() { ::close(Fd); }
  QString Path;
  int Fd;
};

} // namespace

TEST(DownloadWriter, WritesInOrderAndNothingBehindAFailedWrite) {
  ZydTest::Watchdog watchdog(30s);
  TempDir dir;
  TOpenFile file(dir.File("part.down"));
  std::atomic<int> notices{0};
  // The callback may run on another thread, hence the atomic counter; the test only needs it
  // called at least once.
  TUltraDownloadWriter writer(file.Fd, [&] { ++notices; });
  writer.Write(1, 7, 4, "efgh", 4);
  // Written at offset 0 after the write at 4, yet the results keep queue order.
  writer.Write(2, 3, 0, "abcd", 4);
  writer.WaitIdle();
  {
    ZydTest::FileSizeLimit full(8); // the file may not grow past its 8 bytes
    writer.Write(1, 7, 8, "ijkl", 4);
    writer.WaitIdle();
  }
  // Offset 12 lies past the failed bytes 8..11, so this write is reported as failed even though
  // the size limit is lifted.
  writer.Write(1, 7, 12, "mnop", 4); // behind the hole: skipped
  // A flush yields its own result with Flush set and every other field zero.
  writer.Flush();
  writer.WaitIdle();

  const std::vector<TUltraDownloadWriter::TResult> results = writer.Take();
  ASSERT_EQ(results.size(), 5u);
  const struct {
    bool flush, ok;
    int tag;
    quint32 epoch;
    qint64 offset, length;
  } expected[] = {{false, true, 1, 7, 4, 4},
                  {false, true, 2, 3, 0, 4},
                  {false, false, 1, 7, 8, 4},
                  {false, false, 1, 7, 12, 4},
                  {true, true, 0, 0, 0, 0}};
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i].Flush, expected[i].flush);
    EXPECT_EQ(results[i].Ok, expected[i].ok);
    EXPECT_EQ(results[i].Tag, expected[i].tag);
    EXPECT_EQ(results[i].Epoch, expected[i].epoch);
    EXPECT_EQ(results[i].Offset, expected[i].offset);
    EXPECT_EQ(results[i].Length, expected[i].length);
  }
  EXPECT_EQ(ZydTest::ReadAll(file.Path), QByteArray("abcdefgh"));
  EXPECT_GE(notices.load(), 1);
  EXPECT_TRUE(writer.Take().empty());
}

TEST(DownloadWriter, DestroyingItWritesWhatIsQueued) {
  ZydTest::Watchdog watchdog(30s);
  TempDir dir;
  TOpenFile file(dir.File("part.down"));
  const QByteArray block(64 * 1024, 'x');
  {
    // A bound below one block: each write waits for the one before.
    TUltraDownloadWriter writer(file.Fd, nullptr, 1024);
    for (int i = 0; i < 32; ++i)
      writer.Write(0, 0, qint64(i) * block.size(), block.constData(), block.size());
  }
  EXPECT_EQ(ZydTest::ReadAll(file.Path), block.repeated(32));
}
