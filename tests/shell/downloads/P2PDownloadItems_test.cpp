// The P2P side's state words and the P2P items of the download centre: the text table, the
// state tables of the task kinds, the speed text, the cells of each kind in the downloading
// list, the commands that become the client's requests, child jobs and the finished list.

#include "shell/DownloadCenterTestSupport.h"

#include "Modules/CommonLib/P2PClientComCtrl.h"
#include "shell/downloads/DownloadLists.h"
#include "shell/downloads/P2PDownloadItems.h"
#include "services/p2p/P2PStatusTexts.h"
#include "support/FakeDialogService.h"
#include "support/FakeP2PClient.h"

using namespace ZydTest;

// Every id from 100 to 830 is checked: the ids in the map give their word and all the others give
// an empty string.
TEST(P2PStatusTexts, OnlyTheShownIdentifiersCarryTheirTexts) {
  InitGlobalPaths();
  const std::map<int, QString> shown{
      {426, "Queued"},      {436, "KB/sec"},       {462, "Paused"},
      {464, "Leech Paused"}, {465, "Cancelled"},   {466, "Completed"},
      {467, "Downloading"}, {468, "Idle"},         {469, "Searching"},
      {470, "Connecting"},  {473, "Users"},        {523, "User"},
      {618, "Uploading"},   {750, "Locally paused"}, {778, "File Corrupted"},
      {779, "File Access Error"}, {819, "Busy"},   {821, "Pushing"},
      {822, "Waiting for peer"}, {823, "Requesting"}};
  // Starting from a non-empty value shows that an id without a text clears the output, rather than
  // leaving the previous word in place.
  QString text = "stale";
  for (int id = 100; id <= 830; ++id) {
    SCOPED_TRACE(id);
    GetP2PText(id, text);
    const auto it = shown.find(id);
    EXPECT_EQ(text, it == shown.end() ? QString() : it->second);
  }
}

// The state words follow the language chosen, and switch with it.
TEST(P2PStatusTexts, TheWordsFollowTheChosenLanguage) {
  ZydTest::TestGlobalRes globalRes;
  const struct {
    int Language;
    const char *Downloading, *Paused;
  } cases[] = {{2, "正在下载", "已暂停"}, {3, "正在下載", "已暫停"}, {1, "Downloading", "Paused"}};
  for (const auto &c : cases) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(c.Language);
    EXPECT_EQ(P2PText(467), QString::fromUtf8(c.Downloading));
    EXPECT_EQ(P2PText(462), QString::fromUtf8(c.Paused));
  }
}

// The table holds one entry per id from kP2PTextFirstId to kP2PTextLastId, in order. So the entry
// for id 467 is the one built from 467, and 107 and 824 fall outside the table.
TEST(P2PStatusTexts, TheReplacementTableTakesThePlaceOfEverySlot) {
  QStringList table;
  for (int id = kP2PTextFirstId; id <= kP2PTextLastId; ++id)
    table << QStringLiteral("r%1").arg(id);
  SetP2PTextReplacement(&table);
  EXPECT_EQ(P2PText(107), "");
  EXPECT_EQ(P2PText(108), "r108"); // the first slot
  EXPECT_EQ(P2PText(467), "r467");
  EXPECT_EQ(P2PText(823), "r823");
  EXPECT_EQ(P2PText(824), "");
  // Clearing the replacement brings back the built-in texts, where 108 has none and 467 reads
  // "Downloading".
  SetP2PTextReplacement(nullptr);
  EXPECT_EQ(P2PText(108), "");
  EXPECT_EQ(P2PText(467), "Downloading");
}

// State 0 names a file error with the error number in parentheses: 15800 is a corrupted file,
// while 15799 and 0 are access errors. State 4 depends on Connecting. Codes past 13 give no text.
TEST(P2PStatusTexts, KindZeroStatesByCode) {
  struct Case {
    quint8 state;
    qint32 error;
    bool connecting;
    const char *text;
  } cases[] = {{0, 15799, false, "File Access Error (15799)"},
               {0, 15800, false, "File Corrupted (15800)"},
               {0, 0, false, "File Access Error (0)"},
               {1, 0, false, "Searching"},       {2, 0, false, "Searching"},
               {3, 0, false, "Completed"},       {4, 0, true, "Connecting"},
               {4, 0, false, "Searching"},       {5, 0, false, "Completed"},
               {6, 0, false, "Completed"},       {7, 0, false, "Downloading"},
               {8, 0, false, "Paused"},          {9, 0, false, "Leech Paused"},
               {10, 0, false, "Locally paused"}, {11, 0, false, "Cancelled"},
               {12, 0, false, "Busy"},           {13, 0, false, "Uploading"},
               {14, 0, false, ""},               {255, 0, false, ""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.state));
    TVynP2PTaskFields task;
    task.StateCode = c.state;
    task.ErrorNumber = c.error;
    task.Connecting = c.connecting;
    EXPECT_EQ(P2PTask0Status(task), c.text);
  }
}

