// A download's stored files read back from damaged bytes: the job's resume record (its
// mirror and slice lists inside) and the download manager's job list. Damage never puts
// a child of another class into a list, never restores progress the file cannot hold (the
// mirrors read before it stay), and the damaged file is moved aside as every damaged file
// is.

#include "online/OnlineClasses.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"

#include <QFile>
#include <array>
#include <gtest/gtest.h>
#include <limits>

using namespace std::chrono_literals;
using ZydTest::TempDir;

namespace {

class DownloadStoredFiles : public ::testing::Test {
protected:
  static void SetUpTestSuite() { RegisterOnlineClasses(); }
  void SetUp() override { ASSERT_TRUE(ZydTest::WriteAll(target_ + ".down", QByteArray(64, 'd'))); }

  // The resume record a job of this size with these slices (start, done, size) saves.
  QByteArray Saved(qint64 fileSize, std::initializer_list<std::array<qint64, 3>> slices) {
    TUltraMultiDownloadItem job;
    job.SetTargetPath(target_);
    job.TargetFileSize = fileSize;
    job.AddUrl("http://a.example.org/song.mp3");
    for (const auto &[start, done, size] : slices)
      job.DownSliceItems()->AddRange(start, done, size);
    EXPECT_TRUE(job.SaveResumeFile());
    const QByteArray bytes = ZydTest::ReadAll(Record());
    QFile::remove(Record());
    return bytes;
  }
  QString Record() const { return target_ + ".cfg"; }

