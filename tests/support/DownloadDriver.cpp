/*
 * Runs one download job the way the program does, with the manager's job list kept in the options'
 * folder beside the final file. Start either loads that list and resumes the job it holds, or
 * makes a new job from the options. In both cases it then saves the list and starts the job. The
 * manager's completion and failure notices count themselves, set the end state and save the list
 * again, so each finished run leaves its last state on disk.
 */
#include "support/DownloadDriver.h"

#include "online/OnlineClasses.h"
#include "online/download/UltraDownloadFileItem.h"

#include <QDir>
#include <QFile>

namespace ZydTest {

void DownloadDriver::ShortenEngineDelays() {
  TUltraMultiDownloadUrlItem::SetRetryDelayForTesting(100);
  TUltraDownloadFileItem::SetStallLimitForTesting(1000);
}

DownloadDriver::DownloadDriver(const Options &options) : options_(options) {
  RegisterOnlineClasses();
  man_.SetSpeedTickForTesting(200);
  // Both notices capture this; the manager is a member, so they cannot outlive the driver.
  man_.OnItemDownloadComplete = [this](auto *, auto *) {
    ++completions_;
    Finished(End::Complete);
  };
  man_.OnItemDownloadFailed = [this](auto *, auto *) {
    ++failures_;
    Finished(End::Failed);
  };
}

QString DownloadDriver::FinalFile() const {
  return QDir(options_.Folder).filePath(options_.Name);
}

QString DownloadDriver::JobListFile() const {
  return QDir(options_.Folder).filePath(QStringLiteral("jobs.dat"));
}

TUltraMultiDownloadItem *DownloadDriver::Job() const {
  return man_.ItemList()->GetItem(0);
}

bool DownloadDriver::Start() {
  end_ = End::Running;
  const QString record = FinalFile() + QStringLiteral(".cfg");
  if (QFile::exists(JobListFile())) {
    // A list that loads but holds no job fails too, because Job() looks only at the first item.
    if (!man_.LoadFromFile(JobListFile()) || !Job()) {
      problem_ = QStringLiteral("the job list cannot be read");
      return false;
    }
    // A record that was written at all must read whole: its version, then the path.
    if (QFile::exists(record)) {
      TUltraStream stream;
      stream.OpenForRead(record);
      const qint32 version = stream.ReadInteger();
      // Only versions 1 and 2 pass. An empty path, or a stream that ran short or was damaged while
      // reading, also refuses the resume.
      if ((version != 1 && version != 2) || stream.ReadString().isEmpty() || stream.Damaged()) {
        problem_ = QStringLiteral("the resume record cannot be read");
        return false;
      }
    }
    // Killed before the .down file existed: the job keeps no record, the mirrors come
    // again from the caller (in the program, from the job's search result).
    if (Job()->Urls()->Count() == 0)
      for (const QString &url : options_.Urls)
        Job()->AddUrl(url);
  } else {
    TUltraMultiDownloadItem *job = man_.AddNewItem();
    for (const QString &url : options_.Urls)
      job->AddUrl(url);
    job->SetTargetPath(FinalFile());
  }
  // Set in both branches, since a loaded job does not keep the shortened interval.
  Job()->SetOptimizeIntervalForTesting(200);
  // Saved before Start, so a run killed from here on still finds the job in the list.
  if (!SaveJobList()) {
    problem_ = QStringLiteral("the job list cannot be saved");
    return false;
  }
  Job()->Start();
  return true;
}

bool DownloadDriver::SaveJobList() {
  return man_.SaveToFile(JobListFile());
}

void DownloadDriver::Finished(End end) {
  end_ = end;
  // A failed save does not overwrite a problem already noted.
  if (!SaveJobList() && problem_.isEmpty())
    problem_ = QStringLiteral("the job list cannot be saved");
}

} // namespace ZydTest