// Type 1 reads BusyCode: 102, 103 and 104 are busy words, 7 is shown as a queue place "Queued
// (7)", and 0 or -5 give "Idle". Other types ignore it, and type 16 gives no text.
TEST(P2PStatusTexts, KindThreeStatesByTypeAndBusyCode) {
  struct Case {
    quint8 type;
    qint32 busy;
    const char *text;
  } cases[] = {{0, 0, "Paused"},           {1, 0, "Idle"},
               {1, -5, "Idle"},            {1, 102, "Busy"},
               {1, 103, "Busy (MaxIP)"},   {1, 104, "Busy (Leech)"},
               {1, 7, "Queued (7)"},       {2, 0, "Connecting"},
               {3, 0, "Requesting"},       {4, 0, "Downloading"},
               {5, 0, "Pushing"},          {6, 0, "Pushing(TCP)"},
               {7, 0, "Pushing(UDP)"},     {8, 0, "Waiting for peer(UDP)"},
               {9, 0, "Downloading"},      {10, 0, "Downloading(ICH)"},
               {11, 0, "Requesting"},      {12, 0, "Waiting for peer(TCP)"},
               {13, 0, "Requesting"},      {14, 0, "Requesting"},
               {15, 0, "Downloading(ICH)"}, {16, 0, ""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.type));
    TVynP2PTaskFields task;
    task.TypeCode = c.type;
    task.BusyCode = c.busy;
    EXPECT_EQ(P2PTask3Status(task), c.text);
    // The status cell of kind three puts a space before a non-empty word; an empty word stays
    // empty.
    EXPECT_EQ(P2PCellText(3, task, dcStatus), *c.text ? " " + QString(c.text) : QString());
  }
}

// Kind five indexes its words by State 0 to 4; state 5 gives an empty text.
TEST(P2PStatusTexts, KindFiveStatesAndTheSpeedText) {
  const char *texts[] = {"Connecting", "Downloading", "Paused", "Cancelled", "Completed", ""};
  for (quint8 state = 0; state < 6; ++state) {
    TVynP2PTaskFields task;
    task.State = state;
    EXPECT_EQ(P2PTask5Status(task), texts[state]);
  }
  // Thousands grouped with "," and two decimals whatever the locale.
  const QLocale previous;
  // German would group with "." and use "," for decimals, so these results show the format ignores
  // the default locale. The value is divided by 1024: 1536000 gives 1,500.00, 512 gives 0.50 and
  // 2^31 gives 2,097,152.00, while a negative speed shows as zero.
  QLocale::setDefault(QLocale(QLocale::German));
  EXPECT_EQ(FormatP2PSpeed(1536000), "1,500.00KB/sec");
  EXPECT_EQ(FormatP2PSpeed(0), "0.00KB/sec");
  EXPECT_EQ(FormatP2PSpeed(-4), "0.00KB/sec");
  EXPECT_EQ(FormatP2PSpeed(512), "0.50KB/sec");
  EXPECT_EQ(FormatP2PSpeed(1073741824LL * 2), "2,097,152.00KB/sec");
  // The default locale is restored so that later tests are not affected.
  QLocale::setDefault(previous);
}

namespace {

// SetUp installs the fake client before MakeCentre, so the centre is built against it. TearDown
// drops the centre before the client.
class P2PDownloadItemsTest : public DownloadCenterTest {
protected:
  void SetUp() override {
    DownloadCenterTest::SetUp();
    client = std::make_shared<FakeP2PClient>();
    VynP2PClient = client;
    MakeCentre();
  }
  void TearDown() override {
    centre.reset();
    VynP2PClient.reset();
    DownloadCenterTest::TearDown();
  }
  // A top-level P2P job whose reference names a new task of Kind.
  TUltraMultiDownloadItem *Job(quint8 kind, const TVynP2PTaskFields &fields) {
    TUltraMultiDownloadItem *job = centre->AddP2PJob();
    *job->P2PTask = {kind, client->AddTask(kind, fields)};
    return job;
  }
  // The texts of every downloading column of the root row at Row.
  QStringList Cells(int row) {
    QStringList cells;
    TUltraVirtualTree *tree = centre->treeDownloading;
    for (int column = 0; column < dcDownloadingColumnCount; ++column)
      cells << tree->GetText(tree->GetNode(0, row), column);
    return cells;
  }
  std::shared_ptr<FakeP2PClient> client;
};

} // namespace