  ZydTest::Watchdog watchdog_{60s};
  TempDir dir_;
  const QString target_ = dir_.File("song.mp3");
};

TEST_F(DownloadStoredFiles, ADamagedResumeRecordRestoresNothingAndIsMovedAside) {
  const struct {
    const char *name;
    QByteArray bytes;
    bool damaged;
    int mirrors, slices;
    qint64 downloaded, contiguous;
  } cases[] = {
      {"a sound record", Saved(3000, {{0, 1000, 1000}, {1000, 500, 1000}, {2000, 0, 1000}}),
       false, 1, 3, 1500, 1500},
      {"a record that holds the whole file", Saved(10, {{0, 10, 10}}), false, 1, 1, 10, 10},
      // A mirror list holding a child of another registered class.
      {"another class among the mirrors",
       QByteArray::fromHex("0200000000000000000000000000000000000000000000000000000000000000"
                           "010000001d0000005456796e536f6e67446f776e6c6f616455726c4974656d45"
                           "7844617461"),
       true, 0, 0, 0, 0},
      // A slice list holding a child of another registered class.
      {"another class among the slices",
       QByteArray::fromHex("0200000000000000000000000000000000000000000000000000000000000000"
                           "0000000000000000000000000000000000000000000000000000000001000000"
                           "1d0000005456796e536f6e67446f776e6c6f616455726c4974656d4578446174"
                           "61"),
       true, 0, 0, 0, 0},
      // A slice starting at the largest 64-bit offset.
      {"a slice far past the file",
       QByteArray::fromHex("0200000000000000000000000000000000000000000000000000000000000000"
                           "0000000000000000000000000000000000000000000000000000000001000000"
                           "1300000054556c747261446f776e536c6963654974656d020000000000000000"
                           "000000ffffffffffffff7f01000000000000000000000000000000000000000000"
                           "0000"),
       true, 0, 0, 0, 0},
      {"a slice past the end of the file", Saved(3000, {{0, 0, 1000}, {2500, 0, 1000}}), true, 1,
       0, 0, 0},
      {"a slice before the start of the file", Saved(3000, {{-1, 0, 1000}}), true, 1, 0, 0, 0},
      {"more done than the slice's size", Saved(3000, {{0, 1001, 1000}}), true, 1, 0, 0, 0},
      {"a negative count done", Saved(3000, {{0, -5, 1000}}), true, 1, 0, 0, 0},
      {"overlapping slices", Saved(3000, {{0, 1000, 1000}, {500, 1000, 1000}}), true, 1, 0, 0, 0},
      {"an unknown size", Saved(-1, {}), false, 1, 0, 0, 0},
      {"a slice of an unknown size", Saved(-1, {{0, 0, 1000}}), true, 1, 0, 0, 0},
      {"huge slices whose sum overflows",
       Saved(std::numeric_limits<qint64>::max(),
             {{0, std::numeric_limits<qint64>::max() - 1, std::numeric_limits<qint64>::max() - 1},
              {1, std::numeric_limits<qint64>::max() - 1, std::numeric_limits<qint64>::max() - 1}}),
       true, 1, 0, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(Record() + ".damaged");
    ASSERT_TRUE(ZydTest::WriteAll(Record(), c.bytes));
    TUltraMultiDownloadItem job;
    job.SetTargetPath(target_);
    EXPECT_EQ(job.TargetPath(), target_ + ".down");
    EXPECT_EQ(job.Urls()->Count(), c.mirrors);
    EXPECT_EQ(job.DownSliceItems()->Count(), c.slices);
    EXPECT_EQ(job.DownloadedSize, c.downloaded);
    EXPECT_EQ(job.GetContiguousSize(), c.contiguous);
    EXPECT_EQ(QFile::exists(Record()), !c.damaged);
    EXPECT_EQ(ZydTest::ReadAll(Record() + (c.damaged ? ".damaged" : "")), c.bytes);
  }
}

// A job list whose first job's name has a broken length, counting 2^31-1 jobs: the load
// stops at the damage at once instead of making jobs until memory runs out.
TEST_F(DownloadStoredFiles, ADamagedJobListStopsAtTheDamage) {
  const QString list = dir_.File("jobs.dat");
  const QByteArray bytes = QByteArray::fromHex("00000000ffffff7f03000000ffffffff");
  ASSERT_TRUE(ZydTest::WriteAll(list, bytes));
  TUltraMultiDownloadMan man;
  EXPECT_FALSE(man.LoadFromFile(list));
  EXPECT_TRUE(man.LoadDamaged());
  EXPECT_LE(man.ItemList()->Count(), 1);
  EXPECT_FALSE(QFile::exists(list));
  EXPECT_EQ(ZydTest::ReadAll(list + ".damaged"), bytes);
}

// A job of an unknown version ends the list there: what it holds cannot be read.
TEST_F(DownloadStoredFiles, AJobOfAnUnknownVersionIsDamage) {
  const QString list = dir_.File("jobs.dat");
  {
    TUltraMultiDownloadMan man;
    man.AddNewItem()->SetTargetPath(dir_.File("one.mp3"));
    man.AddNewItem()->SetTargetPath(dir_.File("two.mp3"));
    ASSERT_TRUE(man.SaveToFile(list));
  }
  TUltraMultiDownloadMan sound;
  ASSERT_TRUE(sound.LoadFromFile(list));
  ASSERT_EQ(sound.ItemList()->Count(), 2);
  EXPECT_EQ(sound.ItemList()->GetItem(1)->GetFinalFileName(), dir_.File("two.mp3"));

  // The second job's version (right after the first job) made 99.
  QByteArray bytes = ZydTest::ReadAll(list);
  const qsizetype at = bytes.indexOf(dir_.File("two.mp3").toUtf8()) - 4 - 4;
  ASSERT_EQ(bytes.mid(at, 4), QByteArray::fromHex("03000000"));
  bytes.replace(at, 4, QByteArray::fromHex("63000000"));
  ASSERT_TRUE(ZydTest::WriteAll(list, bytes));
  TUltraMultiDownloadMan man;
  EXPECT_FALSE(man.LoadFromFile(list));
  ASSERT_EQ(man.ItemList()->Count(), 1);
  EXPECT_EQ(man.ItemList()->GetItem(0)->GetFinalFileName(), dir_.File("one.mp3"));
}

// A job list whose size for a job differs from the job's resume record: the progress the
// record restored keeps the record's size, so it never passes the end of the file.
TEST_F(DownloadStoredFiles, AJobKeepsTheSizeOfTheProgressItsRecordRestored) {
  const QString list = dir_.File("jobs.dat");
  {
    TUltraMultiDownloadMan man;
    TUltraMultiDownloadItem *job = man.AddNewItem();
    job->SetTargetPath(target_);
    job->TargetFileSize = 3000;
    job->DownSliceItems()->AddRange(0, 1000, 1000);
    job->DownSliceItems()->AddRange(1000, 500, 2000);
    ASSERT_TRUE(man.SaveToFile(list)); // saves the job's resume record too
  }
  QByteArray bytes = ZydTest::ReadAll(list);
  const QByteArray size = QByteArray::fromHex("b80b000000000000"); // 3000
  ASSERT_EQ(bytes.count(size), 1);
  bytes.replace(size, QByteArray::fromHex("6400000000000000")); // 100
  ASSERT_TRUE(ZydTest::WriteAll(list, bytes));

  TUltraMultiDownloadMan man;
  ASSERT_TRUE(man.LoadFromFile(list));
  ASSERT_EQ(man.ItemList()->Count(), 1);
  const TUltraMultiDownloadItem &job = *man.ItemList()->GetItem(0);
  EXPECT_EQ(job.TargetFileSize, 3000);
  EXPECT_EQ(job.DownloadedSize, 1500);
  EXPECT_EQ(job.GetContiguousSize(), 1500);
}

} // namespace
