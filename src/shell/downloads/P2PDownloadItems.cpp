/*
 * Turns the P2P client's task records into cells of the downloading list, and links the download
 * centre's jobs to those tasks. A job reaches its task through a TVynP2PTaskReference that the
 * centre owns in p2pTasks_. P2PTaskOf resolves that reference through the client, and the cell,
 * pause, cancel and remove paths act only when it yields a task. AddP2PJob creates a job together
 * with its reference; AttachP2PTask and CopyP2PTaskInfo later find that job by the reference and
 * fill its record, title, file name and size. Pausing and cancelling either set a request flag on
 * the task or change kind-5 fields in place through Update.
 */
#include "shell/downloads/P2PDownloadItems.h"

#include "Modules/CommonLib/P2PClientComCtrl.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "services/p2p/P2PStatusTexts.h"
#include "shell/downloads/DownloadCenter.h"
#include "shell/downloads/DownloadLists.h"

namespace {

// Appends the number in brackets after the client text, e.g. text 426 for busy code 150 gives that
// text then " (150)".
QString WithNumber(int id, qint64 number) {
  return P2PText(id) + QStringLiteral(" (") + QString::number(number) + u')';
}

// Progress of unsigned sizes: 0.00% for a total of 0.
QString Progress(qint64 done, qint64 total) {
  return DownloadProgressText(done, total);
}

const QString kKind3Prefix = QStringLiteral("___QV3STRA___");

} // namespace

QString P2PTask0Status(const TVynP2PTaskFields &task) {
  switch (task.StateCode) {
  case 0:
    // The error number picks the text, with 15800 as the boundary: 15800 uses 778 and 15799 uses
    // 779. Both append the number.
    return WithNumber(task.ErrorNumber >= 15800 ? 778 : 779, task.ErrorNumber);
  case 1:
  case 2:
    return P2PText(469);
  case 4:
    // State 4 shares text 469 with states 1 and 2 unless the task is connecting.
    return P2PText(task.Connecting ? 470 : 469);
  case 7:
    return P2PText(467);
  case 8:
    return P2PText(462);
  case 9:
    return P2PText(464);
  case 10:
    return P2PText(750);
  case 11:
    return P2PText(465);
  case 12:
    return P2PText(819);
  case 13:
    return P2PText(618);
  case 3:
  case 5:
  case 6:
    return P2PText(466);
  default:
    return {};
  }
}

QString P2PTask3Status(const TVynP2PTaskFields &task) {
  switch (task.TypeCode) {
  case 0:
    return P2PText(462);
  case 1:
    // Zero or negative busy codes get their own text. Codes 102 to 104 add suffixes to 819, and
    // any other positive code is shown as a number.
    if (task.BusyCode <= 0)
      return P2PText(468);
    switch (task.BusyCode) {
    case 102:
      return P2PText(819);
    case 103:
      return P2PText(819) + QStringLiteral(" (MaxIP)");
    case 104:
      return P2PText(819) + QStringLiteral(" (Leech)");
    default:
      return WithNumber(426, task.BusyCode);
    }
  case 2:
    return P2PText(470);
  case 4:
  case 9:
    return P2PText(467);
  case 5:
    return P2PText(821);
  case 6:
    return P2PText(821) + QStringLiteral("(TCP)");
  case 7:
    return P2PText(821) + QStringLiteral("(UDP)");
  case 8:
    return P2PText(822) + QStringLiteral("(UDP)");
  case 10:
  case 15:
    return P2PText(467) + QStringLiteral("(ICH)");
  case 12:
    return P2PText(822) + QStringLiteral("(TCP)");
  case 3:
  case 11:
  case 13:
  case 14:
    return P2PText(823);
  default:
    return {};
  }
}

QString P2PTask5Status(const TVynP2PTaskFields &task) {
  static const int ids[] = {470, 467, 462, 465, 466};
  // State is used as an index into the table, so state 2 gives 462 and state 5 or more gives an
  // empty string.
  return task.State < std::size(ids) ? P2PText(ids[task.State]) : QString();
}