// Zero: 1048576 of 4194304 bytes is 25.00% and 4.00M, and 1536000 bytes a second is
// 1,500.00KB/sec. The Users count picks "Users" or "User". State 8 shows "Paused" with no speed or
// users.
TEST_F(P2PDownloadItemsTest, TheDownloadingListShowsTheCellsOfEachKind) {
  centre->Page();
  TVynP2PTaskFields zero;
  zero.WideName = "Zero.avi";
  zero.Downloaded = 1048576;
  zero.TotalSize = 4194304;
  zero.Speed = 1536000;
  zero.Users = 3;
  zero.StateCode = 7;
  TVynP2PTaskFields one = zero;
  one.WideName = "One user";
  one.Users = 1;
  TVynP2PTaskFields done = zero;
  done.WideName = "Done";
  done.Downloaded = done.TotalSize; // no speed once everything is there
  done.Users = 0;
  TVynP2PTaskFields idle = zero;
  idle.WideName = "Idle";
  idle.StateCode = 8;
  TVynP2PTaskFields three;
  three.WideName = "___qv3stra___Three.mpg";
  three.Downloaded = 50;
  three.TotalSize = 200;
  three.Speed = 2048;
  three.TypeCode = 1;
  three.BusyCode = 103;
  TVynP2PTaskFields five;
  five.WideName = "Five.mkv";
  // A total of zero still gives "0.00%" and "0.00M", with no division by the size.
  five.TotalSize = 0;
  five.State = 1;
  Job(0, zero);
  Job(0, one);
  Job(0, done);
  Job(0, idle);
  // Kind three shows no size, takes 2048 as 2.00KB/sec, and its title loses the prefix.
  Job(3, three);
  Job(5, five);
  centre->AddP2PJob(); // no task reference filled yet: an empty row
  // Only the first six columns carry text for these rows; every later column is empty.
  const QStringList empty(dcDownloadingColumnCount - 6, QString());
  const QList<QStringList> rows{
      QStringList{"Zero.avi", "25.00%", "4.00M", "1,500.00KB/sec", "3 Users", "Downloading"} + empty,
      QStringList{"One user", "25.00%", "4.00M", "1,500.00KB/sec", "1 User", "Downloading"} + empty,
      QStringList{"Done", "100.00%", "4.00M", "", "", "Downloading"} + empty,
      QStringList{"Idle", "25.00%", "4.00M", "", "", "Paused"} + empty,
      QStringList{"Three.mpg", "25.00%", "", "2.00KB/sec", "", " Busy (MaxIP)"} + empty,
      QStringList{"Five.mkv", "0.00%", "0.00M", "", "", "Downloading"} + empty,
      QStringList(dcDownloadingColumnCount, QString())};
  ASSERT_EQ(centre->treeDownloading->RootNodeCount(), rows.size());
  for (int row = 0; row < rows.size(); ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Cells(row), rows[row]);
  }
  // The row without a task shows no icon either.
  TUltraVirtualTree *tree = centre->treeDownloading;
  EXPECT_EQ(tree->OnGetImageIndex(tree, tree->GetNode(0, 6), dcTitle), -1);
}

// Kind 0 is paused by a request to the client, kinds 2 and 3 send none, and kind 5 changes its
// state in place by the table {0→2, 1→2, 2→0, 3→3, 4→2}.
TEST_F(P2PDownloadItemsTest, PauseResumeAndDeleteBecomeTheTasksRequests) {
  centre->Page();
  TVynP2PTaskFields fields;
  TUltraMultiDownloadItem *zero = Job(0, fields);
  fields.FirstValue = -1;
  TUltraMultiDownloadItem *locked = Job(0, fields);
  fields.FirstValue = 0;
  TUltraMultiDownloadItem *two = Job(2, fields);
  TUltraMultiDownloadItem *three = Job(3, fields);
  struct Five {
    quint8 before, after;
  } fives[] = {{0, 2}, {1, 2}, {2, 0}, {3, 3}, {4, 2}};
  QList<TUltraMultiDownloadItem *> fiveJobs;
  for (const Five &f : fives) {
    fields.State = f.before;
    fiveJobs << Job(5, fields);
  }
  // Looks up the fake client's task by the id in the job's task reference.
  const auto task = [&](TUltraMultiDownloadItem *job) { return client->Task(job->P2PTask->Task); };

  for (TUltraMultiDownloadItem *job : QList<TUltraMultiDownloadItem *>{zero, locked, two, three} + fiveJobs)
    centre->PauseJob(Downloads().IdOf(job));
  EXPECT_EQ(task(zero)->PauseResumeRequest, 1);
  EXPECT_EQ(task(two)->PauseResumeRequest, 0);
  EXPECT_EQ(task(three)->PauseResumeRequest, 0);
  for (int i = 0; i < fiveJobs.size(); ++i)
    EXPECT_EQ(task(fiveJobs[i])->Read().State, fives[i].after) << i;
  // Resume is the same toggle.
  centre->ResumeJob(Downloads().IdOf(fiveJobs[2]));
  // The kind-five job at index 2 went from 2 to 0 on pause, and resume turns it back to 2.
  EXPECT_EQ(task(fiveJobs[2])->Read().State, 2);

  // Delete: the request unless the first value is -1, kind 5 cancelled; every row goes.
  const auto zeroTask = task(zero), lockedTask = task(locked), twoTask = task(two),
             fiveTask = task(fiveJobs[0]);
  for (TUltraMultiDownloadItem *job : {zero, locked, two, fiveJobs[0]})
    centre->DeleteJob(Downloads().IdOf(job));
  EXPECT_EQ(zeroTask->DeleteRequest, 1);
  EXPECT_EQ(lockedTask->DeleteRequest, 0);
  EXPECT_EQ(twoTask->DeleteRequest, 1);
  EXPECT_EQ(fiveTask->Read().State, 3);
  centre->RefreshJobs();
  // Nine jobs were made and four deleted: three stays, along with the four kind-five jobs that
  // remain, so 1 + 5 − 1 = 5 rows.
  EXPECT_EQ(centre->treeDownloading->RootNodeCount(), 1 + int(fiveJobs.size()) - 1);
}