QString FormatP2PSpeed(qint64 bytesPerSecond) {
  if (bytesPerSecond <= 0)
    return QStringLiteral("0.00") + P2PText(436);
  // E.g. 1536000 bytes per second / 1024 gives "1500.00". That string is then split at the point
  // into the whole part "1500" and ".00".
  const QString fixed = QString::number(double(bytesPerSecond) / 1024.0, 'f', 2);
  const qsizetype point = fixed.indexOf(u'.');
  QString whole = fixed.left(point);
  // Commas are inserted from the right every three digits, and the loop stops at i > 0 so no
  // leading comma appears. "1234567" gets commas at 4, then at 1, giving "1,234,567".
  for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
    whole.insert(i, u',');
  return whole + fixed.mid(point) + P2PText(436);
}

// Each kind fills only some columns: kind 3 has no file size, and only kind 0 has a threads
// column. Unknown kinds give empty cells.
QString P2PCellText(quint8 kind, const TVynP2PTaskFields &task, int column) {
  switch (kind) {
  case 0:
    switch (column) {
    case dcTitle:
      return task.WideName;
    case dcProgress:
      return Progress(task.Downloaded, task.TotalSize);
    case dcFileSize:
      return DownloadSizeText(task.TotalSize);
    case dcSpeed:
      // Speed is shown only in state 7 while bytes remain; a finished or idle task leaves the cell
      // blank.
      return task.StateCode == 7 && task.Downloaded < task.TotalSize ? FormatP2PSpeed(task.Speed)
                                                                      : QString();
    case dcThreads:
      if (task.StateCode != 7 || task.Users == 0)
        return {};
      // One user uses text 523 after "1 "; more users use text 473 after the count.
      return task.Users > 1 ? QString::number(task.Users) + u' ' + P2PText(473)
                            : QStringLiteral("1 ") + P2PText(523);
    case dcStatus:
      return P2PTask0Status(task);
    default:
      return {};
    }
  case 3:
    switch (column) {
    case dcTitle:
      // The prefix is matched ignoring case and stripped, so only the text after it is shown.
      return task.WideName.startsWith(kKind3Prefix, Qt::CaseInsensitive)
                 ? task.WideName.mid(kKind3Prefix.size())
                 : task.WideName;
    case dcProgress:
      return Progress(task.Downloaded, task.TotalSize);
    case dcSpeed:
      return FormatP2PSpeed(task.Speed);
    case dcStatus: {
      const QString status = P2PTask3Status(task);
      // The leading space is added only to a non-empty word, so an unknown type code stays empty.
      return status.isEmpty() ? QString() : u' ' + status;
    }
    default:
      return {};
    }
  case 5:
    switch (column) {
    case dcTitle:
      return task.WideName;
    case dcProgress:
      return Progress(task.Downloaded, task.TotalSize);
    case dcFileSize:
      return DownloadSizeText(task.TotalSize);
    case dcStatus:
      return P2PTask5Status(task);
    default:
      return {};
    }
  default:
    return {};
  }
}

// ---- the download centre's P2P items -------------------------------------------------------

TVynP2PTaskReference *TfmDownloadCenter::NewP2PTaskReference() {
  // The pointer stays valid while p2pTasks_ holds its unique_ptr, because growing the vector moves
  // the owners, not the references.
  p2pTasks_.push_back(std::make_unique<TVynP2PTaskReference>());
  return p2pTasks_.back().get();
}

std::shared_ptr<TVynP2PTask> TfmDownloadCenter::P2PTaskOf(const TUltraMultiDownloadItem &job) {
  // Non-P2P jobs, jobs without a reference, a task id of 0 and a missing client all give null.
  if (job.SourceItemType() != dsitP2P || !job.P2PTask || job.P2PTask->Task == 0 || !VynP2PClient)
    return nullptr;
  std::shared_ptr<TVynP2PTask> task = VynP2PClient->FindTask(*job.P2PTask);
  // A record of another kind than the reference names is not read as that kind.
  return task && task->Kind == job.P2PTask->Kind ? task : nullptr;
}

TUltraMultiDownloadItem *TfmDownloadCenter::AddP2PJob(quint64 related) {
  TUltraMultiDownloadItem *parent = nullptr;
  // A non-zero value makes the new job a child of the top-level job whose P2PRecord equals it.
  // When no top-level job matches, nothing is added.
  if (related) {
    TUltraMultiDownloadItem *list = downloads_.DownloadMan()->ItemList();
    for (int i = 0; i < list->Count() && !parent; ++i)
      if (list->GetItem(i)->P2PRecord == related)
        parent = list->GetItem(i);
    if (!parent)
      return nullptr;
  }
  TUltraMultiDownloadItem *job = downloads_.DownloadMan()->AddNewItem(parent);
  job->SetSourceItemType(dsitP2P);
  job->DownloadState = mldsUnused;
  job->P2PTask = NewP2PTaskReference();
  // A top-level job changes the row count, so the lists are recounted; a child only needs a
  // repaint.
  RefreshP2PJobs(parent == nullptr);
  return job;
}