// A job made without a record starts unused with task id 0. Once AttachP2PTask gives it record 77,
// AddP2PJob(77) finds it and makes the new job its child, so the item list and the tree still
// count one job.
TEST_F(P2PDownloadItemsTest, ARelatedJobIsAChildWithoutARowAndInfoFillsTheJob) {
  centre->Page();
  TUltraMultiDownloadItem *parent = centre->AddP2PJob();
  EXPECT_EQ(parent->SourceItemType(), dsitP2P);
  EXPECT_EQ(parent->DownloadState, mldsUnused);
  ASSERT_NE(parent->P2PTask, nullptr);
  EXPECT_EQ(parent->P2PTask->Task, 0u);
  centre->AttachP2PTask(parent->P2PTask, 77);
  EXPECT_EQ(parent->P2PRecord, 77u);
  EXPECT_EQ(centre->AddP2PJob(78), nullptr); // no job holds that record
  TUltraMultiDownloadItem *child = centre->AddP2PJob(77);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(parent->Count(), 1);
  EXPECT_EQ(Downloads().DownloadMan()->ItemList()->Count(), 1);
  EXPECT_EQ(centre->treeDownloading->RootNodeCount(), 1);
  EXPECT_EQ(centre->JobOfP2PTask(child->P2PTask), child);

  // The two name parts are joined with a space, and the final file name drops the ".down" ending
  // of the target. With an empty second part the title is the first part alone, with no space
  // after it.
  centre->CopyP2PTaskInfo(parent->P2PTask, {"Moon River", "live", "/p2p/moon.avi.down", 4096});
  EXPECT_EQ(parent->Title, "Moon River live");
  EXPECT_EQ(parent->P2P_TargetFileName(), "/p2p/moon.avi.down");
  EXPECT_EQ(parent->GetFinalFileName(), "/p2p/moon.avi");
  EXPECT_EQ(parent->TargetFileSize, 4096);
  centre->CopyP2PTaskInfo(child->P2PTask, {"Alone", "", "b", 1});
  EXPECT_EQ(child->Title, "Alone");
}

// A name one character short matches no job. The full name removes only the last job holding it,
// the kind-five one titled "last".
TEST_F(P2PDownloadItemsTest, RemovingByNameTakesTheLastJobOfThatTaskName) {
  TVynP2PTaskFields fields;
  fields.Name = "abcdefghijklmnopqrst";
  Job(0, fields)->Title = "first";
  Job(3, fields)->Title = "kind three has no name";
  Job(5, fields)->Title = "last";
  EXPECT_FALSE(centre->RemoveP2PJobByName("abcdefghijklmnopqrs"));
  EXPECT_TRUE(centre->RemoveP2PJobByName("abcdefghijklmnopqrst"));
  QStringList titles;
  for (int i = 0; i < Downloads().DownloadMan()->ItemList()->Count(); ++i)
    titles << Downloads().DownloadMan()->ItemList()->GetItem(i)->Title;
  EXPECT_EQ(titles, (QStringList{"first", "kind three has no name"}));
}

// Of every finished-list column, only the media type has text, "Video" taken from the ".avi"
// target name.
TEST_F(P2PDownloadItemsTest, TheFinishedListShowsOnlyTheMediaTypeOfAP2PEntry) {
  TUltraMultiDownloadItem job;
  job.SetSourceItemType(dsitP2P);
  job.Title = "Moon";
  job.SetP2PTargetFileName("/p2p/moon.avi");
  for (int column = 0; column < fcDownloadedColumnCount; ++column)
    EXPECT_EQ(DownloadedCellText(job, column), column == fcMediaType ? "Video" : "") << column;
}