TUltraMultiDownloadItem *TfmDownloadCenter::JobOfP2PTask(const TVynP2PTaskReference *reference) const {
  if (!reference)
    return nullptr;
  const TUltraMultiDownloadItem *list = downloads_.DownloadMan()->ItemList();
  // Top-level jobs are searched first, then one level of children.
  const int index = list->IndexOfP2PTask(reference);
  if (index >= 0)
    return list->GetItem(index);
  for (int i = 0; i < list->Count(); ++i) {
    const TUltraMultiDownloadItem *parent = list->GetItem(i);
    const int child = parent->IndexOfP2PTask(reference);
    if (child >= 0)
      return parent->GetItem(child);
  }
  return nullptr;
}

void TfmDownloadCenter::AttachP2PTask(const TVynP2PTaskReference *reference, quint64 record) {
  if (TUltraMultiDownloadItem *job = JobOfP2PTask(reference))
    job->P2PRecord = record;
}

void TfmDownloadCenter::CopyP2PTaskInfo(const TVynP2PTaskReference *reference,
                                        const TVynP2PDownloadInfo &info) {
  TUltraMultiDownloadItem *job = JobOfP2PTask(reference);
  if (!job)
    return;
  job->Title = QString::fromUtf8(info.Title);
  if (!info.TitleAddition.isEmpty())
    job->Title += u' ' + QString::fromUtf8(info.TitleAddition);
  job->SetP2PTargetFileName(QString::fromUtf8(info.FileName));
  job->TargetFileSize = info.FileSize;
}

bool TfmDownloadCenter::RemoveP2PJobByName(const QByteArray &name) {
  TUltraMultiDownloadItem *list = downloads_.DownloadMan()->ItemList();
  // The walk runs backwards and removes only the first match. Only kinds 0 and 5 are compared by
  // name.
  for (int i = list->Count() - 1; i >= 0; --i) {
    TUltraMultiDownloadItem *job = list->GetItem(i);
    const std::shared_ptr<TVynP2PTask> task = P2PTaskOf(*job);
    if (!task || (task->Kind != 0 && task->Kind != 5) || task->Read().Name != name)
      continue;
    downloads_.RemoveFinishedJob(downloads_.IdOf(job));
    RefreshJobs();
    return true;
  }
  return false;
}

void TfmDownloadCenter::RefreshP2PJobs(bool recount) {
  if (recount)
    RefreshJobs();
  else
    RepaintJobs();
}

QString TfmDownloadCenter::P2PJobCellText(const TUltraMultiDownloadItem &job, int column) {
  const std::shared_ptr<TVynP2PTask> task = P2PTaskOf(job);
  return task ? P2PCellText(task->Kind, task->Read(), column) : QString();
}

void TfmDownloadCenter::PauseOrResumeP2PJob(TUltraMultiDownloadItem &job) {
  const std::shared_ptr<TVynP2PTask> task = P2PTaskOf(job);
  if (!task)
    return;
  // Kind 0 only gets a request flag. Kind 5 toggles its own state: 2 becomes 0, 3 is kept, and any
  // other value becomes 2. Other kinds are left unchanged.
  if (task->Kind == 0)
    task->PauseResumeRequest = 1;
  else if (task->Kind == 5)
    task->Update([](TVynP2PTaskFields &fields) {
      if (fields.State == 2)
        fields.State = 0;
      else if (fields.State != 3)
        fields.State = 2;
    });
}

void TfmDownloadCenter::CancelP2PJob(TUltraMultiDownloadItem &job) {
  const std::shared_ptr<TVynP2PTask> task = P2PTaskOf(job);
  if (!task)
    return;
  if (task->Kind == 0 || task->Kind == 2) {
    // Kinds 0 and 2 ask for deletion unless FirstValue is -1. Kind 5 is set to state 3, which
    // pausing afterwards leaves alone.
    if (task->Read().FirstValue != -1)
      task->DeleteRequest = 1;
  } else if (task->Kind == 5) {
    task->Update([](TVynP2PTaskFields &fields) { fields.State = 3; });
  }
}
